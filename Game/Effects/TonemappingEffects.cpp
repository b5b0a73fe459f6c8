/*
 * Maps the picture's colours in two camera effects, tone mapping and curve-based colour
 * correction. Tone mapping picks one shader pass by toneMode: a baked user curve, a fixed formula,
 * or an adaptive path that shrinks the picture to measure it and keeps the adapted result in a 1 x
 * 1 texture between frames. Colour correction bakes animation curves into small lookup textures
 * when texturesDirty is set, draws through them, and may add a second pass that replaces one
 * colour. Both call PrepareResources before drawing and copy the source unchanged when
 * unsupported.
 */
#include "Game/Effects/TonemappingEffects.h"

#include <algorithm>
#include <cmath>

#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/rendering/Graphics.h"

using Effects::Text;
using KemraEngine::Color;
using KemraEngine::Graphics;
using KemraEngine::RenderTexture;
using KemraEngine::RenderTextureFormat;

namespace
{
// Floor for the settings that must stay above zero; the clamped values are written back to their
// fields.
constexpr float kLeast = 0.001f;

// Pass indices of toneShader, which must match its pass order. The numbering jumps from 2 to 4, so
// new entries need explicit values.
enum TonePass : int32_t
{
    kAdaptiveWhitePass = 0,
    kMeasurePass = 1,
    kAdaptPass = 2,
    kCurvePass = 4,
    kReinhardPass = 5,
    kExponentialPass = 6,
    kLuminanceReinhardPass = 7,
    kFilmicPass = 8,
    kReducePass = 9,
    kAdaptivePass = 10,
};

float Clamp01(float value) { return std::min(std::max(value, 0.0f), 1.0f); }

// Fills alpha as well, so a shader can read the table value from whichever channel it likes.
Color Grey(float value) { return Color{value, value, value, value}; }

// Curve values outside the range are cut off, so a key at 1.2 is stored as 1.
float CurveAt(KemraEngine::AnimationCurve* curve, float t) { return Clamp01(curve->Evaluate(t)); }

// One row per colour channel: red in 0, green in 1, blue in 2. A table of height 4 keeps its last
// row unwritten here.
void SetTableRows(KemraEngine::Texture2D* table, int32_t x, float r, float g, float b)
{
    table->SetPixel(x, 0, Grey(r));
    table->SetPixel(x, 1, Grey(g));
    table->SetPixel(x, 2, Grey(b));
}

// Takes the pointer by reference so that a new texture lands in the caller's field. Hiding and
// wrap mode are applied on every call, to a kept table as well as a new one.
void PrepareTable(KemraEngine::Texture2D*& table, int32_t height)
{
    if (!Game::IsLive(table))
        table = Effects::NewTableTexture(Effects::kTableSize, height);
    Effects::SetHidden(table);
    // Clamping keeps a lookup near one end of the table from blending with the other end.
    table->set_wrapMode(KemraEngine::TextureWrapMode::Clamp);
}
}

// ---- TonemappingEffect ----

void TonemappingEffect::Construct()
{
    GuardedEffectBase::Construct();
    adaptiveSize = 256;
    exposure = 1.5f;
    midGrey = 0.4f;
    whitePoint = 2.0f;
    adaptSpeed = 1.5f;
}

bool TonemappingEffect::PrepareResources()
{
    CheckHardwareWithHdr(false, true);
    toneMaterial = EnsureMaterial(toneShader.Get(), toneMaterial);
    // The table is needed by the user curve alone, so other modes do not allocate it. Switching to
    // mode 1 later creates it on the next picture, before BakeCurve writes to it.
    if (!Game::IsLive(curveTexture) && toneMode == 1)
    {
        curveTexture = Effects::NewTableTexture(Effects::kTableSize, 1);
        curveTexture->set_filterMode(KemraEngine::FilterMode::Bilinear);
        curveTexture->set_wrapMode(KemraEngine::TextureWrapMode::Clamp);
    }
    if (!effectSupported)
        WarnAutoDisabled();
    return effectSupported;
}

void TonemappingEffect::OnDisable() { Effects::DestroyMade(toneMaterial); }

// Samples the user curve over its whole time range into curveTexture and returns the factor that
// brings a colour value back into table range. curveTexture must exist already, which
// PrepareResources arranges in mode 1.
float TonemappingEffect::BakeCurve()
{
    // The fallback is a ramp from 0 at time 0 to 1 at time 2, and it stays in userCurve
    // afterwards.
    if (userCurve == nullptr)
        userCurve =
            Effects::NewCurve({KemraEngine::Keyframe::Make(0.0f, 0.0f), KemraEngine::Keyframe::Make(2.0f, 1.0f)});
    const int32_t keys = userCurve->get_length();
    // Keys are ordered by time, so the last one ends the range; an empty curve counts as range 1.
    // The fallback curve has range 2, so the method returns 0.5 and an input of 2 reaches the end
    // of the table.
    const float range = keys > 0 ? userCurve->get_Item(keys - 1).time : 1.0f;
    for (int32_t x = 0; x < Effects::kTableSize; ++x)
    {
        const float c = userCurve->Evaluate(Effects::TableTime(x) * range);
        curveTexture->SetPixel(x, 0, Color{c, c, c, c});
    }
    curveTexture->ApplyAll();
    return 1.0f / range;
}

// Returns true only when it made the texture. A live one is left alone, since it carries the
// adaptation reached so far.
bool TonemappingEffect::CreateAdaptedLuminance()
{
    if (Game::IsLive(adaptedLum))
        return false;
    adaptedLum = RenderTexture::New(1, 1, 0, RenderTextureFormat::ARGBHalf);
    RenderTexture* previous = RenderTexture::get_active();
    // A new render texture has no defined content, so it is cleared to white as the starting point
    // of the adaptation. The active target is put back afterwards so the caller's drawing is not
    // redirected.
    RenderTexture::set_active(adaptedLum);
    KemraEngine::GL::Clear(false, true, Color{1.0f, 1.0f, 1.0f, 1.0f});
    RenderTexture::set_active(previous);
    Effects::SetHidden(adaptedLum);
    return true;
}

// Number of halvings that take a square down to one pixel: 256 gives 8, 300 also gives 8, and
// anything below 2 gives 0.
int32_t TonemappingEffect::LevelCount(int32_t size)
{
    return size >= 2 ? static_cast<int32_t>(std::floor(std::log2(static_cast<double>(size)))) : 0;
}

void TonemappingEffect::RenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!PrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    // Done before the mode is examined, so the field is floored in every mode.
    exposure = std::max(exposure, kLeast);
    if (toneMode == 1)
    {
        // Baked again for each picture, so edits to userCurve show without a dirty flag.
        const float scale = BakeCurve();
        toneMaterial->SetFloat(Text("_RangeScale"), scale);
        toneMaterial->SetTexture(Text("_Curve"), curveTexture);
        Graphics::BlitPass(source, destination, toneMaterial, kCurvePass);
        return;
    }
    // Modes 0, 2, 3 and 4 need one pass and no measurement. Mode 1 has returned already, and -1
    // sends all other numbers to the adaptive path.
    const int32_t fixedPass = toneMode == 0 ? kExponentialPass
        : toneMode == 2                     ? kReinhardPass
        : toneMode == 3                     ? kFilmicPass
        : toneMode == 4                     ? kLuminanceReinhardPass
                                            : -1;
    if (fixedPass >= 0)
    {
        // Mode 4 gets half the exposure, so the default 1.5 is sent as 0.75.
        toneMaterial->SetFloat(Text("_ExposureAdjustment"), toneMode == 4 ? exposure * 0.5f : exposure);
        Graphics::BlitPass(source, destination, toneMaterial, fixedPass);
        return;
    }
    RenderAdaptive(source, destination);
}

// Reduces the picture to a tiny measure, blends that into adaptedLum, then tone maps the full-size
// source with it. The order matters: the final pass reads adaptedLum through _SmallTex and so must
// follow the adaptation blit.
void TonemappingEffect::RenderAdaptive(RenderTexture* source, RenderTexture* destination)
{
    CreateAdaptedLuminance();
    RenderTexture* square = Effects::Temporary(adaptiveSize, adaptiveSize, RenderTextureFormat::ARGBHalf);
    Graphics::Blit(source, square);
    const int32_t count = LevelCount(square->get_width());
    // An int32_t size has at most 30 levels, so the fixed array is large enough.
    RenderTexture* levels[32] = {};
    for (int32_t i = 0; i < count; ++i)
    {
        // For a 256 square the sides run 128, 64 and so on down to 256 >> 8 = 1.
        const int32_t side = square->get_width() >> (i + 1);
        levels[i] = Effects::Temporary(side, side, RenderTextureFormat::ARGBHalf);
    }
    // Without levels (a square below 2) the square itself is the measure.
    RenderTexture* last = square;
    if (count > 0)
    {
        // The measuring pass runs once, on the first halving; the later levels only shrink its
        // result, with a pass of their own in mode 6 and a plain blit in mode 5.
        Graphics::BlitPass(square, levels[0], toneMaterial, kMeasurePass);
        for (int32_t i = 0; i + 1 < count; ++i)
        {
            if (toneMode == 6)
                Graphics::BlitPass(levels[i], levels[i + 1], toneMaterial, kReducePass);
            else if (toneMode == 5)
                Graphics::Blit(levels[i], levels[i + 1]);
        }
        last = levels[count - 1];
    }
    adaptSpeed = std::max(adaptSpeed, kLeast);
    toneMaterial->SetFloat(Text("_AdaptionSpeed"), adaptSpeed);
    // adaptedLum is not cleared first. What this pass leaves there is carried into the next frame,
    // which is what makes the adaptation gradual.
    Graphics::BlitPass(last, adaptedLum, toneMaterial, kAdaptPass);
    midGrey = std::max(midGrey, kLeast);
    // The white point is sent squared: the default 2 arrives as 4 in the last component.
    toneMaterial->SetVector(Text("_HdrParams"),
        KemraEngine::Vector4{midGrey, midGrey, midGrey, whitePoint * whitePoint});
    toneMaterial->SetTexture(Text("_SmallTex"), adaptedLum);
    if (toneMode == 6)
        Graphics::BlitPass(source, destination, toneMaterial, kAdaptivePass);
    else if (toneMode == 5)
        Graphics::BlitPass(source, destination, toneMaterial, kAdaptiveWhitePass);
    else
    {
        // An unknown mode still has to fill the destination, and it carries on to the releases
        // below instead of returning early.
        KemraEngine::Debug::LogErrorMessage(
            Text("TonemappingEffect: no tone mapping mode of that number; the picture passes unchanged."));
        Graphics::Blit(source, destination);
    }
    // Released after the last blit that can read them; count bounds the loop because later slots
    // are null.
    for (int32_t i = 0; i < count; ++i)
        RenderTexture::ReleaseTemporary(levels[i]);
    RenderTexture::ReleaseTemporary(square);
}

// ---- CurvesColorCorrectionEffect ----

void CurvesColorCorrectionEffect::Construct()
{
    GuardedEffectBase::Construct();
    selectiveFrom = Color{1.0f, 1.0f, 1.0f, 1.0f};
    selectiveTo = Color{1.0f, 1.0f, 1.0f, 1.0f};
    texturesDirty = true;
}

bool CurvesColorCorrectionEffect::PrepareResources()
{
    CheckHardware(curvesMode == 1);
    curvesMaterial = EnsureMaterial(simpleCurvesShader.Get(), curvesMaterial);
    depthCurvesMaterial = EnsureMaterial(depthCurvesShader.Get(), depthCurvesMaterial);
    selectiveMaterial = EnsureMaterial(selectiveShader.Get(), selectiveMaterial);
    // The two colour tables need one row for each channel, while the depth curve is a single row.
    PrepareTable(rgbTexture, 4);
    PrepareTable(rgbDepthTexture, 4);
    PrepareTable(depthCurveTexture, 1);
    if (!effectSupported)
        WarnAutoDisabled();
    return effectSupported;
}

void CurvesColorCorrectionEffect::Start()
{
    PrepareResources();
    // Makes the first picture bake the tables, which are newly made and hold no curve data yet.
    texturesDirty = true;
}

void CurvesColorCorrectionEffect::OnDisable()
{
    Effects::DestroyMade(curvesMaterial);
    Effects::DestroyMade(depthCurvesMaterial);
    Effects::DestroyMade(selectiveMaterial);
    Effects::DestroyMade(rgbTexture);
    Effects::DestroyMade(rgbDepthTexture);
    Effects::DestroyMade(depthCurveTexture);
}

// Writes every curve into its table and uploads the result. The tables must exist, so
// PrepareResources has to run first. The three main curves are required together, and without them
// nothing is written; the depth curves are optional.
void CurvesColorCorrectionEffect::BakeTextures()
{
    if (redCurve == nullptr || greenCurve == nullptr || blueCurve == nullptr)
        return;
    for (int32_t x = 0; x < Effects::kTableSize; ++x)
    {
        const float t = Effects::TableTime(x);
        SetTableRows(rgbTexture, x, CurveAt(redCurve, t), CurveAt(greenCurve, t), CurveAt(blueCurve, t));
        if (depthCurve != nullptr)
            depthCurveTexture->SetPixel(x, 0, Grey(CurveAt(depthCurve, t)));
        // The depth colours are taken as a set: if one curve is missing, none of the three rows is
        // written.
        if (depthRedCurve != nullptr && depthGreenCurve != nullptr && depthBlueCurve != nullptr)
            SetTableRows(rgbDepthTexture, x, CurveAt(depthRedCurve, t), CurveAt(depthGreenCurve, t),
                CurveAt(depthBlueCurve, t));
    }
    // SetPixel changes only the CPU copy; the shaders see the new values after this upload.
    rgbTexture->ApplyAll();
    rgbDepthTexture->ApplyAll();
    depthCurveTexture->ApplyAll();
}

void CurvesColorCorrectionEffect::RenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!PrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    // Baking is skipped while the flag is clear, so a curve edited later shows only once the flag
    // is set again or BakeTextures is called.
    if (texturesDirty)
    {
        BakeTextures();
        texturesDirty = false;
    }
    if (depthCorrection)
        RequestDepthTexture();
    // The selective pass reads the corrected picture, so the first pass then needs a target of its
    // own. Otherwise it draws straight into the destination.
    RenderTexture* target =
        selectiveEnabled ? Effects::Temporary(source->get_width(), source->get_height()) : destination;
    if (depthCorrection)
    {
        depthCurvesMaterial->SetTexture(Text("_RgbTex"), rgbTexture);
        depthCurvesMaterial->SetTexture(Text("_ZCurve"), depthCurveTexture);
        depthCurvesMaterial->SetTexture(Text("_RgbDepthTex"), rgbDepthTexture);
        Graphics::BlitMaterial(source, target, depthCurvesMaterial);
    }
    else
    {
        curvesMaterial->SetTexture(Text("_RgbTex"), rgbTexture);
        Graphics::BlitMaterial(source, target, curvesMaterial);
    }
    if (selectiveEnabled)
    {
        selectiveMaterial->SetColor(Text("_SelColor"), selectiveFrom);
        selectiveMaterial->SetColor(Text("_TargetColor"), selectiveTo);
        Graphics::BlitMaterial(target, destination, selectiveMaterial);
        // Released only in this branch, because in the other case target is the caller's
        // destination.
        RenderTexture::ReleaseTemporary(target);
    }
}

namespace
{
using namespace covane;

// The settings and the user curve are saved; the table, the material and the adapted luminance are
// made at run time and are not.
constexpr FieldDef kToneFields[] = {
    COVANE_FIELD(TonemappingEffect, toneMode, kFieldPublic),
    COVANE_FIELD(TonemappingEffect, adaptiveSize, kFieldPublic),
    COVANE_FIELD(TonemappingEffect, userCurve, kFieldPublic),
    COVANE_FIELD(TonemappingEffect, curveTexture, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(TonemappingEffect, exposure, kFieldPublic),
    COVANE_FIELD(TonemappingEffect, midGrey, kFieldPublic),
    COVANE_FIELD(TonemappingEffect, whitePoint, kFieldPublic),
    COVANE_FIELD(TonemappingEffect, adaptSpeed, kFieldPublic),
    COVANE_FIELD(TonemappingEffect, toneShader, kFieldPublic),
    COVANE_FIELD(TonemappingEffect, toneMaterial, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(TonemappingEffect, adaptedLum, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kToneMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &TonemappingEffect::Construct, kMethodPublic),
    COVANE_METHOD(TonemappingEffect, PrepareResources, kEffectOverride),
    COVANE_METHOD(TonemappingEffect, OnDisable, kMethodPrivate),
    COVANE_METHOD(TonemappingEffect, BakeCurve, kMethodPublic),
    COVANE_METHOD(TonemappingEffect, CreateAdaptedLuminance, kMethodPrivate),
    COVANE_METHOD_NAMED("OnRenderImage", &TonemappingEffect::RenderImage, kMethodPrivate),
};
KEMRA_GAME_CLASS(TonemappingEffectClass, With(Game::DeclareGameClass("TonemappingEffect", "GuardedEffectBase",
    kTypePublic | kTypeSerializable, sizeof(TonemappingEffect)), kToneFields, kToneMethods))

constexpr FieldDef kCurvesFields[] = {
    COVANE_FIELD(CurvesColorCorrectionEffect, redCurve, kFieldPublic),
    COVANE_FIELD(CurvesColorCorrectionEffect, greenCurve, kFieldPublic),
    COVANE_FIELD(CurvesColorCorrectionEffect, blueCurve, kFieldPublic),
    COVANE_FIELD(CurvesColorCorrectionEffect, depthCorrection, kFieldPublic),
    COVANE_FIELD(CurvesColorCorrectionEffect, depthCurve, kFieldPublic),
    COVANE_FIELD(CurvesColorCorrectionEffect, depthRedCurve, kFieldPublic),
    COVANE_FIELD(CurvesColorCorrectionEffect, depthGreenCurve, kFieldPublic),
    COVANE_FIELD(CurvesColorCorrectionEffect, depthBlueCurve, kFieldPublic),
    COVANE_FIELD(CurvesColorCorrectionEffect, curvesMaterial, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(CurvesColorCorrectionEffect, depthCurvesMaterial, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(CurvesColorCorrectionEffect, selectiveMaterial, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(CurvesColorCorrectionEffect, rgbTexture, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(CurvesColorCorrectionEffect, rgbDepthTexture, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(CurvesColorCorrectionEffect, depthCurveTexture, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(CurvesColorCorrectionEffect, selectiveEnabled, kFieldPublic),
    COVANE_FIELD(CurvesColorCorrectionEffect, selectiveFrom, kFieldPublic),
    COVANE_FIELD(CurvesColorCorrectionEffect, selectiveTo, kFieldPublic),
    COVANE_FIELD(CurvesColorCorrectionEffect, curvesMode, kFieldPublic),
    COVANE_FIELD(CurvesColorCorrectionEffect, texturesDirty, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(CurvesColorCorrectionEffect, simpleCurvesShader, kFieldPublic),
    COVANE_FIELD(CurvesColorCorrectionEffect, depthCurvesShader, kFieldPublic),
    COVANE_FIELD(CurvesColorCorrectionEffect, selectiveShader, kFieldPublic),
};
// BakeTextures is registered as virtual, so the runtime treats it as a method that derived scripts
// can override.
constexpr MethodDef kCurvesMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &CurvesColorCorrectionEffect::Construct, kMethodPublic),
    COVANE_METHOD(CurvesColorCorrectionEffect, PrepareResources, kEffectOverride),
    COVANE_METHOD(CurvesColorCorrectionEffect, Start, kMethodPrivate),
    COVANE_METHOD(CurvesColorCorrectionEffect, OnDisable, kMethodPrivate),
    COVANE_METHOD(CurvesColorCorrectionEffect, BakeTextures, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(CurvesColorCorrectionEffect, UpdateTextures, kMethodPublic),
    COVANE_METHOD_NAMED("OnRenderImage", &CurvesColorCorrectionEffect::RenderImage, kMethodPrivate),
};
KEMRA_GAME_CLASS(CurvesColorCorrectionEffectClass, With(Game::DeclareGameClass("CurvesColorCorrectionEffect",
    "GuardedEffectBase", kTypePublic | kTypeSerializable, sizeof(CurvesColorCorrectionEffect)), kCurvesFields,
    kCurvesMethods))
}
