#pragma once

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/SharedMaterialData.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

#include <vector>

// The graphics-asset subsystem's classes, until it builds them.
typedef ObjectPlaceholder<30, GlobalGameManager, "GraphicsSettings"> GraphicsSettings;

// The quality levels of the project: their names and the current level.
// Until the levels' stored form is built the list is filled in code (tests);
// without levels the index stays 0 and nothing is selected or stored.
// Thread safety: main thread only.
class QualitySettings : public ObjectPlaceholder<47, GlobalGameManager, "QualitySettings">
{
public:
    // The preferences key the chosen level is kept under between launches.
    static constexpr const char* kPlayerPrefsKey = "KemraGraphicsQuality";

    explicit QualitySettings(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~QualitySettings() override {}

    int GetLevelCount() const { return (int)m_LevelNames.size(); }
    // The level names in level order.
    const EngineStringArray& GetNames() const { return m_LevelNames; }
    void SetLevelNames(const EngineStringArray& names) { m_LevelNames = names; }
    int GetCurrentIndex() const { return m_CurrentQuality; }
    // Selects `index` clamped to the levels, keeps it in the preferences
    // store and applies it (the expensive changes only when asked).
    // Without levels nothing is selected or stored.
    void SetCurrentIndex(int index, bool applyExpensiveChanges);
    // The current level's vertical-sync count; 0 without levels.
    int GetVSyncCount() const { return 0; }
    // The current level's anti-aliasing sample count; 0 until levels exist.
    int GetCurrentAntiAliasing() const { return m_AntiAliasing; }
    void SetCurrentAntiAliasing(int samples) { m_AntiAliasing = samples; }
    // Applies the current level to rendering, coming from `previousIndex`
    // (-1: none). The levels carry no settings yet, so nothing changes.
    void ApplySettings(int previousIndex = -1, bool applyExpensiveChanges = false)
    {
        (void)previousIndex;
        (void)applyExpensiveChanges;
    }
    // The current level's "particleRaycastBudget": world-collision raycasts
    // the particle systems may cast per frame; 4 without levels.
    int GetParticleRaycastBudget() const { return m_ParticleRaycastBudget; }
    void SetParticleRaycastBudget(int budget) { m_ParticleRaycastBudget = budget; }

private:
    EngineStringArray m_LevelNames;
    int m_CurrentQuality = 0;
    int m_AntiAliasing = 0;
    int m_ParticleRaycastBudget = 4;
};
// Cube maps keep the 2D texture's stored form until they are built; they
// upload and extract nothing yet.
class Cubemap : public ObjectPlaceholder<89, Texture2D, "Cubemap", false, 1>
{
public:
    explicit Cubemap(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~Cubemap() override {}
    void AwakeFromLoad(AwakeFromLoadMode) override {}
    int GetDimension() const override { return 4; }
    void UploadToGfxDevice() override {}
    void UploadTexture(bool) override {}
    bool ExtractImage(ImageReference*, int, bool, int) const override { return false; }
};

// Volume textures have no stored form or pixels yet.
class Texture3D : public ObjectPlaceholder<117, Texture, "Texture3D", false, 1>
{
public:
    explicit Texture3D(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~Texture3D() override {}
    int GetDimension() const override { return 3; }
    int GetDataWidth() const override { return 0; }
    int GetDataHeight() const override { return 0; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference*, int, bool, int) const override { return false; }
};

typedef ObjectPlaceholder<96, Renderer, "TrailRenderer"> TrailRenderer;
