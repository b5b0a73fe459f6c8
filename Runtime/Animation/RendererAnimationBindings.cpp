/*
 * Lets animation clips drive a renderer's material slots, shader properties and blend-shape
 * weights through three binding objects. GenerateBinding turns an attribute text into a 32-bit
 * number, BindValue turns that number into one suited to run-time access, and the get and set
 * methods use it from then on. The number travels in the pointer field of BoundValueTarget. The
 * bindings are singletons whose initialisers need the animation interface to exist, and their
 * clean-up takes them out of the registry before freeing them.
 */
#include "Runtime/Animation/RendererAnimationBindings.h"

#include <cstring>
#include <new>

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/GenericBinding.h"
#include "Runtime/Animation/IAnimation.h"
#include "Runtime/Core/CRC32.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/SkinnedMeshRenderer.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
RendererAnimationBinding* s_RendererBinding = nullptr;
RendererMaterialAnimationBinding* s_MaterialBinding = nullptr;
BlendshapePropertyBinding* s_BlendshapeBinding = nullptr;
RendererEmissionHook s_EmissionHook = nullptr;

const char kMaterialSlotPrefix[] = "m_Materials.Array.data[";
const char kMaterialPrefix[] = "material.";
const char kBlendShapePrefix[] = "blendShape.";
const char kBlendShapeWeightsPrefix[] = "m_BlendShapeWeights.Array.data[";

// A shader attribute packs a name hash or property ID into bits 0 to 27, the component into bits
// 28 and 29 and the kind into bits 30 and 31.
constexpr uint32_t kHashMask = 0x0FFFFFFFu;
constexpr uint32_t kKindMask = 0xC0000000u;
constexpr uint32_t kComponentShift = 28;

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

uint32_t Crc(const char* text, size_t length)
{
    return CRC32::Finalize(CRC32::Update(CRC32::Init(), text, length));
}

// The field holds a plain number for these bindings, and must not be followed as an address.
uint32_t BoundAttribute(const BoundValueTarget& target)
{
    return uint32_t(reinterpret_cast<uintptr_t>(target.target));
}

void SetBoundAttribute(BoundValueTarget& target, uint32_t attribute)
{
    target.target = reinterpret_cast<void*>(uintptr_t(attribute));
}

Renderer& RendererOf(const BoundValueTarget& target)
{
    return *static_cast<Renderer*>(target.targetObject);
}

// Interned names must live for the whole run when the table does not exist
// yet; Init copies them once it does. Parsed names are kept here for that case.
void InternPropertyName(const char* name, size_t length)
{
    static dynamic_array<EngineString*> s_Kept(kMemAnimation);
    EngineString* kept = KEMRA_NEW(EngineString, kMemAnimation)(name, length);
    FastPropertyName property;
    property.Init(kept->c_str());
    if (property.IsValid())
        KEMRA_DELETE(kept, kMemAnimation);
    else
        s_Kept.push_back(kept);
}

// The registry must not keep a binding that is freed.
void DropFromRegistry(IAnimationBinding* binding, uint32_t slot)
{
    // The slot is cleared when it still holds this very binding, so one registered there later by
    // other code is left alone.
    AnimationBindingRegistry* registry = GetAnimationBindingRegistry();
    if (binding != nullptr && registry != nullptr && registry->GetBinding(slot) == binding)
        registry->bindings[slot] = nullptr;
}

template<class T>
T* NewBinding()
{
    void* memory = NewWithLabel(sizeof(T), kMemAnimation, 16, __FILE__, __LINE__);
    return new (memory) T();
}
}

// --- material slots -----------------------------------------------------------

float RendererAnimationBinding::GetFloatValue(const BoundValueTarget& target) const
{
    (void)target;
    return 0.0f;
}

void RendererAnimationBinding::SetFloatValue(const BoundValueTarget& target, float value) const
{
    (void)target;
    (void)value;
}

void RendererAnimationBinding::SetPPtrValue(const BoundValueTarget& target, int32_t instanceID) const
{
    Renderer& renderer = RendererOf(target);
    const int slot = int(BoundAttribute(target));
    // BindValue does not check the slot against the renderer, so the range is tested here at each
    // write. A slot past the end is ignored.
    if (slot >= 0 && slot < renderer.GetMaterialCount())
        renderer.SetMaterialAt(slot, PPtr<Material>::FromInstanceID(instanceID));
}

int32_t RendererAnimationBinding::GetPPtrValue(const BoundValueTarget& target) const
{
    const Renderer& renderer = RendererOf(target);
    const int slot = int(BoundAttribute(target));
    return slot >= 0 && slot < renderer.GetMaterialCount() ? renderer.GetMaterial(slot).GetInstanceID() : 0;
}

bool RendererAnimationBinding::GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const
{
    if (std::strchr(attribute, ']') == nullptr || !StartsWith(attribute, kMaterialSlotPrefix))
        return false;
    // "m_Materials.Array.data[2]" gives slot 2. Float curves on the same path are refused, as are
    // texts without a closing bracket.
    const int slot = StringToInt(std::strchr(attribute, '[') + 1);
    // Every negative slot is refused, not only -1 (fault 6).
    if (slot < 0 || !isPPtrCurve)
        return false;
    binding.attribute = uint32_t(slot);
    return true;
}

int32_t RendererAnimationBinding::BindValue(Object& component, const GenericBinding& binding,
    BoundValueTarget& target) const
{
    (void)component;
    SetBoundAttribute(target, binding.attribute);
    // The class of the referenced object is returned here, where the two float bindings return
    // kBoundFloatValue.
    return Material::kClassID;
}

// --- shader properties ----------------------------------------------------------

bool RendererMaterialAnimationBinding::ParseMaterialAttribute(const char* rest, uint32_t& encoded)
{
    // A name without a dot is a float property. With a dot, "_Color.g" yields the CRC of "_Color"
    // cut to 28 bits, the colour kind, and component 1, which adds 0x10000000.
    const char* dot = std::strchr(rest, '.');
    if (dot == nullptr)
    {
        const size_t length = std::strlen(rest);
        // The binding carries just the hash, so the name has to be interned for FindByHash to find
        // it in BindValue.
        InternPropertyName(rest, length);
        encoded = (Crc(rest, length) & kHashMask) | kFloatKind;
        return true;
    }
    const size_t nameLength = size_t(dot - rest);
    // Exactly one letter may follow the dot: "_Color.g" has 8 characters and a name of 6, so 8 = 6
    // + 2 passes, while "_Color.rg" fails.
    if (std::strlen(rest) != nameLength + 2)
        return false;
    uint32_t kind = kVectorKind;
    uint32_t component = 0;
    switch (dot[1])
    {
        case 'r': kind = kColorKind; component = 0; break;
        case 'g': kind = kColorKind; component = 1; break;
        case 'b': kind = kColorKind; component = 2; break;
        case 'a': kind = kColorKind; component = 3; break;
        case 'x': component = 0; break;
        case 'y': component = 1; break;
        case 'z': component = 2; break;
        case 'w': component = 3; break;
        default: return false;
    }
    InternPropertyName(rest, nameLength);
    encoded = (Crc(rest, nameLength) & kHashMask) | kind | (component << kComponentShift);
    return true;
}

bool RendererMaterialAnimationBinding::GenerateBinding(const char* attribute, bool isPPtrCurve,
    GenericBinding& binding) const
{
    if (isPPtrCurve || !StartsWith(attribute, kMaterialPrefix))
        return false;
    uint32_t encoded = 0;
    if (!ParseMaterialAttribute(attribute + sizeof(kMaterialPrefix) - 1, encoded))
        return false;
    binding.attribute = encoded;
    return true;
}

int32_t RendererMaterialAnimationBinding::BindValue(Object& component, const GenericBinding& binding,
    BoundValueTarget& target) const
{
    (void)component;
    // The hash is swapped for the property ID in the low 28 bits, while kind and component stay in
    // place. This spares the get and set methods a name lookup. The renderer is not consulted, so
    // binding succeeds even for a property that its materials lack.
    const int id = FastPropertyName::FindByHash(binding.attribute & kHashMask);
    SetBoundAttribute(target, (uint32_t(id) & kHashMask) | (binding.attribute & ~kHashMask));
    return kBoundFloatValue;
}

float RendererMaterialAnimationBinding::GetFloatValue(const BoundValueTarget& target) const
{
    const uint32_t attribute = BoundAttribute(target);
    const int property = int(attribute & kHashMask);
    const uint32_t kind = attribute & kKindMask;
    const int component = int((attribute >> kComponentShift) & 3u);
    Renderer& renderer = RendererOf(target);
    // Values in the property block win over the materials, so a value that SetFloatValue wrote is
    // what comes back. A property missing from the block is looked up in the materials.
    if (const ShaderPropertySheet* block = renderer.GetCustomProperties())
    {
        if (kind == kFloatKind)
        {
            const int index = block->FindPropertyPosition(property, ShaderPropertySheet::kFloat);
            if (index >= 0)
                return block->GetFloatAt(index);
        }
        else
        {
            const int index = block->FindPropertyPosition(property, ShaderPropertySheet::kVector);
            if (index >= 0)
                return block->GetVectorAt(index)[component];
        }
    }
    // The first material that has the property answers, and 0 is returned when none has it.
    for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
    {
        Material* material = renderer.GetMaterial(slot);
        if (material == nullptr || !material->HasProperty(property))
            continue;
        if (kind == kFloatKind)
            return material->GetFloat(property);
        const ColorRGBAf colour = material->GetColor(property);
        // Indexes the channels from r onwards, which relies on r, g, b and a lying next to each
        // other in memory.
        return (&colour.r)[component];
    }
    return 0.0f;
}

void RendererMaterialAnimationBinding::SetFloatValue(const BoundValueTarget& target, float value) const
{
    static FastPropertyName s_EmissionColor;
    // Init is tried again on later calls until it succeeds, because the name table may not exist
    // at the first one.
    if (!s_EmissionColor.IsValid())
        s_EmissionColor.Init("_EmissionColor");
    const uint32_t attribute = BoundAttribute(target);
    const int property = int(attribute & kHashMask);
    const uint32_t kind = attribute & kKindMask;
    const int component = int((attribute >> kComponentShift) & 3u);
    Renderer& renderer = RendererOf(target);
    // Writes go to the renderer's property block, not to its materials, so a material shared by
    // several renderers is left alone.
    ShaderPropertySheet* block = renderer.GetWritablePropertyBlock();
    if (block == nullptr)
        return;
    if (kind == kVectorKind || kind == kColorKind)
        block->SetVectorComponent(property, component, value, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), false);
    else if (kind == kFloatKind)
        block->SetFloat(property, value, false);
    else
        return;
    block->ComputeHash();
    // Emission is reported once the blue component (2) is written. When a colour's curves are
    // applied in r, g, b order, the hook then sees the three new values together, in one call
    // instead of three.
    if (component == 2 && property == s_EmissionColor.index && renderer.GetRealtimeLightmapIndex() < 0xFFFE &&
        s_EmissionHook != nullptr)
    {
        const int index = block->FindPropertyPosition(property, ShaderPropertySheet::kVector);
        if (index >= 0)
        {
            const Vector4f v = block->GetVectorAt(index);
            s_EmissionHook(renderer, ColorRGBAf(v.x, v.y, v.z, v.w));
        }
    }
}

// --- blend-shape weights -----------------------------------------------------------

float BlendshapePropertyBinding::GetFloatValue(const BoundValueTarget& target) const
{
    return static_cast<SkinnedMeshRenderer*>(target.targetObject)->GetBlendShapeWeight(int(BoundAttribute(target)));
}

void BlendshapePropertyBinding::SetFloatValue(const BoundValueTarget& target, float value) const
{
    static_cast<SkinnedMeshRenderer*>(target.targetObject)->SetBlendShapeWeight(int(BoundAttribute(target)), value);
}

bool BlendshapePropertyBinding::GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const
{
    if (isPPtrCurve || !StartsWith(attribute, kBlendShapePrefix))
        return false;
    const char* name = attribute + sizeof(kBlendShapePrefix) - 1;
    binding.attribute = Crc(name, std::strlen(name));
    return true;
}

int32_t BlendshapePropertyBinding::BindValue(Object& component, const GenericBinding& binding,
    BoundValueTarget& target) const
{
    if (!component.IsDerivedFromClassID(SkinnedMeshRenderer::kClassID))
        return kNotBound;
    Mesh* mesh = static_cast<SkinnedMeshRenderer&>(component).GetMesh();
    if (mesh == nullptr)
        return kNotBound;
    // The name hash becomes a channel index of the mesh assigned at this moment. The index is not
    // looked up again afterwards, so it stays tied to that mesh's channel order.
    const int channel = mesh->GetBlendShapeData().GetChannelIndexByHash(binding.attribute);
    if (channel < 0)
        return kNotBound;
    SetBoundAttribute(target, uint32_t(channel));
    return kBoundFloatValue;
}

// Translates an indexed weight path to a named attribute: "m_BlendShapeWeights.Array.data[3]"
// becomes "blendShape." followed by the name of channel 3. Other paths, other classes, a missing
// mesh or an index out of range give an empty string.
EngineString BlendshapePropertyBinding::SerializedPropertyPathToCurveAttribute(Object& object, const char* path) const
{
    if (!StartsWith(path, kBlendShapeWeightsPrefix) || !object.IsDerivedFromClassID(SkinnedMeshRenderer::kClassID))
        return EngineString();
    Mesh* mesh = static_cast<SkinnedMeshRenderer&>(object).GetMesh();
    if (mesh == nullptr)
        return EngineString();
    const int index = StringToInt(path + sizeof(kBlendShapeWeightsPrefix) - 1);
    const BlendShapeData& shapes = mesh->GetBlendShapeData();
    if (index < 0 || index >= shapes.GetChannelCount())
        return EngineString();
    EngineString attribute(kBlendShapePrefix);
    attribute += shapes.GetChannelName(index);
    return attribute;
}

// Goes the opposite way, from channel 3 to "m_BlendShapeWeights.Array.data[3]", and needs no mesh
// because the bound number is already the channel.
EngineString BlendshapePropertyBinding::BoundTargetToSerializedPropertyPath(const BoundValueTarget& target) const
{
    EngineString path(kBlendShapeWeightsPrefix);
    path += IntToString(int(BoundAttribute(target)));
    path += "]";
    return path;
}

// --- singletons ------------------------------------------------------------------

void InitializeRendererAnimationBindings()
{
    IAnimation* animation = GetIAnimation();
    // Checking one pointer covers both bindings, because they are created and cleared together.
    // Without the interface nothing is created, and a later call can still do the work.
    if (animation == nullptr || s_RendererBinding != nullptr)
        return;
    s_RendererBinding = NewBinding<RendererAnimationBinding>();
    animation->RegisterBinding(Renderer::kClassID, RendererAnimationBinding::kBindingSlot, s_RendererBinding);
    s_MaterialBinding = NewBinding<RendererMaterialAnimationBinding>();
    animation->RegisterBinding(Renderer::kClassID, RendererMaterialAnimationBinding::kBindingSlot, s_MaterialBinding);
}

void CleanupRendererAnimationBindings()
{
    // Registry entries go first, while the pointers they are compared with are still valid.
    DropFromRegistry(s_RendererBinding, RendererAnimationBinding::kBindingSlot);
    DropFromRegistry(s_MaterialBinding, RendererMaterialAnimationBinding::kBindingSlot);
    KEMRA_DELETE(s_RendererBinding, kMemAnimation);
    KEMRA_DELETE(s_MaterialBinding, kMemAnimation);
    s_RendererBinding = nullptr;
    s_MaterialBinding = nullptr;
}

void InitializeBlendshapePropertyBinding()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || s_BlendshapeBinding != nullptr)
        return;
    s_BlendshapeBinding = NewBinding<BlendshapePropertyBinding>();
    animation->RegisterBinding(SkinnedMeshRenderer::kClassID, BlendshapePropertyBinding::kBindingSlot,
        s_BlendshapeBinding);
}

void CleanupBlendshapePropertyBinding()
{
    DropFromRegistry(s_BlendshapeBinding, BlendshapePropertyBinding::kBindingSlot);
    KEMRA_DELETE(s_BlendshapeBinding, kMemAnimation);
    s_BlendshapeBinding = nullptr;
}

void SetRendererEmissionHook(RendererEmissionHook hook)
{
    // Null switches emission reports off.
    s_EmissionHook = hook;
}
