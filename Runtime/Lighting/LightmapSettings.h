#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

// The scene's lightmaps as the render loops bind them per render node. Baked
// lightmaps are pairs (colour, direction), realtime ones triples (colour,
// direction, normal); an index beyond the lists binds the default, empty
// entry. Until lightmaps are baked and loaded the scene has none: mode 0
// (non-directional) and empty lists. The render loops, in a lower layer,
// reach it through this header alone, so its operations are defined here.
// Thread safety: main thread only.
class LightmapSettings : public ObjectPlaceholder<157, LevelGameManager, "LightmapSettings">
{
public:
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

    explicit LightmapSettings(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~LightmapSettings() override {}

    int GetLightmapsMode() const { return m_LightmapsMode; }
    void SetLightmapsMode(int mode) { m_LightmapsMode = mode; }
    int GetDirectionalMode() const { return m_DirectionalMode; }
    void SetDirectionalMode(int mode) { m_DirectionalMode = mode; }
    void SetLightmaps(const LightmapPair* pairs, int count) { m_Lightmaps.assign(pairs, pairs + count); }
    void SetRealtimeLightmaps(const RealtimeLightmap* maps, int count) { m_RealtimeLightmaps.assign(maps, maps + count); }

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
            const LightmapPair pair = bakedIndex < m_Lightmaps.size() ? m_Lightmaps[bakedIndex] : LightmapPair{};
            Bind2D(params, kLightmapTexture, pair.color);
            Bind2D(params, kLightmapIndTexture, pair.direction);
        }
        if (!hasRealtime)
        {
            keywords.Enable(kDynamicLightmapOff);
            return;
        }
        keywords.Enable(kDynamicLightmapOn);
        const RealtimeLightmap maps = realtimeIndex >= 0 && (size_t)realtimeIndex < m_RealtimeLightmaps.size()
                                          ? m_RealtimeLightmaps[realtimeIndex]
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

    int m_LightmapsMode = 0;
    int m_DirectionalMode = 0;
    std::vector<LightmapPair> m_Lightmaps;
    std::vector<RealtimeLightmap> m_RealtimeLightmaps;
};
