#pragma once

#include <type_traits>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"
#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"
#include "Runtime/Serialize/Transfer/SphericalHarmonicsTraits.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"

// A scene's fog, ambient light, halo and flare strengths, default spot
// cookie, skybox, sky reflection and sun (manager slot 24). Applying it, when
// its scene becomes the active one, turns the settings into global shader
// state: fog values and keywords, the ambient probe renderers without light
// probes receive, the global attenuation and halo textures and the
// reflection registry's sky reflection. The ambient colours themselves are
// pushed by the render loop for each render (SetupAmbient).
// Thread safety: main thread only.
class RenderSettings : public LevelGameManager
{
public:
    static constexpr int kClassID = 104;
    static constexpr bool kIsAbstract = false;
    typedef LevelGameManager Super;
    static const char* GetClassStringStatic() { return "RenderSettings"; }
    static constexpr int kVersion = 6;

    enum AmbientMode
    {
        kAmbientSkybox = 0,
        kAmbientTrilight = 1,
        kAmbientFlat = 3,
        kAmbientCustom = 4,
    };
    enum FogMode
    {
        kFogOff = 0,
        kFogLinear = 1,
        kFogExp = 2,
        kFogExp2 = 3,
    };

    explicit RenderSettings(MemoryLabel label);
    ~RenderSettings() override {}
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_SERIALIZE()

    // Start-up: the light list, the reflection registry and the active-scene
    // callback; after start-up the built-in textures; clean-up destroys them.
    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    // Steps 1-7 of applying the settings (see the class comment).
    void ApplyRenderSettings();
    // Fog values and keywords onto the device and the global keyword set.
    void UpdateShaderGlobals() const;
    // The ambient colours onto the device's built-in vectors.
    void SetupAmbient() const;
    // The probe renderers without light probes receive.
    void UpdateAmbientProbe();

    // Each stores its value and re-pushes the fog globals; none clamps.
    void SetUseFog(bool fog);
    void SetFogColor(const ColorRGBAf& color);
    void SetFogDensity(float density);
    void SetLinearFogStart(float start);
    void SetLinearFogEnd(float end);

    bool GetUseFog() const { return m_Fog; }
    int GetFogMode() const { return m_FogMode; }
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    float GetFogDensity() const { return m_FogDensity; }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    const SphericalHarmonicsL2& GetAmbientProbeInUse() const { return m_AmbientProbeInUse; }
    ColorRGBAf GetAmbientSkyColorWithIntensity() const;
    // 0 without fog, else 1 - exp(-(density × distance)²) whatever the mode.
    float CalcFogFactor(float distance) const;
    Texture2D* GetSpotCookie() const { return m_SpotCookie.Dereference(); }
    Material* GetSkyboxMaterial() const { return m_SkyboxMaterial.Dereference(); }
    void SetSkyboxMaterial(Material* material) { m_SkyboxMaterial = PPtr<Material>(material); }
    Light* GetSun() const;

    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    SphericalHarmonicsL2 m_AmbientProbe;
    float m_AmbientIntensity;
    int m_AmbientMode;
    SphericalHarmonicsL2 m_AmbientProbeInUse;
    float m_HaloStrength;
    float m_FlareStrength;
    float m_FlareFadeSpeed;
    bool m_Fog;
    int m_FogMode;
    ColorRGBAf m_FogColor;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    float m_FogDensity;
    PPtr<Texture2D> m_SpotCookie;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Material> m_SkyboxMaterial;
    float m_ReflectionIntensity;
    int m_DefaultReflectionMode;
    int m_DefaultReflectionResolution;
    int m_ReflectionBounces;
    PPtr<Cubemap> m_CustomReflection;
    PPtr<Cubemap> m_GeneratedSkyboxReflection;
    PPtr<Light> m_Sun;

private:
    // Fields stored under it travel with the scene's shared settings.
    static constexpr int kSceneSettingsMask = 0x800;

    template<class TransferFunction>
    void ConvertOlderVersions(TransferFunction& transfer);
};

// The render settings of the active scene (manager slot 24), or null.
RenderSettings* GetRenderSettings();
// The effective fog mode of the last push (0 without fog).
int GetGlobalFogMode();

template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_Fog, "m_Fog", kSceneSettingsMask);
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor", kSceneSettingsMask);
    transfer.Transfer(m_FogMode, "m_FogMode", kSceneSettingsMask);
    transfer.Transfer(m_FogDensity, "m_FogDensity", kSceneSettingsMask);
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart", kSceneSettingsMask);
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd", kSceneSettingsMask);
    transfer.Transfer(m_AmbientSkyColor, "m_AmbientSkyColor");
    transfer.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor");
    transfer.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor");
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    transfer.Transfer(m_AmbientMode, "m_AmbientMode");
    transfer.Align();
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", kSceneSettingsMask);
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    transfer.Transfer(m_CustomReflection, "m_CustomReflection", kSceneSettingsMask);
    transfer.Transfer(m_AmbientProbe, "m_AmbientProbe");
    transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection", kSceneSettingsMask);
    transfer.Transfer(m_Sun, "m_Sun");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
        ConvertOlderVersions(transfer);
}

template<class TransferFunction>
void RenderSettings::ConvertOlderVersions(TransferFunction& transfer)
{
    // Up to version 1 a scene had one ambient colour: flat ambient of it.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        ColorRGBAf ambient = m_AmbientSkyColor;
        transfer.Transfer(ambient, "m_AmbientLight");
        m_AmbientSkyColor = m_AmbientEquatorColor = m_AmbientGroundColor = ambient;
        m_AmbientMode = kAmbientFlat;
    }
    // Flat ambient used to take its colour from the equator.
    if (transfer.IsVersionSmallerOrEqual(4) && m_AmbientMode == kAmbientFlat)
        m_AmbientSkyColor = m_AmbientEquatorColor;
    // The intensities used to be stored in linear terms.
    if (transfer.IsVersionSmallerOrEqual(5))
    {
        if (m_AmbientMode != kAmbientTrilight && GetActiveColorSpace() == kLinearColorSpace)
            m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
        m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
    }
}
