#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Graphics/QualitySettingsHooks.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"
#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"

class TypeTreeReader;

// One quality level: the rendering knobs the engine reads while the level is
// current. The defaults are those of a new record ("Fastest").
struct QualitySetting
{
    EngineString name = "Fastest";
    int32_t pixelLightCount = 0;
    int32_t shadows = 0;
    int32_t shadowResolution = 0;
    int32_t shadowProjection = 1;
    int32_t shadowCascades = 1;
    float shadowDistance = 15.0f;
    float shadowNearPlaneOffset = 2.0f;
    float shadowCascade2Split = 0.33333334f;
    Vector3f shadowCascade4Split = Vector3f(0.06666667f, 0.2f, 0.46666667f);
    int32_t blendWeights = 1;
    int32_t textureQuality = 1;
    int32_t anisotropicTextures = 0;
    int32_t antiAliasing = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    int32_t vSyncCount = 0;
    float lodBias = 0.3f;
    int32_t maximumLODLevel = 0;
    int32_t particleRaycastBudget = 4;
    // Milliseconds of device uploads per frame.
    int32_t asyncUploadTimeSlice = 2;
    // Megabytes of the upload ring buffer.
    int32_t asyncUploadBufferSize = 4;

    // Every field into its allowed range.
    void Clamp();

    static const char* GetTypeString() { return "QualitySetting"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The project's quality levels and the index of the current one (manager
// slot 11). Loaded from the player data, it takes the level stored in the
// preferences and applies it: textures (anisotropic mode, master limit),
// the LOD groups and, on request, the display (anti-aliasing and vertical
// sync through the screen's resolution). Most of the engine reads the
// current level's fields when it needs them.
// Thread safety: main thread only.
class QualitySettings : public GlobalGameManager
{
public:
    static constexpr int kClassID = 47;
    static constexpr bool kIsAbstract = false;
    typedef GlobalGameManager Super;
    static const char* GetClassStringStatic() { return "QualitySettings"; }
    // The preferences key the chosen level is kept under between launches.
    static constexpr const char* kPlayerPrefsKey = "KemraGraphicsQuality";
    static constexpr int kBuiltinLevelCount = 6;

    explicit QualitySettings(MemoryLabel label) : GlobalGameManager(label) {}
    ~QualitySettings() override {}
    int GetClassID() const override { return kClassID; }
    static void InitializeClass() {}
    static void PostInitializeClass() {}
    static void CleanupClass() {}

    // The six built-in levels, "Fantastic" current.
    void Reset() override;
    // An empty list becomes the single "Good" level; every field and the
    // index clamped.
    void CheckConsistency() override;
    // The preference (current index as the default) chosen and applied.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    int GetLevelCount() const { return (int)m_QualitySettings.size(); }
    // The level names in level order.
    EngineStringArray GetNames() const;
    // Levels of the given names with every other field at its default (tests
    // and tools fill the list this way).
    void SetLevelNames(const EngineStringArray& names);
    const std::vector<QualitySetting>& GetLevels() const { return m_QualitySettings; }
    void SetLevels(const std::vector<QualitySetting>& levels) { m_QualitySettings = levels; }
    int GetCurrentIndex() const { return m_CurrentQuality; }
    // Selects `index` clamped to the levels, keeps it in the preferences
    // store and applies it (the expensive changes only when asked).
    // Without levels nothing is selected or stored.
    void SetCurrentIndex(int index, bool applyExpensiveChanges);
    // Pushes the current level out to textures and LOD groups; with
    // `applyExpensiveChanges` the screen re-applies its resolution when the
    // level's anti-aliasing or vertical sync differs from `previousIndex`'s
    // (an index outside the list counts as a level that differs).
    void ApplySettings(int previousIndex = -1, bool applyExpensiveChanges = false);
    int GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }
    void SetStrippedMaximumLODLevel(int level) { m_StrippedMaximumLODLevel = level; }

    // The current level; null without levels.
    const QualitySetting* GetCurrent() const;
    // The current level's fields, the defaults of a new record without levels.
    int GetVSyncCount() const;
    int GetCurrentAntiAliasing() const;
    // Tests and the shell's queries set it unclamped.
    void SetCurrentAntiAliasing(int samples);
    int GetParticleRaycastBudget() const;
    void SetParticleRaycastBudget(int budget);
    int GetBlendWeights() const;
    bool GetBillboardsFaceCameraPosition() const;
    int GetAsyncUploadTimeSlice() const;
    int GetAsyncUploadBufferSize() const;
    float GetShadowDistance() const;
    // Stores the value in the current level, negative values as 0.
    void SetShadowDistance(float distance);

    // The six built-in levels.
    static std::vector<QualitySetting> MakeBuiltinLevels();

    DECLARE_OBJECT_SERIALIZE()

private:
    QualitySetting* GetCurrentMutable();
    template<class TransferFunction>
    void TransferOldVersions(TransferFunction& transfer);

    std::vector<QualitySetting> m_QualitySettings;
    int32_t m_CurrentQuality = 0;
    int32_t m_StrippedMaximumLODLevel = 0;
};

// The manager in slot 11; null before the global managers are loaded.
QualitySettings* GetQualitySettingsIfLoaded();
QualitySettings& GetQualitySettings();

// The meta flags of the stored levels.
constexpr TransferMetaFlags kQualityFieldFlags = 0x800;
constexpr TransferMetaFlags kQualityVegetationFlags = 0x801;
constexpr TransferMetaFlags kQualityAsVectorFlags = 0x800 | 0x200000;

template<class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(name, "name", kQualityFieldFlags);
    transfer.Transfer(pixelLightCount, "pixelLightCount", kQualityFieldFlags);
    transfer.Transfer(shadows, "shadows", kQualityFieldFlags);
    transfer.Transfer(shadowResolution, "shadowResolution", kQualityFieldFlags);
    transfer.Transfer(shadowProjection, "shadowProjection", kQualityFieldFlags);
    transfer.Transfer(shadowCascades, "shadowCascades", kQualityFieldFlags);
    transfer.Transfer(shadowDistance, "shadowDistance", kQualityFieldFlags);
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset", kQualityFieldFlags);
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split", kQualityFieldFlags);
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split", kQualityAsVectorFlags);
    transfer.Transfer(blendWeights, "blendWeights", kQualityFieldFlags);
    transfer.Transfer(textureQuality, "textureQuality", kQualityFieldFlags);
    transfer.Transfer(anisotropicTextures, "anisotropicTextures", kQualityFieldFlags);
    transfer.Transfer(antiAliasing, "antiAliasing", kQualityFieldFlags);
    transfer.Transfer(softParticles, "softParticles", kQualityFieldFlags);
    transfer.Transfer(softVegetation, "softVegetation", kQualityVegetationFlags);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes", kQualityFieldFlags);
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition", kQualityFieldFlags);
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
    {
        // Version 1 kept a single vertical-sync switch.
        if (transfer.IsOldVersion(1))
        {
            bool syncToVBL = vSyncCount != 0;
            transfer.Transfer(syncToVBL, "syncToVBL", kQualityFieldFlags);
            if (transfer.DidReadLastProperty())
                vSyncCount = syncToVBL ? 1 : 0;
        }
    }
    transfer.Transfer(vSyncCount, "vSyncCount", kQualityFieldFlags);
    transfer.Transfer(lodBias, "lodBias", kQualityFieldFlags);
    transfer.Transfer(maximumLODLevel, "maximumLODLevel", kQualityFieldFlags);
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget", kQualityFieldFlags);
    transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice", kQualityFieldFlags);
    transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize", kQualityFieldFlags);
}

template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality", kQualityFieldFlags);
    transfer.Transfer(m_QualitySettings, "m_QualitySettings", kQualityFieldFlags);
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
        TransferOldVersions(transfer);
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

// Only stored trees carry older versions; the type-tree reader alone visits this.
template<class TransferFunction>
void QualitySettings::TransferOldVersions(TransferFunction& transfer)
{
    static const char* const kBuiltinNames[kBuiltinLevelCount] = {"Fastest", "Fast", "Simple", "Good", "Beautiful",
                                                                  "Fantastic"};
    if (transfer.IsVersionSmallerOrEqual(3))
    {
        // Six levels stored by name, over the built-in ones.
        std::vector<QualitySetting> levels = MakeBuiltinLevels();
        for (int i = 0; i < kBuiltinLevelCount; ++i)
        {
            transfer.Transfer(levels[i], kBuiltinNames[i], kQualityFieldFlags);
            if (transfer.IsVersionSmallerOrEqual(2))
                levels[i].shadowProjection = 0;
        }
        m_QualitySettings = levels;
    }
    if (transfer.IsVersionSmallerOrEqual(4))
    {
        int32_t standalone = 3, webPlayer = 3, mobile = 2, editor = 0;
        transfer.Transfer(standalone, "m_DefaultStandaloneQuality", kQualityFieldFlags);
        transfer.Transfer(webPlayer, "m_DefaultWebPlayerQuality", kQualityFieldFlags);
        transfer.Transfer(mobile, "m_DefaultMobileQuality", kQualityFieldFlags);
        transfer.Transfer(editor, "m_EditorQuality", kQualityFieldFlags);
        m_CurrentQuality = mobile;
        if (m_QualitySettings.size() == kBuiltinLevelCount)
        {
            for (int i = 0; i < kBuiltinLevelCount; ++i)
                m_QualitySettings[i].name = kBuiltinNames[i];
        }
    }
}
