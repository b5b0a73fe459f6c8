/*
 * Draws two camera image effects, light shafts and global fog. Each render call first runs
 * PrepareResources, which checks the hardware and obtains the materials, and copies the picture
 * through unchanged when the effect is unsupported. The shafts build a mask at reduced size, blur
 * it back and forth between two temporary textures and combine it with the source. The fog copies
 * the camera's settings into its fields, derives the frustum corners from them and draws a quad by
 * hand so that each vertex can name its corner. Both destroy their materials on disable.
 */
#include "Game/Effects/SunShaftsAndFog.h"

#include <algorithm>
#include <cmath>

#include "Game/ScriptCalls.h"
#include "ScriptAPI/rendering/Graphics.h"

using Effects::Text;
using KemraEngine::Color;
using KemraEngine::GL;
using KemraEngine::Graphics;
using KemraEngine::RenderTexture;
using KemraEngine::Vector3;
using KemraEngine::Vector4;

namespace
{
// These values are handed to BlitPass as pass indices, so they must follow the order of the passes
// in shaftShader.
enum ShaftPass : int32_t
{
    kScreenPass = 0,
    kRadialPass = 1,
    kDepthMaskPass = 2,
    kSkyboxMaskPass = 3,
    kAddPass = 4,
};
// Scales shaftBlurRadius to the offset of the radial passes: the default 2.5 gives about 0.00326.
constexpr float kRadialScale = 1.0f / 768.0f;
constexpr float kDegreesToRadians = 0.017453292f;

// The cast is unchecked and relies on a component's transform being a Transform.
KemraEngine::Transform* TransformOf(KemraEngine::Component* component)
{
    return static_cast<KemraEngine::Transform*>(component->get_transform());
}
}

// ---- SunShaftsEffect ----

void SunShaftsEffect::Construct()
{
    GuardedEffectBase::Construct();
    shaftResolution = 1;
    radialBlurPasses = 2;
    shaftColor = Color{1.0f, 1.0f, 1.0f, 1.0f};
    shaftBlurRadius = 2.5f;
    shaftIntensity = 1.15f;
    skyboxAlphaWeight = 0.75f;
    sunFalloffRadius = 0.75f;
    useDepth = true;
}

// Runs at the head of every RenderImage, so materials destroyed by OnDisable are asked for again
// before they are used. The answer is read from effectSupported last, after the hardware check and
// both materials.
bool SunShaftsEffect::PrepareResources()
{
    CheckHardware(useDepth);
    shaftMaterial = EnsureMaterial(shaftShader.Get(), shaftMaterial);
    clearMaterial = EnsureMaterial(clearShader.Get(), clearMaterial);
    if (!effectSupported)
        WarnAutoDisabled();
    return effectSupported;
}

void SunShaftsEffect::OnDisable()
{
    Effects::DestroyMade(shaftMaterial);
    Effects::DestroyMade(clearMaterial);
}

// A source 1920 wide gives masks 960 wide for setting 1, 1920 for 2 and 480 for anything else.
int32_t SunShaftsEffect::Divider() const { return shaftResolution == 1 ? 2 : shaftResolution == 2 ? 1 : 4; }

void SunShaftsEffect::RenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!PrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    if (useDepth)
        RequestDepthTexture();
    KemraEngine::Camera* camera = OwnCamera();
    const int32_t divider = Divider();
    // Without a sunSource the shafts spread from the middle of the picture, and its z of 0 passes
    // the in-front test that picks the colour below.
    const Vector3 sun = sunSource ? camera->WorldToViewportPoint(sunSource->get_position()) : Vector3(0.5f, 0.5f, 0.0f);
    const int32_t width = source->get_width() / divider;
    const int32_t height = source->get_height() / divider;
    RenderTexture* a = Effects::Temporary(width, height);
    RenderTexture* b = Effects::Temporary(width, height);
    const Vector4 sunPosition{sun.x, sun.y, sun.z, sunFalloffRadius};
    // The mask passes get the unscaled radius here; the same property is overwritten with a scaled
    // offset before the radial passes.
    shaftMaterial->SetVector(Text("_BlurRadius4"), Vector4{shaftBlurRadius, shaftBlurRadius, 0.0f, 0.0f});
    shaftMaterial->SetVector(Text("_SunPosition"), sunPosition);
    shaftMaterial->SetFloat(Text("_NoSkyBoxMask"), 1.0f - skyboxAlphaWeight);
    if (useDepth)
        Graphics::BlitPass(source, b, shaftMaterial, kDepthMaskPass);
    else
    {
        // Without depth, the mask pass compares against a sky drawn alone by this camera. This
        // texture is full size, unlike the masks, and can be released only after the blit that
        // reads it as _Skybox.
        RenderTexture* sky = Effects::Temporary(source->get_width(), source->get_height());
        RenderTexture::set_active(sky);
        GL::ClearWithSkybox(false, camera);
        shaftMaterial->SetTexture(Text("_Skybox"), sky);
        Graphics::BlitPass(source, b, shaftMaterial, kSkyboxMaskPass);
        RenderTexture::ReleaseTemporary(sky);
    }
    // Must come after the mask is drawn and before the first radial pass reads it.
    DrawEdgeFrame(b, clearMaterial);
    // The clamped value is written back to the field, so a setting of 0 becomes 1 and 9 becomes 4
    // from then on.
    radialBlurPasses = std::clamp(radialBlurPasses, 1, 4);
    float offset = shaftBlurRadius * kRadialScale;
    shaftMaterial->SetVector(Text("_BlurRadius4"), Vector4{offset, offset, 0.0f, 0.0f});
    shaftMaterial->SetVector(Text("_SunPosition"), sunPosition);
    // Each round blits b to a and then a to b, so the result is in b whatever the count. The
    // offset grows between blits: with two rounds the four blits use 1, 6, 12 and 18 times
    // shaftBlurRadius / 768.
    for (int32_t i = 0; i < radialBlurPasses; ++i)
    {
        Graphics::BlitPass(b, a, shaftMaterial, kRadialPass);
        offset = shaftBlurRadius * (static_cast<float>(2 * i + 1) * 6.0f) * kRadialScale;
        shaftMaterial->SetVector(Text("_BlurRadius4"), Vector4{offset, offset, 0.0f, 0.0f});
        Graphics::BlitPass(a, b, shaftMaterial, kRadialPass);
        offset = shaftBlurRadius * (static_cast<float>(2 * i + 2) * 6.0f) * kRadialScale;
        shaftMaterial->SetVector(Text("_BlurRadius4"), Vector4{offset, offset, 0.0f, 0.0f});
    }
    const Color c = shaftColor;
    // A negative viewport z means the sun is behind the camera. Its projected position would still
    // look valid there, so the colour is zeroed instead.
    shaftMaterial->SetVector(Text("_SunColor"), sun.z >= 0.0f
            ? Vector4{c.r * shaftIntensity, c.g * shaftIntensity, c.b * shaftIntensity, c.a * shaftIntensity}
            : Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    shaftMaterial->SetTexture(Text("_ColorBuffer"), b);
    Graphics::BlitPass(source, destination, shaftMaterial, shaftCombine == 0 ? kScreenPass : kAddPass);
    // Both are released only now because the final blit still reads b through _ColorBuffer.
    RenderTexture::ReleaseTemporary(b);
    RenderTexture::ReleaseTemporary(a);
}

// ---- GlobalFogEffect ----

void GlobalFogEffect::Construct()
{
    GuardedEffectBase::Construct();
    // The four camera values only hold until the first supported RenderImage, which replaces them
    // with the camera's own.
    cameraNear = 0.5f;
    cameraFar = 50.0f;
    cameraFov = 60.0f;
    cameraAspect = 1.333333f;
    fogStart = 200.0f;
    fogDensity = 1.0f;
    fogHeightScale = 100.0f;
    fogColor = Color{0.5f, 0.5f, 0.5f, 1.0f};
}

bool GlobalFogEffect::PrepareResources()
{
    CheckHardware(true);
    globalFogMaterial = EnsureMaterial(globalFogShader.Get(), globalFogMaterial);
    if (!effectSupported)
        WarnAutoDisabled();
    return effectSupported;
}

void GlobalFogEffect::OnDisable() { Effects::DestroyMade(globalFogMaterial); }

// Works from the camera fields, so RenderImage must refresh them first, and cameraNear must not be
// zero. The rows are directions from the camera, without its position, which the shader gets
// separately as _CameraWS.
KemraEngine::Matrix4x4 GlobalFogEffect::FrustumCorners(float& scale)
{
    KemraEngine::Transform* own = TransformOf(OwnCamera());
    const float t = std::tan(cameraFov * 0.5f * kDegreesToRadians);
    const Vector3 toRight = own->get_right() * (cameraNear * t * cameraAspect);
    const Vector3 toTop = own->get_up() * (cameraNear * t);
    const Vector3 forward = own->get_forward() * cameraNear;
    Vector3 topLeft = forward - toRight + toTop;
    // Stretches the near-plane corner to the far plane. With near 0.5, far 50, a 60 degree view
    // and aspect 1.3333 the near corner is about 0.694 away, so scale is about 69.4. By symmetry
    // the other three corners have the same length, so one scale serves all.
    scale = topLeft.get_magnitude() * cameraFar / cameraNear;
    topLeft = topLeft.get_normalized() * scale;
    const Vector3 topRight = (forward + toRight + toTop).get_normalized() * scale;
    const Vector3 bottomRight = (forward + toRight - toTop).get_normalized() * scale;
    const Vector3 bottomLeft = (forward - toRight - toTop).get_normalized() * scale;
    KemraEngine::Matrix4x4 corners = KemraEngine::Matrix4x4::get_identity();
    // This order is a contract with FogBlit, whose vertices carry these row numbers.
    const Vector3 rows[4] = {topLeft, topRight, bottomRight, bottomLeft};
    for (int32_t i = 0; i < 4; ++i)
        corners.SetRow(i, Vector4{rows[i].x, rows[i].y, rows[i].z, 0.0f});
    return corners;
}

void GlobalFogEffect::RenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!PrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    KemraEngine::Camera* camera = OwnCamera();
    // Read anew for every picture, so changes of zoom, clip planes or aspect reach the corners at
    // once.
    cameraNear = camera->get_nearClipPlane();
    cameraFar = camera->get_farClipPlane();
    cameraFov = camera->get_fieldOfView();
    cameraAspect = camera->get_aspect();
    float scale = 0.0f;
    const KemraEngine::Matrix4x4 corners = FrustumCorners(scale);
    const Vector3 position = TransformOf(camera)->get_position();
    globalFogMaterial->SetMatrix(Text("_FrustumCornersWS"), corners);
    globalFogMaterial->SetVector(Text("_CameraWS"), Vector4{position.x, position.y, position.z, 0.0f});
    // The defaults send 1 / 200 = 0.005, and the corner distance less 200. fogStart, like
    // fogHeightScale below, is a divisor and must not be zero.
    globalFogMaterial->SetVector(Text("_StartDistance"), Vector4{1.0f / fogStart, scale - fogStart, 0.0f, 0.0f});
    globalFogMaterial->SetVector(Text("_Y"), Vector4{fogHeight, 1.0f / fogHeightScale, 0.0f, 0.0f});
    // Lets the setting be of a handy size: a fogDensity of 1 reaches the shader as 0.01.
    globalFogMaterial->SetFloat(Text("_GlobalDensity"), fogDensity * 0.01f);
    globalFogMaterial->SetColor(Text("_FogColor"), fogColor);
    FogBlit(source, destination, globalFogMaterial, fogPass);
}

// Draws the quad itself because an ordinary blit would not carry a row number in each vertex's z.
void GlobalFogEffect::FogBlit(RenderTexture* source, RenderTexture* destination, KemraEngine::Material* material,
    int32_t pass)
{
    RenderTexture::set_active(destination);
    // The texture is bound before SetPass, which applies the material's state for the drawing that
    // follows.
    material->SetTexture(Text("_MainTex"), source);
    GL::PushMatrix();
    GL::LoadOrtho();
    material->SetPass(pass);
    GL::Begin(7);
    // Bottom left names row 3, bottom right 2, top right 1 and top left 0, matching the rows of
    // FrustumCorners. Changing either order alone would attach the wrong ray to a corner.
    const float corners[4][3] = {{0.0f, 0.0f, 3.0f}, {1.0f, 0.0f, 2.0f}, {1.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f}};
    for (const auto& corner : corners)
    {
        // A vertex takes the coordinate current when it is emitted, so this call has to precede
        // Vertex3.
        GL::MultiTexCoord2(0, corner[0], corner[1]);
        GL::Vertex3(corner[0], corner[1], corner[2]);
    }
    GL::End();
    GL::PopMatrix();
}

namespace
{
using namespace covane;
// Marks values worked out at run time, here the materials and the copied camera settings, so they
// are not saved with the component.
constexpr uint32_t kMade = kFieldPrivate | kFieldNotSerialized;

constexpr FieldDef kShaftFields[] = {
    COVANE_FIELD(SunShaftsEffect, shaftResolution, kFieldPublic),
    COVANE_FIELD(SunShaftsEffect, shaftCombine, kFieldPublic),
    COVANE_FIELD(SunShaftsEffect, sunSource, kFieldPublic),
    COVANE_FIELD(SunShaftsEffect, radialBlurPasses, kFieldPublic),
    COVANE_FIELD(SunShaftsEffect, shaftColor, kFieldPublic),
    COVANE_FIELD(SunShaftsEffect, shaftBlurRadius, kFieldPublic),
    COVANE_FIELD(SunShaftsEffect, shaftIntensity, kFieldPublic),
    COVANE_FIELD(SunShaftsEffect, skyboxAlphaWeight, kFieldPublic),
    COVANE_FIELD(SunShaftsEffect, sunFalloffRadius, kFieldPublic),
    COVANE_FIELD(SunShaftsEffect, useDepth, kFieldPublic),
    COVANE_FIELD(SunShaftsEffect, shaftShader, kFieldPublic),
    COVANE_FIELD(SunShaftsEffect, shaftMaterial, kMade),
    COVANE_FIELD(SunShaftsEffect, clearShader, kFieldPublic),
    COVANE_FIELD(SunShaftsEffect, clearMaterial, kMade),
};
// RenderImage is registered as OnRenderImage, the name of the engine's image callback. Divider is
// not listed; RenderImage calls it directly.
constexpr MethodDef kShaftMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &SunShaftsEffect::Construct, kMethodPublic),
    COVANE_METHOD(SunShaftsEffect, PrepareResources, kEffectOverride),
    COVANE_METHOD(SunShaftsEffect, OnDisable, kMethodPrivate),
    COVANE_METHOD_NAMED("OnRenderImage", &SunShaftsEffect::RenderImage, kMethodPrivate),
};
KEMRA_GAME_CLASS(SunShaftsEffectClass, With(Game::DeclareGameClass("SunShaftsEffect", "GuardedEffectBase",
    kTypePublic | kTypeSerializable, sizeof(SunShaftsEffect)), kShaftFields, kShaftMethods))

constexpr FieldDef kFogFields[] = {
    COVANE_FIELD(GlobalFogEffect, fogPass, kFieldPublic),
    COVANE_FIELD(GlobalFogEffect, cameraNear, kMade),
    COVANE_FIELD(GlobalFogEffect, cameraFar, kMade),
    COVANE_FIELD(GlobalFogEffect, cameraFov, kMade),
    COVANE_FIELD(GlobalFogEffect, cameraAspect, kMade),
    COVANE_FIELD(GlobalFogEffect, fogStart, kFieldPublic),
    COVANE_FIELD(GlobalFogEffect, fogDensity, kFieldPublic),
    COVANE_FIELD(GlobalFogEffect, fogHeightScale, kFieldPublic),
    COVANE_FIELD(GlobalFogEffect, fogHeight, kFieldPublic),
    COVANE_FIELD(GlobalFogEffect, fogColor, kFieldPublic),
    COVANE_FIELD(GlobalFogEffect, globalFogShader, kFieldPublic),
    COVANE_FIELD(GlobalFogEffect, globalFogMaterial, kMade),
};
// FrustumCorners is not listed because it is called from RenderImage alone, in C++.
constexpr MethodDef kFogMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &GlobalFogEffect::Construct, kMethodPublic),
    COVANE_METHOD(GlobalFogEffect, PrepareResources, kEffectOverride),
    COVANE_METHOD(GlobalFogEffect, OnDisable, kMethodPrivate),
    COVANE_METHOD_NAMED("OnRenderImage", &GlobalFogEffect::RenderImage, kMethodPrivate),
    COVANE_METHOD(GlobalFogEffect, FogBlit, kMethodPrivate | kMethodStatic),
};
KEMRA_GAME_CLASS(GlobalFogEffectClass, With(Game::DeclareGameClass("GlobalFogEffect", "GuardedEffectBase",
    kTypePublic | kTypeSerializable, sizeof(GlobalFogEffect)), kFogFields, kFogMethods))
}
