/*
 * Draws the camera image through a chain of shrunken copies, combines them with the source, grades
 * the colour and, with adaptationEnabled, follows the luminance over time. Awake makes three
 * one-texel luminance textures; Start sets the formats, checks device and shaders and takes a
 * snapshot of settings, which Update writes back each frame outside the editor. OnRenderImage runs
 * the passes: shrink, combine, optionally measure and adapt, then composite. The finish material
 * serves both the measuring and the final pass, and the luminance textures trade roles by two
 * swaps, so the order of the steps matters.
 */
#include "Game/Effects/GamePostProcessor.h"

#include "Game/Effects/EffectSupport.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/SystemInfo.h"
#include "ScriptAPI/core/Time.h"
#include "ScriptAPI/math/Mathf.h"
#include "ScriptAPI/rendering/Graphics.h"

using KemraEngine::Graphics;
using KemraEngine::Material;
using KemraEngine::RenderTexture;
using KemraEngine::RenderTextureFormat;
using KemraEngine::Vector4;
using namespace Game::Effects;

namespace
{
// Speaks only in debug builds; in others the component switches itself off without a message.
void DebugMessage(const char* text)
{
    if (KemraEngine::Debug::get_isDebugBuild())
        KemraEngine::Debug::Log(covane::StringNew(text));
}

// One texel without a depth buffer; Start sets the format afterwards.
RenderTexture* MakeLuminanceTexture()
{
    RenderTexture* texture = RenderTexture::New(1, 1, 0);
    texture->set_hideFlags(static_cast<KemraEngine::HideFlags>(kHiddenNotSaved));
    return texture;
}

// One row of the grading matrix: the weight k mixes the identity row with
// the given mix.
KemraEngine::Vector3 MixRow(Vector4 mix, int32_t identity)
{
    // Weight 1 gives the mix alone, weight 0 the identity row. A mix of (0.5, 0.5, 0) at weight
    // 0.5 for identity 0 gives (0.25, 0.25, 0) plus 0.5 on x, so (0.75, 0.25, 0).
    const float k = mix.w;
    KemraEngine::Vector3 row(mix.x * k, mix.y * k, mix.z * k);
    (&row.x)[identity] += 1.0f - k;
    return row;
}

// Gives `row` at t 0 and `to` at t 1. t is not clamped, so a tint weight outside 0 to 1
// overshoots.
KemraEngine::Vector3 Lerped(KemraEngine::Vector3 row, KemraEngine::Vector3 to, float t)
{
    return KemraEngine::Vector3(row.x * (1.0f - t) + to.x * t, row.y * (1.0f - t) + to.y * t,
        row.z * (1.0f - t) + to.z * t);
}

KemraEngine::Vector3 Saturated(KemraEngine::Vector3 row, float s, float weight)
{
    // At s 1 the row comes back unchanged; at s 0 all three parts become the weight, so 0.35 gives
    // (0.35, 0.35, 0.35).
    const float grey = (1.0f - s) * weight;
    return KemraEngine::Vector3(row.x * s + grey, row.y * s + grey, row.z * s + grey);
}
}

void GamePostProcessor::Construct()
{
    combineParamA = 1.0f;
    combineParamB = 1.0f;
    combineParamC = 1.0f;
    combineParamD = 0.5f;
    combineColor = KemraEngine::Color{1.0f, 1.0f, 1.0f, 1.0f};
    finalParamA = 1.0f;
    finalParamB = 1.0f;
    finalParamC = 0.5f;
    adaptationSpeed = 1.0f;
    // Together these defaults leave the colour part of GradingMatrix at the identity: each channel
    // is mixed from itself, the tint has weight 0, and saturation and contrast are 1.
    redMix = Vector4(1.0f, 0.0f, 0.0f, 1.0f);
    greenMix = Vector4(0.0f, 1.0f, 0.0f, 1.0f);
    blueMix = Vector4(0.0f, 0.0f, 1.0f, 1.0f);
    tint = Vector4(1.0f, 1.0f, 1.0f, 0.0f);
    saturation = 1.0f;
    contrast = 1.0f;
    combineParamE = 1.0f;
    combineParamF = 1.0f;
    plainWhenParamFOff = true;
    // The snapshot must exist before Start, because TakeSnapshot writes through it without a test.
    static covane::Class* settingsClass = covane::ClassFromFullName(Settings::kScriptTypeName);
    settingsSnapshot = static_cast<Settings*>(covane::NewObject(settingsClass));
}

void GamePostProcessor::Awake()
{
    adaptedLuminance = MakeLuminanceTexture();
    currentLuminance = MakeLuminanceTexture();
    previousLuminance = MakeLuminanceTexture();
}

void GamePostProcessor::Start()
{
    // Replaces whatever the two public fields held, and comes before CheckSupport, which asks the
    // device for these formats. ARGBHalf can hold values above 1, ARGB32 cannot.
    blurChainFormat = RenderTextureFormat::ARGB32;
    hdrFormat = RenderTextureFormat::ARGBHalf;
    for (RenderTexture* texture : {adaptedLuminance.Get(), currentLuminance.Get(), previousLuminance.Get()})
        if (KemraEngine::Object::op_Implicit(texture))
            texture->set_format(hdrFormat);
    CheckSupport();
    TakeSnapshot();
}

// Checks in three stages: the device and formats, the assigned shaders, then whether those shaders
// run. The last stage makes materials from the shaders, so it must follow the test for empty ones.
void GamePostProcessor::CheckSupport()
{
    if (!KemraEngine::SystemInfo::get_supportsImageEffects() ||
        !KemraEngine::SystemInfo::SupportsRenderTextureFormat(blurChainFormat) ||
        !KemraEngine::SystemInfo::SupportsRenderTextureFormat(hdrFormat))
    {
        set_enabled(false);
        return;
    }
    if (!shrinkShader || !finishShader || !combineShader)
    {
        DebugMessage("GamePostProcessor: a downsample, composite or combine shader is not assigned");
        set_enabled(false);
    }
    else
    {
        // None of these three tests returns early, so every shader that fails is reported in one
        // go.
        if (!get_shrinkMaterial()->get_shader()->get_isSupported())
        {
            set_enabled(false);
            DebugMessage("GamePostProcessor: the downsample shader does not run on this device");
        }
        if (!get_finishMaterial()->get_shader()->get_isSupported())
        {
            set_enabled(false);
            DebugMessage("GamePostProcessor: the composite shader does not run on this device");
        }
        // Tests the shader that ChosenCombineShader picks for the current settings, which may be a
        // variant and not combineShader.
        if (!get_combineMaterial()->get_shader()->get_isSupported())
        {
            set_enabled(false);
            DebugMessage("GamePostProcessor: the combine shader does not run on this device");
        }
    }
    // Not reached when the device test fails, as that branch returns first.
    if (!get_enabled())
        DebugMessage("GamePostProcessor: switched off; the camera image passes unchanged");
}

// Must cover the same fields as Update: one that Update reads but this does not store would be
// overwritten with a value never taken from the component. `grading` packs four numbers:
// saturation, contrast, brightness and contrastShift, in x, y, z and w.
void GamePostProcessor::TakeSnapshot()
{
    Settings* s = settingsSnapshot;
    s->combineParamA = combineParamA;
    s->combineParamB = combineParamB;
    s->combineParamC = combineParamC;
    s->combineParamD = combineParamD;
    s->redMix = redMix;
    s->greenMix = greenMix;
    s->blueMix = blueMix;
    s->tint = tint;
    s->grading = Vector4(saturation, contrast, brightness, contrastShift);
    s->combineParamE = combineParamE;
    s->combineParamF = combineParamF;
}

// Outside the editor the values taken in Start win: a change to one of these fields lasts only
// until the next Update. combineColor, the finalParam values and adaptationSpeed are not in the
// snapshot and keep their changes. In the editor nothing is written back, so edits show live.
void GamePostProcessor::Update()
{
    if (KemraEngine::Application::get_isEditor())
        return;
    const Settings* s = settingsSnapshot;
    combineParamA = s->combineParamA;
    combineParamB = s->combineParamB;
    combineParamC = s->combineParamC;
    combineParamD = s->combineParamD;
    redMix = s->redMix;
    greenMix = s->greenMix;
    blueMix = s->blueMix;
    tint = s->tint;
    saturation = s->grading.x;
    contrast = s->grading.y;
    brightness = s->grading.z;
    contrastShift = s->grading.w;
    combineParamE = s->combineParamE;
    combineParamF = s->combineParamF;
}

void GamePostProcessor::OnDisable()
{
    DestroyKept(shrinkMaterial);
    DestroyKept(finishMaterial);
}

// These accessors ask EnsureMaterial on every use, so the shrink and finish materials that
// OnDisable destroys are made again when next needed.
Material* GamePostProcessor::get_shrinkMaterial() { return EnsureMaterial(shrinkMaterial, shrinkShader.Get(), kHiddenNotSaved); }
Material* GamePostProcessor::get_finishMaterial() { return EnsureMaterial(finishMaterial, finishShader.Get(), kHiddenNotSaved); }
Material* GamePostProcessor::get_adaptMaterial() { return EnsureMaterial(adaptMaterial, adaptShader.Get(), kHiddenNotSaved); }

// A variant is used only if it is supported, so combineVariant 2 on a device that cannot run it
// falls back to combineShader. So does any number other than 1 or 2.
KemraEngine::Shader* GamePostProcessor::ChosenCombineShader()
{
    // Comes first, so with combineParamF at 0 or below the plain shader wins over a chosen
    // variant.
    if (plainWhenParamFOff && combineParamF <= 0.0f)
        return combineShader.Get();
    if (combineVariant == 1 && Supported(combineShaderVariant1.Get()))
        return combineShaderVariant1.Get();
    if (combineVariant == 2 && Supported(combineShaderVariant2.Get()))
        return combineShaderVariant2.Get();
    return combineShader.Get();
}

Material* GamePostProcessor::get_combineMaterial()
{
    KemraEngine::Shader* chosen = ChosenCombineShader();
    // The settings can change the choice between frames. A material built on another shader is
    // dropped here, so that EnsureMaterial makes one for the new choice.
    if (combineMaterial && !KemraEngine::Object::op_Equality(combineMaterial->get_shader(), chosen))
        DestroyKept(combineMaterial);
    return EnsureMaterial(combineMaterial, chosen, kHiddenNotSaved);
}

// Each channel's mix is blended towards the tint, then desaturated, then scaled by the contrast.
// The tint comes before the saturation, so a lower saturation greys the tint too.
KemraEngine::Matrix4x4 GamePostProcessor::GradingMatrix()
{
    KemraEngine::Vector3 rows[3] = {MixRow(redMix, 0), MixRow(greenMix, 1), MixRow(blueMix, 2)};
    const KemraEngine::Vector3 tintColour(tint.x, tint.y, tint.z);
    // The weights add up to 1, so desaturating keeps the level of a neutral grey. At saturation 0
    // each output channel becomes 0.35 red + 0.5 green + 0.15 blue.
    static constexpr float kLuminanceWeights[3] = {0.35f, 0.5f, 0.15f};
    for (int32_t i = 0; i < 3; ++i)
    {
        rows[i] = Lerped(rows[i], tintColour, tint.w);
        if (saturation != 1.0f)
            rows[i] = Saturated(rows[i], saturation, kLuminanceWeights[i]);
    }
    float c = contrast;
    float b = brightness;
    // Adds half the shift to the contrast and takes the same half off the brightness, so their sum
    // holds: contrast 1, brightness 0 and a shift of 0.2 give 1.1 and -0.1. An input of 1 stays at
    // 1 while darker values drop.
    if (contrastShift != 0.0f)
    {
        c += contrastShift / 2.0f;
        b -= contrastShift / 2.0f;
    }
    KemraEngine::Matrix4x4 m{};
    // Stored as columns although the helpers speak of rows: column i is what input channel i adds
    // to red, green and blue when the matrix multiplies a column vector.
    for (int32_t i = 0; i < 3; ++i)
        m.SetColumn(i, Vector4(rows[i].x * c, rows[i].y * c, rows[i].z * c, 0.0f));
    // The offset column: it adds the brightness equally to the three channels for an input whose
    // fourth part is 1.
    m.SetColumn(3, Vector4(b, b, b, 0.0f));
    return m;
}

// Grows with the frame time up to one half: speed 1 at 0.02 s gives 0.01, and the cap is met once
// adaptationSpeed * deltaTime reaches 1.
float GamePostProcessor::AdaptationRate(float deltaTime)
{
    return KemraEngine::Mathf::Clamp(adaptationSpeed * deltaTime * 0.5f, 0.0f, 0.5f);
}

// Halves level + 1 times, rounding down and never below 1: 800 at level 2 gives 400, 200, 100, and
// 5 at level 3 gives 2, 1, 1, 1.
int32_t GamePostProcessor::LevelSize(int32_t sourceSize, int32_t level)
{
    int32_t size = sourceSize;
    for (int32_t i = 0; i <= level; ++i)
        size = size >= 2 ? size / 2 : 1;
    return size;
}

// Full size with fullResolution set, otherwise half.
int32_t GamePostProcessor::CombinedSize(int32_t sourceSize) { return Divided(sourceSize, fullResolution ? 1 : 2); }

// Serves both the level chain and the luminance reduction. The scale is set on each call because
// both share one material.
void GamePostProcessor::Downsample(RenderTexture* source, RenderTexture* target)
{
    Material* material = get_shrinkMaterial();
    material->SetFloat(Property(kShrinkScale), 1.0f);
    Graphics::BlitMaterial(source, target, material);
}

// Composites the smallest level with the grading but without adaptation, reduces that to one texel
// in currentLuminance, and blends it with the previous result into adaptedLuminance. Returns how
// many entries of `extras` it filled; the caller must release them.
int32_t GamePostProcessor::MeasureAndAdapt(RenderTexture* level6, RenderTexture* measure, RenderTexture* combined,
    KemraEngine::Matrix4x4 grading, RenderTexture* (&extras)[kMaxReductions])
{
    Material* finish = get_finishMaterial();
    finish->SetTexture(Property(kCombinedTexture), combined);
    // No adapted texture goes into the measurement, so the measured value does not depend on the
    // adaptation it drives.
    finish->SetTexture(Property(kAdaptedTexture), nullptr);
    finish->SetFloat(Property(kFinalA), 0.0f);
    finish->SetFloat(Property(kFinalB), 0.0f);
    finish->SetFloat(Property(kFinalC), 0.5f);
    finish->SetMatrix(Property(kGradingMatrix), grading);
    Graphics::BlitMaterial(level6, measure, finish);

    int32_t count = 0;
    RenderTexture* reduced = measure;
    while (reduced->get_width() > 1 || reduced->get_height() > 1)
    {
        RenderTexture* next = currentLuminance.Get();
        // Halves while the width is above 3 and `extras` has room, then goes straight to the
        // one-texel currentLuminance, whatever the height. A width of 240 runs 120, 60, 30, 15, 7,
        // 3, 1 if there is room for six.
        if (reduced->get_width() > 3 && count < kMaxReductions)
        {
            next = Temporary(reduced->get_width() / 2, Halved(reduced->get_height()), 0, hdrFormat);
            extras[count++] = next;
        }
        Downsample(reduced, next);
        reduced = next;
    }
    Material* adapt = get_adaptMaterial();
    adapt->SetTexture(Property(kCurrentLuminance), currentLuminance.Get());
    adapt->SetFloat(Property(kAdaptRate), AdaptationRate(KemraEngine::Time::get_deltaTime()));
    // Reads the last result and writes a different texture, since a blit cannot use one texture as
    // both source and target.
    Graphics::BlitMaterial(previousLuminance.Get(), adaptedLuminance.Get(), adapt);
    // First of two swaps: the new measurement moves to previousLuminance, and the old previous
    // texture becomes the next frame's measuring target. The swap at the end of OnRenderImage
    // completes the exchange.
    std::swap(previousLuminance, currentLuminance);
    return count;
}

void GamePostProcessor::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!get_enabled())
        return;
    RenderTexture* levels[kLevels];
    int32_t width = source->get_width();
    int32_t height = source->get_height();
    // Halves before allocating, so level 0 is already half the source: 1024 x 512 starts at 512 x
    // 256.
    for (int32_t i = 0; i < kLevels; ++i)
    {
        width = Halved(width);
        height = Halved(height);
        levels[i] = Temporary(width, height, 0, blurChainFormat);
    }
    // In the HDR format, so that sums above 1 survive until the composite pass.
    RenderTexture* combined =
        Temporary(CombinedSize(source->get_width()), CombinedSize(source->get_height()), 0, hdrFormat);
    RenderTexture* measure = Temporary(levels[0]->get_width(), levels[0]->get_height(), 0, hdrFormat);
    // Each level is drawn from the one before it, so they must be filled in rising order; only
    // level 0 reads the source.
    for (int32_t i = 0; i < kLevels; ++i)
        Downsample(i == 0 ? source : levels[i - 1], levels[i]);

    Material* combine = get_combineMaterial();
    for (int32_t i = 0; i < kLevels; ++i)
        combine->SetTexture(Property(kLevelTextures[i]), levels[i]);
    // A and B are rescaled on the way to the shader: a setting of 1 arrives as about 0.278 for A
    // and as 3 for B.
    combine->SetFloat(Property(kCombineA), combineParamA / 3.6f);
    combine->SetFloat(Property(kCombineB), combineParamB * 3.0f);
    combine->SetFloat(Property(kCombineC), combineParamC);
    combine->SetFloat(Property(kCombineD), combineParamD);
    combine->SetVector(Property(kCombineColor),
        Vector4(combineColor.r, combineColor.g, combineColor.b, combineColor.a));
    combine->SetFloat(Property(kCombineOne), 1.0f);
    combine->SetFloat(Property(kCombineE), combineParamE);
    combine->SetFloat(Property(kCombineF), combineParamF);
    Graphics::BlitMaterial(source, combined, combine);

    // Built once and used by both the measuring and the final pass, so the luminance is measured
    // on the same grading that is shown.
    const KemraEngine::Matrix4x4 grading = GradingMatrix();
    RenderTexture* extras[kMaxReductions] = {};
    int32_t extraCount = 0;
    if (adaptationEnabled)
        extraCount = MeasureAndAdapt(levels[kLevels - 1], measure, combined, grading, extras);

    // MeasureAndAdapt leaves its own values on this same material, so every property is set again
    // here, after it has run.
    Material* finish = get_finishMaterial();
    finish->SetTexture(Property(kCombinedTexture), combined);
    // Without adaptation the shader gets no luminance texture and fixed values in place of the
    // finalParam settings.
    finish->SetTexture(Property(kAdaptedTexture), adaptationEnabled ? adaptedLuminance.Get() : nullptr);
    finish->SetFloat(Property(kFinalA), adaptationEnabled ? finalParamA * 2.0f : 0.0f);
    finish->SetFloat(Property(kFinalB), adaptationEnabled ? finalParamB * 1.2f : 0.0f);
    finish->SetFloat(Property(kFinalC), adaptationEnabled ? finalParamC : 100.0f);
    finish->SetMatrix(Property(kGradingMatrix), grading);
    Graphics::BlitMaterial(omitSourceInComposite ? nullptr : source, destination, finish);

    // The temporaries go back only now, after the last blit that samples them. With adaptation
    // off, extraCount is 0 and this loop does nothing.
    for (int32_t i = 0; i < extraCount; ++i)
        RenderTexture::ReleaseTemporary(extras[i]);
    for (RenderTexture* level : levels)
        RenderTexture::ReleaseTemporary(level);
    RenderTexture::ReleaseTemporary(combined);
    RenderTexture::ReleaseTemporary(measure);
    // Second swap, placed after the composite because that pass still reads adaptedLuminance. This
    // frame's result becomes previousLuminance, the starting point of the next blend, and the
    // texture that held the measurement is free to be written.
    if (adaptationEnabled)
        std::swap(previousLuminance, adaptedLuminance);
}

namespace
{
using namespace covane;

constexpr FieldDef kSettingsFields[] = {
    COVANE_FIELD(GamePostProcessor::Settings, combineParamA, kFieldPublic),
    COVANE_FIELD(GamePostProcessor::Settings, combineParamB, kFieldPublic),
    COVANE_FIELD(GamePostProcessor::Settings, combineParamC, kFieldPublic),
    COVANE_FIELD(GamePostProcessor::Settings, combineParamD, kFieldPublic),
    COVANE_FIELD(GamePostProcessor::Settings, redMix, kFieldPublic),
    COVANE_FIELD(GamePostProcessor::Settings, greenMix, kFieldPublic),
    COVANE_FIELD(GamePostProcessor::Settings, blueMix, kFieldPublic),
    COVANE_FIELD(GamePostProcessor::Settings, tint, kFieldPublic),
    COVANE_FIELD(GamePostProcessor::Settings, grading, kFieldPublic),
    COVANE_FIELD(GamePostProcessor::Settings, combineParamE, kFieldPublic),
    COVANE_FIELD(GamePostProcessor::Settings, combineParamF, kFieldPublic),
};
// Registered with WithFields, as Settings carries data and no methods. Construct looks the class
// up by name, so this name must match Settings::kScriptTypeName.
KEMRA_GAME_CLASS(GamePostProcessorSettingsClass, WithFields(Game::DeclareGameClass("GamePostProcessor/Settings",
    "System.Object", kTypePublic | kTypeSerializable, sizeof(GamePostProcessor::Settings)), kSettingsFields))

#define PP_FIELD(name) COVANE_FIELD(GamePostProcessor, name, kFieldPublic)
#define PP_KEPT(name) COVANE_FIELD(GamePostProcessor, name, kFieldPrivate | kFieldNotSerialized)
constexpr FieldDef kFields[] = {
    PP_FIELD(combineParamA), PP_FIELD(combineParamB), PP_FIELD(combineParamC), PP_FIELD(combineParamD),
    PP_FIELD(combineColor), PP_FIELD(adaptationEnabled), PP_FIELD(finalParamA), PP_FIELD(finalParamB),
    PP_FIELD(finalParamC), PP_FIELD(adaptationSpeed), PP_FIELD(redMix), PP_FIELD(greenMix), PP_FIELD(blueMix),
    PP_FIELD(tint), PP_FIELD(saturation), PP_FIELD(contrast), PP_FIELD(brightness), PP_FIELD(contrastShift),
    PP_FIELD(blurChainFormat), PP_FIELD(hdrFormat), PP_FIELD(combineVariant), PP_FIELD(combineParamE),
    PP_FIELD(combineParamF), PP_FIELD(plainWhenParamFOff), PP_FIELD(fullResolution),
    PP_FIELD(omitSourceInComposite),
    COVANE_FIELD_TYPED(GamePostProcessor, settingsSnapshot, "GamePostProcessor/Settings", kFieldPrivate),
    PP_KEPT(adaptedLuminance), PP_KEPT(currentLuminance), PP_KEPT(previousLuminance),
    PP_FIELD(shrinkShader), PP_KEPT(shrinkMaterial), PP_FIELD(finishShader), PP_KEPT(finishMaterial),
    PP_FIELD(combineShader), PP_FIELD(combineShaderVariant1), PP_FIELD(combineShaderVariant2),
    PP_KEPT(combineMaterial), PP_FIELD(adaptShader), PP_KEPT(adaptMaterial),
};
#undef PP_FIELD
#undef PP_KEPT
// Holds the constructor, the callbacks and the material accessors; GradingMatrix, MeasureAndAdapt
// and the other C++ helpers have no entry.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &GamePostProcessor::Construct, kMethodPublic),
    COVANE_METHOD(GamePostProcessor, Awake, kMethodPrivate),
    COVANE_METHOD(GamePostProcessor, Start, kMethodPrivate),
    COVANE_METHOD(GamePostProcessor, Update, kMethodPrivate),
    COVANE_METHOD(GamePostProcessor, OnDisable, kMethodPrivate),
    COVANE_METHOD(GamePostProcessor, OnRenderImage, kMethodPrivate),
    COVANE_METHOD(GamePostProcessor, get_shrinkMaterial, kMethodPrivate),
    COVANE_METHOD(GamePostProcessor, get_finishMaterial, kMethodPrivate),
    COVANE_METHOD(GamePostProcessor, get_adaptMaterial, kMethodPrivate),
    COVANE_METHOD(GamePostProcessor, get_combineMaterial, kMethodPrivate),
};
KEMRA_GAME_CLASS(GamePostProcessorClass, With(Game::DeclareGameClass("GamePostProcessor", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(GamePostProcessor)), kFields, kMethods))
}
