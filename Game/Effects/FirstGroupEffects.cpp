/*
 * Runs full-screen image effects, each of which hands its settings to its material and blits the
 * source through it to the destination. Settings are sent again on every render, so a changed
 * field shows in the next frame. Motion blur is the one that keeps an image between frames: it
 * blends each new frame into an accumulation texture and then copies that to the destination. The
 * tables at the end register each effect under ShaderEffectBase, with its constructor and render
 * method.
 */
#include "Game/Effects/FirstGroupEffects.h"

#include "Game/Effects/EffectSupport.h"
#include "ScriptAPI/core/SystemInfo.h"
#include "ScriptAPI/math/Mathf.h"
#include "ScriptAPI/rendering/Graphics.h"

using KemraEngine::Graphics;
using KemraEngine::RenderTexture;
using namespace Game::Effects;

void ColorCorrectionRampEffect::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    KemraEngine::Material* material = get_material();
    material->SetTexture(Property(kRampTexture), colorRamp.Get());
    Graphics::BlitMaterial(source, destination, material);
}

void EdgeDetectColorEffect::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    KemraEngine::Material* material = get_material();
    // The material gets the square of the threshold: 0.2 is sent as 0.04, and a negative value
    // acts like its positive one.
    material->SetFloat(Property(kThreshold), edgeThreshold * edgeThreshold);
    Graphics::BlitMaterial(source, destination, material);
}

void GrayscaleEffect::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    KemraEngine::Material* material = get_material();
    material->SetTexture(Property(kRampTexture), colorRamp.Get());
    // The shift is sent apart from the ramp, so the ramp texture itself is never changed.
    material->SetFloat(Property(kRampOffset), rampShift);
    Graphics::BlitMaterial(source, destination, material);
}

void SepiaToneEffect::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    Graphics::BlitMaterial(source, destination, get_material());
}

// Registered below as the script constructor, so these are the values of a new component. The
// vortex differs only in its radius, 0.4 against 0.3.
void TwirlEffect::Construct()
{
    distortRadius = KemraEngine::Vector2(0.3f, 0.3f);
    distortAngle = 50.0f;
    distortCenter = KemraEngine::Vector2(0.5f, 0.5f);
}

void TwirlEffect::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    EffectBlitUtility::DrawRotatedDistortion(get_material(), source, destination, distortAngle, distortCenter,
        distortRadius);
}

void VortexEffect::Construct()
{
    distortRadius = KemraEngine::Vector2(0.4f, 0.4f);
    distortAngle = 50.0f;
    distortCenter = KemraEngine::Vector2(0.5f, 0.5f);
}

// Makes the same call as the twirl, so only the material and the field values set the two effects
// apart.
void VortexEffect::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    EffectBlitUtility::DrawRotatedDistortion(get_material(), source, destination, distortAngle, distortCenter,
        distortRadius);
}

void MotionBlurEffect::Start()
{
    // Without render textures there is nowhere to accumulate, so the component turns itself off
    // and the base's start-up is skipped.
    if (!KemraEngine::SystemInfo::get_supportsRenderTextures())
    {
        set_enabled(false);
        return;
    }
    ShaderEffectBase::Start();
}

// Dropping the trail here means that a re-enabled effect starts from a fresh frame and not from an
// old image.
void MotionBlurEffect::OnDisable()
{
    ShaderEffectBase::OnDisable();
    Game::Effects::DestroyKept(accumulationTexture);
}

void MotionBlurEffect::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    const int32_t width = source->get_width();
    const int32_t height = source->get_height();
    // The missing case is tested first, as the size can only be read from an existing texture.
    if (!accumulationTexture || accumulationTexture->get_width() != width ||
        accumulationTexture->get_height() != height)
    {
        // A new size restarts the trail from this frame.
        Game::Effects::DestroyKept(accumulationTexture);
        accumulationTexture = RenderTexture::New(width, height, 0);
        accumulationTexture->set_hideFlags(static_cast<KemraEngine::HideFlags>(kHiddenNotSaved));
        // Filled with the current frame at once, because the blend below builds on what the
        // texture already holds.
        Graphics::Blit(source, accumulationTexture.Get());
    }
    // Shrinks the trail to a quarter a side and stretches it back, which blurs it: 1920 x 1080
    // goes through 480 x 270. It runs before the new frame is blended in, so that frame is not
    // softened until the next render.
    if (extraSoftening)
    {
        RenderTexture* soft = Temporary(Divided(width, 4), Divided(height, 4));
        Graphics::Blit(accumulationTexture.Get(), soft);
        Graphics::Blit(soft, accumulationTexture.Get());
        RenderTexture::ReleaseTemporary(soft);
    }
    // The clamped value is written back to the public field, so a script that set too much reads
    // the limit afterwards.
    trailAmount = KemraEngine::Mathf::Clamp(trailAmount, 0.0f, kMaxTrail);
    KemraEngine::Material* material = get_material();
    // The material gets the new frame's share: a trail of 0 sends 1, and a longer trail sends
    // less.
    material->SetFloat(Property(kAccumulation), 1.0f - trailAmount);
    // The accumulation texture is the target and is not passed to the material here, so the old
    // trail survives only as far as the shader blends over it.
    Graphics::BlitMaterial(source, accumulationTexture.Get(), material);
    // The result is copied out, and the accumulation texture keeps it as the start of the next
    // frame.
    Graphics::Blit(accumulationTexture.Get(), destination);
}

namespace
{
using namespace covane;

constexpr uint32_t kComponentFlags = kTypePublic | kTypeSerializable;

constexpr FieldDef kRampFields[] = {COVANE_FIELD(ColorCorrectionRampEffect, colorRamp, kFieldPublic)};
// Construct goes in under the runtime's constructor name, .ctor; the other effects do the same.
constexpr MethodDef kRampMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ColorCorrectionRampEffect::Construct, kMethodPublic),
    COVANE_METHOD(ColorCorrectionRampEffect, OnRenderImage, kMethodPrivate),
};
KEMRA_GAME_CLASS(ColorCorrectionRampEffectClass, With(Game::DeclareGameClass("ColorCorrectionRampEffect",
    "ShaderEffectBase", kComponentFlags, sizeof(ColorCorrectionRampEffect)), kRampFields, kRampMethods))

constexpr FieldDef kEdgeFields[] = {COVANE_FIELD(EdgeDetectColorEffect, edgeThreshold, kFieldPublic)};
constexpr MethodDef kEdgeMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &EdgeDetectColorEffect::Construct, kMethodPublic),
    COVANE_METHOD(EdgeDetectColorEffect, OnRenderImage, kMethodPrivate),
};
KEMRA_GAME_CLASS(EdgeDetectColorEffectClass, With(Game::DeclareGameClass("EdgeDetectColorEffect", "ShaderEffectBase",
    kComponentFlags, sizeof(EdgeDetectColorEffect)), kEdgeFields, kEdgeMethods))

constexpr FieldDef kGrayscaleFields[] = {
    COVANE_FIELD(GrayscaleEffect, colorRamp, kFieldPublic),
    COVANE_FIELD(GrayscaleEffect, rampShift, kFieldPublic),
};
constexpr MethodDef kGrayscaleMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &GrayscaleEffect::Construct, kMethodPublic),
    COVANE_METHOD(GrayscaleEffect, OnRenderImage, kMethodPrivate),
};
KEMRA_GAME_CLASS(GrayscaleEffectClass, With(Game::DeclareGameClass("GrayscaleEffect", "ShaderEffectBase",
    kComponentFlags, sizeof(GrayscaleEffect)), kGrayscaleFields, kGrayscaleMethods))

constexpr MethodDef kSepiaMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &SepiaToneEffect::Construct, kMethodPublic),
    COVANE_METHOD(SepiaToneEffect, OnRenderImage, kMethodPrivate),
};
// This effect has no settings of its own, so only methods are attached.
KEMRA_GAME_CLASS(SepiaToneEffectClass, WithMethods(Game::DeclareGameClass("SepiaToneEffect", "ShaderEffectBase",
    kComponentFlags, sizeof(SepiaToneEffect)), kSepiaMethods))

constexpr FieldDef kTwirlFields[] = {
    COVANE_FIELD(TwirlEffect, distortRadius, kFieldPublic),
    COVANE_FIELD(TwirlEffect, distortAngle, kFieldPublic),
    COVANE_FIELD(TwirlEffect, distortCenter, kFieldPublic),
};
constexpr MethodDef kTwirlMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &TwirlEffect::Construct, kMethodPublic),
    COVANE_METHOD(TwirlEffect, OnRenderImage, kMethodPrivate),
};
KEMRA_GAME_CLASS(TwirlEffectClass, With(Game::DeclareGameClass("TwirlEffect", "ShaderEffectBase", kComponentFlags,
    sizeof(TwirlEffect)), kTwirlFields, kTwirlMethods))

constexpr FieldDef kVortexFields[] = {
    COVANE_FIELD(VortexEffect, distortRadius, kFieldPublic),
    COVANE_FIELD(VortexEffect, distortAngle, kFieldPublic),
    COVANE_FIELD(VortexEffect, distortCenter, kFieldPublic),
};
constexpr MethodDef kVortexMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &VortexEffect::Construct, kMethodPublic),
    COVANE_METHOD(VortexEffect, OnRenderImage, kMethodPrivate),
};
KEMRA_GAME_CLASS(VortexEffectClass, With(Game::DeclareGameClass("VortexEffect", "ShaderEffectBase", kComponentFlags,
    sizeof(VortexEffect)), kVortexFields, kVortexMethods))

constexpr FieldDef kMotionFields[] = {
    COVANE_FIELD(MotionBlurEffect, trailAmount, kFieldPublic),
    COVANE_FIELD(MotionBlurEffect, extraSoftening, kFieldPublic),
    COVANE_FIELD(MotionBlurEffect, accumulationTexture, kFieldPrivate | kFieldNotSerialized),
};
// Start and OnDisable are listed because this effect has its own versions, which call the base's
// themselves.
constexpr MethodDef kMotionMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &MotionBlurEffect::Construct, kMethodPublic),
    COVANE_METHOD(MotionBlurEffect, Start, kMethodPublic),
    COVANE_METHOD(MotionBlurEffect, OnDisable, kMethodPublic),
    COVANE_METHOD(MotionBlurEffect, OnRenderImage, kMethodPrivate),
};
// The accumulation texture is registered as private and not serialized, as it is made again
// whenever a render finds it missing.
KEMRA_GAME_CLASS(MotionBlurEffectClass, With(Game::DeclareGameClass("MotionBlurEffect", "ShaderEffectBase",
    kComponentFlags, sizeof(MotionBlurEffect)), kMotionFields, kMotionMethods))
}
