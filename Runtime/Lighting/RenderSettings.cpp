/*
 * Turns the active scene's stored fog, ambient, halo, flare and reflection settings into state
 * that shaders and lights read. An active-scene change, or loading the object that already is the
 * active one, leads to ApplyRenderSettings, which rebuilds the ambient probe, pushes the fog and
 * then refreshes the lights and the reflection registry. The fog setters push only the fog part
 * again, while SetupAmbient writes the ambient colours separately. Results land in shared places:
 * the device's built-in vectors, the global keyword set and texture properties, and one file-level
 * fog mode, so the last push wins.
 */
#include "Runtime/Lighting/RenderSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/CubemapGPUUtility.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/EnabledLightList.h"
#include "Runtime/Lighting/LensFlareRenderer.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/ReflectionProbeRegistry.h"
#include "Runtime/Lighting/SkyboxRenderer.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderKeywords.h"

IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)

namespace
{
// The slot of a built-in vector in the device's value block, found once by
// its name in the built-in table (which never changes while running).
struct BuiltinVectorSlot
{
    // Namespace-scope slots run this during static initialisation, so the name table must already
    // be readable then. The name has to exist in the table: with no match index stays 0, which is
    // itself a valid slot number.
    explicit BuiltinVectorSlot(const char* name)
    {
        for (int i = 0; i < kBuiltinVectorParamCount; ++i)
            if (std::strcmp(GetBuiltinVectorParamName(i), name) == 0)
                index = i;
    }
    int index = 0;
};
const BuiltinVectorSlot kLightModelAmbient("glstate_lightmodel_ambient");
const BuiltinVectorSlot kFogStart("kemra_FogStart");
const BuiltinVectorSlot kFogEnd("kemra_FogEnd");
const BuiltinVectorSlot kFogDensity("kemra_FogDensity");
const BuiltinVectorSlot kFogColor("kemra_FogColor");
const BuiltinVectorSlot kFogParams("kemra_FogParams");
const BuiltinVectorSlot kAmbientSky("kemra_AmbientSky");
const BuiltinVectorSlot kAmbientEquator("kemra_AmbientEquator");
const BuiltinVectorSlot kAmbientGround("kemra_AmbientGround");

// The built-in fog keywords, one per fog mode 1-3.
constexpr int kFogKeywords[3] = {20, 21, 22};
// 1 / sqrt(ln 2) and 1 / ln 2: exp2 and exp fog in powers of two.
constexpr float kInvSqrtLn2 = 1.2011224f;
// exp(-v) equals exp2(-v / ln 2). For the squared form the factor sits inside the square, hence
// the square root: 1.2011224 squared is about 1.4427.
constexpr float kInvLn2 = 1.4426950f;

// Written by UpdateShaderGlobals on whichever settings object pushed last, and read through
// GetGlobalFogMode.
int s_GlobalFogMode = RenderSettings::kFogOff;

// The callback's two arguments are ignored: the settings are looked up through the manager slot,
// and nothing happens when it is empty.
void ApplyActiveRenderSettings(int, int)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->ApplyRenderSettings();
}

ColorRGBAf Scaled(const ColorRGBAf& color, float factor)
{
    return ColorRGBAf(color.r * factor, color.g * factor, color.b * factor, color.a * factor);
}

// Channels are not clamped, and UpdateAmbientProbe relies on that: a ground darker than the
// equator must give a negative difference.
ColorRGBAf Minus(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a);
}

Vector4f ToVector(const ColorRGBAf& color)
{
    return Vector4f(color.r, color.g, color.b, color.a);
}

Vector4f Splat(float value)
{
    return Vector4f(value, value, value, value);
}

// The colour as the device takes it: linearised in linear colour space.
ColorRGBAf ForActiveColorSpace(const ColorRGBAf& color)
{
    return GetActiveColorSpace() == kLinearColorSpace ? GammaToLinearSpace(color) : color;
}

// The built-in resources' "Soft.psd" (a soft disc); null before they load.
Texture2D* DefaultSpotCookie()
{
    // The hook is a plain function pointer that may still be unset, and the class ID is compared
    // before the downcast because the lookup returns a bare Object.
    Object* (*getResource)(int, const char*) = GetShaderAssetHooks().getBuiltinResource;
    Object* found = getResource != nullptr ? getResource(Texture2D::kClassID, "Soft.psd") : nullptr;
    return found != nullptr && found->GetClassID() == Texture2D::kClassID ? static_cast<Texture2D*>(found) : nullptr;
}

void SetGlobalTexture(const char* name, const Texture* texture)
{
    GetShaderPassContext().properties.SetTexture(FastPropertyName::IDFromName(name), texture);
}
}

RenderSettings* GetRenderSettings()
{
    return static_cast<RenderSettings*>(GetManagerFromContext(kRenderSettings));
}

int GetGlobalFogMode()
{
    return s_GlobalFogMode;
}

RenderSettings::RenderSettings(MemoryLabel label) : LevelGameManager(label)
{
    // Reset leaves both probes alone, so they are cleared here before it fills in the other
    // defaults.
    m_AmbientProbe.SetZero();
    m_AmbientProbeInUse.SetZero();
    Reset();
}

void RenderSettings::InitializeClass()
{
    // The light list and the registry come before the callback, because applying the settings uses
    // both.
    CreateEnabledLightList();
    CreateReflectionProbeRegistry();
    GlobalCallbacks::Get().activeSceneChanged.Register(&ApplyActiveRenderSettings);
}

void RenderSettings::PostInitializeClass()
{
    // Only a real device samples them: on the null device (batch mode, the
    // object model alone) no generated textures are made.
    if (GetGfxDevice().GetRenderer() != kGfxRendererNull)
        InitializeBuiltinTextures();
}

void RenderSettings::CleanupClass()
{
    // Unregistered first, so that a scene change during clean-up cannot apply settings to what is
    // being destroyed below.
    GlobalCallbacks::Get().activeSceneChanged.Unregister(&ApplyActiveRenderSettings);
    CleanupBuiltinTextures();
    ReleaseSkyboxMeshes();
    DestroyReflectionProbeRegistry();
    CubemapGPUUtility::ReleaseMaterials();
    // Its material goes with the other objects; a new renderer looks again.
    LensFlareRenderer::Destroy();
    DestroyEnabledLightList();
}

void RenderSettings::Reset()
{
    Super::Reset();
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientSkybox;
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_Fog = false;
    m_FogMode = kFogExp2;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_FogDensity = 0.01f;
    // The built-in soft cookie is taken when the settings are applied: looking
    // it up here would load the built-in resources (and their shaders) before
    // the graphics device exists.
    m_SpotCookie = PPtr<Texture2D>();
    m_HaloTexture = PPtr<Texture2D>();
    m_SkyboxMaterial = PPtr<Material>();
    m_ReflectionIntensity = 1.0f;
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_CustomReflection = PPtr<Cubemap>();
}

void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
    m_DefaultReflectionResolution = std::max(m_DefaultReflectionResolution, 2);
    // Keeps the linear range from being negative: start 50 with end 20 becomes end 50.01. Equal
    // values pass unchanged, and UpdateShaderGlobals handles that empty range itself.
    if (m_LinearFogEnd < m_LinearFogStart)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    m_ReflectionBounces = std::clamp(m_ReflectionBounces, 1, 5);
}

void RenderSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Settings of a scene that is not active stay out of the global state until the active-scene
    // callback applies them.
    if (mode == kDefaultAwakeFromLoad && GetRenderSettings() == this)
        ApplyRenderSettings();
}

void RenderSettings::ApplyRenderSettings()
{
    SetGlobalTexture("_LightTextureB0", GetBuiltinAttenuationTexture());
    // A broken cookie reference falls back to the built-in soft cookie.
    if (m_SpotCookie.Dereference() == nullptr)
        m_SpotCookie = PPtr<Texture2D>(DefaultSpotCookie());
    UpdateAmbientProbe();
    UpdateShaderGlobals();
    Texture2D* halo = m_HaloTexture.Dereference();
    SetGlobalTexture("_HaloFalloff", halo != nullptr ? halo : GetBuiltinHaloTexture());
    // Halos and flares take the strengths from here: every enabled light
    // refreshes its own.
    if (EnabledLightList* lights = GetEnabledLightList())
        for (Light* light : lights->GetLights())
        {
            light->SetupHalo();
            light->SetupFlare();
        }
    if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
    {
        // Mode 0 takes the generated sky cube map and every other value the custom one. Either may
        // be null, which the registry accepts as no sky reflection.
        Cubemap* sky = m_DefaultReflectionMode == 0 ? m_GeneratedSkyboxReflection.Dereference() : m_CustomReflection.Dereference();
        registry->SetSkyReflection(sky, m_ReflectionIntensity);
    }
}

void RenderSettings::UpdateAmbientProbe()
{
    // Here the stored probe is used as it is, without m_AmbientIntensity. Skybox mode without a
    // material falls through and is built from the sky colour like flat ambient.
    if (m_AmbientMode == kAmbientCustom || (m_AmbientMode == kAmbientSkybox && m_SkyboxMaterial.Dereference() != nullptr))
    {
        m_AmbientProbeInUse = m_AmbientProbe;
        return;
    }
    // The probe is always built in linear terms, whatever the colour space.
    ColorRGBAf sky = GammaToLinearSpace(Scaled(m_AmbientSkyColor, m_AmbientIntensity));
    // The intensity is multiplied in before the conversion, so it acts on the gamma values.
    ColorRGBAf equator = GammaToLinearSpace(Scaled(m_AmbientEquatorColor, m_AmbientIntensity));
    ColorRGBAf ground = GammaToLinearSpace(Scaled(m_AmbientGroundColor, m_AmbientIntensity));
    // With all three equal, both differences below are zero and only the constant term remains.
    if (m_AmbientMode == kAmbientSkybox || m_AmbientMode == kAmbientFlat)
        equator = ground = sky;
    // The equator colour is the constant base; light from straight above and straight below adds
    // only what sky and ground differ from it. The probe must be cleared first, since the calls
    // accumulate.
    m_AmbientProbeInUse.SetZero();
    m_AmbientProbeInUse.AddAmbient(equator);
    m_AmbientProbeInUse.AddDirectionalLight(Vector3f(0.0f, 1.0f, 0.0f), Minus(sky, equator));
    m_AmbientProbeInUse.AddDirectionalLight(Vector3f(0.0f, -1.0f, 0.0f), Minus(ground, equator));
}

void RenderSettings::UpdateShaderGlobals() const
{
    const int mode = m_Fog ? m_FogMode : (int)kFogOff;
    s_GlobalFogMode = mode;
    // With fog off these far distances and the zero density are pushed, so no values of an earlier
    // scene linger.
    float start = 10000.0f, end = 20000.0f, density = 0.0f;
    Vector4f params(0.0f, 0.0f, 0.0f, 0.0f);
    if (mode != kFogOff)
    {
        start = m_LinearFogStart;
        end = m_LinearFogEnd;
        density = m_FogDensity;
        params = Vector4f(density * kInvSqrtLn2, density * kInvLn2, 0.0f, 0.0f);
        const float range = end - start;
        // Distance * z + w falls from 1 at the start to 0 at the end: for 0 to 300, z is -1/300
        // and w is 1, giving 0.5 at 150. A range near zero would divide by almost nothing, so z
        // and w stay 0.
        if (mode == kFogLinear && std::fabs(range) > 0.0001f)
        {
            params.z = -1.0f / range;
            params.w = end / range;
        }
    }
    BuiltinShaderParams& values = GetGfxDevice().GetBuiltinParamValues();
    values.GetVectorParam(kFogStart.index) = Splat(start);
    values.GetVectorParam(kFogEnd.index) = Splat(end);
    values.GetVectorParam(kFogDensity.index) = Splat(density);
    values.GetVectorParam(kFogParams.index) = params;
    values.GetVectorParam(kFogColor.index) = ToVector(ForActiveColorSpace(m_FogColor));

    ShaderKeywordSet& keywords = GetShaderPassContext().keywords;
    // All three go off first, so a mode change never leaves two fog keywords enabled.
    for (int keyword : kFogKeywords)
        keywords.Disable(keyword);
    // The stored mode is not clamped on load, so this test also guards the array index. Exp2 fog,
    // mode 3, picks entry 2, keyword 22.
    if (mode >= kFogLinear && mode <= kFogExp2)
        keywords.Enable(kFogKeywords[mode - 1]);
}

// Unlike the probe, these colours follow the active colour space, and the ambient mode plays no
// part. The light-model ambient is half the sky colour, halved after the conversion.
void RenderSettings::SetupAmbient() const
{
    const ColorRGBAf sky = ForActiveColorSpace(Scaled(m_AmbientSkyColor, m_AmbientIntensity));
    BuiltinShaderParams& values = GetGfxDevice().GetBuiltinParamValues();
    values.GetVectorParam(kAmbientSky.index) = ToVector(sky);
    values.GetVectorParam(kAmbientEquator.index) = ToVector(ForActiveColorSpace(Scaled(m_AmbientEquatorColor, m_AmbientIntensity)));
    values.GetVectorParam(kAmbientGround.index) = ToVector(ForActiveColorSpace(Scaled(m_AmbientGroundColor, m_AmbientIntensity)));
    values.GetVectorParam(kLightModelAmbient.index) = ToVector(Scaled(sky, 0.5f));
}

void RenderSettings::SetUseFog(bool fog)
{
    m_Fog = fog;
    UpdateShaderGlobals();
}

void RenderSettings::SetFogColor(const ColorRGBAf& color)
{
    m_FogColor = color;
    UpdateShaderGlobals();
}

void RenderSettings::SetFogDensity(float density)
{
    m_FogDensity = density;
    UpdateShaderGlobals();
}

void RenderSettings::SetLinearFogStart(float start)
{
    m_LinearFogStart = start;
    UpdateShaderGlobals();
}

// An end below the start is kept, since only CheckConsistency reorders them. The push accepts the
// negative range: start 100 and end 50 still give 1 at 100 and 0 at 50.
void RenderSettings::SetLinearFogEnd(float end)
{
    m_LinearFogEnd = end;
    UpdateShaderGlobals();
}

// Returned as stored times the intensity, alpha included, with no colour space conversion.
ColorRGBAf RenderSettings::GetAmbientSkyColorWithIntensity() const
{
    return Scaled(m_AmbientSkyColor, m_AmbientIntensity);
}

float RenderSettings::CalcFogFactor(float distance) const
{
    if (!m_Fog)
        return 0.0f;
    const float f = m_FogDensity * distance;
    return 1.0f - std::exp(-(f * f));
}

Light* RenderSettings::GetSun() const
{
    // An assigned light that resolves wins. Otherwise the search runs again on each call, and its
    // result is not stored in m_Sun.
    if (Light* sun = m_Sun.Dereference())
        return sun;
    return FindMainLight(false);
}
