/*
 * Blurs the camera picture by depth in three separate image effects, then describes their classes
 * to the script runtime in the tables at the end. Each RenderImage first calls PrepareResources
 * and, if that fails, copies the source through unchanged. Otherwise it turns the focus distance
 * into a fraction of the camera's depth, sends it to a material, and chains blits through
 * temporary textures that are released before it returns. Material properties persist between
 * blits, so the order of the SetVector, SetTexture and blit calls is part of the algorithm.
 * Several passes write back into the source, so later steps read a changed picture.
 */
#include "Game/Effects/DepthOfFieldEffects.h"

#include <algorithm>
#include <limits>
#include <string>

#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/rendering/Graphics.h"

using Effects::Text;
using KemraEngine::Color;
using KemraEngine::FilterMode;
using KemraEngine::Graphics;
using KemraEngine::Material;
using KemraEngine::RenderTexture;
using KemraEngine::RenderTextureFormat;
using KemraEngine::Vector3;
using KemraEngine::Vector4;

namespace
{
// The smallest positive float. Added to a number of ordinary size it is lost in rounding, so with
// a near plane of 0.3 the test in DepthOfFieldEffect is simply focusDistance > 0.3; it only makes
// a difference beside zero.
constexpr float kSmallest = std::numeric_limits<float>::denorm_min();

// Pass indices into defocusMaterial. They must match the order of the passes in the shader
// assigned to defocusShader.
enum DefocusPass : int32_t
{
    kBackgroundFinalPass = 0,
    kForegroundShowPass = 1,
    kBackgroundShowPass = 2,
    kBackgroundCocPass = 3,
    kForegroundFinalPass = 4,
    kForegroundCocPass = 5,
    kBokehAddPass = 8,
    kBokehThresholdPass = 11,
};
// A pass of defocusBlurMaterial, not of defocusMaterial, so it stays out of the enum above, where
// 3 is a different pass.
constexpr int32_t kUpsamplePass = 3;

KemraEngine::Transform* TransformOf(KemraEngine::Component* component)
{
    return static_cast<KemraEngine::Transform*>(component->get_transform());
}

// The viewport depth of a point at `distance` along the camera's view, over `range`.
float ViewDepth(KemraEngine::Camera* camera, float distance, float range)
{
    KemraEngine::Transform* own = TransformOf(camera);
    // The point lies straight ahead of the camera, so turning the camera does not change its
    // depth.
    const Vector3 point = own->get_position() + own->get_forward() * distance;
    return camera->WorldToViewportPoint(point).z / range;
}

// Divides by the whole far plane distance, whereas the ToDepth01 methods divide by the span from
// near to far.
float ViewDepthOf(KemraEngine::Camera* camera, KemraEngine::Transform* target)
{
    return camera->WorldToViewportPoint(target->get_position()).z / camera->get_farClipPlane();
}

// Takes the pointer by reference so that the caller's field is nulled: a second release does
// nothing, and a texture that was not allocated is skipped.
void Release(RenderTexture*& texture)
{
    if (texture != nullptr)
        RenderTexture::ReleaseTemporary(texture);
    texture = nullptr;
}

// Hands the same texture back so that the call can wrap an allocation.
RenderTexture* Bilinear(RenderTexture* texture)
{
    texture->set_filterMode(FilterMode::Bilinear);
    return texture;
}
}

// ---- DepthOfFieldEffect ----

// The class's constants, set once as its class initialiser would.
int32_t DepthOfFieldEffect::smoothReducePass = 6;
// Widens the low resolution blur while bokeh is on, and also enters the sprite size in SplatBokeh.
float DepthOfFieldEffect::bokehBlurBoost = 2.0f;

void DepthOfFieldEffect::Construct()
{
    GuardedEffectBase::Construct();
    // Quality 1 leaves the foreground branch of RenderImage out; that needs 2 or more.
    dofQuality = 1;
    // Gives a base divider of 2 and a low divider of 4.
    dofResolution = 4;
    simpleFocusMode = true;
    focusDistance = 1.0f;
    focusSmoothness = 0.5f;
    manualNearCurve = 1.0f;
    manualFarCurve = 1.0f;
    nearCurve = 2.0f;
    farCurve = 2.0f;
    // Only a starting value: DecideFocus replaces it, along with nearCurve and farCurve, on each
    // rendered frame.
    focus01 = 0.1f;
    blurPasses = 2;
    blurSpreadMax = 1.75f;
    nearExtrude = 1.15f;
    bokehTargets = 1;
    aspectRatio = 1.25f;
    baseTexel = 1.0f / 512.0f;
    bokehAvailable = true;
    bokehSize = 2.4f;
    bokehStrength = 0.15f;
    bokehContrastCutoff = 0.1f;
    bokehLumaCutoff = 0.55f;
    bokehDivider = 1;
}

// Runs at the start of every RenderImage. The answer is effectSupported, read only after the
// hardware check and the two main materials; missing bokeh support does not make it fail.
bool DepthOfFieldEffect::PrepareResources()
{
    CheckHardware(true);
    defocusBlurMaterial = EnsureMaterial(defocusBlurShader.Get(), defocusBlurMaterial);
    defocusMaterial = EnsureMaterial(defocusShader.Get(), defocusMaterial);
    // False when no sprite shader is assigned or the hardware cannot run it. RenderImage then goes
    // on without bokeh.
    bokehAvailable = bokehSpriteShader && bokehSpriteShader->get_isSupported();
    // The sprite material is made only while bokeh is wanted, which is why SplatBokeh checks that
    // it is live before using it.
    if (bokehEnabled && bokehAvailable && bokehSpriteShader)
        bokehSpriteMaterial = EnsureMaterial(bokehSpriteShader.Get(), bokehSpriteMaterial);
    if (!effectSupported)
        WarnAutoDisabled();
    return effectSupported;
}

void DepthOfFieldEffect::OnEnable()
{
    GuardedEffectBase::OnEnable();
    RequestDepthTexture();
}

// Gives up what rendering built. The next RenderImage goes through PrepareResources for the
// materials, and SplatBokeh asks QuadMeshCache for its meshes on every call.
void DepthOfFieldEffect::OnDisable()
{
    QuadMeshCache::ReleaseMeshes();
    Effects::DestroyMade(defocusBlurMaterial);
    Effects::DestroyMade(defocusMaterial);
    Effects::DestroyMade(bokehSpriteMaterial);
}

float DepthOfFieldEffect::ToDepth01(float distance)
{
    KemraEngine::Camera* camera = OwnCamera();
    const float near = camera->get_nearClipPlane();
    // Both the distance and the divisor have the near plane taken off. With near 0.5, far 100.5
    // and distance 10, the point is 9.5 ahead and the divisor is 100.
    return ViewDepth(camera, distance - near, camera->get_farClipPlane() - near);
}

// Together with LowDivider this gives base and low dividers of 1 and 2 for resolution 2, 2 and 2
// for 3, 2 and 4 for 4, and 1 and 1 for other values.
int32_t DepthOfFieldEffect::BaseDivider() const { return dofResolution == 3 || dofResolution == 4 ? 2 : 1; }

int32_t DepthOfFieldEffect::LowDivider() const
{
    return dofResolution == 2 || dofResolution == 4 ? BaseDivider() * 2 : BaseDivider();
}

// Sets focus01 and both curves for the frame, so it must run before RenderImage fills
// _CurveParams. A focus transform takes precedence over either distance.
void DepthOfFieldEffect::DecideFocus()
{
    KemraEngine::Camera* camera = OwnCamera();
    const float distance = simpleFocusMode ? focusDistance : manualFocusDistance;
    focus01 = focusTransform ? ViewDepthOf(camera, focusTransform.Get()) : ToDepth01(distance);
    if (simpleFocusMode)
        nearCurve = farCurve = focus01 * focusSmoothness;
    else
    {
        nearCurve = manualNearCurve;
        farCurve = manualFarCurve;
    }
}

// Expects bokehEnabled to be settled already, since that decides whether the two bokeh textures
// exist. For a 1920x1080 source at resolution 4 the medium textures are 960x540 and the low one
// 480x270. What is not allocated stays null from the last ReleaseWork.
void DepthOfFieldEffect::AllocateWork(RenderTexture* source, bool foreground)
{
    const int32_t width = source->get_width();
    const int32_t height = source->get_height();
    const int32_t base = BaseDivider();
    const int32_t low = LowDivider();
    if (foreground)
        foregroundCopy = Bilinear(Effects::Temporary(width, height));
    mediumWork = Bilinear(Effects::Temporary(width / base, height / base));
    defocusResult = Bilinear(Effects::Temporary(width / base, height / base));
    lowWork = Bilinear(Effects::Temporary(width / low, height / low));
    if (bokehEnabled)
    {
        // The max keeps a bokehDivider of zero or less from dividing by zero or giving a negative
        // size.
        const int32_t divider = low * std::max(bokehDivider, 1);
        bokehSprites = Bilinear(Effects::Temporary(width / divider, height / divider, RenderTextureFormat::ARGBHalf));
        bokehInfo = Bilinear(Effects::Temporary(width / divider, height / divider, RenderTextureFormat::ARGBHalf));
        // Clear acts on the active target, so bokehInfo has to be bound first. A temporary texture
        // may still hold pixels from an earlier use.
        RenderTexture::set_active(bokehInfo);
        KemraEngine::GL::Clear(false, true, Color{0.0f, 0.0f, 0.0f, 0.0f});
    }
    // The source is read at reduced size later, where bilinear filtering blends neighbouring
    // pixels.
    Bilinear(source);
}

void DepthOfFieldEffect::ReleaseWork()
{
    // The list holds the addresses of the fields, so Release nulls the fields themselves and not
    // copies of them.
    for (RenderTexture** texture : {&foregroundCopy, &mediumWork, &defocusResult, &lowWork, &bokehSprites, &bokehInfo})
        Release(*texture);
}

// Builds a blurred background at low resolution, mixes it with the sharp source, and with
// foreground on repeats the blur for what lies in front of the focus, reusing the same work
// textures.
void DepthOfFieldEffect::RenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!PrepareResources())
    {
        // The destination must still receive a picture, or the rest of the camera's image chain
        // would have nothing from this effect.
        Graphics::Blit(source, destination);
        return;
    }
    // Keeps the smoothness itself from bringing the curves to zero, as simple mode divides by them
    // below. The raised value stays in the public field.
    if (focusSmoothness < 0.1f)
        focusSmoothness = 0.1f;
    // Must follow PrepareResources, which sets bokehAvailable, and precede AllocateWork. The
    // result is stored, so bokeh switched off here stays off until bokehEnabled is set again.
    bokehEnabled = bokehEnabled && bokehAvailable;
    const float amp = bokehEnabled ? bokehBlurBoost : 1.0f;
    KemraEngine::Camera* camera = OwnCamera();
    DecideFocus();
    const float near = camera->get_nearClipPlane();
    const float far = camera->get_farClipPlane();
    const bool foreground = dofQuality >= 2 && focusDistance > near + kSmallest;
    aspectRatio = static_cast<float>(source->get_width()) / static_cast<float>(source->get_height());
    // This is 1/512. Blur steps scale with this fixed fraction and not with the texture's size, so
    // one spread gives the same offsets at every resolution.
    baseTexel = 0.001953125f;

    defocusMaterial->SetFloat(Text("_ForegroundBlurExtrude"), nearExtrude);
    // Simple mode sends the curves as reciprocals, manual mode as they are. The third component is
    // half of focusRange as a fraction of the clip span: a range of 10 over a span of 100 gives
    // 0.05.
    defocusMaterial->SetVector(Text("_CurveParams"),
        Vector4{simpleFocusMode ? 1.0f / nearCurve : nearCurve, simpleFocusMode ? 1.0f / farCurve : farCurve,
            focusRange / (far - near) * 0.5f, focus01});
    // Holds the source's texel size for the pass just below; SmoothDownsample later overwrites the
    // same property with its target's size.
    defocusMaterial->SetVector(Text("_InvRenderTargetSize"),
        Vector4{1.0f / static_cast<float>(source->get_width()), 1.0f / static_cast<float>(source->get_height()), 0.0f,
            0.0f});
    AllocateWork(source, foreground);
    // Rewrites the source in place before it is downsampled, so the smaller copies carry the
    // result of this pass.
    Effects::BlitOntoItself(source, defocusMaterial, kBackgroundCocPass);

    SmoothDownsample(source, mediumWork);
    // One iteration is a single vertical and horizontal pair. Source and target may be the same
    // because Blur goes through its own temporary.
    Blur(mediumWork, mediumWork, 1, 4, blurSpreadMax);
    // The targets are bits, so a value of 3 turns on sprites for both background and foreground.
    const bool backgroundBokeh = bokehEnabled && (bokehTargets & 1) != 0;
    if (backgroundBokeh)
    {
        defocusMaterial->SetVector(Text("_Threshhold"), Vector4{bokehContrastCutoff, bokehLumaCutoff, 0.95f, 0.0f});
        // Bright spots are taken from the lightly blurred medium picture, before the wide blur
        // spreads them out.
        Graphics::BlitPass(mediumWork, bokehInfo, defocusMaterial, kBokehThresholdPass);
        Graphics::Blit(mediumWork, lowWork);
        // With the defaults the spread is 1.75 * 2 = 3.5 here, against 1.75 in the branch without
        // bokeh.
        Blur(lowWork, lowWork, blurPasses, 0, blurSpreadMax * amp);
    }
    else
    {
        SmoothDownsample(mediumWork, lowWork);
        Blur(lowWork, lowWork, blurPasses, 0, blurSpreadMax);
    }
    defocusBlurMaterial->SetTexture(Text("_TapLow"), lowWork);
    defocusBlurMaterial->SetTexture(Text("_TapMedium"), mediumWork);
    // There is no source texture: the pass takes its input from _TapLow and _TapMedium, which must
    // be set first.
    Graphics::BlitPass(nullptr, defocusResult, defocusBlurMaterial, kUpsamplePass);
    // Sprites go onto the blurred background before it is mixed with the sharp picture, so that
    // mix applies to them as well.
    if (backgroundBokeh)
        SplatBokeh(bokehInfo, bokehSprites, defocusResult);
    defocusMaterial->SetTexture(Text("_TapLowBackground"), defocusResult);
    defocusMaterial->SetTexture(Text("_TapMedium"), mediumWork);

    if (foreground)
    {
        // Must come before mediumWork and defocusResult are reused below, since this pass is given
        // both as the blurred background.
        Graphics::BlitPass(source, foregroundCopy, defocusMaterial,
            showFocus ? kBackgroundShowPass : kBackgroundFinalPass);
        // Writes back into the source, which from here on is the picture with its background
        // already blurred.
        Graphics::BlitPass(foregroundCopy, source, defocusMaterial, kForegroundCocPass);
        SmoothDownsample(source, mediumWork);
        ForegroundBlur(mediumWork, mediumWork, 1, 2, blurSpreadMax);
        const bool foregroundBokeh = bokehEnabled && (bokehTargets & 2) != 0;
        if (foregroundBokeh)
        {
            // The foreground uses half the contrast cutoff, 0.05 instead of the default 0.1.
            defocusMaterial->SetVector(Text("_Threshhold"),
                Vector4{bokehContrastCutoff * 0.5f, bokehLumaCutoff, 0.0f, 0.0f});
            Graphics::BlitPass(mediumWork, bokehInfo, defocusMaterial, kBokehThresholdPass);
            Graphics::Blit(mediumWork, lowWork);
            ForegroundBlur(lowWork, lowWork, blurPasses, 1, blurSpreadMax * amp);
        }
        else
            ForegroundBlur(mediumWork, lowWork, blurPasses, 1, blurSpreadMax);
        // The background in defocusResult has already been used, so the texture can now carry the
        // foreground blur.
        Graphics::Blit(lowWork, defocusResult);
        defocusMaterial->SetTexture(Text("_TapLowForeground"), defocusResult);
        Graphics::BlitPass(source, destination, defocusMaterial,
            showFocus ? kForegroundShowPass : kForegroundFinalPass);
        // Unlike the background sprites, these are added to the finished picture, so they have to
        // follow the final blit.
        if (foregroundBokeh)
            SplatBokeh(bokehInfo, bokehSprites, destination);
    }
    else
        Graphics::BlitPass(source, destination, defocusMaterial,
            showFocus ? kBackgroundShowPass : kBackgroundFinalPass);
    ReleaseWork();
}

void DepthOfFieldEffect::BlurPass(Vector4 offsets, RenderTexture* from, RenderTexture* to, int32_t pass)
{
    defocusBlurMaterial->SetVector(Text("_Offsets"), offsets);
    // A plain blit cannot read and write one texture at the same time, so that case takes a
    // separate route.
    if (from == to)
        Effects::BlitOntoItself(to, defocusBlurMaterial, pass);
    else
        Graphics::BlitPass(from, to, defocusBlurMaterial, pass);
}

// Blurs down, across and along both diagonals, swapping between the two textures so that the
// fourth pass ends in `to`. `from` is read only by the first pass, so it may be the same as `to`;
// `temporary` must differ from both.
void DepthOfFieldEffect::FourDirectionBlur(RenderTexture* from, RenderTexture* to, int32_t pass, float spread,
    RenderTexture* temporary)
{
    const float s = spread * baseTexel;
    // Dividing by the aspect ratio makes the horizontal step cover as many pixels as the vertical.
    // On a 2000x1000 picture with spread 1.75, s is about 0.0034 and u about 0.0017, both 3.4
    // pixels.
    const float u = spread / aspectRatio * baseTexel;
    BlurPass(Vector4{0.0f, s, 0.0f, 0.0f}, from, temporary, pass);
    BlurPass(Vector4{u, 0.0f, 0.0f, 0.0f}, temporary, to, pass);
    BlurPass(Vector4{u, s, 0.0f, 0.0f}, to, temporary, pass);
    BlurPass(Vector4{u, -s, 0.0f, 0.0f}, temporary, to, pass);
}

// The iteration count picks a recipe and is not a loop: 1 or less runs one vertical and horizontal
// pair, 2 runs the four directions, and 3 or more runs the four directions and then the pair.
// Values above 3 add nothing.
void DepthOfFieldEffect::Blur(RenderTexture* from, RenderTexture* to, int32_t iterations, int32_t pass, float spread)
{
    RenderTexture* temporary = Effects::Temporary(to->get_width(), to->get_height());
    if (iterations > 1)
    {
        FourDirectionBlur(from, to, pass, spread, temporary);
        if (iterations < 3)
        {
            RenderTexture::ReleaseTemporary(temporary);
            return;
        }
        // The closing pair must continue from the first result; reading the original `from` would
        // throw the four passes away.
        from = to;
    }
    BlurPass(Vector4{0.0f, spread * baseTexel, 0.0f, 0.0f}, from, temporary, pass);
    BlurPass(Vector4{spread / aspectRatio * baseTexel, 0.0f, 0.0f, 0.0f}, temporary, to, pass);
    RenderTexture::ReleaseTemporary(temporary);
}

// Passes 1 and 2 are reached through here so that _TapHigh is set for them; the background calls
// Blur directly with passes 0 and 4.
void DepthOfFieldEffect::ForegroundBlur(RenderTexture* from, RenderTexture* to, int32_t iterations, int32_t pass,
    float spread)
{
    defocusBlurMaterial->SetTexture(Text("_TapHigh"), from);
    Blur(from, to, iterations, pass, spread);
}

void DepthOfFieldEffect::SmoothDownsample(RenderTexture* from, RenderTexture* to)
{
    // The texel size is that of the target, not of the picture being read: 1/960 across when
    // reducing to 960 pixels.
    defocusMaterial->SetVector(Text("_InvRenderTargetSize"),
        Vector4{1.0f / static_cast<float>(to->get_width()), 1.0f / static_cast<float>(to->get_height()), 0.0f, 0.0f});
    Graphics::BlitPass(from, to, defocusMaterial, smoothReducePass);
}

// Draws a grid of quads into `sprites`, with `info` and the bokeh shape as the material's
// textures, then adds the result to `target`. It leaves early, before touching any graphics state,
// when there is no live sprite material.
void DepthOfFieldEffect::SplatBokeh(RenderTexture* info, RenderTexture* sprites, RenderTexture* target)
{
    if (!Game::IsLive(bokehSpriteMaterial))
        return;
    covane::Array* meshes = QuadMeshCache::MeshesForGrid(sprites->get_width(), sprites->get_height());
    RenderTexture::set_active(sprites);
    KemraEngine::GL::Clear(false, true, Color{0.0f, 0.0f, 0.0f, 0.0f});
    KemraEngine::GL::PushMatrix();
    KemraEngine::GL::LoadIdentity();
    // Point sampling keeps neighbouring entries of `info` from being mixed. The filter is set back
    // to bilinear at the end.
    info->set_filterMode(FilterMode::Point);
    const float ratio = static_cast<float>(info->get_width()) / static_cast<float>(info->get_height());
    // Two texels of `info` plus a part that follows the blur. At a width of 480 with the defaults
    // this is 2/480 + 2.4 * 1.75 * 2/512, about 0.0206.
    const float scale =
        2.0f / static_cast<float>(info->get_width()) + bokehSize * blurSpreadMax * bokehBlurBoost * baseTexel;
    bokehSpriteMaterial->SetTexture(Text("_Source"), info);
    bokehSpriteMaterial->SetTexture(Text("_MainTex"), bokehShape.Get());
    // The vertical scale is multiplied by the ratio so that a sprite has equal height and width in
    // pixels.
    bokehSpriteMaterial->SetVector(Text("_ArScale"), Vector4{scale, scale * ratio, 0.5f, 0.5f * ratio});
    bokehSpriteMaterial->SetFloat(Text("_Intensity"), bokehStrength);
    // DrawMeshNow draws with the pass set last, so this has to follow the property calls and
    // precede the loop.
    bokehSpriteMaterial->SetPass(0);
    for (size_t i = 0; i < covane::ArrayLength(meshes); ++i)
        if (auto* mesh = static_cast<KemraEngine::Mesh*>(covane::ArrayGetObject(meshes, i)); Game::IsLive(mesh))
            Graphics::DrawMeshNow(mesh, KemraEngine::Matrix4x4::get_identity());
    KemraEngine::GL::PopMatrix();
    // The sprites are gathered in their own texture first and reach the target in this single
    // blit.
    Graphics::BlitPass(sprites, target, defocusMaterial, kBokehAddPass);
    info->set_filterMode(FilterMode::Bilinear);
}

// ---- ScatterDepthOfFieldEffect ----

void ScatterDepthOfFieldEffect::Construct()
{
    GuardedEffectBase::Construct();
    scatterFocusDistance = 10.0f;
    scatterFocusRange = 0.05f;
    scatterAperture = 10.0f;
    scatterMaxBlur = 2.0f;
    scatterQuality = 1;
    // With quality 1 this selects pass 12 in FinalPass.
    scatterReduced = true;
    scatterOverlap = 0.55f;
    // Replaced by the computed depth on each rendered frame.
    scatterFocus01 = 10.0f;
}

bool ScatterDepthOfFieldEffect::PrepareResources()
{
    CheckHardware(true);
    scatterMaterial = EnsureMaterial(scatterShader.Get(), scatterMaterial);
    if (!effectSupported)
        WarnAutoDisabled();
    return effectSupported;
}

// The same calculation as DepthOfFieldEffect::ToDepth01, so a change to one probably belongs in
// the other.
float ScatterDepthOfFieldEffect::ToDepth01(float distance)
{
    KemraEngine::Camera* camera = OwnCamera();
    const float near = camera->get_nearClipPlane();
    return ViewDepth(camera, distance - near, camera->get_farClipPlane() - near);
}

int32_t ScatterDepthOfFieldEffect::FinalPass()
{
    switch (scatterQuality)
    {
    case 2:
        return scatterReduced ? 15 : 14;
    case 1:
        return scatterReduced ? 12 : 11;
    case 0:
        return scatterReduced ? 13 : 10;
    // An unknown quality falls back to pass 10, the full size low quality pass, even when
    // scatterReduced is set. RenderImage calls this each frame, so the message repeats each frame.
    default:
    {
        const std::string where = covane::StringToUTF8(get_transform()->get_name());
        KemraEngine::Debug::Log(Text(("The depth of field on " + where + " has no quality of that number; it uses "
                                      "the low quality's pass.").c_str()));
        return 10;
    }
    }
}

void ScatterDepthOfFieldEffect::RenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!PrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    // The limits are written back to the public fields, so settings out of range do not survive a
    // frame.
    scatterAperture = std::max(scatterAperture, 0.0f);
    scatterMaxBlur = std::max(scatterMaxBlur, 0.0f);
    scatterFocusRange = std::clamp(scatterFocusRange, 0.0f, 0.3f);
    KemraEngine::Camera* camera = OwnCamera();
    scatterFocus01 = scatterFocusTransform ? ViewDepthOf(camera, scatterFocusTransform.Get())
                                           : ToDepth01(scatterFocusDistance);
    const RenderTextureFormat format = source->get_format();
    const int32_t width = source->get_width();
    const int32_t height = source->get_height();
    RenderTexture* half = scatterReduced ? Bilinear(Effects::Temporary(width / 2, height / 2, format)) : nullptr;
    // The small textures are always half the size of the picture they are made from below: a 1920
    // wide source gives 960 at full size, or 480 after the 960 wide `half`.
    const int32_t f = scatterReduced ? 4 : 2;
    RenderTexture* l1 = Bilinear(Effects::Temporary(width / f, height / f, format));
    RenderTexture* l2 = Bilinear(Effects::Temporary(width / f, height / f, format));
    scatterMaterial->SetVector(Text("_CurveParams"),
        Vector4{0.0f, scatterFocusRange, scatterAperture / 10.0f, scatterFocus01});
    // Near blur path: the source is reduced into l2, blurred vertically into l3 and horizontally
    // into l1, then drawn back onto the source.
    if (scatterNearBlur)
    {
        RenderTexture* l3 = Effects::Temporary(width / f, height / f, format);
        Graphics::BlitPass(source, l2, scatterMaterial, 4);
        scatterMaterial->SetTexture(Text("_LowRez"), l2);
        // With the defaults this is 2 * 0.55 * 0.225 = 0.2475.
        const float o = scatterMaxBlur * scatterOverlap * 0.225f;
        scatterMaterial->SetVector(Text("_Offsets"), Vector4{0.0f, o, 0.0f, o});
        Graphics::BlitPass(l2, l3, scatterMaterial, 2);
        scatterMaterial->SetVector(Text("_Offsets"), Vector4{o, 0.0f, 0.0f, o});
        Graphics::BlitPass(l3, l1, scatterMaterial, 2);
        // Both branches leave _LowRez empty, so the in-place pass that follows starts from the
        // same state either way.
        scatterMaterial->SetTexture(Text("_LowRez"), nullptr);
        Graphics::BlitPass(l1, source, scatterMaterial, 7);
        RenderTexture::ReleaseTemporary(l3);
    }
    else
        scatterMaterial->SetTexture(Text("_LowRez"), nullptr);
    Effects::BlitOntoItself(source, scatterMaterial, scatterNearBlur ? 3 : 0);
    // `s` is the picture the final pass reads as _LowRez: `half` when reduced, otherwise the
    // source itself, which the trip through l2 below then overwrites.
    RenderTexture* s = source;
    if (scatterReduced)
    {
        Graphics::BlitPass(source, half, scatterMaterial, 6);
        s = half;
    }
    Graphics::BlitPass(s, l2, scatterMaterial, 6);
    Graphics::BlitPass(l2, s, scatterMaterial, 8);
    int32_t finalPass = FinalPass();
    // The focus view replaces whichever pass the quality chose and skips the blur inputs.
    if (scatterShowFocus)
        finalPass = 1;
    else
    {
        scatterMaterial->SetVector(Text("_Offsets"), Vector4{0.0f, 0.0f, 0.0f, scatterMaxBlur});
        scatterMaterial->SetTexture(Text("_LowRez"), s);
    }
    Graphics::BlitPass(source, destination, scatterMaterial, finalPass);
    RenderTexture::ReleaseTemporary(l1);
    RenderTexture::ReleaseTemporary(l2);
    if (half != nullptr)
        RenderTexture::ReleaseTemporary(half);
}

// ---- TiltShiftEffect ----

void TiltShiftEffect::Construct()
{
    GuardedEffectBase::Construct();
    tiltDivider = 2;
    tiltBlurPasses = 2;
    tiltForegroundBlur = true;
    tiltForegroundPasses = 2;
    tiltBlurSpread = 1.5f;
    tiltFocusDistance = 30.0f;
    tiltSmoothness = 1.65f;
    // This, tiltEnd01 and tiltCurve are recomputed on each rendered frame, as is tiltStart01.
    tiltFocus01 = 0.2f;
    tiltEnd01 = 1.0f;
    tiltCurve = 1.0f;
}

bool TiltShiftEffect::PrepareResources()
{
    CheckHardware(true);
    tiltMaterial = EnsureMaterial(tiltShader.Get(), tiltMaterial);
    if (!effectSupported)
        WarnAutoDisabled();
    return effectSupported;
}

void TiltShiftEffect::OnDisable() { Effects::DestroyMade(tiltMaterial); }

// Must run before the textures are sized, as a divider of 0 would divide by zero. Zero blur passes
// are allowed.
void TiltShiftEffect::ClampSettings()
{
    tiltDivider = std::clamp(tiltDivider, 1, 4);
    tiltBlurPasses = std::clamp(tiltBlurPasses, 0, 4);
}

// Builds a blur mask in `c`, optionally widened for the foreground through `a`, `b` and `g`, then
// blurs a reduced copy of the picture under that mask and mixes it with the source.
void TiltShiftEffect::RenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!PrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    const int32_t width = source->get_width();
    const int32_t height = source->get_height();
    const float r = static_cast<float>(width) / static_cast<float>(height);
    ClampSettings();
    KemraEngine::Camera* camera = OwnCamera();
    // The range is the whole far distance, so a focus of 30 with the far plane at 300 is 30 ahead
    // over 300.
    const float f = ViewDepth(camera, tiltFocusDistance, camera->get_farClipPlane());
    tiltFocus01 = f;
    // For a focus inside the depth range the ends are 0 and 1; they move only when it falls
    // outside. A depth of 0.1 gives 0 and 1, a depth of 1.2 gives 0 and 1.2.
    tiltStart01 = std::min(f - kSmallest, 0.0f);
    tiltEnd01 = std::max(f + kSmallest, 1.0f);
    tiltCurve = tiltSmoothness * tiltFocus01;
    RenderTexture* c = Effects::Temporary(width, height);
    RenderTexture* g = Effects::Temporary(width, height);
    RenderTexture* a = Effects::Temporary(width / tiltDivider, height / tiltDivider);
    RenderTexture* b = Effects::Temporary(width / tiltDivider, height / tiltDivider);
    tiltMaterial->SetVector(Text("_SimpleDofParams"), Vector4{tiltStart01, tiltFocus01, tiltEnd01, tiltCurve});
    tiltMaterial->SetTexture(Text("_Coc"), c);
    if (tiltForegroundBlur)
    {
        Graphics::BlitPass(source, c, tiltMaterial, 0);
        Graphics::Blit(c, a);
        // Each round goes from `a` to `b` and back, so the result is in `a` even when no round
        // runs. The steps are three quarters of the main spread.
        for (int32_t i = 0; i < tiltForegroundPasses; ++i)
        {
            tiltMaterial->SetVector(Text("_Offsets"), Vector4{0.0f, tiltBlurSpread * 0.75f / 512.0f, 0.0f, 0.0f});
            Graphics::BlitPass(a, b, tiltMaterial, 3);
            tiltMaterial->SetVector(Text("_Offsets"), Vector4{tiltBlurSpread * 0.75f / r / 512.0f, 0.0f, 0.0f, 0.0f});
            Graphics::BlitPass(b, a, tiltMaterial, 3);
        }
        Graphics::BlitPass(a, g, tiltMaterial, 7);
        // The next pass writes `c`, so the widened mask is read from `g` instead.
        tiltMaterial->SetTexture(Text("_Coc"), g);
    }
    else
    {
        RenderTexture::set_active(c);
        KemraEngine::GL::Clear(false, true, Color{0.0f, 0.0f, 0.0f, 1.0f});
    }
    Graphics::BlitPass(source, c, tiltMaterial, 5);
    // The mask is now complete in `c`, which the blur rounds and the final pass read.
    tiltMaterial->SetTexture(Text("_Coc"), c);
    Graphics::Blit(source, b);
    // Each round ends in `b`, so with zero passes `b` is just the reduced copy of the source.
    for (int32_t i = 0; i < tiltBlurPasses; ++i)
    {
        tiltMaterial->SetVector(Text("_Offsets"), Vector4{0.0f, tiltBlurSpread / 512.0f, 0.0f, 0.0f});
        Graphics::BlitPass(b, a, tiltMaterial, 6);
        tiltMaterial->SetVector(Text("_Offsets"), Vector4{tiltBlurSpread / r / 512.0f, 0.0f, 0.0f, 0.0f});
        Graphics::BlitPass(a, b, tiltMaterial, 6);
    }
    tiltMaterial->SetTexture(Text("_Blurred"), b);
    Graphics::BlitPass(source, destination, tiltMaterial, tiltShowFocus ? 4 : 1);
    for (RenderTexture* texture : {c, g, a, b})
        RenderTexture::ReleaseTemporary(texture);
}

namespace
{
using namespace covane;
// For values made while running, such as materials, work textures and computed depths, which are
// not to be saved with the component.
constexpr uint32_t kMade = kFieldPrivate | kFieldNotSerialized;

// Tells the runtime about the fields: the settings are public, while what RenderImage or
// PrepareResources fills in is marked kMade.
constexpr FieldDef kDofFields[] = {
    COVANE_STATIC_FIELD(DepthOfFieldEffect, smoothReducePass, kFieldPrivate),
    COVANE_STATIC_FIELD(DepthOfFieldEffect, bokehBlurBoost, kFieldPrivate),
    COVANE_FIELD(DepthOfFieldEffect, dofQuality, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, dofResolution, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, simpleFocusMode, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, focusDistance, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, focusSmoothness, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, manualFocusDistance, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, manualNearCurve, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, manualFarCurve, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, nearCurve, kMade),
    COVANE_FIELD(DepthOfFieldEffect, farCurve, kMade),
    COVANE_FIELD(DepthOfFieldEffect, focus01, kMade),
    COVANE_FIELD(DepthOfFieldEffect, focusTransform, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, focusRange, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, blurPasses, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, blurSpreadMax, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, nearExtrude, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, defocusShader, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, defocusMaterial, kMade),
    COVANE_FIELD(DepthOfFieldEffect, defocusBlurShader, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, defocusBlurMaterial, kMade),
    COVANE_FIELD(DepthOfFieldEffect, showFocus, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, bokehTargets, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, aspectRatio, kMade),
    COVANE_FIELD(DepthOfFieldEffect, baseTexel, kMade),
    COVANE_FIELD(DepthOfFieldEffect, bokehEnabled, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, bokehAvailable, kMade),
    COVANE_FIELD(DepthOfFieldEffect, bokehSpriteShader, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, bokehSpriteMaterial, kMade),
    COVANE_FIELD(DepthOfFieldEffect, bokehShape, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, bokehSize, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, bokehStrength, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, bokehContrastCutoff, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, bokehLumaCutoff, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, bokehDivider, kFieldPublic),
    COVANE_FIELD(DepthOfFieldEffect, foregroundCopy, kMade),
    COVANE_FIELD(DepthOfFieldEffect, mediumWork, kMade),
    COVANE_FIELD(DepthOfFieldEffect, defocusResult, kMade),
    COVANE_FIELD(DepthOfFieldEffect, lowWork, kMade),
    COVANE_FIELD(DepthOfFieldEffect, bokehSprites, kMade),
    COVANE_FIELD(DepthOfFieldEffect, bokehInfo, kMade),
};
// Construct and RenderImage are registered under the names the runtime calls, .ctor and
// OnRenderImage. The dividers and the private helpers are called from C++ and have no entry.
constexpr MethodDef kDofMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &DepthOfFieldEffect::Construct, kMethodPublic),
    COVANE_METHOD(DepthOfFieldEffect, PrepareResources, kEffectOverride),
    COVANE_METHOD(DepthOfFieldEffect, OnEnable, kMethodPrivate),
    COVANE_METHOD(DepthOfFieldEffect, OnDisable, kMethodPrivate),
    COVANE_METHOD(DepthOfFieldEffect, ToDepth01, kMethodPrivate),
    COVANE_METHOD_NAMED("OnRenderImage", &DepthOfFieldEffect::RenderImage, kMethodPrivate),
};
// The base class is given by name, and sizeof ties the declared size to the C++ struct.
KEMRA_GAME_CLASS(DepthOfFieldEffectClass, With(Game::DeclareGameClass("DepthOfFieldEffect", "GuardedEffectBase",
    kTypePublic | kTypeSerializable, sizeof(DepthOfFieldEffect)), kDofFields, kDofMethods))

constexpr FieldDef kScatterFields[] = {
    COVANE_FIELD(ScatterDepthOfFieldEffect, scatterShowFocus, kFieldPublic),
    COVANE_FIELD(ScatterDepthOfFieldEffect, scatterFocusDistance, kFieldPublic),
    COVANE_FIELD(ScatterDepthOfFieldEffect, scatterFocusRange, kFieldPublic),
    COVANE_FIELD(ScatterDepthOfFieldEffect, scatterAperture, kFieldPublic),
    COVANE_FIELD(ScatterDepthOfFieldEffect, scatterFocusTransform, kFieldPublic),
    COVANE_FIELD(ScatterDepthOfFieldEffect, scatterMaxBlur, kFieldPublic),
    COVANE_FIELD(ScatterDepthOfFieldEffect, scatterQuality, kFieldPublic),
    COVANE_FIELD(ScatterDepthOfFieldEffect, scatterReduced, kFieldPublic),
    COVANE_FIELD(ScatterDepthOfFieldEffect, scatterNearBlur, kFieldPublic),
    COVANE_FIELD(ScatterDepthOfFieldEffect, scatterOverlap, kFieldPublic),
    COVANE_FIELD(ScatterDepthOfFieldEffect, scatterShader, kFieldPublic),
    COVANE_FIELD(ScatterDepthOfFieldEffect, scatterMaterial, kMade),
    COVANE_FIELD(ScatterDepthOfFieldEffect, scatterFocus01, kMade),
};
// FinalPass has no entry, as RenderImage calls it directly.
constexpr MethodDef kScatterMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ScatterDepthOfFieldEffect::Construct, kMethodPublic),
    COVANE_METHOD(ScatterDepthOfFieldEffect, PrepareResources, kEffectOverride),
    COVANE_METHOD(ScatterDepthOfFieldEffect, ToDepth01, kMethodPrivate),
    COVANE_METHOD_NAMED("OnRenderImage", &ScatterDepthOfFieldEffect::RenderImage, kMethodPrivate),
};
KEMRA_GAME_CLASS(ScatterDepthOfFieldEffectClass, With(Game::DeclareGameClass("ScatterDepthOfFieldEffect",
    "GuardedEffectBase", kTypePublic | kTypeSerializable, sizeof(ScatterDepthOfFieldEffect)), kScatterFields,
    kScatterMethods))

constexpr FieldDef kTiltFields[] = {
    COVANE_FIELD(TiltShiftEffect, tiltShader, kFieldPublic),
    COVANE_FIELD(TiltShiftEffect, tiltMaterial, kMade),
    COVANE_FIELD(TiltShiftEffect, tiltDivider, kFieldPublic),
    COVANE_FIELD(TiltShiftEffect, tiltBlurPasses, kFieldPublic),
    COVANE_FIELD(TiltShiftEffect, tiltForegroundBlur, kFieldPublic),
    COVANE_FIELD(TiltShiftEffect, tiltForegroundPasses, kFieldPublic),
    COVANE_FIELD(TiltShiftEffect, tiltBlurSpread, kFieldPublic),
    COVANE_FIELD(TiltShiftEffect, tiltFocusDistance, kFieldPublic),
    COVANE_FIELD(TiltShiftEffect, tiltSmoothness, kFieldPublic),
    COVANE_FIELD(TiltShiftEffect, tiltShowFocus, kFieldPublic),
    COVANE_FIELD(TiltShiftEffect, tiltStart01, kMade),
    COVANE_FIELD(TiltShiftEffect, tiltFocus01, kMade),
    COVANE_FIELD(TiltShiftEffect, tiltEnd01, kMade),
    COVANE_FIELD(TiltShiftEffect, tiltCurve, kMade),
};
// ClampSettings is called only from RenderImage and has no entry.
constexpr MethodDef kTiltMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &TiltShiftEffect::Construct, kMethodPublic),
    COVANE_METHOD(TiltShiftEffect, PrepareResources, kEffectOverride),
    COVANE_METHOD(TiltShiftEffect, OnDisable, kMethodPrivate),
    COVANE_METHOD_NAMED("OnRenderImage", &TiltShiftEffect::RenderImage, kMethodPrivate),
};
KEMRA_GAME_CLASS(TiltShiftEffectClass, With(Game::DeclareGameClass("TiltShiftEffect", "GuardedEffectBase",
    kTypePublic | kTypeSerializable, sizeof(TiltShiftEffect)), kTiltFields, kTiltMethods))
}
