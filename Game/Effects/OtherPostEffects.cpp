/*
 * Draws eight full-screen image effects and registers them, with one plain component, as script
 * classes. RenderImage, registered as OnRenderImage, first runs PrepareResources, which repeats
 * the support check and refreshes the materials, and copies the source unchanged when that fails.
 * Otherwise it sets the material's properties, draws through temporary textures where an effect
 * needs them, and gives these back after the last draw that reads them. OnDisable destroys the
 * materials, and the next PrepareResources makes new ones. The blurring effects share
 * SeparablePair, whose result lands in its first texture.
 */
#include "Game/Effects/OtherPostEffects.h"

#include <cmath>

#include "Game/ScriptCalls.h"
#include "ScriptAPI/math/Mathf.h"
#include "ScriptAPI/rendering/Graphics.h"

using Effects::Text;
using KemraEngine::Graphics;
using KemraEngine::Material;
using KemraEngine::RenderTexture;
using KemraEngine::Vector4;

namespace
{
// A blur step as a fraction of the image and not in pixels, so the blur keeps its relative width
// when the resolution changes: a spread of 1.5 gives 1.5 / 512, about 0.0029.
constexpr float kBlurUnit = 1.0f / 512.0f;

Vector4 Offsets(float x, float y) { return Vector4{x, y, 0.0f, 0.0f}; }
Vector4 Widened(KemraEngine::Vector3 v) { return Vector4{v.x, v.y, v.z, 0.0f}; }
// Both sizes become float before the division; as integers 1920 / 1080 would give 1 and not 1.778.
// The height must not be zero.
float Ratio(RenderTexture* source)
{
    return static_cast<float>(source->get_width()) / static_cast<float>(source->get_height());
}

// A separable pair along y then x through `material`, between two textures.
void SeparablePair(Material* material, float y, float x, RenderTexture* a, RenderTexture* b)
{
    // The material holds one offset at a time, so it is set again between the draws. The first
    // draw goes from a to b and the second back to a: the result is in a, b is scratch, and a
    // caller can repeat the pair without swapping.
    material->SetVector(Text("_Offsets"), Offsets(0.0f, y));
    Graphics::BlitMaterial(a, b, material);
    material->SetVector(Text("_Offsets"), Offsets(x, 0.0f));
    Graphics::BlitMaterial(b, a, material);
}

// Called last in PrepareResources. It reads the flag and not a return value, so a failure recorded
// by the hardware check and one recorded by a material request both end here, with one warning.
template<class Effect>
bool Finish(Effect* effect)
{
    if (!effect->effectSupported)
        effect->WarnAutoDisabled();
    return effect->effectSupported;
}
}

// ---- FullscreenAntialiasingEffect ----

void FullscreenAntialiasingEffect::Construct()
{
    GuardedEffectBase::Construct();
    // Mode 1 stands first in RenderImage's order, so a new component can fall back through all
    // seven modes. The edge values below are used by mode 1, the normal values by mode 4.
    aaMode = 1;
    normalOffsetScale = 0.2f;
    normalBlurRadius = 18.0f;
    edgeMinCutoff = 0.05f;
    edgeCutoff = 0.2f;
    edgeSharpen = 4.0f;
}

// Returns the slot itself, so that PrepareResources can store into it and OnDisable can clear it.
// The mode is not checked here and must be 0 to 6.
Material*& FullscreenAntialiasingEffect::MaterialOf(int32_t mode)
{
    Material** materials[kModes] = {&aaMaterial0, &aaMaterial1, &aaMaterial2, &aaMaterial3, &aaMaterial4,
        &aaMaterial5, &aaMaterial6};
    return *materials[mode];
}

KemraEngine::Ref<KemraEngine::Shader>& FullscreenAntialiasingEffect::ShaderOf(int32_t mode)
{
    KemraEngine::Ref<KemraEngine::Shader>* shaders[kModes] = {&aaShader0, &aaShader1, &aaShader2, &aaShader3,
        &aaShader4, &aaShader5, &aaShader6};
    return *shaders[mode];
}

// Uses MakeMaterial, so an unsupported shader leaves only its own mode without a material. Each
// turn of the loop touches one slot, so the order of the modes has no effect on the result.
bool FullscreenAntialiasingEffect::PrepareResources()
{
    CheckHardware(false);
    for (int32_t mode : {2, 3, 0, 1, 4, 5, 6})
        MaterialOf(mode) = MakeMaterial(ShaderOf(mode).Get(), MaterialOf(mode));
    // The shader of mode 5 decides for the whole effect: if it is missing or unsupported, no mode
    // is drawn, whatever the others could do. The null test has to come before the support query.
    if (!aaShader5 || !aaShader5->get_isSupported())
    {
        DisableUnsupported();
        WarnAutoDisabled();
    }
    return effectSupported;
}

void FullscreenAntialiasingEffect::OnDisable()
{
    // Deferred: the frame may still draw with them.
    for (int32_t mode = 0; mode < kModes; ++mode)
        if (Material*& material = MaterialOf(mode); material != nullptr)
        {
            KemraEngine::Object::DestroyNow(material);
            material = nullptr;
        }
}

// MaterialOf does no range check, so a mode outside 0 to 6 is answered with null here. A valid
// mode can give null too, when its shader was not usable.
Material* FullscreenAntialiasingEffect::CurrentMaterial()
{
    return aaMode >= 0 && aaMode < kModes ? MaterialOf(aaMode) : nullptr;
}

// True means the destination has been written. False means nothing was drawn because the mode has
// no live material, and RenderImage then tries the next mode.
bool FullscreenAntialiasingEffect::RenderMode(int32_t mode, RenderTexture* source, RenderTexture* destination)
{
    Material* material = MaterialOf(mode);
    if (!Game::IsLive(material))
        return false;
    switch (mode)
    {
    case 1:
        material->SetFloat(Text("_EdgeThresholdMin"), edgeMinCutoff);
        material->SetFloat(Text("_EdgeThreshold"), edgeCutoff);
        material->SetFloat(Text("_EdgeSharpness"), edgeSharpen);
        Graphics::BlitMaterial(source, destination, material);
        return true;
    case 2:
        // The raised level applies to this one draw; afterwards the source has level 0, the same
        // that modes 4 and 6 set before they draw.
        source->set_anisoLevel(4);
        Graphics::BlitMaterial(source, destination, material);
        source->set_anisoLevel(0);
        return true;
    case 6:
    {
        source->set_anisoLevel(0);
        // Pass 0 writes a full-size intermediate image, since the second step reads the finished
        // result of the first. sharpSecondPass selects pass 2 in place of pass 1 for that second
        // step.
        RenderTexture* temporary = Effects::Temporary(source->get_width(), source->get_height());
        Graphics::BlitPass(source, temporary, material, 0);
        Graphics::BlitPass(temporary, destination, material, sharpSecondPass ? 2 : 1);
        RenderTexture::ReleaseTemporary(temporary);
        return true;
    }
    case 4:
        source->set_anisoLevel(0);
        material->SetFloat(Text("_OffsetScale"), normalOffsetScale);
        material->SetFloat(Text("_BlurRadius"), normalBlurRadius);
        Graphics::BlitPass(source, destination, material, showNormals ? 1 : 0);
        return true;
    default:
        Graphics::BlitMaterial(source, destination, material);
        return true;
    }
}

void FullscreenAntialiasingEffect::RenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!PrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    // The modes in the order each gives way to the next.
    static constexpr int32_t kOrder[kModes] = {1, 3, 2, 0, 5, 6, 4};
    // kModes stands for not found: with an aaMode outside the list the second loop does not run
    // and the source is copied. For aaMode 2 the start is index 2, so modes 2, 0, 5, 6 and 4 are
    // tried in turn and modes 1 and 3 are not.
    int32_t start = kModes;
    for (int32_t i = 0; i < kModes; ++i)
        if (kOrder[i] == aaMode)
            start = i;
    for (int32_t i = start; i < kModes; ++i)
        if (RenderMode(kOrder[i], source, destination))
            return;
    Graphics::Blit(source, destination);
}

// ---- ContrastEnhanceEffect ----

void ContrastEnhanceEffect::Construct()
{
    GuardedEffectBase::Construct();
    enhanceIntensity = 0.5f;
    enhanceBlurSpread = 1.0f;
}

bool ContrastEnhanceEffect::PrepareResources()
{
    // The return value is not needed: a failure is already in effectSupported, which Finish reads.
    // The picture needs both materials, so EnsureMaterial is used, which turns the effect off when
    // a shader is unsupported.
    CheckHardware(false);
    enhanceCompositeMaterial = EnsureMaterial(enhanceCompositeShader.Get(), enhanceCompositeMaterial);
    enhanceBlurMaterial = EnsureMaterial(enhanceBlurShader.Get(), enhanceBlurMaterial);
    return Finish(this);
}

// These materials were made by the effect and are not serialized, so it has to destroy them
// itself.
void ContrastEnhanceEffect::OnDisable()
{
    Effects::DestroyMade(enhanceCompositeMaterial);
    Effects::DestroyMade(enhanceBlurMaterial);
}

void ContrastEnhanceEffect::RenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!PrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    const float w = static_cast<float>(source->get_width());
    const float h = static_cast<float>(source->get_height());
    // The cast drops fractions: a 1366 x 768 source gives 683 x 384 and 341 x 192.
    RenderTexture* half = Effects::Temporary(static_cast<int32_t>(w * 0.5f), static_cast<int32_t>(h * 0.5f));
    RenderTexture* q1 = Effects::Temporary(static_cast<int32_t>(w * 0.25f), static_cast<int32_t>(h * 0.25f));
    RenderTexture* q2 = Effects::Temporary(static_cast<int32_t>(w * 0.25f), static_cast<int32_t>(h * 0.25f));
    Graphics::Blit(source, half);
    Graphics::Blit(half, q1);
    // The spread counts texels of the quarter-size image. With q1 at 480 x 270 and a spread of 1
    // the offsets are 1/270 along y and 1/480 along x, one texel each way.
    SeparablePair(enhanceBlurMaterial, enhanceBlurSpread / static_cast<float>(q1->get_height()),
        enhanceBlurSpread / static_cast<float>(q1->get_width()), q1, q2);
    enhanceCompositeMaterial->SetTexture(Text("_MainTexBlurred"), q1);
    enhanceCompositeMaterial->SetFloat(Text("_Intensity"), enhanceIntensity);
    enhanceCompositeMaterial->SetFloat(Text("_Threshhold"), enhanceThreshold);
    Graphics::BlitMaterial(source, destination, enhanceCompositeMaterial);
    for (RenderTexture* texture : {half, q1, q2})
        RenderTexture::ReleaseTemporary(texture);
}

// ---- CreaseEffect ----

void CreaseEffect::Construct()
{
    GuardedEffectBase::Construct();
    creaseIntensity = 0.5f;
    // Counts the blur rounds in RenderImage; zero or less leaves the half-size copy unblurred.
    creaseSoftness = 1;
    creaseSpread = 1.0f;
}

bool CreaseEffect::PrepareResources()
{
    // Passing true also demands the depth format and sets the depth bit on the camera, which has
    // to be on the same object.
    CheckHardware(true);
    creaseBlurMaterial = EnsureMaterial(creaseBlurShader.Get(), creaseBlurMaterial);
    depthSampleMaterial = EnsureMaterial(depthSampleShader.Get(), depthSampleMaterial);
    creaseMixMaterial = EnsureMaterial(creaseMixShader.Get(), creaseMixMaterial);
    return Finish(this);
}

void CreaseEffect::OnDisable()
{
    Effects::DestroyMade(creaseBlurMaterial);
    Effects::DestroyMade(depthSampleMaterial);
    Effects::DestroyMade(creaseMixMaterial);
}

// The mix material gets two versions of one image: high at full size, and l1 at half size after
// blurring.
void CreaseEffect::RenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!PrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    const int32_t w = source->get_width();
    const int32_t h = source->get_height();
    const float r = Ratio(source);
    RenderTexture* high = Effects::Temporary(w, h);
    RenderTexture* l1 = Effects::Temporary(w / 2, h / 2);
    RenderTexture* l2 = Effects::Temporary(w / 2, h / 2);
    Graphics::BlitMaterial(source, high, depthSampleMaterial);
    Graphics::Blit(high, l1);
    // Each round blurs the result of the round before and leaves it in l1. Dividing the x offset
    // by the aspect ratio keeps both steps equal in pixels: for 1920 x 1080 and a spread of 1 each
    // is 1080 / 512, about 2.1 pixels of the full image.
    for (int32_t i = 0; i < creaseSoftness; ++i)
        SeparablePair(creaseBlurMaterial, creaseSpread * kBlurUnit, creaseSpread * kBlurUnit / r, l1, l2);
    creaseMixMaterial->SetTexture(Text("_HrDepthTex"), high);
    creaseMixMaterial->SetTexture(Text("_LrDepthTex"), l1);
    creaseMixMaterial->SetFloat(Text("_Intensity"), creaseIntensity);
    Graphics::BlitMaterial(source, destination, creaseMixMaterial);
    for (RenderTexture* texture : {high, l1, l2})
        RenderTexture::ReleaseTemporary(texture);
}

// ---- GeometryEdgeDetectEffect ----

void GeometryEdgeDetectEffect::Construct()
{
    GuardedEffectBase::Construct();
    depthSensitivity = 1.0f;
    normalSensitivity = 1.0f;
    edgeBackground = KemraEngine::Color{1.0f, 1.0f, 1.0f, 1.0f};
}

bool GeometryEdgeDetectEffect::PrepareResources()
{
    CheckHardware(true);
    edgeMaterial = EnsureMaterial(edgeShader.Get(), edgeMaterial);
    return Finish(this);
}

void GeometryEdgeDetectEffect::OnDisable() { Effects::DestroyMade(edgeMaterial); }

void GeometryEdgeDetectEffect::RenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!PrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    source->set_filterMode(KemraEngine::FilterMode::Point);
    edgeMaterial->SetVector(Text("_Sensitivity"),
        Vector4{depthSensitivity, normalSensitivity, 1.0f, normalSensitivity});
    edgeMaterial->SetFloat(Text("_BgFade"), edgeOnlyBlend);
    const KemraEngine::Color b = edgeBackground;
    edgeMaterial->SetVector(Text("_BgColor"), Vector4{b.r, b.g, b.b, b.a});
    // Every non-zero edgeMode selects pass 1, so 1 and 2 draw the same.
    Graphics::BlitPass(source, destination, edgeMaterial, edgeMode != 0 ? 1 : 0);
}

// ---- FisheyeEffect ----

void FisheyeEffect::Construct()
{
    GuardedEffectBase::Construct();
    fishStrengthX = 0.05f;
    fishStrengthY = 0.05f;
}

bool FisheyeEffect::PrepareResources()
{
    CheckHardware(false);
    fishMaterial = EnsureMaterial(fishShader.Get(), fishMaterial);
    return Finish(this);
}

void FisheyeEffect::OnDisable() { Effects::DestroyMade(fishMaterial); }

// The x strength is multiplied by the aspect ratio, the y strength is not, and the pair is
// repeated in z and w. For 1920 x 1080 and strengths of 0.05, b is 0.0078 and a is 1.778 times
// that, 0.0139.
Vector4 FisheyeEffect::Intensity(int32_t width, int32_t height) const
{
    // 80 / 512 of the strength.
    constexpr float kScale = 0.15625f;
    const float a = static_cast<float>(width) / static_cast<float>(height) * fishStrengthX * kScale;
    const float b = fishStrengthY * kScale;
    return Vector4{a, b, a, b};
}

void FisheyeEffect::RenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!PrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    fishMaterial->SetVector(Text("_Intensity"), Intensity(source->get_width(), source->get_height()));
    Graphics::BlitMaterial(source, destination, fishMaterial);
}

// ---- NoiseAndGrainEffect ----

void NoiseAndGrainEffect::Construct()
{
    GuardedEffectBase::Construct();
    grainIntensities = KemraEngine::Vector3(1.0f, 1.0f, 1.0f);
    grainParams = KemraEngine::Vector3(0.975f, 0.875f, 1.2f);
    grainTiling = KemraEngine::Vector3(24.0f, 28.0f, 34.0f);
    // Kept as an integer and cast to FilterMode in RenderImage without a range check, so it must
    // hold a valid value of that enum.
    grainFilter = 1;
}

bool NoiseAndGrainEffect::PrepareResources()
{
    CheckHardware(false);
    grainMaterial = EnsureMaterial(grainShader.Get(), grainMaterial);
    return Finish(this);
}

void NoiseAndGrainEffect::OnDisable() { Effects::DestroyMade(grainMaterial); }

void NoiseAndGrainEffect::RenderImage(RenderTexture* source, RenderTexture* destination)
{
    // A missing noise texture gives the plain copy but leaves the effect enabled, so the grain
    // appears once a texture is assigned.
    if (!PrepareResources() || !grainNoise)
    {
        Graphics::Blit(source, destination);
        return;
    }
    grainMaterial->SetVector(Text("_NoisePerChannel"), Widened(grainParams));
    grainMaterial->SetVector(Text("_NoiseTilingPerChannel"), Widened(grainTiling));
    grainMaterial->SetVector(Text("_NoiseAmount"), Widened(grainIntensities));
    grainMaterial->SetTexture(Text("_NoiseTex"), grainNoise.Get());
    // Set on the texture object itself, so it also holds for other users of the same texture.
    grainNoise->set_filterMode(static_cast<KemraEngine::FilterMode>(grainFilter));
    DrawNoiseGrid(source, destination, grainMaterial, grainNoise.Get(), 0);
}

// Covers the destination with quads, each as many source pixels wide and high as the noise texture
// is wide, and gives each a random place in the noise. A single blit has one set of coordinates
// for the whole image, hence the quads drawn by hand.
void NoiseAndGrainEffect::DrawNoiseGrid(RenderTexture* source, RenderTexture* destination, Material* material,
    KemraEngine::Texture* noise, int32_t pass)
{
    RenderTexture::set_active(destination);
    const float s = static_cast<float>(noise->get_width());
    material->SetTexture(Text("_MainTex"), source);
    KemraEngine::GL::PushMatrix();
    // Maps the unit square to the whole target, which is why the loops run from 0 to 1. PopMatrix
    // at the end restores the matrices saved just before this.
    KemraEngine::GL::LoadOrtho();
    const float w = static_cast<float>(source->get_width());
    const float h = static_cast<float>(source->get_height());
    // stepX comes to s / w and stepY to s / h. With a 64-texel noise on 1920 x 1080 these are
    // 0.0333 and 0.0593, about 30 columns and 17 rows; the last row reaches past the edge, so no
    // strip stays uncovered. The noise width must not be zero, or the loops would not advance.
    const float stepX = 1.0f / (w / s);
    const float stepY = stepX * w / h;
    const float tile = 1.0f / s;
    material->SetPass(pass);
    KemraEngine::GL::Begin(7);
    for (float x = 0.0f; x < 1.0f; x += stepX)
        for (float y = 0.0f; y < 1.0f; y += stepY)
        {
            // Rounds down to a texel boundary: with s = 64 a random 0.51 gives floor(32.64) / 64 =
            // 0.5. New numbers at every draw make the grain change from frame to frame.
            const float u = std::floor(s * KemraEngine::Random::Range(0.0f, 1.0f)) / s;
            const float v = std::floor(s * KemraEngine::Random::Range(0.0f, 1.0f)) / s;
            // Each row is x, y, u, v. The corners go round the quad in the same order as in unit1,
            // so index i means the same corner in both.
            const float corners[4][4] = {{x, y, u, v}, {x + stepX, y, u + tile, v},
                {x + stepX, y + stepY, u + tile, v + tile}, {x, y + stepY, u, v + tile}};
            const float unit1[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
            for (int32_t i = 0; i < 4; ++i)
            {
                // Texture coordinates go before the vertex, since Vertex3 emits the vertex with
                // the coordinates set at that moment.
                KemraEngine::GL::MultiTexCoord2(0, corners[i][2], corners[i][3]);
                KemraEngine::GL::MultiTexCoord2(1, unit1[i][0], unit1[i][1]);
                KemraEngine::GL::Vertex3(corners[i][0], corners[i][1], 0.1f);
            }
        }
    KemraEngine::GL::End();
    KemraEngine::GL::PopMatrix();
}

// ---- ScreenOverlayEffect ----

void ScreenOverlayEffect::Construct()
{
    GuardedEffectBase::Construct();
    // Used directly as the pass number in RenderImage, so it must be a pass the overlay shader
    // has.
    overlayBlend = 3;
    overlayIntensity = 1.0f;
}

bool ScreenOverlayEffect::PrepareResources()
{
    CheckHardware(false);
    screenOverlayMaterial = EnsureMaterial(screenOverlayShader.Get(), screenOverlayMaterial);
    return Finish(this);
}

void ScreenOverlayEffect::OnDisable() { Effects::DestroyMade(screenOverlayMaterial); }

void ScreenOverlayEffect::RenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!PrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    screenOverlayMaterial->SetFloat(Text("_Intensity"), overlayIntensity);
    screenOverlayMaterial->SetTexture(Text("_Overlay"), overlayTexture.Get());
    Graphics::BlitPass(source, destination, screenOverlayMaterial, overlayBlend);
}

// ---- VignetteAberrationEffect ----

void VignetteAberrationEffect::Construct()
{
    GuardedEffectBase::Construct();
    vignetteStrength = 0.375f;
    aberrationStrength = 0.2f;
    vignetteBlur = 0.1f;
    vignetteBlurSpread = 1.5f;
}

bool VignetteAberrationEffect::PrepareResources()
{
    CheckHardware(false);
    vignetteMixMaterial = EnsureMaterial(vignetteMixShader.Get(), vignetteMixMaterial);
    vignetteBlurMaterial = EnsureMaterial(vignetteBlurShader.Get(), vignetteBlurMaterial);
    aberrationMaterial = EnsureMaterial(aberrationShader.Get(), aberrationMaterial);
    return Finish(this);
}

void VignetteAberrationEffect::OnDisable()
{
    Effects::DestroyMade(vignetteMixMaterial);
    Effects::DestroyMade(vignetteBlurMaterial);
    Effects::DestroyMade(aberrationMaterial);
}

// The path is source to half through pass 0, half to q1, blur inside q1, then source with q1 into
// color, and color to destination through pass 1. The mix needs its own full-size target because
// the last pass reads its result.
void VignetteAberrationEffect::RenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!PrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    const float w = static_cast<float>(source->get_width());
    const float h = static_cast<float>(source->get_height());
    const float r = w / h;
    RenderTexture* color = Effects::Temporary(source->get_width(), source->get_height());
    RenderTexture* half = Effects::Temporary(static_cast<int32_t>(w * 0.5f), static_cast<int32_t>(h * 0.5f));
    RenderTexture* q1 = Effects::Temporary(static_cast<int32_t>(w * 0.25f), static_cast<int32_t>(h * 0.25f));
    RenderTexture* q2 = Effects::Temporary(static_cast<int32_t>(w * 0.25f), static_cast<int32_t>(h * 0.25f));
    Graphics::BlitPass(source, half, aberrationMaterial, 0);
    Graphics::Blit(half, q1);
    // Two rounds widen the blur without more textures, and the pair leaves the result in q1, which
    // the mix reads below. For a spread of 1.5 at 16:9 the offsets are 0.0029 along y and 0.0016
    // along x.
    for (int32_t i = 0; i < 2; ++i)
        SeparablePair(vignetteBlurMaterial, vignetteBlurSpread * kBlurUnit, vignetteBlurSpread * kBlurUnit / r, q1, q2);
    vignetteMixMaterial->SetFloat(Text("_Intensity"), vignetteStrength);
    vignetteMixMaterial->SetFloat(Text("_Blur"), vignetteBlur);
    vignetteMixMaterial->SetTexture(Text("_VignetteTex"), q1);
    Graphics::BlitMaterial(source, color, vignetteMixMaterial);
    aberrationMaterial->SetFloat(Text("_ChromaticAberration"), aberrationStrength);
    Graphics::BlitPass(color, destination, aberrationMaterial, 1);
    for (RenderTexture* texture : {color, half, q1, q2})
        RenderTexture::ReleaseTemporary(texture);
}

namespace
{
using namespace covane;
// For materials made at run time: not serialized, because PrepareResources rebuilds them from the
// serialized shaders beside them.
constexpr uint32_t kMade = kFieldPrivate | kFieldNotSerialized;

// One shader and its material for mode n; ## joins the digit to both names, so a pair cannot mix
// two modes. Undefined after the table to keep the name local.
#define AA_PAIR(n) COVANE_FIELD(FullscreenAntialiasingEffect, aaShader##n, kFieldPublic), \
    COVANE_FIELD(FullscreenAntialiasingEffect, aaMaterial##n, kMade)
constexpr FieldDef kAaFields[] = {
    COVANE_FIELD(FullscreenAntialiasingEffect, aaMode, kFieldPublic),
    COVANE_FIELD(FullscreenAntialiasingEffect, showNormals, kFieldPublic),
    COVANE_FIELD(FullscreenAntialiasingEffect, normalOffsetScale, kFieldPublic),
    COVANE_FIELD(FullscreenAntialiasingEffect, normalBlurRadius, kFieldPublic),
    COVANE_FIELD(FullscreenAntialiasingEffect, edgeMinCutoff, kFieldPublic),
    COVANE_FIELD(FullscreenAntialiasingEffect, edgeCutoff, kFieldPublic),
    COVANE_FIELD(FullscreenAntialiasingEffect, edgeSharpen, kFieldPublic),
    COVANE_FIELD(FullscreenAntialiasingEffect, sharpSecondPass, kFieldPublic),
    AA_PAIR(0), AA_PAIR(1), AA_PAIR(2), AA_PAIR(3), AA_PAIR(4), AA_PAIR(5), AA_PAIR(6),
};
#undef AA_PAIR
// PrepareResources carries kEffectOverride so that Start in the base reaches this version.
// RenderImage is entered as OnRenderImage, the message name the engine sends; helpers such as
// RenderMode have no row and stay internal to the C++ side.
constexpr MethodDef kAaMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &FullscreenAntialiasingEffect::Construct, kMethodPublic),
    COVANE_METHOD(FullscreenAntialiasingEffect, PrepareResources, kEffectOverride),
    COVANE_METHOD(FullscreenAntialiasingEffect, OnDisable, kMethodPrivate),
    COVANE_METHOD(FullscreenAntialiasingEffect, CurrentMaterial, kMethodPublic),
    COVANE_METHOD_NAMED("OnRenderImage", &FullscreenAntialiasingEffect::RenderImage, kMethodPrivate),
};
// The parent is given by name, and PrepareResources overrides the row of that class. The instance
// size comes from sizeof, so it follows added fields by itself.
KEMRA_GAME_CLASS(FullscreenAntialiasingEffectClass, With(Game::DeclareGameClass("FullscreenAntialiasingEffect",
    "GuardedEffectBase", kTypePublic | kTypeSerializable, sizeof(FullscreenAntialiasingEffect)), kAaFields, kAaMethods))

constexpr FieldDef kContrastFields[] = {
    COVANE_FIELD(ContrastEnhanceEffect, enhanceIntensity, kFieldPublic),
    COVANE_FIELD(ContrastEnhanceEffect, enhanceThreshold, kFieldPublic),
    COVANE_FIELD(ContrastEnhanceEffect, enhanceBlurSpread, kFieldPublic),
    COVANE_FIELD(ContrastEnhanceEffect, enhanceCompositeShader, kFieldPublic),
    COVANE_FIELD(ContrastEnhanceEffect, enhanceCompositeMaterial, kMade),
    COVANE_FIELD(ContrastEnhanceEffect, enhanceBlurShader, kFieldPublic),
    COVANE_FIELD(ContrastEnhanceEffect, enhanceBlurMaterial, kMade),
};
constexpr MethodDef kContrastMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ContrastEnhanceEffect::Construct, kMethodPublic),
    COVANE_METHOD(ContrastEnhanceEffect, PrepareResources, kEffectOverride),
    COVANE_METHOD(ContrastEnhanceEffect, OnDisable, kMethodPrivate),
    COVANE_METHOD_NAMED("OnRenderImage", &ContrastEnhanceEffect::RenderImage, kMethodPrivate),
};
KEMRA_GAME_CLASS(ContrastEnhanceEffectClass, With(Game::DeclareGameClass("ContrastEnhanceEffect", "GuardedEffectBase",
    kTypePublic | kTypeSerializable, sizeof(ContrastEnhanceEffect)), kContrastFields, kContrastMethods))

constexpr FieldDef kCreaseFields[] = {
    COVANE_FIELD(CreaseEffect, creaseIntensity, kFieldPublic),
    COVANE_FIELD(CreaseEffect, creaseSoftness, kFieldPublic),
    COVANE_FIELD(CreaseEffect, creaseSpread, kFieldPublic),
    COVANE_FIELD(CreaseEffect, creaseBlurShader, kFieldPublic),
    COVANE_FIELD(CreaseEffect, creaseBlurMaterial, kMade),
    COVANE_FIELD(CreaseEffect, depthSampleShader, kFieldPublic),
    COVANE_FIELD(CreaseEffect, depthSampleMaterial, kMade),
    COVANE_FIELD(CreaseEffect, creaseMixShader, kFieldPublic),
    COVANE_FIELD(CreaseEffect, creaseMixMaterial, kMade),
};
constexpr MethodDef kCreaseMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &CreaseEffect::Construct, kMethodPublic),
    COVANE_METHOD(CreaseEffect, PrepareResources, kEffectOverride),
    COVANE_METHOD(CreaseEffect, OnDisable, kMethodPrivate),
    COVANE_METHOD_NAMED("OnRenderImage", &CreaseEffect::RenderImage, kMethodPrivate),
};
KEMRA_GAME_CLASS(CreaseEffectClass, With(Game::DeclareGameClass("CreaseEffect", "GuardedEffectBase",
    kTypePublic | kTypeSerializable, sizeof(CreaseEffect)), kCreaseFields, kCreaseMethods))

constexpr FieldDef kEdgeFields[] = {
    COVANE_FIELD(GeometryEdgeDetectEffect, edgeMode, kFieldPublic),
    COVANE_FIELD(GeometryEdgeDetectEffect, depthSensitivity, kFieldPublic),
    COVANE_FIELD(GeometryEdgeDetectEffect, normalSensitivity, kFieldPublic),
    COVANE_FIELD(GeometryEdgeDetectEffect, edgeOnlyBlend, kFieldPublic),
    COVANE_FIELD(GeometryEdgeDetectEffect, edgeBackground, kFieldPublic),
    COVANE_FIELD(GeometryEdgeDetectEffect, edgeShader, kFieldPublic),
    COVANE_FIELD(GeometryEdgeDetectEffect, edgeMaterial, kMade),
};
constexpr MethodDef kEdgeMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &GeometryEdgeDetectEffect::Construct, kMethodPublic),
    COVANE_METHOD(GeometryEdgeDetectEffect, PrepareResources, kEffectOverride),
    COVANE_METHOD(GeometryEdgeDetectEffect, OnDisable, kMethodPrivate),
    COVANE_METHOD_NAMED("OnRenderImage", &GeometryEdgeDetectEffect::RenderImage, kMethodPrivate),
};
KEMRA_GAME_CLASS(GeometryEdgeDetectEffectClass, With(Game::DeclareGameClass("GeometryEdgeDetectEffect",
    "GuardedEffectBase", kTypePublic | kTypeSerializable, sizeof(GeometryEdgeDetectEffect)), kEdgeFields,
    kEdgeMethods))

constexpr FieldDef kFishFields[] = {
    COVANE_FIELD(FisheyeEffect, fishStrengthX, kFieldPublic),
    COVANE_FIELD(FisheyeEffect, fishStrengthY, kFieldPublic),
    COVANE_FIELD(FisheyeEffect, fishShader, kFieldPublic),
    COVANE_FIELD(FisheyeEffect, fishMaterial, kMade),
};
constexpr MethodDef kFishMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &FisheyeEffect::Construct, kMethodPublic),
    COVANE_METHOD(FisheyeEffect, PrepareResources, kEffectOverride),
    COVANE_METHOD(FisheyeEffect, OnDisable, kMethodPrivate),
    COVANE_METHOD_NAMED("OnRenderImage", &FisheyeEffect::RenderImage, kMethodPrivate),
};
KEMRA_GAME_CLASS(FisheyeEffectClass, With(Game::DeclareGameClass("FisheyeEffect", "GuardedEffectBase",
    kTypePublic | kTypeSerializable, sizeof(FisheyeEffect)), kFishFields, kFishMethods))

constexpr FieldDef kGrainFields[] = {
    COVANE_FIELD(NoiseAndGrainEffect, grainIntensities, kFieldPublic),
    COVANE_FIELD(NoiseAndGrainEffect, grainParams, kFieldPublic),
    COVANE_FIELD(NoiseAndGrainEffect, grainTiling, kFieldPublic),
    COVANE_FIELD(NoiseAndGrainEffect, grainFilter, kFieldPublic),
    COVANE_FIELD(NoiseAndGrainEffect, grainNoise, kFieldPublic),
    COVANE_FIELD(NoiseAndGrainEffect, grainShader, kFieldPublic),
    COVANE_FIELD(NoiseAndGrainEffect, grainMaterial, kMade),
};
// DrawNoiseGrid takes everything through its arguments and uses no field of the effect, so its row
// is marked static.
constexpr MethodDef kGrainMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &NoiseAndGrainEffect::Construct, kMethodPublic),
    COVANE_METHOD(NoiseAndGrainEffect, PrepareResources, kEffectOverride),
    COVANE_METHOD(NoiseAndGrainEffect, OnDisable, kMethodPrivate),
    COVANE_METHOD_NAMED("OnRenderImage", &NoiseAndGrainEffect::RenderImage, kMethodPrivate),
    COVANE_METHOD(NoiseAndGrainEffect, DrawNoiseGrid, kMethodPrivate | kMethodStatic),
};
KEMRA_GAME_CLASS(NoiseAndGrainEffectClass, With(Game::DeclareGameClass("NoiseAndGrainEffect", "GuardedEffectBase",
    kTypePublic | kTypeSerializable, sizeof(NoiseAndGrainEffect)), kGrainFields, kGrainMethods))

constexpr FieldDef kOverlayFields[] = {
    COVANE_FIELD(ScreenOverlayEffect, overlayBlend, kFieldPublic),
    COVANE_FIELD(ScreenOverlayEffect, overlayIntensity, kFieldPublic),
    COVANE_FIELD(ScreenOverlayEffect, overlayTexture, kFieldPublic),
    COVANE_FIELD(ScreenOverlayEffect, screenOverlayShader, kFieldPublic),
    COVANE_FIELD(ScreenOverlayEffect, screenOverlayMaterial, kMade),
};
constexpr MethodDef kOverlayMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ScreenOverlayEffect::Construct, kMethodPublic),
    COVANE_METHOD(ScreenOverlayEffect, PrepareResources, kEffectOverride),
    COVANE_METHOD(ScreenOverlayEffect, OnDisable, kMethodPrivate),
    COVANE_METHOD_NAMED("OnRenderImage", &ScreenOverlayEffect::RenderImage, kMethodPrivate),
};
KEMRA_GAME_CLASS(ScreenOverlayEffectClass, With(Game::DeclareGameClass("ScreenOverlayEffect", "GuardedEffectBase",
    kTypePublic | kTypeSerializable, sizeof(ScreenOverlayEffect)), kOverlayFields, kOverlayMethods))

constexpr FieldDef kVignetteFields[] = {
    COVANE_FIELD(VignetteAberrationEffect, vignetteStrength, kFieldPublic),
    COVANE_FIELD(VignetteAberrationEffect, aberrationStrength, kFieldPublic),
    COVANE_FIELD(VignetteAberrationEffect, vignetteBlur, kFieldPublic),
    COVANE_FIELD(VignetteAberrationEffect, vignetteBlurSpread, kFieldPublic),
    COVANE_FIELD(VignetteAberrationEffect, vignetteMixShader, kFieldPublic),
    COVANE_FIELD(VignetteAberrationEffect, vignetteMixMaterial, kMade),
    COVANE_FIELD(VignetteAberrationEffect, vignetteBlurShader, kFieldPublic),
    COVANE_FIELD(VignetteAberrationEffect, vignetteBlurMaterial, kMade),
    COVANE_FIELD(VignetteAberrationEffect, aberrationShader, kFieldPublic),
    COVANE_FIELD(VignetteAberrationEffect, aberrationMaterial, kMade),
};
constexpr MethodDef kVignetteMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &VignetteAberrationEffect::Construct, kMethodPublic),
    COVANE_METHOD(VignetteAberrationEffect, PrepareResources, kEffectOverride),
    COVANE_METHOD(VignetteAberrationEffect, OnDisable, kMethodPrivate),
    COVANE_METHOD_NAMED("OnRenderImage", &VignetteAberrationEffect::RenderImage, kMethodPrivate),
};
KEMRA_GAME_CLASS(VignetteAberrationEffectClass, With(Game::DeclareGameClass("VignetteAberrationEffect",
    "GuardedEffectBase", kTypePublic | kTypeSerializable, sizeof(VignetteAberrationEffect)), kVignetteFields,
    kVignetteMethods))

constexpr MethodDef kInfoMethods[] = {COVANE_METHOD(CameraInfoComponent, Main, kMethodPublic)};
// This component derives directly from MonoBehaviour and takes no part in the support checks. It
// has no field table, hence WithMethods in place of With.
KEMRA_GAME_CLASS(CameraInfoComponentClass, WithMethods(Game::DeclareGameClass("CameraInfoComponent",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(CameraInfoComponent)), kInfoMethods))
}
