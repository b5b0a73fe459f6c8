/*
 * Turns legacy curve identities into places a sampled float can be written to, and does those
 * writes. InsertCurveID gives identities dense indices, BindCurveIDs resolves them below a root
 * transform, and SetLegacyFloatValue later writes through the resulting records. Resolution tries
 * the registry's custom bindings first for lights, scripts and certain renderer attributes. Except
 * for lights, it then falls back to fixed cases for game objects, transforms, materials and blend
 * shapes, and finally to a field offset from the class's type tree. The records hold raw pointers,
 * so they are good only while the bound objects live.
 */
#include "Runtime/Animation/LegacyCurveBinding.h"

#include <cstdlib>
#include <cstring>
#include <set>

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationEventHooks.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Graphics/RendererClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
const int kGameObjectClassID = 1;
const int kTransformClassID = 4;
const int kMaterialClassID = 21;
const int kRendererClassID = 25;
const int kLightClassID = 108;
const int kScriptComponentClassID = 114;
const int kSkinnedMeshRendererClassID = 137;
const size_t kPreparedIdentities = 1024;

LegacyTypeTreeCache* s_TypeTreeCache = nullptr;

void CreateTypeTreeCache(void*)
{
    if (s_TypeTreeCache == nullptr)
        s_TypeTreeCache = KEMRA_NEW(LegacyTypeTreeCache, kMemTypeTree)();
}

void DestroyTypeTreeCache(void*)
{
    KEMRA_DELETE(s_TypeTreeCache, kMemTypeTree);
    s_TypeTreeCache = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_TypeTreeCacheRecord(CreateTypeTreeCache, DestroyTypeTreeCache, 0);

// Takes the running hash as x, so 0 starts a new text. For "ab" it goes from 0x61 to 0x610 + 0x62
// = 0x672.
uint32_t ElfHash(uint32_t x, const char* text)
{
    // Bytes count as signed whatever char is, so names outside ASCII hash
    // the same on every compiler.
    for (const char* c = text; *c != '\0'; ++c)
    {
        x = (x << 4) + (uint32_t)(int32_t)(int8_t)*c;
        // The top four bits are folded into bits 4 to 7 and then cleared, so the result stays
        // below 0x10000000 and the next shift by four loses nothing.
        const uint32_t g = x & 0xF0000000u;
        x ^= g ^ (g >> 24);
    }
    return x;
}

LegacyCurveID KeyWithHash(uint32_t hash)
{
    LegacyCurveID key;
    key.hash = hash;
    return key;
}

int32_t TransformKind(const char* attribute)
{
    if (strcmp(attribute, "m_LocalPosition") == 0)
        return kLegacyLocalPosition;
    if (strcmp(attribute, "m_LocalScale") == 0)
        return kLegacyLocalScale;
    if (strcmp(attribute, "m_LocalRotation") == 0)
        return kLegacyLocalRotation;
    if (strcmp(attribute, "m_LocalEuler") == 0)
        return kLegacyLocalEuler;
    return kLegacyUnbound;
}

// Hands out the address of the transform's own value. Euler curves share the rotation's address
// through the default case, so the record's kind is what tells the two apart.
void* TransformTarget(Transform& transform, int32_t kind)
{
    switch (kind)
    {
        case kLegacyLocalPosition:
            return const_cast<Vector3f*>(&transform.GetLocalPosition());
        case kLegacyLocalScale:
            return const_cast<Vector3f*>(&transform.GetLocalScale());
        default:
            return const_cast<Quaternionf*>(&transform.GetLocalRotation());
    }
}

uint32_t BindMaskOf(int32_t kind)
{
    switch (kind)
    {
        case kLegacyLocalPosition:
            return kLegacyBindPosition;
        case kLegacyLocalScale:
            return kLegacyBindScale;
        case kLegacyLocalRotation:
        case kLegacyLocalEuler:
            return kLegacyBindRotation;
        default:
            return 0;
    }
}

// "[index]." prefix, then "name", "name.r/g/b/a", "name.x/y/z/w",
// "name.offset.x/y" or "name.scale.x/y".
bool ResolveMaterialAttribute(const char* attribute, LegacyBoundCurve& curve)
{
    // For "[2]._Color.g" the index is 2, the name "_Color" and the component 1, which gives a kind
    // of 13 | (1 << 28) = 0x1000000D. Without a bracket the index stays 0, and without a dot after
    // the name the whole rest is a float property.
    long index = 0;
    const char* rest = attribute;
    if (attribute[0] == '[')
    {
        index = strtol(attribute + 1, nullptr, 10);
        const char* dot = strchr(attribute + 1, '.');
        if (dot == nullptr)
            return false;
        rest = dot + 1;
    }
    const char* dot = strchr(rest, '.');
    int32_t kind = kLegacyMaterialFloat;
    int component = 0;
    EngineString name(rest);
    if (dot != nullptr)
    {
        name.assign(rest, (size_t)(dot - rest));
        const char first = dot[1];
        const size_t length = strlen(dot + 1);
        const char last = length > 0 ? dot[length] : '\0';
        kind = kLegacyMaterialColor;
        if ((first == 'r' && length == 1) || first == 'x')
            component = 0;
        else if (first == 'g' || first == 'y')
            component = 1;
        else if (first == 'b' || first == 'z')
            component = 2;
        else if (first == 'a' || first == 'w')
            component = 3;
        else if (first == 'o')
        {
            // Scale takes components 0 and 1 and offset 2 and 3, so "offset.x" becomes 2 and
            // "scale.y" becomes 1.
            kind = kLegacyMaterialTextureST;
            component = last == 'x' ? 2 : 3;
        }
        else if (first == 's')
        {
            kind = kLegacyMaterialTextureST;
            component = last == 'x' ? 0 : 1;
        }
        else
            return false;
    }
    curve.kind = kind | (component << kLegacyComponentShift);
    curve.propertyID = FastPropertyName::IDFromName(name.c_str());
    // The slot number is stored in the pointer field itself. SetLegacyFloatValue turns it back
    // into a number and must not dereference it.
    curve.target = reinterpret_cast<void*>((intptr_t)index);
    return true;
}

// The two reference types get a kind of their own, so they resolve successfully, but
// SetLegacyFloatValue writes nothing for them.
int32_t TypeTreeKind(const TypeTreeIterator& node)
{
    const char* type = node.GetTypeName();
    if (strcmp(type, "float") == 0)
        return kLegacyFloat;
    if (IsAnimatedBoolType(type, node.GetNode().m_MetaFlag))
        return kLegacyBool;
    if (strcmp(type, "PPtr<Material>") == 0)
        return kLegacyMaterialReference;
    if (strcmp(type, "PPtr<Sprite>") == 0)
        return kLegacySpriteReference;
    return kLegacyUnbound;
}

TypeTreeIterator FindNodeByPath(const TypeTree& tree, const char* attribute)
{
    TypeTreeIterator node(tree);
    const char* part = attribute;
    while (true)
    {
        const size_t length = FirstPathComponentLength(part);
        TypeTreeIterator child = node.FirstChild();
        // Both length and text must match, because strncmp alone would accept "m_ColorMask" for
        // the component "m_Color".
        while (!child.IsNull() && !(strlen(child.GetName()) == length && strncmp(child.GetName(), part, length) == 0))
            child = child.NextSibling();
        if (child.IsNull())
            return child;
        node = child;
        if (part[length] == '\0')
            return node;
        part += length + 1;
    }
}

bool ResolveByTypeTree(const TypeTree& tree, Object& object, const char* attribute, LegacyBoundCurve& curve)
{
    const TypeTreeIterator node = FindNodeByPath(tree, attribute);
    // This test comes before the script bit is examined, because -1 has every bit set and would
    // otherwise pass for an offset into script data.
    if (node.IsNull() || node.GetDataOffset() == -1)
        return false;
    const int32_t kind = TypeTreeKind(node);
    if (kind == kLegacyUnbound)
        return false;
    const uint32_t offset = (uint32_t)node.GetDataOffset();
    uint8_t* base = reinterpret_cast<uint8_t*>(&object);
    if ((offset & kScriptDataOffsetBit) != 0)
    {
        // A marked offset counts from the script instance's data instead of the component object.
        // Without the hook or the data there is no base, and the binding fails.
        const AnimationEventHooks& hooks = GetAnimationEventHooks();
        base = hooks.getScriptInstanceData != nullptr ? hooks.getScriptInstanceData(static_cast<Kemra::Component&>(object)) : nullptr;
        if (base == nullptr)
            return false;
    }
    curve.kind = kind;
    curve.target = base + (offset & ~kScriptDataOffsetBit);
    return true;
}

Object* TargetObject(const LegacyCurveID& id, Kemra::GameObject& gameObject)
{
    // A material curve is bound to the renderer on the game object, and its material is fetched by
    // index at each write.
    if (id.classID == kMaterialClassID)
        return gameObject.QueryComponentByType(kRendererClassID);
    if (id.classID == kGameObjectClassID)
        return &gameObject;
    return FindBindingComponent(gameObject, id.classID, id.scriptInstanceID);
}

// Lights and renderer properties are animated through their custom bindings
// of the registry, and so are the script components' properties that a custom
// binding serves (the enabled flag, which must go through the behaviour's
// setter): with `customOnly`, false for an attribute no custom binding serves.
bool BindThroughRegistry(const LegacyCurveID& id, Kemra::GameObject& gameObject, LegacyBoundCurve& curve,
    bool customOnly = false)
{
    AnimationBindingRegistry* registry = GetAnimationBindingRegistry();
    if (registry == nullptr)
        return false;
    const GenericBinding binding = GenerateGenericBinding(*registry, id.path.c_str(), id.classID,
        id.scriptInstanceID, id.attribute.c_str(), false);
    if (customOnly && binding.customType == 0)
        return false;
    BoundValueTarget target;
    if (BindFloatValue(*registry, binding, gameObject, target) == kNotBound)
        return false;
    curve.kind = kLegacyCustom;
    curve.custom = target;
    curve.targetObject = target.targetObject;
    return true;
}

// The descent stops at the first marked transform on a branch. With "Hips" and "Hips/Spine" both
// marked, only "Hips" is listed, and the parent stands for the whole branch below it.
void CollectTopmost(Transform& transform, const std::set<Transform*>& marked, TransformList& out)
{
    if (marked.count(&transform) != 0)
    {
        out.push_back(&transform);
        return;
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectTopmost(transform.GetChild(i), marked, out);
}

// Tries the registry where it applies and then ResolveLegacyBinding, which is also called after a
// registry success and simply accepts it. A false return may leave the record partly filled, so
// the caller must discard it.
bool BindOne(LegacyTypeTreeCache& cache, const LegacyCurveID& id, Transform& root, LegacyBoundCurve& curve)
{
    Transform* transform = id.path.empty() ? &root : root.FindChildByPath(id.path.c_str(), false);
    if (transform == nullptr || transform->GetGameObjectPtr() == nullptr)
        return false;
    Kemra::GameObject& gameObject = *transform->GetGameObjectPtr();
    // Renderer shader properties and blend-shape weights go through the
    // renderers' custom bindings; without them blend shapes bind below.
    const bool rendererCustom = id.classID != kMaterialClassID &&
        (strncmp(id.attribute.c_str(), "material.", 9) == 0 || strncmp(id.attribute.c_str(), "blendShape.", 11) == 0);
    bool bound = false;
    if (id.classID == kLightClassID || rendererCustom)
        bound = BindThroughRegistry(id, gameObject, curve);
    else if (id.classID == kScriptComponentClassID)
        bound = BindThroughRegistry(id, gameObject, curve, true);
    if (!bound)
    {
        if (id.classID == kLightClassID)
            return false;
        curve.targetObject = TargetObject(id, gameObject);
        if (curve.targetObject == nullptr)
            return false;
    }
    if (!ResolveLegacyBinding(cache, id.classID, *curve.targetObject, id.attribute.c_str(), curve))
        return false;
    curve.instanceID = curve.targetObject->GetInstanceID();
    return true;
}
}

LegacyTypeTreeCache::~LegacyTypeTreeCache()
{
    for (auto& entry : m_Trees)
        KEMRA_DELETE(entry.second, kMemTypeTree);
}

// The first object of a class supplies the layout for the whole class, so this suits classes whose
// fields lie at the same offsets in each object. Script components bypass it.
const TypeTree& LegacyTypeTreeCache::Get(Object& object)
{
    TypeTree*& tree = m_Trees[object.GetClassID()];
    if (tree == nullptr)
    {
        tree = KEMRA_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
        GenerateTypeTree(object, *tree, kNoTransferInstructionFlags);
    }
    return *tree;
}

LegacyTypeTreeCache& GetTypeTreeCache()
{
    if (s_TypeTreeCache == nullptr)
        CreateTypeTreeCache(nullptr);
    return *s_TypeTreeCache;
}

uint32_t ComputeCurveIDHash(const char* path, const char* attribute)
{
    // The class mixed in is fixed, so identities that differ only in class or script share a hash
    // and are told apart by operator==. XOR also cancels equal texts: with path and attribute both
    // "a" the result is 4.
    const uint32_t hash = ElfHash(0, path) ^ (uint32_t)kTransformClassID ^ ElfHash(0, attribute);
    return hash < 2 ? 2 : hash;
}

void ComputeCurveIDHash(LegacyCurveID& id)
{
    id.hash = ComputeCurveIDHash(id.path.c_str(), id.attribute.c_str());
}

LegacyCurveIDTable::LegacyCurveIDTable()
{
    // dense_hash_map needs its empty key before the first insert and its deleted key before the
    // first erase.
    set_empty_key(KeyWithHash(0));
    set_deleted_key(KeyWithHash(1));
}

void PrepareCurveIDTable(LegacyCurveIDTable& table)
{
    table.clear();
    table.resize(kPreparedIdentities);
}

uint32_t InsertCurveID(LegacyCurveIDTable& table, const LegacyCurveID& id)
{
    // The count is taken before the insert, so a fourth identity gets index 3. Inserting it again
    // leaves the table alone and returns 3. The indices stay dense as long as nothing is erased,
    // and BindCurveIDs relies on that to index its array.
    const uint32_t next = (uint32_t)table.size();
    return table.insert(std::make_pair(id, next)).first->second;
}

void BindCurveIDs(LegacyTypeTreeCache& cache, const LegacyCurveIDTable& table, Transform& root,
    LegacyBoundCurves& boundCurves, TransformList& animatedTransforms, uint32_t& bindMask)
{
    boundCurves.resize_initialized(table.size(), LegacyBoundCurve());
    // Records left from an earlier bind must not keep old targets, so existing elements are reset
    // as well as new ones.
    for (LegacyBoundCurve& curve : boundCurves)
        curve = LegacyBoundCurve();
    bindMask = 0;
    animatedTransforms.clear();
    std::set<Transform*> marked;
    for (const auto& entry : table)
    {
        const LegacyCurveID& id = entry.first;
        LegacyBoundCurve curve;
        if (!BindOne(cache, id, root, curve))
            continue;
        if (id.classID == kTransformClassID)
        {
            marked.insert(static_cast<Transform*>(curve.targetObject));
            bindMask |= BindMaskOf(curve.BaseKind());
        }
        // The table is walked in hash order, so the stored index, not the loop position, decides
        // where the record goes. A failed identity leaves its record at the defaults.
        boundCurves[entry.second] = curve;
    }
    // Runs last because an ancestor may be marked after its descendant.
    CollectTopmost(root, marked, animatedTransforms);
}

// Cases are tried in order, from a finished registry binding through the built-in classes to the
// type tree. A blend shape whose channel is not found goes on to the tree instead of failing here.
bool ResolveLegacyBinding(LegacyTypeTreeCache& cache, int classID, Object& object, const char* attribute,
    LegacyBoundCurve& curve)
{
    if (curve.kind == kLegacyCustom)
        return true;
    if (classID == kGameObjectClassID)
    {
        if (strcmp(attribute, "m_IsActive") != 0)
            return false;
        curve.kind = kLegacyGameObjectActive;
        curve.target = &object;
        return true;
    }
    if (classID == kTransformClassID)
    {
        curve.kind = TransformKind(attribute);
        if (curve.kind == kLegacyUnbound)
            return false;
        curve.target = TransformTarget(static_cast<Transform&>(object), curve.kind);
        return true;
    }
    if (classID == kMaterialClassID)
        return ResolveMaterialAttribute(attribute, curve);
    static const char kBlendShapePrefix[] = "blendShape.";
    if (classID == kSkinnedMeshRendererClassID && strncmp(attribute, kBlendShapePrefix, sizeof(kBlendShapePrefix) - 1) == 0)
    {
        Mesh* mesh = static_cast<SkinnedMeshRenderer&>(object).GetMesh();
        const int channel =
            mesh != nullptr ? mesh->GetBlendShapeData().GetChannelIndex(attribute + sizeof(kBlendShapePrefix) - 1) : -1;
        if (channel != -1)
        {
            // Channel 5 is stored as 7 | (5 << 4) = 0x57.
            curve.kind = kLegacyBlendShape | (channel << kLegacyChannelShift);
            curve.target = &object;
            return true;
        }
    }
    if (classID == kScriptComponentClassID)
    {
        // Script classes differ per object: their trees are never cached.
        TypeTree tree(kMemTypeTree);
        // The tree dies with this block. The record survives it because it keeps just the kind and
        // an address worked out from the offset.
        GenerateTypeTree(object, tree, kNoTransferInstructionFlags);
        return ResolveByTypeTree(tree, object, attribute, curve);
    }
    return ResolveByTypeTree(cache.Get(object), object, attribute, curve);
}

bool SetLegacyFloatValue(const LegacyBoundCurve& curve, float value)
{
    switch (curve.BaseKind())
    {
        case kLegacyFloat:
            *static_cast<float*>(curve.target) = value;
            return true;
        case kLegacyBool:
            *static_cast<uint8_t*>(curve.target) = IsBoolValue(value) ? 1 : 0;
            return true;
        case kLegacyBlendShape:
            // The unsigned shift undoes the packing: 0x57 >> 4 is 5.
            static_cast<SkinnedMeshRenderer*>(curve.targetObject)
                ->SetBlendShapeWeight((int)((uint32_t)curve.kind >> kLegacyChannelShift), value);
            return true;
        case kLegacyGameObjectActive:
            static_cast<Kemra::GameObject*>(curve.targetObject)->SetActive(IsBoolValue(value));
            return true;
        case kLegacyCustom:
            SetBoundFloatValue(curve.custom, value);
            return true;
        case kLegacyMaterialFloat:
        case kLegacyMaterialColor:
        case kLegacyMaterialTextureST:
        {
            Renderer& renderer = static_cast<Renderer&>(*curve.targetObject);
            const intptr_t index = reinterpret_cast<intptr_t>(curve.target);
            // The index is checked at each write, because binding did not check it and the
            // renderer's material count can change.
            if (index < 0 || index >= renderer.GetMaterialCount())
                return false;
            Material* material = renderer.GetInstantiatedMaterial((int)index, true);
            if (material == nullptr)
                return false;
            if (curve.BaseKind() == kLegacyMaterialFloat)
                material->SetFloat(curve.propertyID, value);
            else if (curve.BaseKind() == kLegacyMaterialColor)
                material->SetColorComponent(curve.propertyID, curve.Component(), value);
            else
                material->SetTextureSTComponent(curve.propertyID, curve.Component(), value);
            return true;
        }
        // Transform channels and object references end here, as this function does not write them.
        default:
            return false;
    }
}
