#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class AwakeFromLoadQueue;
class BaseRenderer;
class LightProbes;
class Renderer;

// One baked lightmap: its colour and its indirect (directional) texture.
struct LightmapData
{
    DECLARE_SERIALIZE(LightmapData)
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_IndirectLightmap;
};

struct GISettings
{
    DECLARE_SERIALIZE_NO_PPTR(GISettings)
    static constexpr int kVersion = 2;

    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    uint32_t m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;

    bool UsesRealtimeEnvironmentLighting() const
    {
        return (m_EnvironmentLightingMode == 0 && m_EnableRealtimeLightmaps) ||
            (!m_EnableBakedLightmaps && m_EnableRealtimeLightmaps);
    }
};

// A scene's baked lighting (manager slot 25): its lightmaps, its light
// probes, the lightmaps mode, the GI settings and the realtime-GI scene
// mapping. Beside the stored lists it keeps the texture IDs the render loops
// bind per lightmap (the built-in black texture for a reference that does
// not resolve), the realtime-GI output textures per system atlas and which
// scene brought which lightmaps, so that scenes loaded additively append
// theirs (shifting their renderers' indices) and unloading takes them out
// again. The render loops, in a lower layer, reach it through this header
// alone, so what they call is defined here.
// Thread safety: main thread only.
class LightmapSettings : public LevelGameManager
{
public:
    static constexpr int kClassID = 157;
    static constexpr bool kIsAbstract = false;
    typedef LevelGameManager Super;
    static const char* GetClassStringStatic() { return "LightmapSettings"; }
    static constexpr int kVersion = 6;
    // Indices stay below 0xFFFE, which (with 0xFFFF) means "no lightmap".
    static constexpr int kMaxLightmaps = 65533;

    struct LightmapPair
    {
        TextureID color;
        TextureID direction;
    };
    struct RealtimeLightmap
    {
        TextureID color;
        TextureID direction;
        TextureID normal;
    };
    // The built-in keywords the three groups set; each call leaves one of each group.
    enum Keyword
    {
        kLightmapOff = 13,
        kLightmapOn = 14,
        kDirLightmapOff = 15,
        kDirLightmapCombined = 16,
        kDirLightmapSeparate = 17,
        kDynamicLightmapOff = 18,
        kDynamicLightmapOn = 19,
    };
    static constexpr uint16_t kNoLightmap = 0xFFFF;
    static constexpr uint16_t kNoLightmapButProbes = 0xFFFE;
    static constexpr int kDualLightmapsMode = 2;

    explicit LightmapSettings(MemoryLabel label);
    ~LightmapSettings() override;
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_SERIALIZE()

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override {}
    void Reset() override;

    int GetLightmapsMode() const { return m_LightmapsMode; }
    void SetLightmapsMode(int mode) { m_LightmapsMode = mode; }
    int GetDirectionalMode() const { return m_DirectionalMode; }
    void SetDirectionalMode(int mode) { m_DirectionalMode = mode; }
    int GetRuntimeCPUUsage() const { return m_RuntimeCPUUsage; }
    void SetRuntimeCPUUsage(int usage) { m_RuntimeCPUUsage = usage; }
    const GISettings& GetGISettings() const { return m_GISettings; }
    void SetGISettings(const GISettings& settings) { m_GISettings = settings; }
    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    const EnlightenSceneMapping& GetEnlightenSceneMapping() const { return m_EnlightenSceneMapping; }

    const std::vector<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    // A scene whose baked lightmaps are on and hold at least one lightmap has
    // the shadows of its lightmapped objects in them: the lights baked there
    // that still light in real time leave those objects out of their shadow
    // maps rather than shadow twice.
    bool ExcludesLightmappedShadowCasters() const
    {
        return m_GISettings.m_EnableBakedLightmaps && !m_Lightmaps.empty();
    }
    // Replaces the lightmaps (one scene's, as a load would) and rebuilds the texture IDs.
    void SetLightmaps(const std::vector<LightmapData>& lightmaps);
    const std::vector<LightmapPair>& GetLightmapTextureIDs() const { return m_LightmapTextureIDs; }
    const std::vector<SceneLightmapRange>& GetSceneLightmapRanges() const { return m_SceneLightmapRanges; }
    // Binds these IDs as they stand, without textures behind them (until
    // the next rebuild from the lightmaps).
    void SetLightmapTextureIDs(const LightmapPair* pairs, int count) { m_LightmapTextureIDs.assign(pairs, pairs + count); }
    // A realtime index names a lightmap when it is one of the mapping's
    // system atlases and realtime lightmaps are on. Read by culling jobs
    // while the main thread leaves the settings alone.
    bool IsRealtimeLightmapped(uint16_t realtimeIndex) const
    {
        return m_GISettings.m_EnableRealtimeLightmaps && realtimeIndex < kNoLightmapButProbes &&
            realtimeIndex < m_EnlightenSceneMapping.GetSystemAtlases().size();
    }
    // The GI runtime's output textures, one triple per system atlas.
    void SetDynamicGITextures(const RealtimeLightmap* maps, int count) { m_DynamicGITextures.assign(maps, maps + count); }

    LightProbes* GetLightProbes() const;
    void SetLightProbes(LightProbes* probes);
    bool HasLightProbes() const;
    bool HasLightProbeTetrahedra() const;
    // Interpolated at a world position with the renderer's tetrahedron
    // hint, scaled by the indirect output scale.
    void GetLightProbeSHAtPosition(const Vector3f& position, int* hint, SphericalHarmonicsL2& result) const;
    void GetLightProbeSHByIndex(int index, SphericalHarmonicsL2& result) const;

    // "kemra_Lightmap_HDR": the decode values of the first lightmap's format.
    Vector4f GetLightmapDecodeValues() const
    {
        const Texture2D* first = m_Lightmaps.empty() ? nullptr : m_Lightmaps[0].m_Lightmap.Dereference();
        if (first == nullptr)
            return GetTextureDecodeValues(0, false);
        const bool flag = GetActiveColorSpace() == kLinearColorSpace && first->GetStoredColorSpace() != 0;
        return GetTextureDecodeValues(first->GetUsageMode(), flag);
    }
    // "kemra_DynamicLightmap_HDR".
    static Vector4f GetDynamicLightmapDecodeValues()
    {
        return GetActiveColorSpace() != 0 ? Vector4f(5.0f, 1.0f, 0.0f, 0.0f) : Vector4f(5.0f, 0.4545454f, 0.0f, 0.0f);
    }
    // Both decode vectors into the pass context, once per render walk.
    void SetHDRDecodeValues(ShaderPassContext& context) const
    {
        context.properties.SetVector(FastPropertyName::IDFromName("kemra_Lightmap_HDR"), GetLightmapDecodeValues());
        context.properties.SetVector(
            FastPropertyName::IDFromName("kemra_DynamicLightmap_HDR"), GetDynamicLightmapDecodeValues());
    }

    // False, logged, when the total would reach 65534 lightmaps; nothing appended then.
    bool AppendLightmaps(int sceneHandle, const std::vector<LightmapData>& lightmaps);
    // (first index after the removed run, minus the removed count), or
    // (-1, 0) when the scene's range was the last one (or it had none).
    std::pair<int, int> RemoveSceneLightmaps(int sceneHandle);

    // The scene callbacks: an additive load (modes 1 and 5) merges the
    // loaded scene's own settings; any other load makes the scene the owner
    // of everything in slot 25. Unloading takes the scene's share out.
    static void AfterSceneLoad(int sceneHandle, AwakeFromLoadQueue& queue, int loadMode);
    static void SceneWillUnload(int sceneHandle);
    void MergeLoadedScene(int sceneHandle, const LightmapSettings& loaded, AwakeFromLoadQueue& queue);
    void TakeSceneOwnership(int sceneHandle);
    void UnloadScene(int sceneHandle);

    // Adds `delta` to a 16-bit lightmap index at or past `first` (0 shifts
    // every real index). The "none" values are left alone, and a shifted
    // index that would reach them (or pass 0xFFFF) becomes 0xFFFF, counted
    // in `overflows`.
    static uint16_t ShiftLightmapIndex(uint16_t index, int first, int delta, int& overflows);

    // The pass keywords and the device's built-in lightmap textures of one
    // render node: its baked index (0xFFFE and 0xFFFF: none) and realtime
    // index (-1: none).
    void SetupForNode(GfxDevice& device, uint16_t bakedIndex, int16_t realtimeIndex, ShaderPassContext& context) const
    {
        ShaderKeywordSet& keywords = context.keywords;
        for (int keyword = kLightmapOff; keyword <= kDynamicLightmapOn; ++keyword)
            keywords.Disable(keyword);
        const bool hasBaked = bakedIndex < kNoLightmapButProbes;
        const bool hasRealtime = realtimeIndex != -1;
        int directional = kDirLightmapOff;
        if ((hasBaked || hasRealtime) && m_LightmapsMode != kDualLightmapsMode)
            directional = m_DirectionalMode == 2 ? kDirLightmapSeparate
                          : m_DirectionalMode == 1 ? kDirLightmapCombined
                                                   : kDirLightmapOff;
        keywords.Enable(directional);

        BuiltinShaderParams& params = device.GetBuiltinParamValues();
        if (!hasBaked)
        {
            keywords.Enable(kLightmapOff);
        }
        else
        {
            keywords.Enable(kLightmapOn);
            const LightmapPair pair =
                bakedIndex < m_LightmapTextureIDs.size() ? m_LightmapTextureIDs[bakedIndex] : LightmapPair{};
            Bind2D(params, kLightmapTexture, pair.color);
            Bind2D(params, kLightmapIndTexture, pair.direction);
        }
        if (!hasRealtime)
        {
            keywords.Enable(kDynamicLightmapOff);
            return;
        }
        keywords.Enable(kDynamicLightmapOn);
        const RealtimeLightmap maps = realtimeIndex >= 0 && (size_t)realtimeIndex < m_DynamicGITextures.size()
                                          ? m_DynamicGITextures[realtimeIndex]
                                          : RealtimeLightmap{};
        Bind2D(params, kDynamicLightmapTexture, maps.color);
        if (m_DirectionalMode != 0)
            Bind2D(params, kDynamicDirectionalityTexture, maps.direction);
        if (m_DirectionalMode == 2)
            Bind2D(params, kDynamicNormalTexture, maps.normal);
    }

private:
    // Slots of the built-in texture table.
    enum BuiltinTexture
    {
        kLightmapTexture = 10,
        kLightmapIndTexture = 11,
        kDynamicLightmapTexture = 12,
        kDynamicDirectionalityTexture = 13,
        kDynamicNormalTexture = 14,
    };

    // A built-in lightmap slot takes two-dimensional textures only; another
    // dimension is logged and the texture bound anyway.
    static void Bind2D(BuiltinShaderParams& params, int slot, TextureID texture)
    {
        BuiltinTextureParam& param = params.GetTextureParam(slot);
        TextureEnvironment environment{};
        environment.declaredDimension = kTexDim2D;
        environment.SetTextureWithDimensionCheck(texture, kTexDim2D,
            (int)(FastPropertyName::kBuiltinTexture | (uint32_t)slot));
        param.textureID = environment.textureID;
        param.dimension = environment.boundDimension;
    }

    template<class TransferFunction>
    void ConvertOlderVersions(TransferFunction& transfer);
    void RebuildLightmapTextureIDs();
    static void ShiftRenderer(BaseRenderer& renderer, int firstBaked, int bakedDelta, int firstRealtime,
        int realtimeDelta, int& overflows);

    std::vector<LightmapPair> m_LightmapTextureIDs;
    std::vector<RealtimeLightmap> m_DynamicGITextures;
    PPtr<LightProbes> m_LightProbes;
    std::vector<LightmapData> m_Lightmaps;
    std::vector<SceneLightmapRange> m_SceneLightmapRanges;
    int m_LightmapsMode = 1;
    GISettings m_GISettings;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    int m_RuntimeCPUUsage = 25;
    // Not stored: the render loops' directional keyword choice.
    int m_DirectionalMode = 0;
};

// The lightmap settings of slot 25, or null. Inline: the render loops and
// culling below reach them through this header alone.
inline LightmapSettings* GetLightmapSettings()
{
    return static_cast<LightmapSettings*>(GetManagerFromContext(kLightmapSettings));
}
inline LightmapSettings* GetLightmapSettingsPtr()
{
    return GetLightmapSettings();
}
const GISettings* GetGISettings();

// Which lighting a renderer takes from the probes.
bool UsesLightProbes(const Renderer& renderer, bool probesAvailable, bool indexUseAllowed);
// Usage 2: the probe of the renderer's index; usage 1: interpolated at its
// anchor (else at `position`), updating its hint. False when nothing was written.
bool GetRendererLightProbeSH(Renderer& renderer, const Vector3f& position, SphericalHarmonicsL2& result);
// The probe value at the centre of the renderer's world bounds when
// `useProbes` and one is found, else a copy of `ambient`.
void GetRendererAmbientSH(Renderer& renderer, const SphericalHarmonicsL2& ambient, int useProbes,
    SphericalHarmonicsL2& result);

template<class TransferFunction>
void LightmapData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Lightmap, "m_Lightmap");
    transfer.Transfer(m_IndirectLightmap, "m_IndirectLightmap");
}

template<class TransferFunction>
void GISettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_BounceScale, "m_BounceScale");
    transfer.Transfer(m_IndirectOutputScale, "m_IndirectOutputScale");
    transfer.Transfer(m_AlbedoBoost, "m_AlbedoBoost");
    transfer.Transfer(m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
    transfer.Transfer(m_EnvironmentLightingMode, "m_EnvironmentLightingMode");
    transfer.Transfer(m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
    transfer.Transfer(m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
    transfer.Align();
}
