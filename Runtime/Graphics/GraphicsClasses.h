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

// The quality levels of the project. Until the graphics assets are built it
// holds no levels: no names, level 0, no vertical sync.
class QualitySettings : public ObjectPlaceholder<47, GlobalGameManager, "QualitySettings">
{
public:
    explicit QualitySettings(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~QualitySettings() override {}

    int GetLevelCount() const { return 0; }
    int GetCurrentIndex() const { return m_CurrentQuality; }
    // The current level's vertical-sync count; 0 without levels.
    int GetVSyncCount() const { return 0; }
    // The current level's anti-aliasing sample count; 0 until levels exist.
    int GetCurrentAntiAliasing() const { return m_AntiAliasing; }
    void SetCurrentAntiAliasing(int samples) { m_AntiAliasing = samples; }
    // Applies level `level` (-1: the current one) to rendering. Without
    // levels there is nothing to apply.
    void ApplySettings(int level) { (void)level; }
    // The current level's "particleRaycastBudget": world-collision raycasts
    // the particle systems may cast per frame; 4 without levels.
    int GetParticleRaycastBudget() const { return m_ParticleRaycastBudget; }
    void SetParticleRaycastBudget(int budget) { m_ParticleRaycastBudget = budget; }

private:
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
