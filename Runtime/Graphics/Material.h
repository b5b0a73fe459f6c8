#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Graphics/KemraPropertySheet.h"
#include "Runtime/Graphics/SharedMaterialData.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"

struct ChannelAssigns;
struct ShaderPassContext;
namespace Tesslar
{
class Pass;
}

// A shader paired with the values of its properties and a set of keywords.
// The saved view (m_SavedProperties) is what files carry; the runtime view
// lives in a shared record that render code holds references to, so the
// material copies it before every change while someone else holds it.
// Thread safety: main thread; render code on other threads only reads the
// shared record through the references it took.
class Material : public NamedObject
{
public:
    static constexpr int kClassID = 21;
    static constexpr bool kIsAbstract = false;
    typedef NamedObject Super;
    static const char* GetClassStringStatic() { return "Material"; }

    explicit Material(MemoryLabel label);
    ~Material() override;
    int GetClassID() const override { return kClassID; }
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    int GetRuntimeMemorySize() const override;
    DECLARE_OBJECT_SERIALIZE()

    static void InitializeClass();
    static void PostInitializeClass() {}
    static void CleanupClass();
    // Lets every material drop what it cached of its shader's passes when a
    // shader changes; no material caches passes in this design.
    static void RefreshAllForShaderChange() {}

    // Creation helpers.
    static Material* CreateEmpty(AwakeFromLoadMode mode, MemoryLabel label);
    static Material* CreateMaterial(Shader* shader, int hideFlags);
    static Material* CreateCopy(const Material& source, int hideFlags);
    static Material* CreateWithShaderSource(const char* source, int hideFlags);
    // What renderers draw an empty slot with: one hidden material made on
    // first use (made again should something destroy it).
    static Material* GetDefaultMaterial();
    // The material a renderer's own copy starts from when its slot is empty.
    static Material* GetDefaultStandardMaterial();
    static constexpr int kDefaultMaterialHideFlags = 61;
    // The renderer's own copy of `source` (itself when it already is one).
    static Material* InstantiateForRenderer(Material* source, const Object& renderer, bool quiet);

    // Shader and queue. GetShader answers the error shader for a missing one.
    Shader* GetShader() const;
    int32_t GetShaderInstanceID() const { return m_Shader.GetInstanceID(); }
    void SetShader(Shader* shader);
    void ResetWithShader(Shader* shader);
    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int queue) { m_CustomRenderQueue = queue; }
    int GetActualRenderQueue() const;
    int GetPassCount() const;
    // The material's value of a shader tag; -1 when it has none (most
    // materials have no tags: that answer needs no search).
    int GetTagValue(int tagID) const { return m_StringTagMap.empty() ? -1 : FindTagValue(tagID); }
    void SetTag(int tagID, int valueID) { m_StringTagMap[tagID] = valueID; }
    const std::string& GetShaderKeywords() const { return m_ShaderKeywords; }
    void SetShaderKeywords(const std::string& keywords);
    uint32_t GetLightmapFlags() const { return m_LightmapFlags; }
    void SetLightmapFlags(uint32_t flags) { m_LightmapFlags = flags; }
    int32_t GetOwnerRendererID() const { return m_OwnerRendererID; }

    // Property values by property ID. Setters write the saved entry when one
    // exists and always the runtime sheet (textures only with a parsed shader).
    void SetFloat(int nameID, float value);
    void SetColor(int nameID, const ColorRGBAf& colour);
    void SetColorComponent(int nameID, int component, float value);
    void SetVector(int nameID, const Vector4f& value);
    void SetMatrix(int nameID, const Matrix4x4f& matrix);
    void SetTexture(int nameID, Texture* texture);
    void SetTextureScaleAndOffset(int nameID, const Vector2f& scale, const Vector2f& offset);
    void SetTextureSTComponent(int nameID, int component, float value);
    float GetFloat(int nameID);
    ColorRGBAf GetColor(int nameID);
    Vector4f GetVector(int nameID);
    Texture* GetTexture(int nameID) const;
    // (scale x, scale y, offset x, offset y); (1, 1, 0, 0) when unknown.
    Vector4f GetTextureScaleAndOffset(int nameID);
    bool HasProperty(int nameID);

    // Runtime-view upkeep.
    void BuildProperties();
    void UpdateHashes();
    void InvalidateProperties();
    void ClearPassCaches();
    void UnshareMaterialData();
    void CopySettingsFrom(Material& source);
    bool IsPropertiesBuilt() const;

    // Pass set-up. Both answer how the vertex program's inputs are fed, or null.
    const ChannelAssigns* SetPass(int passIndex, ShaderPassContext& context, int subShaderIndex = 0);
    const ChannelAssigns* SetPassWithShader(Tesslar::Pass& pass, ShaderPassContext& context, Shader& shader,
        int passIndex);
    // The script form: the index checked against subshader 0's passes (the
    // ones it sets), the pass allowed by the quality level. Answers the
    // channels as SetPass does; null when refused.
    const ChannelAssigns* SetPassFromScript(int passIndex);
    static bool IsPassAllowedByQuality(int passIndex, const Material& material);

    // The data render code shares, made default on first use (no shader, an
    // empty sheet, no keywords, hash, variant and flags 0). The material
    // keeps its own reference.
    SharedMaterialData& GetSharedMaterialData();
    // The shared data ready for rendering, with one reference added for the
    // caller. Queues ask once per renderer and slot every frame, and a
    // material is nearly always ready already: that answer stays inline.
    SharedMaterialData* GetReadyPropertySheet()
    {
        SharedMaterialData* data = m_SharedMaterialData;
        constexpr uint8_t kPending = SharedMaterialData::kSheetChanged | SharedMaterialData::kHashesStale;
        if (data == nullptr || (data->flags & kPending) != 0 ||
            ((data->flags & SharedMaterialData::kPropertiesBuilt) == 0 && !IsKnownUnbuildable()))
            data = PrepareSharedDataForRendering();
        data->AddRef();
        return data;
    }
    // Whether the material holds shared data at all (tests and memory size).
    bool HasSharedMaterialData() const { return m_SharedMaterialData != nullptr; }

    KemraPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    const KemraPropertySheet& GetSavedProperties() const { return m_SavedProperties; }

    // The unused-asset collector's marking of a material (its MarkInstanceID
    // routine): the shader and every texture of the saved properties. The
    // textures are not followed further.
    template<class Collector>
    void MarkDependencies(Collector& collector) const
    {
        collector.MarkInstanceID(m_Shader.GetInstanceID());
        for (const auto& entry : m_SavedProperties.m_TexEnvs)
            collector.MarkInstanceID(entry.second.m_Texture.GetInstanceID());
    }

    PPtr<Shader> m_Shader;

private:
    // Builds the runtime view when it is not yet built and not known to be
    // unbuildable (see m_Unbuildable).
    void EnsureBuilt();
    bool IsKnownUnbuildable() const
    {
        return m_Unbuildable && m_UnbuildableShaderID == m_Shader.GetInstanceID() &&
            m_UnbuildableChanges == Shader::GetParsedFormChanges();
    }
    // Copy on write, then the dirty bit.
    SharedMaterialData& MarkChanged();
    // SetFloat for every material its few checks do not cover, apart so
    // that those checks and the one write stay free of its register saves.
    void SetFloatGeneral(int nameID, float value);
    void MarkStaleIfStateProperty(int nameID);
    void PrepareForRendering();
    int FindTagValue(int tagID) const;
    SharedMaterialData* PrepareSharedDataForRendering();
    void RebuildKeywords();
    // Written files carry a value for every property the shader declares.
    void AddDeclaredPropertiesBeforeWriting();

    int32_t m_CustomRenderQueue = -1;
    int32_t m_OwnerRendererID = 0;
    // The shader last seen without render-state properties and the parsed
    // form count then (see MarkStaleIfStateProperty).
    int32_t m_StatelessShaderID = 0;
    uint32_t m_StatelessShaderChanges = 0;
    // A build that found no parsed shader (none of its own and no error
    // shader) leaves the shader's ID and the parsed form count then: render
    // code asks every frame, and nothing can build until either changes or
    // the properties are invalidated.
    bool m_Unbuildable = false;
    int32_t m_UnbuildableShaderID = 0;
    uint32_t m_UnbuildableChanges = 0;
    KemraPropertySheet m_SavedProperties;
    SharedMaterialData* m_SharedMaterialData = nullptr;
    std::string m_ShaderKeywords;
    uint32_t m_LightmapFlags = 5;
    std::map<int, int> m_StringTagMap;
};

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(6);
    if constexpr (TransferFunction::kIsWriting)
    {
        AddDeclaredPropertiesBeforeWriting();
    }
    Super::Transfer(transfer);
    transfer.Transfer(m_Shader, "m_Shader");
    transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
    transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");
    // Tags travel by name: their IDs are this run's.
    std::map<std::string, std::string> tags;
    if constexpr (!TransferFunction::kIsReading)
        for (const auto& [tag, value] : m_StringTagMap)
            tags[GetShaderTagName(tag)] = GetShaderTagName(value);
    transfer.Transfer(tags, "stringTagMap");
    if constexpr (TransferFunction::kIsReading)
    {
        m_StringTagMap.clear();
        for (const auto& [tag, value] : tags)
            m_StringTagMap[GetShaderTagID(tag.c_str())] = GetShaderTagID(value.c_str());
    }
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}
