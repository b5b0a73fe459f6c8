#pragma once

#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

#include <vector>

// The graphics-asset subsystem's classes, until it builds them.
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
    // Applies level `level` (-1: the current one) to rendering. Without
    // levels there is nothing to apply.
    void ApplySettings(int level) { (void)level; }

private:
    int m_CurrentQuality = 0;
};
typedef ObjectPlaceholder<89, Texture2D, "Cubemap", false, 1> Cubemap;
typedef ObjectPlaceholder<117, Texture, "Texture3D", false, 1> Texture3D;

// A material in the least form the object model needs until the graphics
// assets build it: the shader and the textures of its saved properties, which
// keep those assets loaded while the material is used.
class Material : public ObjectPlaceholder<21, NamedObject, "Material">
{
public:
    explicit Material(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~Material() override {}
    DECLARE_OBJECT_SERIALIZE()

    // Registers the material's marking with the unused-asset collector, and
    // takes it out again.
    static void InitializeClass();
    static void CleanupClass();
    // Lets every material drop what it cached of its shader's passes when a
    // shader changes; materials cache nothing yet.
    static void RefreshAllForShaderChange() {}

    // The unused-asset collector's marking of a material (its MarkInstanceID
    // routine): the shader and every texture of the saved properties. The
    // textures are not followed further.
    template<class Collector>
    void MarkDependencies(Collector& collector) const
    {
        collector.MarkInstanceID(m_Shader.GetInstanceID());
        for (const PPtr<Texture>& texture : m_Textures)
            collector.MarkInstanceID(texture.GetInstanceID());
    }

    PPtr<Object> m_Shader;
    std::vector<PPtr<Texture>> m_Textures;
};

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Shader, "m_Shader");
    transfer.Transfer(m_Textures, "m_Textures");
}

// Carries the render loop's per-renderer bounds, placed by its game object's
// transform.
class Renderer : public ObjectPlaceholder<25, Component, "Renderer", true>, public BaseRenderer
{
public:
    explicit Renderer(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~Renderer() override {}
    // Register and remove the mesh renderer's marking for the unused-asset collector.
    static void InitializeClass();
    static void CleanupClass();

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
