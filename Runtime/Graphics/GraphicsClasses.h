#pragma once

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/RenderTexture.h"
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

// A material in the least form the object model needs until the graphics
// assets build it: the shader and the textures of its saved properties, which
// keep those assets loaded while the material is used.
class Material : public ObjectPlaceholder<21, NamedObject, "Material">
{
public:
    explicit Material(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~Material() override;
    DECLARE_OBJECT_SERIALIZE()

    // The data render code shares, made default on first use (no shader, an
    // empty sheet, no keywords, hash, variant and flags 0). The material
    // keeps its own reference.
    SharedMaterialData& GetSharedMaterialData();
    // The shared data ready for rendering, with one reference added for the
    // caller. Nothing is built from the saved properties yet.
    SharedMaterialData* GetReadyPropertySheet();
    // The material's value of a shader tag; -1 while materials carry no tags.
    int GetTagValue(int tagID) const
    {
        (void)tagID;
        return -1;
    }
    // What renderers draw an empty slot with: one hidden material made on
    // first use (made again should something destroy it).
    static Material* GetDefaultMaterial();
    static constexpr int kDefaultMaterialHideFlags = 61;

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
    SharedMaterialData* m_SharedMaterialData = nullptr;
};

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Shader, "m_Shader");
    transfer.Transfer(m_Textures, "m_Textures");
}

// A drawable component's render side, placed by its game object's
// transform. Until the materials issue builds the renderer components it
// draws nothing: its answers are those of a renderer without geometry.
class Renderer : public ObjectPlaceholder<25, Component, "Renderer", true>, public BaseRenderer
{
public:
    explicit Renderer(MemoryLabel label) : ObjectPlaceholder(label), BaseRenderer(kRendererUnknown)
    {
        // Renderer components opt into blended reflection probes.
        m_ReflectionProbeUsage = 1;
    }
    ~Renderer() override {}
    // Register and remove the mesh renderer's marking for the unused-asset collector.
    static void InitializeClass();
    static void CleanupClass();

    int GetMaterialCount() const override { return (int)m_Materials.size(); }
    PPtr<Material> GetMaterial(int slot) const override
    {
        return slot >= 0 && slot < GetMaterialCount() ? m_Materials[size_t(slot)] : PPtr<Material>();
    }
    int GetLayer() const override;
    void Render(int subsetIndex, int shaderChannels) override
    {
        (void)subsetIndex;
        (void)shaderChannels;
    }
    void RendererBecameVisible() override { SetVisible(true); }
    void RendererBecameInvisible() override { SetVisible(false); }
    void SetSceneHandle(int handle) override { m_SceneHandle = handle; }
    void SendWillRenderObject() override;
    int GetSceneHandle() const { return m_SceneHandle; }

    // The renderer's own copy of material `index`, made on first access and
    // put in the list in place of the shared one; null for an index out of
    // range or an empty slot (or, without `create`, before the copy exists).
    Material* GetInstantiatedMaterial(int index, bool create);
    // Whether some camera sees the renderer. Listeners hear event 0 when it
    // becomes visible and 1 when it becomes invisible.
    void SetVisible(bool visible);

    // Refreshes the transforms and bounds of the renderers queued for an
    // update. Nothing queues renderers yet, so the list is empty.
    static void UpdateRenderersInUpdateList(bool duringCulling);

    std::vector<PPtr<Material>> m_Materials;

protected:
    void UpdateTransformInfo() override
    {
        if (GameObject* gameObject = GetGameObjectPtr())
            if (Transform* transform = gameObject->GetTransformComponent())
                m_TransformInfo.worldMatrix = transform->GetLocalToWorldMatrix();
        UpdateWorldAABBFromLocal();
    }

private:
    std::vector<int32_t> m_InstantiatedMaterials;
    int m_SceneHandle = -1;
};

typedef ObjectPlaceholder<96, Renderer, "TrailRenderer"> TrailRenderer;
