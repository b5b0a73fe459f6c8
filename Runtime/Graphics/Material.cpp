/*
 * Keeps a material's saved values and the runtime data built from them in step. BuildProperties
 * copies the shader's declared defaults into the sheet of the shared data and lays the saved
 * values over them; the setters then update that sheet and any matching saved entry. Flags in the
 * shared data record what PrepareForRendering must bring up to date before a pass is applied. The
 * shared data is reference counted, so a change to it needs a private block first, which
 * UnshareMaterialData provides.
 */
#include "Runtime/Graphics/Material.h"

#include <cstdio>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/PassKeywordScope.h"
#include "Runtime/Graphics/ProceduralMaterialHooks.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GarbageCollector.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Tesslar.h"

IMPLEMENT_OBJECT_SERIALIZE(Material)

namespace
{
void MarkMaterialDependencies(Object& object, GenericSlowGarbageCollector& collector)
{
    static_cast<const Material&>(object).MarkDependencies(collector);
}

// Kept by instance ID: a destroyed default is noticed and made again.
PPtr<Material> s_DefaultMaterial;
PPtr<Material> s_DefaultStandardMaterial;

const Vector4f kIdentityScaleOffset(1.0f, 1.0f, 0.0f, 0.0f);

// Null in gives null out, so callers need one test for both a missing shader and a shader without
// a parsed form.
Tesslar::IntShader* ParsedFormOf(Shader* shader)
{
    return shader != nullptr ? shader->GetParsedShader() : nullptr;
}

void DestroyDefault(PPtr<Material>& slot)
{
    // The defaults belong to no scene or file: they go with the class.
    if (Material* material = slot)
        DestroyObjectImmediate(material, true);
    slot = PPtr<Material>();
}
}

Material::Material(MemoryLabel label) : NamedObject(label)
{
}

Material::~Material()
{
    if (m_SharedMaterialData != nullptr)
        m_SharedMaterialData->Release();
}

void Material::InitializeClass()
{
    GenericSlowGarbageCollector::RegisterMarkFunction(kClassID, &MarkMaterialDependencies);
}

void Material::CleanupClass()
{
    GenericSlowGarbageCollector::RegisterMarkFunction(kClassID, nullptr);
    DestroyDefault(s_DefaultMaterial);
    DestroyDefault(s_DefaultStandardMaterial);
}

void Material::Reset()
{
    Super::Reset();
    // Passing the current shader back in means a reset keeps the shader while the saved values,
    // the queue and the sheet start over.
    ResetWithShader(m_Shader);
}

void Material::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The keyword set and the sheet are derived from loaded members, so both are made again.
    // Invalidating before building matters when the build fails: the material then counts as
    // unbuilt instead of showing its old sheet.
    RebuildKeywords();
    InvalidateProperties();
    BuildProperties();
}

void Material::MainThreadCleanup()
{
    if (m_SharedMaterialData != nullptr)
        m_SharedMaterialData->Release();
    // Nulled so that the destructor does not release the same reference a second time.
    m_SharedMaterialData = nullptr;
    Super::MainThreadCleanup();
}

int Material::GetRuntimeMemorySize() const
{
    int size = Super::GetRuntimeMemorySize() + int(sizeof(Material));
    // Materials that share one block each count its values, so a sum over materials can include
    // them more than once.
    if (m_SharedMaterialData != nullptr && (m_SharedMaterialData->flags & SharedMaterialData::kPropertiesBuilt))
        size += int(m_SharedMaterialData->properties.GetValues().size()) + 100;
    return size;
}

// --- creation --------------------------------------------------------------

Material* Material::CreateEmpty(AwakeFromLoadMode mode, MemoryLabel label)
{
    Material* material = static_cast<Material*>(CreateObjectFromClassID(kClassID, 0, label, kCreateObjectDefault));
    if (material == nullptr)
        return nullptr;
    // Reset comes first because AwakeFromLoad derives the keywords and the sheet from the members
    // it leaves. No shader is set yet, so the build uses the error shader if there is one.
    material->Reset();
    material->AwakeFromLoad(mode);
    return material;
}

Material* Material::CreateMaterial(Shader* shader, int hideFlags)
{
    Material* material = CreateEmpty(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    material->SetName(shader != nullptr ? shader->GetName() : "");
    // The shader is assigned directly and not through SetShader, so the custom queue stays at -1
    // and the material goes on following its shader's queue.
    material->m_Shader = shader;
    material->GetSharedMaterialData().shader = shader;
    material->BuildProperties();
    return material;
}

// The copy's sheet is built from the declared and saved values, so what the source holds in its
// sheet alone, such as a matrix, does not come along. InstantiateForRenderer copies the shared
// data and does carry it.
Material* Material::CreateCopy(const Material& source, int hideFlags)
{
    Material* material = CreateEmpty(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    // CreateEmpty may have saved the error shader's declared properties; without the clearing,
    // MergeMissing would keep them beside or instead of the source's.
    material->m_SavedProperties.Clear();
    material->m_SavedProperties.MergeMissing(source.m_SavedProperties);
    material->BuildProperties();
    // The cast is needed because reading the source's keywords can create its shared data.
    material->CopySettingsFrom(const_cast<Material&>(source));
    return material;
}

Material* Material::CreateWithShaderSource(const char* source, int hideFlags)
{
    Shader* shader = static_cast<Shader*>(CreateObjectFromClassID(Shader::kClassID, 0, kMemBaseObject,
        kCreateObjectDefault));
    if (shader == nullptr)
        return nullptr;
    shader->Reset();
    shader->SetHideFlags(hideFlags);
    // The text must be in place before AwakeFromLoad. A null source counts as empty text.
    shader->SetScript(EngineString(source != nullptr ? source : ""));
    shader->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return CreateMaterial(shader, hideFlags);
}

Material* Material::GetDefaultMaterial()
{
    if (Material* existing = s_DefaultMaterial)
        return existing;
    // This default gets no shader of its own, so GetShader answers the error shader for it.
    Material* material = CreateEmpty(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(kDefaultMaterialHideFlags);
    s_DefaultMaterial = material;
    return material;
}

Material* Material::GetDefaultStandardMaterial()
{
    if (Material* existing = s_DefaultStandardMaterial)
        return existing;
    Shader* shader = nullptr;
    if (ScriptMapper* mapper = static_cast<ScriptMapper*>(GetManagerPtrFromContext(kScriptMapper)))
        shader = mapper->FindShader("Standard");
    // Reached when there is no script mapper or it does not know the name. CreateMaterial also
    // accepts null, should the error shader be missing too.
    if (shader == nullptr)
        shader = Shader::GetErrorShader();
    Material* material = CreateMaterial(shader, kDefaultMaterialHideFlags);
    // A failed creation stores null, so the next call tries again.
    s_DefaultStandardMaterial = material;
    return material;
}

Material* Material::InstantiateForRenderer(Material* source, const Object& renderer, bool quiet)
{
    if (source == nullptr)
        source = GetDefaultStandardMaterial();
    if (source == nullptr)
        return nullptr;
    // A material already made for this renderer is returned as it is, so asking repeatedly yields
    // one instance and not copies of copies.
    if (source->m_OwnerRendererID == renderer.GetInstanceID())
        return source;
    if (!quiet && !IsWorldPlaying())
        LogString("Instantiating material due to calling renderer.material during edit mode. This will leak "
                  "materials into the scene. You most likely want to use renderer.sharedMaterial instead.",
            0, __FILE__, __LINE__, kLogModeError, renderer.GetInstanceID());
    // Built before copying, so that the shared data duplicated below carries a filled sheet where
    // the shader allows one.
    if (!source->IsPropertiesBuilt())
        source->BuildProperties();

    // A procedural material makes its own kind of copy; the material part follows here.
    const ProceduralMaterialHooks& procedural = GetProceduralMaterialHooks();
    Material* copy = source->GetClassID() == kProceduralMaterialClassID && procedural.clone != nullptr
        ? procedural.clone(*source)
        : CreateEmpty(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
    if (copy == nullptr)
        return nullptr;
    // "Wood" becomes "Wood (Instance)"; instantiating that one for another renderer gives "Wood
    // (Instance) (Instance)".
    copy->SetName((std::string(source->GetName()) + " (Instance)").c_str());
    copy->m_Shader = source->m_Shader;
    copy->m_OwnerRendererID = renderer.GetInstanceID();
    // The data CreateEmpty made goes before the source's copy replaces it.
    if (copy->m_SharedMaterialData != nullptr)
        copy->m_SharedMaterialData->Release();
    // Copying the whole block takes the sheet as it stands, including values without a saved
    // entry, and leaves the two materials independent of each other.
    copy->m_SharedMaterialData = source->m_SharedMaterialData != nullptr
        ? KEMRA_NEW(SharedMaterialData, kMemMaterial)(*source->m_SharedMaterialData)
        : nullptr;
    copy->CopySettingsFrom(*source);
    if (copy != source)
    {
        // Plain assignment and not MergeMissing: entries that CreateEmpty took from the error
        // shader have to go.
        copy->m_SavedProperties.m_TexEnvs = source->m_SavedProperties.m_TexEnvs;
        copy->m_SavedProperties.m_Floats = source->m_SavedProperties.m_Floats;
        copy->m_SavedProperties.m_Colors = source->m_SavedProperties.m_Colors;
    }
    return copy;
}

// Shader, name and property values are left to the caller. The keyword set is copied along with
// its text, so the text need not be parsed again.
void Material::CopySettingsFrom(Material& source)
{
    m_ShaderKeywords = source.m_ShaderKeywords;
    m_CustomRenderQueue = source.m_CustomRenderQueue;
    if (&source != this)
        m_StringTagMap = source.m_StringTagMap;
    m_LightmapFlags = source.m_LightmapFlags;
    // Held by value, so it does not depend on which block this material ends up with after
    // unsharing.
    const ShaderKeywordSet keywords = source.GetSharedMaterialData().keywords;
    UnshareMaterialData();
    GetSharedMaterialData().keywords = keywords;
}

// --- shader and queue ------------------------------------------------------

Shader* Material::GetShader() const
{
    // The result is null only when the material has no shader and the error shader is missing too.
    Shader* shader = m_Shader;
    return shader != nullptr ? shader : Shader::GetErrorShader();
}

void Material::SetShader(Shader* shader)
{
    // Saved values of the previous shader stay and reach the new sheet wherever name and kind
    // match. The custom queue is overwritten with the new shader's, so one set earlier does not
    // survive; a null shader gives -1, not the error shader's queue.
    m_Shader = shader;
    BuildProperties();
    Tesslar::IntShader* parsed = ParsedFormOf(shader);
    m_CustomRenderQueue = parsed != nullptr ? parsed->GetQueue() : -1;
    ClearPassCaches();
}

// m_Shader is not set here, yet BuildProperties works from it, so the argument is expected to be
// the same shader, as it is when Reset calls.
void Material::ResetWithShader(Shader* shader)
{
    m_CustomRenderQueue = -1;
    InvalidateProperties();
    m_SavedProperties.Clear();
    UnshareMaterialData();
    GetSharedMaterialData().shader = shader;
    // With neither a shader nor an error shader there is nothing to build from, so the sheet stays
    // unbuilt.
    if (shader == nullptr && Shader::GetErrorShader() == nullptr)
        return;
    UnshareMaterialData();
    RebuildKeywords();
    BuildProperties();
}

int Material::GetActualRenderQueue() const
{
    // Zero is a valid custom queue; only a negative one defers to the shader. A custom 3000
    // answers 3000, while -1 with a shader queue of 2000 answers 2000.
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    Tesslar::IntShader* parsed = ParsedFormOf(GetShader());
    return parsed != nullptr ? parsed->GetQueue() : -1;
}

int Material::GetPassCount() const
{
    // Counts the passes of the active subshader, which can differ from the count SetPassFromScript
    // checks against. The test for zero subshaders keeps the index below from reaching into an
    // empty list.
    Tesslar::IntShader* parsed = ParsedFormOf(GetShader());
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return 0;
    return parsed->GetSubShader(parsed->GetActiveSubShaderIndex()).GetPassCount();
}

int Material::FindTagValue(int tagID) const
{
    const auto found = m_StringTagMap.find(tagID);
    return found != m_StringTagMap.end() ? found->second : -1;
}

void Material::SetShaderKeywords(const std::string& keywords)
{
    m_ShaderKeywords = keywords;
    RebuildKeywords();
}

void Material::AddDeclaredPropertiesBeforeWriting()
{
    // A built material already took the declared properties into its saved maps in
    // BuildProperties. An unbuilt one needs them added here, or it would be written without them.
    if (IsPropertiesBuilt())
        return;
    if (Tesslar::IntShader* parsed = ParsedFormOf(GetShader()))
        if (const ShaderPropertySheet* declared = parsed->GetDefaultProperties())
            m_SavedProperties.AddMissingFromSheet(*declared);
}

void Material::RebuildKeywords()
{
    // The text is the source and the set in the shared data is derived from it, so whoever changes
    // the text must call this.
    UnshareMaterialData();
    GetSharedMaterialData().keywords = ShaderKeywordSet::FromString(m_ShaderKeywords.c_str());
}

// --- shared data -----------------------------------------------------------

SharedMaterialData& Material::GetSharedMaterialData()
{
    // Made on demand, so callers always get a block. Fetch the reference again after anything that
    // may unshare: the old one can then belong to the other holders.
    if (m_SharedMaterialData == nullptr)
        m_SharedMaterialData = KEMRA_NEW(SharedMaterialData, kMemMaterial)();
    return *m_SharedMaterialData;
}

void Material::UnshareMaterialData()
{
    // A count of 1 means this material is the sole holder and may write in place. With three
    // holders, this one takes a copy and the other two keep the old block.
    if (m_SharedMaterialData == nullptr || m_SharedMaterialData->GetRefCount() == 1)
        return;
    SharedMaterialData* copy = KEMRA_NEW(SharedMaterialData, kMemMaterial)(*m_SharedMaterialData);
    // Released only after the copy is made, since this material has no claim on the old block
    // afterwards.
    m_SharedMaterialData->Release();
    m_SharedMaterialData = copy;
}

bool Material::IsPropertiesBuilt() const
{
    return m_SharedMaterialData != nullptr && (m_SharedMaterialData->flags & SharedMaterialData::kPropertiesBuilt);
}

void Material::BuildProperties()
{
    // Read before the parsed form is asked for: if the lookup itself changes the count, the older
    // number is remembered and no longer matches the current one.
    const uint32_t changes = Shader::GetParsedFormChanges();
    Shader* own = m_Shader;
    Shader* shader = own != nullptr ? own : Shader::GetErrorShader();
    Tesslar::IntShader* parsed = ParsedFormOf(shader);
    if (parsed == nullptr)
    {
        // A shader of a file that is not loaded yet may load on the next
        // look, so only a present shader, or none, is remembered.
        m_Unbuildable = own != nullptr || m_Shader.GetInstanceID() <= 0;
        // Kept with the verdict so that another shader, or a later change of parsed forms, can be
        // told from the case that failed.
        m_UnbuildableShaderID = m_Shader.GetInstanceID();
        m_UnbuildableChanges = changes;
        return;
    }
    m_Unbuildable = false;
    UnshareMaterialData();
    SharedMaterialData& data = GetSharedMaterialData();
    if (const ShaderPropertySheet* declared = parsed->GetDefaultProperties())
    {
        // The defaults must land first, because AssignToSheet writes only properties the sheet
        // already has. For a float declared 0.5 and saved as 0.8, this copy gives 0.5,
        // AddMissingFromSheet leaves the saved 0.8 alone and AssignToSheet puts 0.8 in the sheet.
        // Values held only in the old sheet are lost.
        data.properties.CopyFrom(*declared);
        m_SavedProperties.AddMissingFromSheet(*declared);
    }
    else
    {
        data.properties.Clear(true);
    }
    m_SavedProperties.AssignToSheet(data.properties);
    data.shader = shader;
    // Set before UpdateHashes, which leaves the state variant at 0 for an unbuilt sheet.
    data.flags |= SharedMaterialData::kPropertiesBuilt;
    UpdateHashes();
}

void Material::UpdateHashes()
{
    UnshareMaterialData();
    SharedMaterialData& data = GetSharedMaterialData();
    // The flag is cleared and both results are zeroed ahead of the early return, so a material
    // without a parsed shader of its own ends with variant 0 and is not recomputed for each draw.
    data.flags &= uint8_t(~SharedMaterialData::kHashesStale);
    data.hash = 0;
    data.stateVariant = 0;
    Shader* shader = m_Shader;
    Tesslar::IntShader* parsed = ParsedFormOf(shader);
    if (parsed == nullptr || !(data.flags & SharedMaterialData::kPropertiesBuilt))
        return;
    // The shaders of this tree keep no hashing pass of their own, so the
    // properties hash stays 0; the state variant follows the values that
    // select render states.
    const ShaderPropertySheet* global = &GetShaderPassContext().properties;
    // The key depends on the values of the listed properties, looked up with this sheet and the
    // global one. The variants are created under the same key that SetPassWithShader later hands
    // to ApplyPass.
    data.stateVariant = Tesslar::ShaderState::ComputeStateKey(parsed->GetPropertyIDs(), &data.properties, global);
    parsed->CreateStateVariants(data.stateVariant, &data.properties, global);
}

void Material::MarkStaleIfStateProperty(int nameID)
{
    // A shader already seen to select no render state by a property, whose
    // parsed form has not changed since, is not looked up again for every write.
    const int32_t shaderID = m_Shader.GetInstanceID();
    if (shaderID != 0 && shaderID == m_StatelessShaderID && m_StatelessShaderChanges == Shader::GetParsedFormChanges())
        return;
    // Taken before the parsed form is fetched, for the same reason as in BuildProperties.
    const uint32_t changes = Shader::GetParsedFormChanges();
    Shader* shader = m_Shader;
    Tesslar::IntShader* parsed = ParsedFormOf(shader);
    if (parsed == nullptr || !IsPropertiesBuilt())
        return;
    UnshareMaterialData();
    SharedMaterialData& data = GetSharedMaterialData();
    data.shader = shader;
    // An empty list means no property write can alter this shader's render states. Remembering
    // that ends later calls early and opens the short path in SetFloat.
    if (parsed->GetPropertyIDs().empty())
    {
        m_StatelessShaderID = shaderID;
        m_StatelessShaderChanges = changes;
        return;
    }
    // With listed IDs 12 and 40, writing 40 marks the hashes stale and writing 7 does not. The
    // recomputation waits for PrepareForRendering, so many writes cost one update.
    for (int32_t id : parsed->GetPropertyIDs())
    {
        if (id == nameID)
        {
            data.flags |= SharedMaterialData::kHashesStale;
            return;
        }
    }
}

// Only the derived sheet goes; the saved values stay for the next build. Dropping the unbuildable
// verdict lets EnsureBuilt try again.
void Material::InvalidateProperties()
{
    m_Unbuildable = false;
    UnshareMaterialData();
    SharedMaterialData& data = GetSharedMaterialData();
    data.properties.Clear(true);
    data.flags &= uint8_t(~SharedMaterialData::kPropertiesBuilt);
    data.flags |= SharedMaterialData::kSheetChanged;
}

void Material::ClearPassCaches()
{
    // No pass caches are kept: only the dirty bit is left to clear.
    if (m_SharedMaterialData == nullptr)
        return;
    // The flag lives in the shared block, so clearing it in place would also clear it for the
    // other holders.
    UnshareMaterialData();
    m_SharedMaterialData->flags &= uint8_t(~SharedMaterialData::kSheetChanged);
}

void Material::EnsureBuilt()
{
    // The second test keeps a material whose shader cannot be parsed from repeating the failed
    // lookup on every property access. Callers must therefore expect the sheet to be still unbuilt
    // afterwards.
    if (!IsPropertiesBuilt() && !IsKnownUnbuildable())
        BuildProperties();
}

SharedMaterialData& Material::MarkChanged()
{
    // Unsharing comes before the flag is set, so the returned block is private and callers can
    // write to it at once.
    UnshareMaterialData();
    SharedMaterialData& data = GetSharedMaterialData();
    data.flags |= SharedMaterialData::kSheetChanged;
    return data;
}

void Material::PrepareForRendering()
{
    // Building comes first because it refreshes the hashes itself and clears the stale flag, so a
    // fresh sheet is not hashed twice.
    EnsureBuilt();
    SharedMaterialData& data = GetSharedMaterialData();
    if (data.flags & SharedMaterialData::kHashesStale)
        UpdateHashes();
    // The block is fetched anew because UpdateHashes may have replaced it by unsharing.
    if (GetSharedMaterialData().flags & SharedMaterialData::kSheetChanged)
        ClearPassCaches();
}

SharedMaterialData* Material::PrepareSharedDataForRendering()
{
    PrepareForRendering();
    // No reference is added for the caller.
    return &GetSharedMaterialData();
}

// --- properties ------------------------------------------------------------

[[gnu::noinline]] void Material::SetFloatGeneral(int nameID, float value)
{
    // A build after the write would replace the sheet and lose the value. Building also creates
    // the saved entries of declared floats, so the search below finds them; a name without an
    // entry changes the sheet only and is not saved.
    EnsureBuilt();
    const auto saved = m_SavedProperties.m_Floats.find(FastPropertyName(nameID));
    if (saved != m_SavedProperties.m_Floats.end())
        saved->second = value;
    MarkChanged().properties.SetFloat(nameID, value);
    MarkStaleIfStateProperty(nameID);
}

void Material::SetFloat(int nameID, float value)
{
    // Scripts set floats every frame: an unshared, built material of a
    // shader known to select no state by its properties writes the saved
    // entry, the one value and its changed flag, without the calls of the
    // general path.
    SharedMaterialData* data = m_SharedMaterialData;
    const int32_t shaderID = m_Shader.GetInstanceID();
    // Each test stands in for a skipped call: the built flag for EnsureBuilt, the count of 1 for
    // UnshareMaterialData, and the matching shader and change count for MarkStaleIfStateProperty.
    // Shader ID 0 always takes the general path.
    if (data != nullptr && (data->flags & SharedMaterialData::kPropertiesBuilt) && data->GetRefCount() == 1 &&
        shaderID != 0 && shaderID == m_StatelessShaderID && m_StatelessShaderChanges == Shader::GetParsedFormChanges())
    {
        const auto saved = m_SavedProperties.m_Floats.find(FastPropertyName(nameID));
        if (saved != m_SavedProperties.m_Floats.end())
            saved->second = value;
        data->flags |= SharedMaterialData::kSheetChanged;
        data->properties.SetFloat(nameID, value);
        return;
    }
    SetFloatGeneral(nameID, value);
}

void Material::SetColor(int nameID, const ColorRGBAf& colour)
{
    EnsureBuilt();
    const auto saved = m_SavedProperties.m_Colors.find(FastPropertyName(nameID));
    if (saved != m_SavedProperties.m_Colors.end())
        saved->second = colour;
    MarkChanged().properties.SetVector(nameID, Vector4f(colour.r, colour.g, colour.b, colour.a));
    MarkStaleIfStateProperty(nameID);
}

void Material::SetVector(int nameID, const Vector4f& value)
{
    // Vectors and colours share one saved map and one section of the sheet, with x, y, z, w held
    // as r, g, b, a, so either setter reaches the same entry.
    SetColor(nameID, ColorRGBAf(value.x, value.y, value.z, value.w));
}

void Material::SetColorComponent(int nameID, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    EnsureBuilt();
    // The component counts through r, g, b, a: 2 changes b, which is z for a vector, and leaves
    // the other three as they were.
    const auto saved = m_SavedProperties.m_Colors.find(FastPropertyName(nameID));
    if (saved != m_SavedProperties.m_Colors.end())
        saved->second.GetPtr()[component] = value;
    MarkChanged().properties.SetVectorComponent(nameID, component, value, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    MarkStaleIfStateProperty(nameID);
}

void Material::SetMatrix(int nameID, const Matrix4x4f& matrix)
{
    EnsureBuilt();
    // Matrices have no saved entry, so the value lives in the sheet alone and has to be set again
    // after a rebuild.
    MarkChanged().properties.SetMatrix(nameID, matrix);
    MarkStaleIfStateProperty(nameID);
}

void Material::SetTexture(int nameID, Texture* texture)
{
    EnsureBuilt();
    // The saved entry is updated even when there is no parsed shader, and GetTexture reads that
    // entry, so the texture can be read back either way.
    const auto saved = m_SavedProperties.m_TexEnvs.find(FastPropertyName(nameID));
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture = texture;
    // Without a parsed shader there is no sheet to give the texture's
    // derived values to.
    if (ParsedFormOf(m_Shader) != nullptr)
        MarkChanged().properties.SetTexture(nameID, texture);
    MarkStaleIfStateProperty(nameID);
}

void Material::SetTextureScaleAndOffset(int nameID, const Vector2f& scale, const Vector2f& offset)
{
    EnsureBuilt();
    const auto saved = m_SavedProperties.m_TexEnvs.find(FastPropertyName(nameID));
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        saved->second.m_Scale = scale;
        saved->second.m_Offset = offset;
    }
    MarkChanged().properties.SetTextureScaleOffset(nameID, scale.x, scale.y, offset.x, offset.y);
    MarkStaleIfStateProperty(nameID);
}

void Material::SetTextureSTComponent(int nameID, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    EnsureBuilt();
    const auto saved = m_SavedProperties.m_TexEnvs.find(FastPropertyName(nameID));
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        KemraTexEnv& entry = saved->second;
        // The order is that of the sheet's scale-offset vector, scale first: component 2 with
        // value 0.25 sets m_Offset.x to 0.25.
        float* parts[4] = {&entry.m_Scale.x, &entry.m_Scale.y, &entry.m_Offset.x, &entry.m_Offset.y};
        *parts[component] = value;
    }
    MarkChanged().properties.SetTextureSTComponent(nameID, component, value);
    MarkStaleIfStateProperty(nameID);
}

float Material::GetFloat(int nameID)
{
    EnsureBuilt();
    const ShaderPropertySheet& sheet = GetSharedMaterialData().properties;
    // The result is an offset into the values and is negative when the sheet has no float of that
    // name, so a property of another kind reads as 0.
    const int offset = sheet.FindPropertyIndex(nameID, ShaderPropertySheet::kFloat);
    return offset >= 0 ? sheet.GetValueAt<float>(offset) : 0.0f;
}

Vector4f Material::GetVector(int nameID)
{
    EnsureBuilt();
    const ShaderPropertySheet& sheet = GetSharedMaterialData().properties;
    // GetVectorAt takes a position in the name list and not a value offset as FindPropertyIndex
    // returns, so the vector section is searched here.
    const dynamic_array<int32_t>& names = sheet.GetNames();
    for (int i = sheet.GetSectionStart(ShaderPropertySheet::kVector);
         i < sheet.GetSectionStart(ShaderPropertySheet::kVector + 1); ++i)
        if (names[size_t(i)] == nameID)
            return sheet.GetVectorAt(i);
    return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

ColorRGBAf Material::GetColor(int nameID)
{
    const Vector4f v = GetVector(nameID);
    return ColorRGBAf(v.x, v.y, v.z, v.w);
}

Texture* Material::GetTexture(int nameID) const
{
    // Reads the saved map without building, which lets the method be const. Before the first
    // build, a property that is declared but not saved answers null.
    const auto saved = m_SavedProperties.m_TexEnvs.find(FastPropertyName(nameID));
    return saved != m_SavedProperties.m_TexEnvs.end() ? static_cast<Texture*>(saved->second.m_Texture) : nullptr;
}

Vector4f Material::GetTextureScaleAndOffset(int nameID)
{
    EnsureBuilt();
    const ShaderPropertySheet& sheet = GetSharedMaterialData().properties;
    const int offset = sheet.FindPropertyIndex(nameID, ShaderPropertySheet::kTexture);
    // The sheet answers first. The saved entry serves when the sheet lacks the texture, for
    // instance when no build was possible, and with neither the identity (1, 1, 0, 0) is returned.
    if (offset >= 0)
        return sheet.GetTextureScaleOffset(sheet.GetValueAt<TextureEnvironment>(offset).scaleOffsetValue);
    const auto saved = m_SavedProperties.m_TexEnvs.find(FastPropertyName(nameID));
    if (saved == m_SavedProperties.m_TexEnvs.end())
        return kIdentityScaleOffset;
    const KemraTexEnv& entry = saved->second;
    return Vector4f(entry.m_Scale.x, entry.m_Scale.y, entry.m_Offset.x, entry.m_Offset.y);
}

bool Material::HasProperty(int nameID)
{
    EnsureBuilt();
    // Asks the sheet and not the saved maps, so a value merely kept from another shader does not
    // count.
    return GetSharedMaterialData().properties.HasProperty(nameID);
}

// --- pass set-up -----------------------------------------------------------

const ChannelAssigns* Material::SetPass(int passIndex, ShaderPassContext& context, int subShaderIndex)
{
    Shader* shader = GetShader();
    Tesslar::IntShader* parsed = ParsedFormOf(shader);
    if (parsed == nullptr)
        return nullptr;
    // Neither index is checked here; both must be in range for the parsed shader, which
    // SetPassFromScript ensures before it calls.
    Tesslar::Pass* pass = parsed->GetSubShader(subShaderIndex).GetPass(passIndex);
    return SetPassWithShader(*pass, context, *shader, passIndex);
}

const ChannelAssigns* Material::SetPassWithShader(Tesslar::Pass& pass, ShaderPassContext& context, Shader& shader,
    int passIndex)
{
    (void)passIndex;
    // Declared at function level so that it lives until ApplyPass has returned.
    PassKeywordScope keywordScope;
    keywordScope.Begin(GetSharedMaterialData().keywords.words, context);
    PrepareForRendering();
    GetGfxDevice().IncrementSetPassCounter();
    // Fetched after PrepareForRendering, which may replace the block and recompute the state
    // variant used below.
    SharedMaterialData& data = GetSharedMaterialData();
    return pass.ApplyPass(data.stateVariant, &data.properties, context, &shader);
}

bool Material::IsPassAllowedByQuality(int passIndex, const Material& material)
{
    // No quality levels exist yet, so nothing filters passes.
    (void)passIndex;
    (void)material;
    return true;
}

const ChannelAssigns* Material::SetPassFromScript(int passIndex)
{
    // The pass set is one of subshader 0, so that is the count to check,
    // whichever subshader is active.
    Tesslar::IntShader* parsed = ParsedFormOf(GetShader());
    const int passCount = parsed != nullptr && parsed->GetSubShaderCount() > 0 ? parsed->GetSubShader(0).GetPassCount()
                                                                              : 0;
    // With three passes, indices 0 to 2 are accepted. Without a parsed shader or subshader the
    // count is 0, so every index is refused and SetPass is not reached.
    if (passIndex < 0 || passIndex >= passCount)
    {
        char message[512];
        // snprintf cuts the text to the buffer and still terminates it, so a very long material
        // name only shortens the message.
        std::snprintf(message, sizeof(message),
            "Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.", passIndex, GetName(),
            passCount);
        LogString(message, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return nullptr;
    }
    if (!IsPassAllowedByQuality(passIndex, *this))
        return nullptr;
    return SetPass(passIndex, GetShaderPassContext(), 0);
}
