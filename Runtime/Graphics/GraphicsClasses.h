#pragma once

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"

// The graphics-asset subsystem's classes, until it builds them.
typedef ObjectPlaceholder<21, NamedObject, "Material"> Material;
typedef ObjectPlaceholder<27, NamedObject, "Texture", true, 1> Texture;
typedef ObjectPlaceholder<28, Texture, "Texture2D", false, 1> Texture2D;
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

private:
    int m_CurrentQuality = 0;
};
typedef ObjectPlaceholder<84, Texture, "RenderTexture", false, 1> RenderTexture;
typedef ObjectPlaceholder<89, Texture2D, "Cubemap", false, 1> Cubemap;
typedef ObjectPlaceholder<117, Texture, "Texture3D", false, 1> Texture3D;

// Carries the render loop's per-renderer bounds, placed by its game object's
// transform.
class Renderer : public ObjectPlaceholder<25, Component, "Renderer", true>, public BaseRenderer
{
public:
    explicit Renderer(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~Renderer() override {}

protected:
    void UpdateTransformInfo() override
    {
        if (GameObject* gameObject = GetGameObjectPtr())
            if (Transform* transform = gameObject->GetTransformComponent())
                m_WorldMatrix = transform->GetLocalToWorldMatrix();
        BaseRenderer::UpdateTransformInfo();
    }
};

typedef ObjectPlaceholder<96, Renderer, "TrailRenderer"> TrailRenderer;
