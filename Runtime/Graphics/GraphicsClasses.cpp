/*
 * Keeps a material's runtime properties, its lazily made shared data and the one default material,
 * and gives renderers their own copies of materials. Setters go through GetOrAddProperty and
 * getters through FindProperty, so both work on the same flat list. InitializeClass registers the
 * collector's mark function; CleanupClass takes it away and destroys the default material. A
 * renderer records the instance IDs of the copies it made, which is how a later request recognises
 * them.
 */
#include "Runtime/Graphics/GraphicsClasses.h"

#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GarbageCollector.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
void MarkMaterialDependencies(Object& object, GenericSlowGarbageCollector& collector)
{
    // The cast is unchecked; it holds because the function is registered for Material's own class
    // ID.
    static_cast<const Material&>(object).MarkDependencies(collector);
}
}

IMPLEMENT_OBJECT_SERIALIZE(Material)

void Material::InitializeClass()
{
    GenericSlowGarbageCollector::RegisterMarkFunction(kClassID, &MarkMaterialDependencies);
}

namespace
{
// Kept by instance ID: a destroyed default is noticed and made again.
PPtr<Material> s_DefaultMaterial;
}

void Material::CleanupClass()
{
    GenericSlowGarbageCollector::RegisterMarkFunction(kClassID, nullptr);
    // The default belongs to no scene or file: it goes with the class.
    if (Material* material = s_DefaultMaterial)
        DestroyObjectImmediate(material, true);
    s_DefaultMaterial = PPtr<Material>();
}

// Linear search on the pair of name and kind, so one nameID can hold a float and a colour side by
// side. The pointer leads into the vector and may dangle once GetOrAddProperty appends.
Vector4f* Material::FindProperty(int nameID, PropertyKind kind)
{
    for (RuntimeProperty& property : m_RuntimeProperties)
        if (property.nameID == nameID && property.kind == kind)
            return &property.value;
    return nullptr;
}

const Vector4f* Material::FindProperty(int nameID, PropertyKind kind) const
{
    return const_cast<Material*>(this)->FindProperty(nameID, kind);
}

Vector4f& Material::GetOrAddProperty(int nameID, PropertyKind kind, const Vector4f& initial)
{
    if (Vector4f* existing = FindProperty(nameID, kind))
        return *existing;
    m_RuntimeProperties.push_back({nameID, kind, initial});
    return m_RuntimeProperties.back().value;
}

void Material::SetFloat(int nameID, float value)
{
    GetOrAddProperty(nameID, kFloatProperty, Vector4f()).x = value;
}

void Material::SetColorComponent(int nameID, int component, float value)
{
    // The range check comes first, so a bad component leaves no new entry behind.
    if (component >= 0 && component < 4)
        GetOrAddProperty(nameID, kColorProperty, Vector4f())[component] = value;
}

void Material::SetTextureSTComponent(int nameID, int component, float value)
{
    // A missing entry starts at (1, 1, 0, 0), the default GetTextureST also returns: setting
    // component 2 to 0.5 first stores (1, 1, 0.5, 0).
    if (component >= 0 && component < 4)
        GetOrAddProperty(nameID, kTextureSTProperty, Vector4f(1.0f, 1.0f, 0.0f, 0.0f))[component] = value;
}

float Material::GetFloat(int nameID) const
{
    const Vector4f* value = FindProperty(nameID, kFloatProperty);
    return value != nullptr ? value->x : 0.0f;
}

Vector4f Material::GetColor(int nameID) const
{
    const Vector4f* value = FindProperty(nameID, kColorProperty);
    return value != nullptr ? *value : Vector4f();
}

Vector4f Material::GetTextureST(int nameID) const
{
    const Vector4f* value = FindProperty(nameID, kTextureSTProperty);
    return value != nullptr ? *value : Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}

Material* Renderer::GetInstantiatedMaterial(int index, bool create)
{
    if (index < 0 || index >= GetMaterialCount())
        return nullptr;
    Material* shared = m_Materials[index];
    if (shared == nullptr)
        return nullptr;
    // A slot that already holds one of this renderer's copies is returned as it is; without this
    // test each call would clone the clone.
    for (int32_t instanceID : m_InstantiatedMaterials)
        if (instanceID == shared->GetInstanceID())
            return shared;
    if (!create)
        return nullptr;
    Material* copy = static_cast<Material*>(CloneObject(*shared));
    if (copy == nullptr)
        return nullptr;
    // Just this slot changes: if slots 0 and 2 share a material, asking for 0 leaves 2 on the
    // shared one.
    m_Materials[index] = copy;
    m_InstantiatedMaterials.push_back(copy->GetInstanceID());
    return copy;
}

void Renderer::SetVisible(bool visible)
{
    // The event marks a change: 0 on becoming visible, 1 on becoming hidden.
    if (IsVisibleInScene() == visible)
        return;
    m_Visible = visible ? 1 : 0;
    Object::InvokeEvent(this, visible ? 0 : 1);
}

int Renderer::GetLayer() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? int(gameObject->GetLayer()) : 0;
}

void Renderer::SendWillRenderObject()
{
    MessageData data;
    SendMessage(kOnWillRenderObject, data);
}

void Renderer::UpdateRenderersInUpdateList(bool duringCulling)
{
    (void)duringCulling;
}

Material::~Material()
{
    if (m_SharedMaterialData != nullptr)
        m_SharedMaterialData->Release();
}

SharedMaterialData& Material::GetSharedMaterialData()
{
    // Made on first use, which is why the destructor has to test for null.
    if (m_SharedMaterialData == nullptr)
        m_SharedMaterialData = KEMRA_NEW(SharedMaterialData, kMemMaterial)();
    return *m_SharedMaterialData;
}

SharedMaterialData* Material::GetReadyPropertySheet()
{
    SharedMaterialData& data = GetSharedMaterialData();
    // The added reference is for the caller, who must release it.
    data.AddRef();
    return &data;
}

Material* Material::GetDefaultMaterial()
{
    if (Material* existing = s_DefaultMaterial)
        return existing;
    Material* material = static_cast<Material*>(CreateObjectFromClassID(kClassID, 0, kMemMaterial, kCreateObjectDefault));
    if (material == nullptr)
        return nullptr;
    material->Reset();
    material->SetHideFlags(kDefaultMaterialHideFlags);
    material->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // Stored last, so a failed creation leaves the pointer unset and the next call tries again.
    s_DefaultMaterial = material;
    return material;
}
