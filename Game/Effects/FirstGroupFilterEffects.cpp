/*
 * Runs four camera image effects: contrast stretch, blur, glow and film noise. Each takes its
 * defaults in Construct, switches itself off in Start when the device or a shader falls short, and
 * draws in OnRenderImage. Contrast stretch, blur and glow draw through temporary textures that
 * they release before returning; noise needs a single blit. Materials are made on first use and
 * destroyed in OnDisable, and the blur's one material is shared by its instances. The tables at
 * the end register fields and methods by name with the script runtime.
 */
#include "Game/Effects/FirstGroupFilterEffects.h"

#include <cmath>

#include "Game/Effects/EffectSupport.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/Screen.h"
#include "ScriptAPI/core/SystemInfo.h"
#include "ScriptAPI/core/Time.h"
#include "ScriptAPI/math/Mathf.h"
#include "ScriptAPI/rendering/Graphics.h"

using KemraEngine::Color;
using KemraEngine::Graphics;
using KemraEngine::Material;
using KemraEngine::Mathf;
using KemraEngine::RenderTexture;
using KemraEngine::Vector4;
using namespace Game::Effects;

namespace
{
// Every Start below asks this first, ahead of any work on shaders or materials.
bool ImageEffects() { return KemraEngine::SystemInfo::get_supportsImageEffects(); }

// Writes the clamped value back, so the setting itself changes and not just the value used in this
// frame.
float Clamped(float& field, float low, float high) { return field = Mathf::Clamp(field, low, high); }

// A missing texture counts as one texel wide, which keeps NoiseEffect::OnRenderImage from calling
// through null or dividing by zero.
int32_t WidthOr1(KemraEngine::Texture* texture)
{
    return KemraEngine::Object::op_Implicit(texture) ? texture->get_width() : 1;
}

// Same fallback as WidthOr1: with no pattern, a screen 1080 pixels high is divided by 1.
int32_t HeightOr1(KemraEngine::Texture* texture)
{
    return KemraEngine::Object::op_Implicit(texture) ? texture->get_height() : 1;
}
}

// ---------------------------------------------------------------- contrast stretch

void ContrastStretchEffect::Construct()
{
    // The rate for one thirtieth of a second; AdaptationRate rescales it to the real frame time.
    adaptRate = 0.02f;
    lowerLimit = 0.2f;
    upperLimit = 0.6f;
}

// Each frame runs a pass with all four shaders, so a single unsupported one switches the whole
// effect off. The materials are not made here but on the first frame that needs them.
void ContrastStretchEffect::Start()
{
    if (!ImageEffects() || !Supported(adaptRangeShader.Get()) || !Supported(applyShader.Get()) ||
        !Supported(luminanceShader.Get()) || !Supported(reduceShader.Get()))
        set_enabled(false);
}

void ContrastStretchEffect::OnEnable()
{
    // Fills only empty slots, so a pair that is still there keeps its adapted range. Both must
    // exist before OnRenderImage, which reads one and writes the other.
    for (int32_t i = 0; i < 2; ++i)
    {
        KemraEngine::Ref<RenderTexture>& slot = AdaptTexture(i);
        if (slot)
            continue;
        // One texel is enough, since the luminance image is reduced to one texel before it is
        // blended in.
        slot = RenderTexture::New(1, 1, 32);
        slot->set_hideFlags(static_cast<KemraEngine::HideFlags>(kHiddenNotSaved));
    }
}

// The adapted range goes with the pair: after the next OnEnable the textures are new and the
// adaptation starts over.
void ContrastStretchEffect::OnDisable()
{
    for (int32_t i = 0; i < 2; ++i)
        DestroyKept(AdaptTexture(i));
    DestroyKept(luminanceMaterial);
    DestroyKept(reduceMaterial);
    DestroyKept(adaptRangeMaterial);
    DestroyKept(applyMaterial);
}

float ContrastStretchEffect::AdaptationRate(float deltaTime)
{
    // Compounds what is left per step over 30 * deltaTime steps, so the speed per second does not
    // depend on the frame rate. With adaptRate 0.02, a frame of 1/30 s gives 1 - 0.98 = 0.02 and
    // one of 1/15 s gives 1 - 0.98^2 = 0.0396.
    const float rate = 1.0f - Mathf::Pow(1.0f - adaptRate, 30.0f * deltaTime);
    // The floor keeps the range moving on very short frames: adaptRate 0.02 at 120 frames a second
    // gives about 0.005, and 0.01 is used.
    return Mathf::Clamp(rate, 0.01f, 1.0f);
}

// Reduces this frame's luminance to one texel, moves the kept range towards it and redraws the
// source with the result. Each step reads what the one before it wrote, so their order is fixed.
void ContrastStretchEffect::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    RenderTexture* current = Temporary(source->get_width(), source->get_height());
    Graphics::BlitMaterial(source, current, EnsureMaterial(luminanceMaterial, luminanceShader.Get(), kHiddenNotSaved));
    Material* reduce = EnsureMaterial(reduceMaterial, reduceShader.Get(), kHiddenNotSaved);
    // Goes on while either side is above 1, so a wide image does not end as a strip. Each texture
    // is released once the next is drawn from it, so the chain holds two at a time at most.
    while (current->get_width() > 1 || current->get_height() > 1)
    {
        RenderTexture* next = Temporary(Halved(current->get_width()), Halved(current->get_height()));
        Graphics::BlitMaterial(current, next, reduce);
        RenderTexture::ReleaseTemporary(current);
        current = next;
    }
    // The pair trades roles every frame: with adaptIndex 0, texture 0 is read as the last range
    // and texture 1 is written, then the other way round. One texture cannot serve as source and
    // target of the same blit.
    const int32_t previous = adaptIndex;
    adaptIndex = (adaptIndex + 1) % 2;
    Material* adapt = EnsureMaterial(adaptRangeMaterial, adaptRangeShader.Get(), kHiddenNotSaved);
    adapt->SetTexture(Property(kCurrentRange), current);
    adapt->SetVector(Property(kAdaptParams),
        Vector4(AdaptationRate(KemraEngine::Time::get_deltaTime()), lowerLimit, upperLimit, 0.0f));
    Graphics::BlitMaterial(AdaptTexture(previous).Get(), AdaptTexture(adaptIndex).Get(), adapt);
    Material* apply = EnsureMaterial(applyMaterial, applyShader.Get(), kHiddenNotSaved);
    // Uses the index after the flip, which is the texture just written; `previous` would show a
    // range one frame old.
    apply->SetTexture(Property(kAdaptedRange), AdaptTexture(adaptIndex).Get());
    Graphics::BlitMaterial(source, destination, apply);
    // The last, one-texel image is held until here because the adapt material samples it.
    RenderTexture::ReleaseTemporary(current);
}

// ---------------------------------------------------------------- blur

Material* BlurEffect::sharedMaterial = nullptr;

void BlurEffect::Construct()
{
    passCount = 3;
    tapSpread = 0.6f;
}

// The first BlurEffect to ask makes the material from its own coneBlurShader; the others then draw
// with that one, whatever shader they hold. Once an OnDisable has cleared it, the next caller
// makes it again.
Material* BlurEffect::get_material()
{
    if (!KemraEngine::Object::op_Implicit(sharedMaterial))
        sharedMaterial = MakeMaterial(coneBlurShader.Get(), kNotSaved);
    return sharedMaterial;
}

void BlurEffect::Start()
{
    // The shader test must stand before get_material(), so that no material is made from an empty
    // shader.
    if (!ImageEffects() || !coneBlurShader || !get_material()->get_shader()->get_isSupported())
        set_enabled(false);
}

void BlurEffect::OnDisable()
{
    if (KemraEngine::Object::op_Implicit(sharedMaterial))
        KemraEngine::Object::DestroyImmediateNow(sharedMaterial);
    // A raw static pointer, so it is cleared by hand; a BlurEffect that is still enabled makes a
    // new material on its next frame.
    sharedMaterial = nullptr;
}

// The taps sit evenly around the pixel, so the picture spreads without drifting to one side. Each
// call fills a new script array, the form in which BlitMultiTap is given the offsets.
void BlurEffect::FourTap(RenderTexture* source, RenderTexture* target, Material* material, float offset)
{
    // A function static: the lookup by name runs on the first call only.
    static covane::Class* vectorClass = covane::ClassFromFullName("KemraEngine.Vector2");
    covane::Array* offsets = covane::ArrayNew(vectorClass, 4);
    auto* taps = reinterpret_cast<KemraEngine::Vector2*>(covane::ArrayElements(offsets));
    taps[0] = KemraEngine::Vector2(-offset, -offset);
    taps[1] = KemraEngine::Vector2(-offset, offset);
    taps[2] = KemraEngine::Vector2(offset, offset);
    taps[3] = KemraEngine::Vector2(offset, -offset);
    Graphics::BlitMultiTap(source, target, material, offsets);
}

void BlurEffect::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    Material* material = get_material();
    // At a quarter of the size a pass fills about a sixteenth of the pixels, and an offset of one
    // texel reaches about four source pixels.
    RenderTexture* a = Temporary(Divided(source->get_width(), 4), Divided(source->get_height(), 4));
    RenderTexture* b = Temporary(Divided(source->get_width(), 4), Divided(source->get_height(), 4));
    FourTap(source, a, material, 1.0f);
    // Names the texture drawn last. With passCount 0 the loop is skipped and the shrunken picture
    // in `a` is what gets shown.
    RenderTexture* written = a;
    for (int32_t i = 0; i < passCount; ++i)
    {
        // Even passes read `a` and write `b`, odd ones the reverse. The defaults, 3 passes and a
        // spread of 0.6, give offsets 0.5, 1.1 and 1.7 and leave the result in `b`.
        RenderTexture* from = i % 2 == 0 ? a : b;
        written = i % 2 == 0 ? b : a;
        FourTap(from, written, material, static_cast<float>(i) * tapSpread + 0.5f);
    }
    Graphics::Blit(written, destination);
    RenderTexture::ReleaseTemporary(a);
    RenderTexture::ReleaseTemporary(b);
}

// ---------------------------------------------------------------- glow

void GlowEffect::Construct()
{
    glowStrength = 1.5f;
    glowPasses = 3;
    glowSpread = 0.7f;
    glowTintColor = Color{1.0f, 1.0f, 1.0f, 0.0f};
}

void GlowEffect::Start()
{
    if (!ImageEffects())
    {
        set_enabled(false);
        return;
    }
    // Returns ahead of the EnsureMaterial calls, so none of them is given an empty shrink shader
    // here.
    if (!shrinkShader)
    {
        KemraEngine::Debug::Log(covane::StringNew("GlowEffect: no downsample shader is assigned; the glow is off"));
        set_enabled(false);
        return;
    }
    // All three tests run, as the checks of a device without one of them did.
    Material* blur = EnsureMaterial(blurMaterial, glowBlurShader.Get(), kHiddenNotSaved);
    Material* finish = EnsureMaterial(finishMaterial, finishShader.Get(), kHiddenNotSaved);
    Material* shrink = EnsureMaterial(shrinkMaterial, shrinkShader.Get(), kHiddenNotSaved);
    // The null test stands first so that get_shader() is not called on a missing material. One
    // failing material is enough, as nothing in the loop switches the effect on again.
    for (Material* material : {blur, finish, shrink})
        if (material == nullptr || !Supported(material->get_shader()))
            set_enabled(false);
}

void GlowEffect::OnDisable()
{
    DestroyKept(finishMaterial);
    DestroyKept(blurMaterial);
    DestroyKept(shrinkMaterial);
}

// Called at the head of each frame, so a value set meanwhile is pulled into range before it is
// used. Zero passes are allowed and leave the glow shrunken but unblurred.
void GlowEffect::ClampSettings()
{
    Clamped(glowStrength, 0.0f, 10.0f);
    glowPasses = Mathf::Clamp(glowPasses, 0, 30);
    Clamped(glowSpread, 0.5f, 1.0f);
}

// Strengths up to 1 give 0.25, the default 1.5 gives 0.375, and from 5 upward the result stays at
// 1.25. Below 1 the strength acts through the finish colour in OnRenderImage instead.
float GlowEffect::BlurAlpha() { return 0.25f + Mathf::Clamp01((glowStrength - 1.0f) / 4.0f); }

void GlowEffect::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    ClampSettings();
    RenderTexture* a = Temporary(Divided(source->get_width(), 4), Divided(source->get_height(), 4));
    RenderTexture* b = Temporary(Divided(source->get_width(), 4), Divided(source->get_height(), 4));
    Material* shrink = EnsureMaterial(shrinkMaterial, shrinkShader.Get(), kHiddenNotSaved);
    // The colours are set anew each frame, so a changed tint or strength shows at once.
    shrink->set_color(Color{glowTintColor.r, glowTintColor.g, glowTintColor.b, glowTintColor.a / 4.0f});
    Graphics::BlitMaterial(source, a, shrink);
    Material* blur = EnsureMaterial(blurMaterial, glowBlurShader.Get(), kHiddenNotSaved);
    blur->set_color(Color{1.0f, 1.0f, 1.0f, BlurAlpha()});
    RenderTexture* written = a;
    for (int32_t i = 0; i < glowPasses; ++i)
    {
        RenderTexture* from = i % 2 == 0 ? a : b;
        // Swaps source and target as the blur does; the default 3 passes write `b`, `a`, `b`.
        written = i % 2 == 0 ? b : a;
        // Each pass reaches further out: with the default spread of 0.7 the offsets are 0.5, 1.2
        // and 1.9.
        const float off = 0.5f + static_cast<float>(i) * glowSpread;
        // The blur's own tap order: (o, o), (-o, o), (o, -o), (-o, -o).
        static covane::Class* vectorClass = covane::ClassFromFullName("KemraEngine.Vector2");
        covane::Array* offsets = covane::ArrayNew(vectorClass, 4);
        auto* taps = reinterpret_cast<KemraEngine::Vector2*>(covane::ArrayElements(offsets));
        taps[0] = KemraEngine::Vector2(off, off);
        taps[1] = KemraEngine::Vector2(-off, off);
        taps[2] = KemraEngine::Vector2(off, -off);
        taps[3] = KemraEngine::Vector2(-off, -off);
        Graphics::BlitMultiTap(from, written, blur, offsets);
    }
    // The plain picture must go first: the finish pass is given only the glow, and a copy made
    // after it would cover the glow.
    Graphics::Blit(source, destination);
    Material* finish = EnsureMaterial(finishMaterial, finishShader.Get(), kHiddenNotSaved);
    // Fades the glow for strengths below 1, so 0.4 gives alpha 0.4. Above 1 this alpha stays at 1
    // and only BlurAlpha still grows.
    finish->set_color(Color{1.0f, 1.0f, 1.0f, Mathf::Clamp01(glowStrength)});
    Graphics::BlitMaterial(written, destination, finish);
    // `written` is one of these two, so both are held until the finish pass has read it.
    RenderTexture::ReleaseTemporary(a);
    RenderTexture::ReleaseTemporary(b);
}

// ---------------------------------------------------------------- noise

void NoiseEffect::Construct()
{
    monochromeGrain = true;
    grainMin = 0.1f;
    grainMax = 0.2f;
    grainScale = 2.0f;
    scratchMin = 0.05f;
    scratchMax = 0.25f;
    scratchRate = 10.0f;
    scratchWobble = 0.01f;
}

// The two shaders weigh differently: an unsupported RGB shader switches the effect off, while an
// unsupported YUV shader only sets the fallback to RGB. Both must be assigned all the same.
void NoiseEffect::Start()
{
    if (!ImageEffects())
    {
        set_enabled(false);
        return;
    }
    if (!rgbShader || !yuvShader)
    {
        KemraEngine::Debug::Log(covane::StringNew("NoiseEffect: its RGB or YUV shader is not assigned; the noise is off"));
        set_enabled(false);
        return;
    }
    if (!rgbShader->get_isSupported())
        set_enabled(false);
    else if (!yuvShader->get_isSupported())
        rgbFallbackActive = true;
}

// Returns the YUV material only when monochromeGrain is off and the fallback is not active. Under
// the fallback that material is not asked for, as its shader does not run there. Otherwise both
// are kept ready, so a change of monochromeGrain works on the next frame.
Material* NoiseEffect::get_material()
{
    EnsureMaterial(rgbMaterial, rgbShader.Get(), kHiddenNotSaved);
    if (!rgbFallbackActive)
        EnsureMaterial(yuvMaterial, yuvShader.Get(), kHiddenNotSaved);
    return rgbFallbackActive || monochromeGrain ? rgbMaterial.Get() : yuvMaterial.Get();
}

void NoiseEffect::OnDisable()
{
    DestroyKept(rgbMaterial);
    DestroyKept(yuvMaterial);
}

// Two of the lower limits guard divisions in OnRenderImage: scratchRate stays at 1 or more and
// grainScale at 0.1 or more, so neither can be a zero divisor.
void NoiseEffect::ClampSettings()
{
    Clamped(grainMin, 0.0f, 5.0f);
    Clamped(grainMax, 0.0f, 5.0f);
    Clamped(scratchMin, 0.0f, 5.0f);
    Clamped(scratchMax, 0.0f, 5.0f);
    Clamped(scratchRate, 1.0f, 30.0f);
    Clamped(scratchWobble, 0.0f, 1.0f);
    Clamped(grainScale, 0.1f, 50.0f);
}

void NoiseEffect::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    using KemraEngine::Random;
    ClampSettings();
    if (scratchHoldLeft <= 0.0f)
    {
        // With a random value from 0 to 1 the hold lasts 0 to 2 / scratchRate seconds, on average
        // 1 / scratchRate: a rate of 10 gives up to 0.2 s and 0.1 s on average.
        scratchHoldLeft = Random::get_value() * 2.0f / scratchRate;
        scratchOffsetX = Random::get_value();
        scratchOffsetY = Random::get_value();
    }
    // Counted down after the test, so a new scratch place is used for at least the frame that
    // picked it.
    scratchHoldLeft -= KemraEngine::Time::get_deltaTime();
    Material* material = get_material();
    material->SetTexture(Property(kGrainTexture), grainPattern.Get());
    material->SetTexture(Property(kScratchTexture), scratchPattern.Get());
    const float screenWidth = static_cast<float>(KemraEngine::Screen::get_width());
    const float screenHeight = static_cast<float>(KemraEngine::Screen::get_height());
    // Drawn into locals first, because C++ does not fix the order in which the arguments of one
    // call are evaluated.
    const float grainX = Random::get_value();
    const float grainY = Random::get_value();
    // The last two values are the repeats of the pattern across the screen: 1920 pixels, a pattern
    // 64 wide and a grainScale of 2 give 1920 / 64 / 2 = 15, so a texel covers 2 pixels.
    material->SetVector(Property(kGrainOffsetScale),
        Vector4(grainX, grainY, screenWidth / static_cast<float>(WidthOr1(grainPattern.Get())) / grainScale,
            screenHeight / static_cast<float>(HeightOr1(grainPattern.Get())) / grainScale));
    // Only the wobble is new each frame; the base offset stays until the hold runs out. At 0.01
    // the scratches stray by no more than 0.01 from it.
    const float scratchX = scratchOffsetX + Random::get_value() * scratchWobble;
    const float scratchY = scratchOffsetY + Random::get_value() * scratchWobble;
    // No size setting enters here, so one texel of the scratch pattern covers one screen pixel.
    material->SetVector(Property(kScratchOffsetScale),
        Vector4(scratchX, scratchY, screenWidth / static_cast<float>(WidthOr1(scratchPattern.Get())),
            screenHeight / static_cast<float>(HeightOr1(scratchPattern.Get()))));
    // One strength for the whole picture, picked anew each frame, which makes the noise flicker.
    const float grain = Random::Range(grainMin, grainMax);
    const float scratch = Random::Range(scratchMin, scratchMax);
    material->SetVector(Property(kIntensity), Vector4(grain, scratch, 0.0f, 0.0f));
    Graphics::BlitMaterial(source, destination, material);
}

namespace
{
using namespace covane;

constexpr uint32_t kComponentFlags = kTypePublic | kTypeSerializable;
#define KEPT(Type, name) COVANE_FIELD(Type, name, kFieldPrivate | kFieldNotSerialized)

// Settings and shaders are public; what the code makes for itself goes through KEPT, private and
// not serialized, because it is made again at run time. A member added to the struct needs its own
// entry to be registered.
constexpr FieldDef kContrastFields[] = {
    COVANE_FIELD(ContrastStretchEffect, adaptRate, kFieldPublic),
    COVANE_FIELD(ContrastStretchEffect, lowerLimit, kFieldPublic),
    COVANE_FIELD(ContrastStretchEffect, upperLimit, kFieldPublic),
    KEPT(ContrastStretchEffect, adaptTexture0),
    KEPT(ContrastStretchEffect, adaptTexture1),
    KEPT(ContrastStretchEffect, adaptIndex),
    COVANE_FIELD(ContrastStretchEffect, luminanceShader, kFieldPublic),
    KEPT(ContrastStretchEffect, luminanceMaterial),
    COVANE_FIELD(ContrastStretchEffect, reduceShader, kFieldPublic),
    KEPT(ContrastStretchEffect, reduceMaterial),
    COVANE_FIELD(ContrastStretchEffect, adaptRangeShader, kFieldPublic),
    KEPT(ContrastStretchEffect, adaptRangeMaterial),
    COVANE_FIELD(ContrastStretchEffect, applyShader, kFieldPublic),
    KEPT(ContrastStretchEffect, applyMaterial),
};
// Construct is registered as the constructor, under the name .ctor. AdaptationRate and
// AdaptTexture are plain C++ helpers and have no entry.
constexpr MethodDef kContrastMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ContrastStretchEffect::Construct, kMethodPublic),
    COVANE_METHOD(ContrastStretchEffect, Start, kMethodPrivate),
    COVANE_METHOD(ContrastStretchEffect, OnEnable, kMethodPrivate),
    COVANE_METHOD(ContrastStretchEffect, OnDisable, kMethodPrivate),
    COVANE_METHOD(ContrastStretchEffect, OnRenderImage, kMethodPrivate),
};
// The size comes from sizeof, so it follows when a member is added, while the tables must be
// extended by hand.
KEMRA_GAME_CLASS(ContrastStretchEffectClass, With(Game::DeclareGameClass("ContrastStretchEffect",
    "KemraEngine.MonoBehaviour", kComponentFlags, sizeof(ContrastStretchEffect)), kContrastFields, kContrastMethods))

constexpr FieldDef kBlurFields[] = {
    COVANE_FIELD(BlurEffect, passCount, kFieldPublic),
    COVANE_FIELD(BlurEffect, tapSpread, kFieldPublic),
    COVANE_FIELD(BlurEffect, coneBlurShader, kFieldPublic),
    COVANE_STATIC_FIELD(BlurEffect, sharedMaterial, kFieldPrivate),
};
constexpr MethodDef kBlurMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &BlurEffect::Construct, kMethodPublic),
    COVANE_METHOD(BlurEffect, Start, kMethodPrivate),
    COVANE_METHOD(BlurEffect, OnDisable, kMethodPrivate),
    COVANE_METHOD(BlurEffect, OnRenderImage, kMethodPrivate),
    COVANE_METHOD(BlurEffect, get_material, kMethodPrivate),
};
// sharedMaterial is registered through the static macro, since it belongs to the class and not to
// one component.
KEMRA_GAME_CLASS(BlurEffectClass, With(Game::DeclareGameClass("BlurEffect", "KemraEngine.MonoBehaviour",
    kComponentFlags, sizeof(BlurEffect)), kBlurFields, kBlurMethods))

constexpr FieldDef kGlowFields[] = {
    COVANE_FIELD(GlowEffect, glowStrength, kFieldPublic),
    COVANE_FIELD(GlowEffect, glowPasses, kFieldPublic),
    COVANE_FIELD(GlowEffect, glowSpread, kFieldPublic),
    COVANE_FIELD(GlowEffect, glowTintColor, kFieldPublic),
    COVANE_FIELD(GlowEffect, finishShader, kFieldPublic),
    KEPT(GlowEffect, finishMaterial),
    COVANE_FIELD(GlowEffect, glowBlurShader, kFieldPublic),
    KEPT(GlowEffect, blurMaterial),
    COVANE_FIELD(GlowEffect, shrinkShader, kFieldPublic),
    KEPT(GlowEffect, shrinkMaterial),
};
// ClampSettings and BlurAlpha are reached from OnRenderImage in C++ and are not registered.
constexpr MethodDef kGlowMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &GlowEffect::Construct, kMethodPublic),
    COVANE_METHOD(GlowEffect, Start, kMethodPrivate),
    COVANE_METHOD(GlowEffect, OnDisable, kMethodPrivate),
    COVANE_METHOD(GlowEffect, OnRenderImage, kMethodPrivate),
};
KEMRA_GAME_CLASS(GlowEffectClass, With(Game::DeclareGameClass("GlowEffect", "KemraEngine.MonoBehaviour",
    kComponentFlags, sizeof(GlowEffect)), kGlowFields, kGlowMethods))

constexpr FieldDef kNoiseFields[] = {
    COVANE_FIELD(NoiseEffect, monochromeGrain, kFieldPublic),
    COVANE_FIELD(NoiseEffect, rgbFallbackActive, kFieldPublic),
    COVANE_FIELD(NoiseEffect, grainMin, kFieldPublic),
    COVANE_FIELD(NoiseEffect, grainMax, kFieldPublic),
    COVANE_FIELD(NoiseEffect, grainScale, kFieldPublic),
    COVANE_FIELD(NoiseEffect, scratchMin, kFieldPublic),
    COVANE_FIELD(NoiseEffect, scratchMax, kFieldPublic),
    COVANE_FIELD(NoiseEffect, scratchRate, kFieldPublic),
    COVANE_FIELD(NoiseEffect, scratchWobble, kFieldPublic),
    COVANE_FIELD(NoiseEffect, grainPattern, kFieldPublic),
    COVANE_FIELD(NoiseEffect, scratchPattern, kFieldPublic),
    COVANE_FIELD(NoiseEffect, rgbShader, kFieldPublic),
    KEPT(NoiseEffect, rgbMaterial),
    COVANE_FIELD(NoiseEffect, yuvShader, kFieldPublic),
    KEPT(NoiseEffect, yuvMaterial),
    KEPT(NoiseEffect, scratchHoldLeft),
    KEPT(NoiseEffect, scratchOffsetX),
    KEPT(NoiseEffect, scratchOffsetY),
};
#undef KEPT
constexpr MethodDef kNoiseMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &NoiseEffect::Construct, kMethodPublic),
    COVANE_METHOD(NoiseEffect, Start, kMethodPrivate),
    COVANE_METHOD(NoiseEffect, OnDisable, kMethodPrivate),
    COVANE_METHOD(NoiseEffect, OnRenderImage, kMethodPrivate),
    COVANE_METHOD(NoiseEffect, get_material, kMethodPrivate),
};
KEMRA_GAME_CLASS(NoiseEffectClass, With(Game::DeclareGameClass("NoiseEffect", "KemraEngine.MonoBehaviour",
    kComponentFlags, sizeof(NoiseEffect)), kNoiseFields, kNoiseMethods))
}
