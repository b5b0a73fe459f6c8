#pragma once

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/RenderTexture.h"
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

    // Property values set at run time by property ID (animation): floats,
    // colour or vector components, and components of a texture's
    // scale-offset vector (scale x, scale y, offset x, offset y; (1, 1, 0, 0)
    // until set). Not stored.
    void SetFloat(int nameID, float value);
    void SetColorComponent(int nameID, int component, float value);
    void SetTextureSTComponent(int nameID, int component, float value);
    float GetFloat(int nameID) const;
    Vector4f GetColor(int nameID) const;
    Vector4f GetTextureST(int nameID) const;

    PPtr<Object> m_Shader;
    std::vector<PPtr<Texture>> m_Textures;

private:
    enum PropertyKind
    {
        kFloatProperty,
        kColorProperty,
        kTextureSTProperty,
    };
    struct RuntimeProperty
    {
        int nameID;
        PropertyKind kind;
        Vector4f value;
    };
    Vector4f* FindProperty(int nameID, PropertyKind kind);
    const Vector4f* FindProperty(int nameID, PropertyKind kind) const;
    Vector4f& GetOrAddProperty(int nameID, PropertyKind kind, const Vector4f& initial);

    std::vector<RuntimeProperty> m_RuntimeProperties;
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

    int GetMaterialCount() const { return (int)m_Materials.size(); }
    // The renderer's own copy of material `index`, made on first access and
    // put in the list in place of the shared one; null for an index out of
    // range or an empty slot (or, without `create`, before the copy exists).
    Material* GetInstantiatedMaterial(int index, bool create);
    // Whether some camera sees the renderer. Listeners hear event 0 when it
    // becomes visible and 1 when it becomes invisible.
    bool IsVisibleInScene() const { return m_Visible; }
    void SetVisible(bool visible);

    std::vector<PPtr<Material>> m_Materials;

protected:
    void UpdateTransformInfo() override
    {
        if (GameObject* gameObject = GetGameObjectPtr())
            if (Transform* transform = gameObject->GetTransformComponent())
                m_WorldMatrix = transform->GetLocalToWorldMatrix();
        BaseRenderer::UpdateTransformInfo();
    }

private:
    std::vector<int32_t> m_InstantiatedMaterials;
    bool m_Visible = false;
};

typedef ObjectPlaceholder<96, Renderer, "TrailRenderer"> TrailRenderer;
