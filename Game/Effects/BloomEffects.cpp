/*
 * Renders two bloom effects, a full one with optional lens flares and a lighter one for mobile,
 * and registers both classes with the script runtime. Each RenderImage shrinks the source, blurs
 * the small copy back and forth between buffers and mixes it with the untouched source. Parameters
 * are set on shared materials right before the blit that reads them, so setters and blits must
 * keep their order. The full effect borrows temporary buffers for each image, while the mobile one
 * keeps its two until it is disabled.
 */
#include "Game/Effects/BloomEffects.h"

#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Screen.h"
#include "ScriptAPI/rendering/Graphics.h"

using Effects::Text;
using KemraEngine::Color;
using KemraEngine::Graphics;
using KemraEngine::Material;
using KemraEngine::RenderTexture;
using KemraEngine::RenderTextureFormat;
using KemraEngine::Vector4;

namespace
{
// Pass indexes in mixShader, which must follow the order of its passes. The final mix uses the
// same shader, with pass 1 or finalBlendPass.
enum MixPass : int32_t
{
    kDownsamplePass = 2,
    kMaskTexturePass = 3,
};
// Pass indexes in streakShader, used by Streaks.
enum StreakPass : int32_t
{
    kStretchPass = 1,
    kStreakThresholdPass = 2,
    kStreakTintPass = 3,
};
// Blur offsets are built from this fixed step rather than the buffer's size, so the blur covers
// the same share of the picture at any resolution.
constexpr float kOffsetScale = 1.0f / 512.0f;

Vector4 Scaled(Color c, float s) { return Vector4{c.r * s, c.g * s, c.b * s, c.a * s}; }
Vector4 Horizontal(float x) { return Vector4{x, 0.0f, 0.0f, 0.0f}; }
}

// ---- HdrBloomEffect ----

void HdrBloomEffect::Construct()
{
    GuardedEffectBase::Construct();
    // Used without HDR; HDR always takes pass 1, so with this default both end in the same pass.
    finalBlendPass = 1;
    blurSpread = 1.5f;
    alphaMask = 0.5f;
    bloomStrength = 1.0f;
    bloomCutoff = 0.5f;
    bloomBlurPasses = 2;
    streakBlurPasses = 2;
    // 0 draws ghosts alone, 1 streaks alone, and any other value streaks with ghosts.
    flareMode = 1;
    streakWidth = 3.5f;
    flareStrength = 1.0f;
    flareCutoff = 0.3f;
    flareTintA = Color{0.4f, 0.4f, 0.8f, 0.75f};
    flareTintB = Color{0.4f, 0.8f, 0.8f, 0.75f};
    flareTintC = Color{0.8f, 0.4f, 0.8f, 0.75f};
    flareTintD = Color{0.8f, 0.4f, 0.0f, 0.75f};
}

bool HdrBloomEffect::PrepareResources()
{
    // Runs for every image, since RenderImage calls this method first. The present materials are
    // passed back in, and effectSupported is read after all of them have been asked for.
    CheckHardware(false);
    mixMaterial = EnsureMaterial(mixShader.Get(), mixMaterial);
    ghostMaterial = EnsureMaterial(ghostShader.Get(), ghostMaterial);
    maskMaterial = EnsureMaterial(maskShader.Get(), maskMaterial);
    axisBlurMaterial = EnsureMaterial(axisBlurShader.Get(), axisBlurMaterial);
    addMaterial = EnsureMaterial(addShader.Get(), addMaterial);
    streakMaterial = EnsureMaterial(streakShader.Get(), streakMaterial);
    brightPassMaterial = EnsureMaterial(brightPassShader.Get(), brightPassMaterial);
    if (!effectSupported)
        WarnAutoDisabled();
    return effectSupported;
}

void HdrBloomEffect::OnDisable()
{
    // The next RenderImage asks for these materials again through PrepareResources.
    Effects::DestroyMade(mixMaterial);
    Effects::DestroyMade(ghostMaterial);
    Effects::DestroyMade(maskMaterial);
    Effects::DestroyMade(axisBlurMaterial);
    Effects::DestroyMade(addMaterial);
    Effects::DestroyMade(streakMaterial);
    Effects::DestroyMade(brightPassMaterial);
}

// Mode 0 follows the source and the camera, which must both be HDR; 1 asks for HDR, and any other
// value turns it off. The result is also stored, because ThresholdVector reads usingHdr.
bool HdrBloomEffect::DecideHdr(RenderTextureFormat format)
{
    bool hdr = false;
    if (hdrMode == 0)
        hdr = format == RenderTextureFormat::ARGBHalf && OwnCamera()->get_hdr();
    else
        hdr = hdrMode == 1;
    usingHdr = hdr && hdrSupported;
    return usingHdr;
}

// The second component is the factor that stretches the range from the threshold to 1 back to
// full: a cutoff of 0.5 gives 1 / 0.5 = 2. HDR has no upper limit of 1 and uses 1. Without HDR the
// threshold must stay below 1.
Vector4 HdrBloomEffect::ThresholdVector(float threshold) const
{
    return Vector4{threshold, usingHdr ? 1.0f : 1.0f / (1.0f - threshold), 0.0f, 0.0f};
}

void HdrBloomEffect::RenderImage(RenderTexture* source, RenderTexture* destination)
{
    // When unsupported, the image is passed on unchanged so that the destination is still filled.
    if (!PrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    // Must precede the buffer format, the final pass and the thresholds, which all depend on
    // usingHdr.
    DecideHdr(source->get_format());
    const int32_t finalPass = usingHdr ? 1 : finalBlendPass;
    const RenderTextureFormat format = usingHdr ? RenderTextureFormat::ARGBHalf : RenderTextureFormat::Default;
    const int32_t width = source->get_width();
    const int32_t height = source->get_height();
    // A 1024x768 source gives a 512x384 half buffer and 256x192 quarters.
    RenderTexture* half = Effects::Temporary(width / 2, height / 2, format);
    RenderTexture* q1 = Effects::Temporary(width / 4, height / 4, format);
    RenderTexture* q2 = Effects::Temporary(width / 4, height / 4, format);
    RenderTexture* q3 = Effects::Temporary(width / 4, height / 4, format);
    const float ratio = static_cast<float>(width) / static_cast<float>(height);

    // Shrinks in two steps; the half buffer is not needed after the second and goes back early.
    Graphics::BlitPass(source, half, mixMaterial, kDownsamplePass);
    Graphics::BlitPass(half, q1, mixMaterial, kDownsamplePass);
    RenderTexture::ReleaseTemporary(half);
    ThresholdPass(bloomCutoff, alphaMask, q1, q2);
    // At least one round is needed: q1 still holds the picture without the threshold until the
    // first round writes the blurred bright parts into it.
    if (bloomBlurPasses < 1)
        bloomBlurPasses = 1;
    // Each round blurs vertically into q3 and horizontally into q1. The first reads the threshold
    // result in q2, later ones q1. With the default spread of 1.5 the rounds use 1.5, then 2.25.
    for (int32_t i = 0; i < bloomBlurPasses; ++i)
    {
        const float spread = (1.0f + static_cast<float>(i) * 0.5f) * blurSpread;
        AxisBlur(Vector4{0.0f, spread * kOffsetScale, 0.0f, 0.0f}, i == 0 ? q2 : q1, q3);
        // Dividing by the aspect ratio makes the horizontal reach equal to the vertical one in
        // pixels.
        AxisBlur(Horizontal(spread / ratio * kOffsetScale), q3, q1);
    }
    if (lensFlaresEnabled)
    {
        // Ghosts alone go from q1 through q3 and q2 and end in q1, the buffer the final mix reads.
        if (flareMode == 0)
        {
            ThresholdPass(flareCutoff, 0.0f, q1, q3);
            MaskPass(0.975f, q3, q2);
            GhostPass(q2, q1);
        }
        else
            Streaks(ratio, q1, q2, q3);
    }
    mixMaterial->SetFloat(Text("_Intensity"), bloomStrength);
    // Has to be set here, because MaskPass may have put the flare mask into the same slot.
    mixMaterial->SetTexture(Text("_ColorBuffer"), source);
    Graphics::BlitPass(q1, destination, mixMaterial, finalPass);
    RenderTexture::ReleaseTemporary(q1);
    RenderTexture::ReleaseTemporary(q2);
    RenderTexture::ReleaseTemporary(q3);
}

// Starts from q3, which still holds the vertical blur of the last round, and adds the finished
// streaks to q1. It uses q2 and q3 as scratch, so their contents are lost.
void HdrBloomEffect::Streaks(float ratio, RenderTexture* q1, RenderTexture* q2, RenderTexture* q3)
{
    // This scale is used with HDR too, so flareCutoff must stay below 1; the default 0.3 gives
    // about 1.43.
    streakMaterial->SetVector(Text("_Threshold"), Vector4{flareCutoff, 1.0f / (1.0f - flareCutoff), 0.0f, 0.0f});
    const Color a = flareTintA;
    const float s = flareStrength;
    // Colour is multiplied by its alpha and the strength, and alpha by itself: the default tint
    // gives red 0.4 * 0.75 = 0.3 and alpha 0.5625 at strength 1.
    streakMaterial->SetVector(Text("_TintColor"), Vector4{a.r * a.a * s, a.g * a.a * s, a.b * a.a * s, a.a * a.a * s});
    Graphics::BlitPass(q3, q2, streakMaterial, kStreakThresholdPass);
    Graphics::BlitPass(q2, q3, streakMaterial, kStreakTintPass);
    streakMaterial->SetVector(Text("_Offsets"), Horizontal(blurSpread / ratio * kOffsetScale));
    // Three stretches, each twice as wide as the one before (3.5, 7 and 14 by default), lengthen
    // the streak; the result ends in q2.
    streakMaterial->SetFloat(Text("_StretchWidth"), streakWidth);
    Graphics::BlitPass(q3, q2, streakMaterial, kStretchPass);
    streakMaterial->SetFloat(Text("_StretchWidth"), streakWidth * 2.0f);
    Graphics::BlitPass(q2, q3, streakMaterial, kStretchPass);
    streakMaterial->SetFloat(Text("_StretchWidth"), streakWidth * 4.0f);
    Graphics::BlitPass(q3, q2, streakMaterial, kStretchPass);
    const Vector4 offsets = Horizontal(streakWidth * 2.0f / ratio * kOffsetScale);
    // Two blurs per round bring the result back to q2, so the steps below can read q2 for any
    // count, zero included.
    for (int32_t i = 0; i < streakBlurPasses; ++i)
    {
        AxisBlur(offsets, q2, q3);
        AxisBlur(offsets, q3, q2);
    }
    if (flareMode != 1)
    {
        // The ghosts are made from the masked streaks, by way of q3, and go into q2 before the
        // sum.
        MaskPass(1.0f, q2, q3);
        GhostPass(q3, q2);
    }
    AddPass(1.0f, q2, q1);
}

void HdrBloomEffect::ThresholdPass(float threshold, float mask, RenderTexture* from, RenderTexture* to)
{
    brightPassMaterial->SetVector(Text("_Threshold"), ThresholdVector(threshold));
    // Bloom passes its alphaMask here; the ghost flares pass 0.
    brightPassMaterial->SetFloat(Text("_AlphaMask"), mask);
    Graphics::BlitMaterial(from, to, brightPassMaterial);
}

void HdrBloomEffect::MaskPass(float amount, RenderTexture* from, RenderTexture* to)
{
    // With a mask texture the mix shader does the masking and the amount is ignored; otherwise
    // maskShader uses the amount.
    if (flareMaskTexture)
    {
        mixMaterial->SetTexture(Text("_ColorBuffer"), flareMaskTexture.Get());
        Graphics::BlitPass(from, to, mixMaterial, kMaskTexturePass);
        return;
    }
    maskMaterial->SetFloat(Text("_Intensity"), amount);
    Graphics::BlitMaterial(from, to, maskMaterial);
}

void HdrBloomEffect::GhostPass(RenderTexture* from, RenderTexture* to)
{
    // Strength scales the alpha as well; unlike the streak tint, the colours are not multiplied by
    // their alpha.
    ghostMaterial->SetVector(Text("_FlareColorA"), Scaled(flareTintA, flareStrength));
    ghostMaterial->SetVector(Text("_FlareColorB"), Scaled(flareTintB, flareStrength));
    ghostMaterial->SetVector(Text("_FlareColorC"), Scaled(flareTintC, flareStrength));
    ghostMaterial->SetVector(Text("_FlareColorD"), Scaled(flareTintD, flareStrength));
    Graphics::BlitMaterial(from, to, ghostMaterial);
}

void HdrBloomEffect::AddPass(float strength, RenderTexture* from, RenderTexture* to)
{
    addMaterial->SetFloat(Text("_Intensity"), strength);
    Graphics::BlitMaterial(from, to, addMaterial);
}

// The two buffers must differ, since a blit cannot reliably read the texture it is writing;
// callers alternate between q2 and q3 or q1 and q3.
void HdrBloomEffect::AxisBlur(Vector4 offsets, RenderTexture* from, RenderTexture* to)
{
    axisBlurMaterial->SetVector(Text("_Offsets"), offsets);
    Graphics::BlitMaterial(from, to, axisBlurMaterial);
}

// ---- MobileBloomEffect ----

void MobileBloomEffect::Construct()
{
    mobileIntensity = 0.7f;
    mobileThreshold = 0.75f;
    mobileBlurWidth = 1.0f;
}

bool MobileBloomEffect::Supported()
{
    // Only success is remembered; a failed test is made again on the next call.
    if (mobileSupported)
        return true;
    // The tests stop at the first failure, so the shader is not asked for until the material is
    // known to be set.
    mobileSupported = KemraEngine::SystemInfo::get_supportsImageEffects() &&
        KemraEngine::SystemInfo::get_supportsRenderTextures() && mobileMaterial &&
        Game::IsLive(mobileMaterial->get_shader()) && mobileMaterial->get_shader()->get_isSupported();
    return mobileSupported;
}

// Makes just the buffers that are not live, so calling it for each image is cheap. A 1136x640
// screen gives 284x160.
void MobileBloomEffect::CreateBuffers()
{
    // A quarter of the screen, at least a pixel each way.
    const int32_t width = Effects::AtLeastOne(KemraEngine::Screen::get_width() / 4);
    const int32_t height = Effects::AtLeastOne(KemraEngine::Screen::get_height() / 4);
    for (RenderTexture** buffer : {&quarterA, &quarterB})
        if (!Game::IsLive(*buffer))
        {
            *buffer = RenderTexture::New(width, height, 0);
            Effects::SetHidden(*buffer);
        }
}

void MobileBloomEffect::OnDisable()
{
    Effects::DestroyMade(quarterA);
    Effects::DestroyMade(quarterB);
}

Vector4 MobileBloomEffect::Parameters() const
{
    // The defaults give 0.7 / (1 - 0.75) = 2.8 as the last component; the threshold must stay
    // below 1.
    return Vector4{0.0f, 0.0f, mobileThreshold, mobileIntensity / (1.0f - mobileThreshold)};
}

void MobileBloomEffect::RenderImage(RenderTexture* source, RenderTexture* destination)
{
    CreateBuffers();
    if (!Supported())
    {
        // Switches the component off, yet still copies this image through so that the destination
        // is filled.
        set_enabled(false);
        Graphics::Blit(source, destination);
        return;
    }
    Material* material = mobileMaterial.Get();
    material->SetVector(Text("_Parameter"), Parameters());
    float x = 1.0f / static_cast<float>(source->get_width());
    float y = 1.0f / static_cast<float>(source->get_height());
    // Two offsets are packed into each vector, making four diagonal samples 1.5 source pixels away
    // on both axes for the shrinking pass.
    material->SetVector(Text("_OffsetsA"), Vector4{1.5f * x, 1.5f * y, -1.5f * x, 1.5f * y});
    material->SetVector(Text("_OffsetsB"), Vector4{-1.5f * x, -1.5f * y, 1.5f * x, -1.5f * y});
    Graphics::BlitPass(source, quarterB, material, 1);
    // One pixel of a quarter-size buffer spans four source pixels, so the steps grow by 4 before
    // the blur width is applied.
    x *= 4.0f * mobileBlurWidth;
    y *= 4.0f * mobileBlurWidth;
    const int32_t rounds = mobileExtraBlur ? 2 : 1;
    for (int32_t round = 0; round < rounds; ++round)
    {
        // The horizontal half samples at 1.5 and 0.5 steps to either side; the vertical half below
        // does the same along y. Each round ends in quarterB, which the final pass reads as
        // _Bloom.
        material->SetVector(Text("_OffsetsA"), Vector4{1.5f * x, 0.0f, -1.5f * x, 0.0f});
        material->SetVector(Text("_OffsetsB"), Vector4{0.5f * x, 0.0f, -0.5f * x, 0.0f});
        Graphics::BlitPass(quarterB, quarterA, material, 2);
        material->SetVector(Text("_OffsetsA"), Vector4{0.0f, 1.5f * y, 0.0f, -1.5f * y});
        material->SetVector(Text("_OffsetsB"), Vector4{0.0f, 0.5f * y, 0.0f, -0.5f * y});
        Graphics::BlitPass(quarterA, quarterB, material, 2);
    }
    material->SetTexture(Text("_Bloom"), quarterB);
    Graphics::BlitPass(source, destination, material, 0);
}

namespace
{
using namespace covane;
// For values worked out at run time: they are private and not stored with the component.
constexpr uint32_t kMade = kFieldPrivate | kFieldNotSerialized;

// Shaders and settings are public, while the materials that PrepareResources obtains from those
// shaders are marked kMade.
constexpr FieldDef kHdrBloomFields[] = {
    COVANE_FIELD(HdrBloomEffect, finalBlendPass, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, hdrMode, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, usingHdr, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(HdrBloomEffect, blurSpread, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, alphaMask, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, bloomStrength, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, bloomCutoff, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, bloomBlurPasses, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, lensFlaresEnabled, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, streakBlurPasses, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, flareMode, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, streakWidth, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, flareStrength, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, flareCutoff, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, flareTintA, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, flareTintB, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, flareTintC, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, flareTintD, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, flareMaskTexture, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, ghostShader, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, ghostMaterial, kMade),
    COVANE_FIELD(HdrBloomEffect, maskShader, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, maskMaterial, kMade),
    COVANE_FIELD(HdrBloomEffect, axisBlurShader, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, axisBlurMaterial, kMade),
    COVANE_FIELD(HdrBloomEffect, addShader, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, addMaterial, kMade),
    COVANE_FIELD(HdrBloomEffect, mixShader, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, mixMaterial, kMade),
    COVANE_FIELD(HdrBloomEffect, streakShader, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, streakMaterial, kMade),
    COVANE_FIELD(HdrBloomEffect, brightPassShader, kFieldPublic),
    COVANE_FIELD(HdrBloomEffect, brightPassMaterial, kMade),
};
// RenderImage is registered under the name OnRenderImage, and Construct as the constructor.
// Helpers such as Streaks and AxisBlur have no row because they are called directly from C++.
constexpr MethodDef kHdrBloomMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &HdrBloomEffect::Construct, kMethodPublic),
    COVANE_METHOD(HdrBloomEffect, PrepareResources, kEffectOverride),
    COVANE_METHOD(HdrBloomEffect, OnDisable, kMethodPrivate),
    COVANE_METHOD_NAMED("OnRenderImage", &HdrBloomEffect::RenderImage, kMethodPrivate),
};
// The base is given by name, and the size must be that of the C++ class whose fields the table
// describes.
KEMRA_GAME_CLASS(HdrBloomEffectClass, With(Game::DeclareGameClass("HdrBloomEffect", "GuardedEffectBase",
    kTypePublic | kTypeSerializable, sizeof(HdrBloomEffect)), kHdrBloomFields, kHdrBloomMethods))

constexpr FieldDef kMobileFields[] = {
    COVANE_FIELD(MobileBloomEffect, mobileIntensity, kFieldPublic),
    COVANE_FIELD(MobileBloomEffect, mobileThreshold, kFieldPublic),
    COVANE_FIELD(MobileBloomEffect, mobileBlurWidth, kFieldPublic),
    COVANE_FIELD(MobileBloomEffect, mobileExtraBlur, kFieldPublic),
    COVANE_FIELD(MobileBloomEffect, mobileMaterial, kFieldPublic),
    COVANE_FIELD(MobileBloomEffect, mobileSupported, kMade),
    COVANE_FIELD(MobileBloomEffect, quarterA, kMade),
    COVANE_FIELD(MobileBloomEffect, quarterB, kMade),
};
constexpr MethodDef kMobileMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &MobileBloomEffect::Construct, kMethodPublic),
    COVANE_METHOD(MobileBloomEffect, Supported, kMethodPrivate),
    COVANE_METHOD(MobileBloomEffect, CreateBuffers, kMethodPrivate),
    COVANE_METHOD(MobileBloomEffect, OnDisable, kMethodPrivate),
    COVANE_METHOD_NAMED("OnRenderImage", &MobileBloomEffect::RenderImage, kMethodPrivate),
};
// Derives directly from MonoBehaviour rather than GuardedEffectBase, which is why this effect has
// its own Supported check.
KEMRA_GAME_CLASS(MobileBloomEffectClass, With(Game::DeclareGameClass("MobileBloomEffect", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(MobileBloomEffect)), kMobileFields, kMobileMethods))
}
