/*
 * Darkens the camera picture by an occlusion term drawn into a smaller temporary texture,
 * optionally blurred, then composited with the source. Start decides once whether the effect can
 * run and records it in aoSupported, which OnRenderImage tests every frame. The material is shared
 * state: Start builds it, OnDisable destroys it, and OnRenderImage rebuilds it on demand. Each
 * frame clamps the settings before deriving shader values from them.
 */
#include "Game/Effects/ScreenSpaceAmbientOcclusion.h"

#include "Game/Effects/EffectSupport.h"
#include "ScriptAPI/core/SystemInfo.h"
#include "ScriptAPI/math/Mathf.h"
#include "ScriptAPI/rendering/Camera.h"
#include "ScriptAPI/rendering/Graphics.h"

using KemraEngine::Graphics;
using KemraEngine::Mathf;
using KemraEngine::RenderTexture;
using KemraEngine::Vector4;
using namespace Game::Effects;

void SsaoEffect::Construct()
{
    // These defaults lie inside the ranges ClampSettings enforces, so the first frame leaves them
    // as they are.
    aoRadius = 0.4f;
    sampleQuality = 1;
    aoIntensity = 1.5f;
    aoBlurSteps = 2;
    aoDownsample = 2;
    aoAttenuation = 1.0f;
    aoMinDepth = 0.01f;
}

KemraEngine::Material* SsaoEffect::CreateMaterial(KemraEngine::Shader* shader)
{
    return MakeMaterial(shader, kHiddenNotSaved);
}

void SsaoEffect::DestroyMaterial(KemraEngine::Material* material)
{
    if (KemraEngine::Object::op_Implicit(material))
        KemraEngine::Object::DestroyImmediateNow(material);
}

void SsaoEffect::CreateMaterials()
{
    // An existing material ends the call here, which makes calling this every frame cheap. The
    // noise texture is bound only at creation, so one assigned later reaches the shader when the
    // material is next rebuilt.
    if (aoMaterial || !Supported(aoShader.Get()))
        return;
    aoMaterial = CreateMaterial(aoShader.Get());
    aoMaterial->SetTexture(Property(kAoRandomTexture), aoNoiseTexture.Get());
}

void SsaoEffect::Start()
{
    if (!KemraEngine::SystemInfo::get_supportsImageEffects() ||
        !KemraEngine::SystemInfo::SupportsRenderTextureFormat(KemraEngine::RenderTextureFormat::Depth))
    {
        aoSupported = false;
        set_enabled(false);
        return;
    }
    CreateMaterials();
    // OnRenderImage picks passes by index, so a shader with a different pass count is refused
    // here.
    if (!aoMaterial || aoMaterial->get_passCount() != kPasses)
    {
        aoSupported = false;
        set_enabled(false);
        return;
    }
    aoSupported = true;
}

void SsaoEffect::OnEnable()
{
    auto* camera = GetComponent<KemraEngine::Camera>();
    if (camera == nullptr)
        return;
    // The flag is OR-ed in so that depth modes already requested on this camera survive.
    camera->set_depthTextureMode(static_cast<KemraEngine::DepthTextureMode>(
        static_cast<int32_t>(camera->get_depthTextureMode()) | static_cast<int32_t>(KemraEngine::DepthTextureMode::DepthNormals)));
}

void SsaoEffect::OnDisable()
{
    // The field must be cleared after destruction, because CreateMaterials builds a new material
    // only when it is empty.
    DestroyMaterial(aoMaterial.Get());
    aoMaterial = nullptr;
}

void SsaoEffect::ClampSettings()
{
    // The clamped values are written back to the fields. The lower bounds matter to later
    // divisions: aoDownsample stays at least 1, and 1 / aoAttenuation cannot exceed 5.
    aoRadius = Mathf::Clamp(aoRadius, 0.05f, 1.0f);
    aoIntensity = Mathf::Clamp(aoIntensity, 0.5f, 4.0f);
    aoBlurSteps = Mathf::Clamp(aoBlurSteps, 0, 4);
    aoDownsample = Mathf::Clamp(aoDownsample, 1, 6);
    aoAttenuation = Mathf::Clamp(aoAttenuation, 0.2f, 2.0f);
    aoMinDepth = Mathf::Clamp(aoMinDepth, 0.00001f, 0.5f);
}

Vector4 SsaoEffect::FarCorner(float fieldOfView, float farPlane, float aspect)
{
    // The factor turns degrees into radians, and the half angle gives the half height at the far
    // plane. With 90 degrees, far plane 100 and aspect 2, the result is (200, 100, 100, 0).
    const float y = Mathf::Tan(fieldOfView * 0.017453292f * 0.5f) * farPlane;
    return Vector4(y * aspect, y, farPlane, 0.0f);
}

Vector4 SsaoEffect::BlurOffsets(int32_t steps, int32_t width, int32_t height, bool vertical)
{
    // Offsets are fractions of the texture size along one axis: 2 steps at width 1000 give 0.002
    // horizontally and 0 vertically.
    const float step = static_cast<float>(steps);
    return vertical ? Vector4(0.0f, step / static_cast<float>(height), 0.0f, 0.0f)
                    : Vector4(step / static_cast<float>(width), 0.0f, 0.0f, 0.0f);
}

void SsaoEffect::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!aoSupported || !Supported(aoShader.Get()))
    {
        set_enabled(false);
        return;
    }
    // Needed after a disable and re-enable, since OnDisable has dropped the material.
    CreateMaterials();
    ClampSettings();
    KemraEngine::Material* material = aoMaterial.Get();
    const int32_t width = source->get_width();
    const int32_t height = source->get_height();
    RenderTexture* occlusion = Temporary(Divided(width, aoDownsample), Divided(height, aoDownsample));
    auto* camera = GetComponent<KemraEngine::Camera>();
    material->SetVector(Property(kAoFarCorner),
        FarCorner(camera->get_fieldOfView(), camera->get_farClipPlane(), camera->get_aspect()));
    KemraEngine::Texture* noise = aoNoiseTexture.Get();
    const bool hasNoise = KemraEngine::Object::op_Implicit(noise);
    // Without a noise texture the divisor becomes 1, which avoids reading a missing object. A 960
    // wide occlusion texture over 64 wide noise gives a scale of 15.
    const float noiseWidth = hasNoise ? static_cast<float>(noise->get_width()) : 1.0f;
    const float noiseHeight = hasNoise ? static_cast<float>(noise->get_height()) : 1.0f;
    material->SetVector(Property(kAoNoiseScale),
        Vector4(static_cast<float>(occlusion->get_width()) / noiseWidth,
            static_cast<float>(occlusion->get_height()) / noiseHeight, 0.0f, 0.0f));
    material->SetVector(Property(kAoParams), Vector4(aoRadius, aoMinDepth, 1.0f / aoAttenuation, aoIntensity));
    // sampleQuality is used directly as the pass index.
    Graphics::BlitPass(aoBlurSteps == 0 ? source : nullptr, occlusion, material, sampleQuality);
    RenderTexture* result = occlusion;
    if (aoBlurSteps > 0)
    {
        // Both blur targets have the full source size, so the reduced occlusion is also enlarged
        // here.
        RenderTexture* x = Temporary(width, height);
        material->SetVector(Property(kAoOffsets), BlurOffsets(aoBlurSteps, width, height, false));
        material->SetTexture(Property(kAoTexture), occlusion);
        Graphics::BlitPass(nullptr, x, material, kBlurPass);
        // The horizontal pass was its last reader. From here result must move on to y, so the
        // release at the end frees the texture still held.
        RenderTexture::ReleaseTemporary(occlusion);
        RenderTexture* y = Temporary(width, height);
        material->SetVector(Property(kAoOffsets), BlurOffsets(aoBlurSteps, width, height, true));
        material->SetTexture(Property(kAoTexture), x);
        Graphics::BlitPass(source, y, material, kBlurPass);
        RenderTexture::ReleaseTemporary(x);
        result = y;
    }
    material->SetTexture(Property(kAoTexture), result);
    Graphics::BlitPass(source, destination, material, kCompositePass);
    RenderTexture::ReleaseTemporary(result);
}

namespace
{
using namespace covane;

// The material and the support flag are kept out of serialization because Start works them out
// again at run time.
constexpr FieldDef kSsaoFields[] = {
    COVANE_FIELD(SsaoEffect, aoRadius, kFieldPublic),
    COVANE_FIELD(SsaoEffect, sampleQuality, kFieldPublic),
    COVANE_FIELD(SsaoEffect, aoIntensity, kFieldPublic),
    COVANE_FIELD(SsaoEffect, aoBlurSteps, kFieldPublic),
    COVANE_FIELD(SsaoEffect, aoDownsample, kFieldPublic),
    COVANE_FIELD(SsaoEffect, aoAttenuation, kFieldPublic),
    COVANE_FIELD(SsaoEffect, aoMinDepth, kFieldPublic),
    COVANE_FIELD(SsaoEffect, aoShader, kFieldPublic),
    COVANE_FIELD(SsaoEffect, aoMaterial, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(SsaoEffect, aoNoiseTexture, kFieldPublic),
    COVANE_FIELD(SsaoEffect, aoSupported, kFieldPrivate | kFieldNotSerialized),
};
// Construct is registered under the constructor's script name. ClampSettings, FarCorner and
// BlurOffsets are not listed; OnRenderImage calls them directly.
constexpr MethodDef kSsaoMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &SsaoEffect::Construct, kMethodPublic),
    COVANE_METHOD(SsaoEffect, Start, kMethodPrivate),
    COVANE_METHOD(SsaoEffect, OnEnable, kMethodPrivate),
    COVANE_METHOD(SsaoEffect, OnDisable, kMethodPrivate),
    COVANE_METHOD(SsaoEffect, OnRenderImage, kMethodPrivate),
    COVANE_METHOD(SsaoEffect, CreateMaterials, kMethodPrivate),
    COVANE_METHOD(SsaoEffect, CreateMaterial, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(SsaoEffect, DestroyMaterial, kMethodPrivate | kMethodStatic),
};
KEMRA_GAME_CLASS(SsaoEffectClass, With(Game::DeclareGameClass("SsaoEffect", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(SsaoEffect)), kSsaoFields, kSsaoMethods))
}
