/*
 * Resolves clip bindings to a field address, a game object or a custom binding, and then reads and
 * writes animated values through the result. The two Bind functions choose a route from customType
 * first and classID second, and fill a BoundValueTarget whose kind later steers the Get and Set
 * functions. Native and script fields are found by name hash in property tables, which are built
 * from a type tree on first use and kept in the registry. A bound field is a raw pointer into the
 * component or its script data, so a target is usable only while that memory stays in place.
 */
#include "Runtime/Animation/GenericAnimationBinding.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/AnimationEventHooks.h"
#include "Runtime/Animator/kinetra/HumanCurveNames.h"
#include "Runtime/Core/CRC32.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"

namespace
{
const int kGameObjectClassID = 1;
const int kScriptComponentClassID = 114;
const int kMonoScriptClassID = 115;
const uint32_t kBoolByteMetaFlag = 0x100;
const uint32_t kNotAnimatableMetaFlag = 0x800000;
const float kBoolThreshold = 0.001f;

// An ID that resolves to no object and one that resolves to some other kind of object both give
// false.
bool ScriptReferenceIsScript(int32_t scriptInstanceID)
{
    Object* script = DereferenceInstanceID(scriptInstanceID);
    return script != nullptr && script->IsDerivedFromClassID(kMonoScriptClassID);
}

// Resets the target so that no pointer from an earlier bind remains, and returns the unbound
// result for callers to pass straight on.
int32_t ClearTarget(BoundValueTarget& target)
{
    target = BoundValueTarget();
    return kNotBound;
}

// Every node whose running dotted-name hash can be animated, depth first.
class PropertyTableBuilder
{
public:
    // Keeps a reference to the tree, which must outlive the builder. A null script class selects
    // the native fields, any other the script fields.
    PropertyTableBuilder(const TypeTree& tree, ScriptingClassPtr scriptClass)
        : m_Tree(tree), m_ScriptClass(scriptClass), m_Entries(kMemTempAlloc)
    {
    }

    // Starts at the root's children, so the root's own name is not part of any hash. The new table
    // passes to the caller.
    PropertyBindingTable* Build(int classID)
    {
        const TypeTreeIterator root(m_Tree);
        for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.NextSibling())
            Visit(child, CRC32::Init(), true);
        // Entries with equal hashes end up in no fixed order, because std::sort is not stable.
        std::sort(m_Entries.begin(), m_Entries.end(),
            [](const PropertyBindingEntry& a, const PropertyBindingEntry& b) { return a.attributeHash < b.attributeHash; });
        PropertyBindingTable* table = AllocatePropertyBindingTable((uint32_t)m_Entries.size());
        table->scriptClass = m_ScriptClass;
        table->classID = classID;
        std::copy(m_Entries.begin(), m_Entries.end(), table->entries);
        return table;
    }

private:
    // Hands the unfinished hash state down, so a node b below a continues the hash of a instead of
    // starting over. Finishing yields a separate value for this node only.
    void Visit(const TypeTreeIterator& node, uint32_t parentState, bool atTop)
    {
        const uint32_t state = ContinueBindingHash(parentState, atTop, '.', node.GetName());
        Consider(node, FinishBindingHash(state), atTop);
        // Children are visited even when the node itself gave no entry; this is how floats inside
        // a struct are reached.
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
            Visit(child, state, false);
    }

    void Consider(const TypeTreeIterator& node, uint32_t hash, bool directField)
    {
        const int32_t offset = node.GetDataOffset();
        // Must come before the script bit is tested: -1 has every bit set and would otherwise pass
        // as an offset into script data.
        if (offset == -1)
            return;
        const int32_t kind = NumericBoundKind(node.GetTypeName(), node.GetNode().m_MetaFlag);
        const bool inScriptData = ((uint32_t)offset & kScriptDataOffsetBit) != 0;
        if (m_ScriptClass == nullptr)
        {
            // Native offsets are later added to the component's address, so offsets into script
            // data must not enter this table. The -1 marks an entry that refers to no class.
            if (!inScriptData && kind != kUnboundValue)
                m_Entries.push_back({hash, offset, kind, -1});
            return;
        }
        // Script tables are used with the instance data as base, where an offset into the native
        // component would point at the wrong memory.
        if (!inScriptData)
            return;
        // Removes the marker bit to leave the plain offset: 0x80000018 becomes 0x18, 24 bytes into
        // the instance data.
        const int32_t dataOffset = (int32_t)((uint32_t)offset & ~kScriptDataOffsetBit);
        if (kind != kUnboundValue)
        {
            m_Entries.push_back({hash, dataOffset, kind, -1});
            return;
        }
        const AnimationEventHooks& hooks = GetAnimationEventHooks();
        // The hook finds a field by class and bare name, which identifies only fields declared
        // directly in the script, not nested ones.
        if (!directField || hooks.fieldEngineClassID == nullptr)
            return;
        const int32_t classID = hooks.fieldEngineClassID(m_ScriptClass, node.GetName());
        // Fields for which the hook answers 0 or the script component class get no entry, so
        // binding to them fails.
        if (classID != 0 && classID != kScriptComponentClassID)
            m_Entries.push_back({hash, dataOffset, kBoundScriptObjectReference, classID});
    }

    const TypeTree& m_Tree;
    ScriptingClassPtr m_ScriptClass;
    dynamic_array<PropertyBindingEntry> m_Entries;
};

// The tree lives only for this call; the table keeps copied hashes, offsets and kinds and can
// therefore serve later binds.
PropertyBindingTable* BuildTable(Kemra::Component& component, ScriptingClassPtr scriptClass)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(component, tree, kNoTransferInstructionFlags);
    return PropertyTableBuilder(tree, scriptClass).Build(component.GetClassID());
}

// The base must fit the table: the component's address for a native table, the script instance
// data for a script table. Float and bool fields accept only float curves, and object references
// only object curves, for which the result is the referenced class ID.
int32_t LookUp(const PropertyBindingTable& table, const GenericBinding& binding, uint8_t* base,
    Kemra::Component& component, BoundValueTarget& target)
{
    const PropertyBindingEntry* entry = table.Find(binding.attribute);
    if (entry == nullptr)
        return ClearTarget(target);
    target.target = base + entry->offset;
    target.kind = entry->kind;
    target.binding = nullptr;
    target.targetObject = &component;
    target.referencedClassID = entry->referencedClassID;
    if (!binding.isPPtrCurve && entry->kind == kBoundBool)
        return kBoundBoolValue;
    if (!binding.isPPtrCurve && entry->kind == kBoundFloat)
        return kBoundFloatValue;
    if (binding.isPPtrCurve && entry->kind == kBoundScriptObjectReference)
        return entry->referencedClassID;
    // The field exists but its kind does not suit the curve, as with an object curve on a float
    // field, so the values filled in above are wiped.
    return ClearTarget(target);
}

// Works on a local record and copies it out only on success. A failed custom bind thus leaves the
// caller's target as it was, whereas the native and script routes clear it.
int32_t BindCustom(AnimationBindingRegistry& registry, const GenericBinding& binding, Kemra::GameObject& gameObject,
    BoundValueTarget& target)
{
    IAnimationBinding* custom = registry.GetBinding(binding.customType);
    if (custom == nullptr)
        return kNotBound;
    Kemra::Component* component =
        FindBindingComponent(gameObject, binding.classID, binding.script.GetInstanceID());
    if (component == nullptr)
        return kNotBound;
    BoundValueTarget record;
    // The custom type doubles as the kind, which is how the accessors' default cases come to use
    // the binding pointer.
    record.kind = binding.customType;
    record.binding = custom;
    record.targetObject = component;
    const int32_t result = custom->BindValue(*component, binding, record);
    if (result != kNotBound)
        target = record;
    return result;
}

int32_t BindNative(AnimationBindingRegistry& registry, const GenericBinding& binding, Kemra::GameObject& gameObject,
    BoundValueTarget& target)
{
    PropertyBindingTable** slot = registry.NativeTableSlot(binding.classID);
    if (slot == nullptr)
        return ClearTarget(target);
    Kemra::Component* component = gameObject.QueryComponentByType(binding.classID);
    if (component == nullptr)
        return ClearTarget(target);
    // Built on the first successful component query for this slot, since generating the type tree
    // needs an instance. Later binds only look up.
    if (*slot == nullptr)
        *slot = BuildTable(*component, nullptr);
    return LookUp(**slot, binding, reinterpret_cast<uint8_t*>(component), *component, target);
}

int32_t BindScriptField(AnimationBindingRegistry& registry, const GenericBinding& binding,
    Kemra::GameObject& gameObject, BoundValueTarget& target)
{
    const AnimationEventHooks& hooks = GetAnimationEventHooks();
    Kemra::Component* component =
        FindBindingComponent(gameObject, kScriptComponentClassID, binding.script.GetInstanceID());
    // Without a matching component or either hook, neither the class nor the data can be obtained,
    // so the target is cleared before a hook is called.
    if (component == nullptr || hooks.getScriptClass == nullptr || hooks.getScriptInstanceData == nullptr)
        return ClearTarget(target);
    ScriptingClassPtr scriptClass = hooks.getScriptClass(*component);
    uint8_t* data = hooks.getScriptInstanceData(*component);
    if (scriptClass == nullptr || data == nullptr)
        return ClearTarget(target);
    PropertyBindingTable* table = nullptr;
    // Script tables are matched by class pointer, so components running the same script class
    // share one table.
    for (PropertyBindingTable* cached : registry.scriptTables)
        if (cached->scriptClass == scriptClass)
            table = cached;
    if (table == nullptr)
    {
        table = BuildTable(*component, scriptClass);
        registry.scriptTables.push_back(table);
    }
    // The table is shared, but the base is this component's own instance data, so each bind points
    // at its own object.
    return LookUp(*table, binding, data, *component, target);
}
}

bool IsAnimatedBoolType(const char* typeName, uint32_t metaFlags)
{
    // A plain UInt8 is not animated; the meta flag is what separates a bool stored as a byte from
    // a number.
    return strcmp(typeName, "bool") == 0 || (strcmp(typeName, "UInt8") == 0 && (metaFlags & kBoolByteMetaFlag) != 0);
}

bool IsBoolValue(float value)
{
    // Values from -0.001 to 0.001 count as false: 0.0005 is false, -0.5 is true. NaN fails both
    // comparisons and is false.
    return value < -kBoolThreshold || value > kBoolThreshold;
}

int32_t NumericBoundKind(const char* typeName, uint32_t metaFlags)
{
    // The flag is tested before the type, so it excludes even a float or bool field.
    if ((metaFlags & kNotAnimatableMetaFlag) != 0)
        return kUnboundValue;
    if (strcmp(typeName, "float") == 0)
        return kBoundFloat;
    if (IsAnimatedBoolType(typeName, metaFlags))
        return kBoundBool;
    return kUnboundValue;
}

Kemra::Component* FindBindingComponent(Kemra::GameObject& gameObject, int classID, int32_t scriptInstanceID)
{
    if (classID != kScriptComponentClassID)
        return gameObject.QueryComponentByType(classID);
    const AnimationEventHooks& hooks = GetAnimationEventHooks();
    // Rejects a zero ID, a missing hook or an ID that is no script before the components are
    // walked.
    if (scriptInstanceID == 0 || hooks.runsScript == nullptr || !ScriptReferenceIsScript(scriptInstanceID))
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Kemra::Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component != nullptr && component->GetClassID() == kScriptComponentClassID &&
            hooks.runsScript(*component, scriptInstanceID))
            return component;
    }
    return nullptr;
}

GenericBinding GenerateGenericBinding(AnimationBindingRegistry& registry, const char* path, int classID,
    int32_t scriptInstanceID, const char* attribute, bool isPPtrCurve)
{
    GenericBinding binding;
    // An empty path is stored as 0, the value for which BindFloatValue refuses to animate the
    // active flag.
    binding.path = path[0] == '\0' ? 0 : BindingHash(path);
    binding.attribute = BindingHash(attribute);
    binding.script.SetInstanceID(scriptInstanceID);
    binding.classID = (uint16_t)classID;
    binding.isPPtrCurve = isPPtrCurve ? 1 : 0;
    // Float curves of the animator return from this block without asking the custom bindings. A
    // name that is no muscle keeps its hash and a customType of 0.
    if (classID == kAnimatorClassID && !isPPtrCurve)
    {
        const int muscle = HumanCurveIndexFromHash(binding.attribute);
        if (muscle != -1)
        {
            // The attribute changes meaning here from a hash to a muscle index; customType tells
            // readers which of the two it holds.
            binding.attribute = (uint32_t)muscle;
            binding.customType = kHumanoidMuscleCustomType;
        }
        return binding;
    }
    for (const AnimationBindingRegistry::ClassSlot& pair : registry.classMap)
    {
        IAnimationBinding* custom = registry.GetBinding(pair.slot);
        if (custom == nullptr || !IsDerivedFrom(classID, pair.classID))
            continue;
        // The first binding to accept the attribute ends the search, so registration order decides
        // between two that would both serve it.
        if (custom->GenerateBinding(attribute, isPPtrCurve, binding))
        {
            binding.customType = (uint8_t)pair.slot;
            break;
        }
    }
    return binding;
}

int32_t BindFloatValue(AnimationBindingRegistry& registry, const GenericBinding& binding,
    Kemra::GameObject& gameObject, BoundValueTarget& target)
{
    // Tested first, so a custom binding takes precedence over a native or script field of the same
    // class.
    if (binding.customType != 0)
        return BindCustom(registry, binding, gameObject, target);
    if (binding.classID == kScriptComponentClassID)
        return BindScriptField(registry, binding, gameObject, target);
    // Reports a float without filling the target, which stays as the caller passed it.
    if (binding.classID == kAnimatorClassID)
        return kBoundFloatValue;
    if (binding.classID != kGameObjectClassID)
        return BindNative(registry, binding, gameObject, target);
    // Of the game object's own properties only the active flag can be bound, and not for the
    // object at path 0.
    if (binding.attribute != registry.isActiveHash || binding.path == 0)
        return kNotBound;
    target = BoundValueTarget();
    target.kind = kBoundGameObjectActive;
    target.targetObject = &gameObject;
    return kBoundBoolValue;
}

int32_t BindObjectReferenceValue(AnimationBindingRegistry& registry, const GenericBinding& binding,
    Kemra::GameObject& gameObject, BoundValueTarget& target)
{
    if (binding.customType != 0)
        return BindCustom(registry, binding, gameObject, target);
    if (binding.classID == kScriptComponentClassID)
        return BindScriptField(registry, binding, gameObject, target);
    // Native fields have no object reference route; such curves need a custom binding or a script
    // field.
    return kNotBound;
}

// Bools and the active flag read as 1 or 0. Unbound targets, and object references, which have no
// numeric value, read as 0.
float GetBoundFloatValue(const BoundValueTarget& target)
{
    switch (target.kind)
    {
        case kUnboundValue:
        case kBoundScriptObjectReference:
            return 0.0f;
        case kBoundFloat:
            return *static_cast<const float*>(target.target);
        case kBoundBool:
            return *static_cast<const uint8_t*>(target.target) != 0 ? 1.0f : 0.0f;
        case kBoundGameObjectActive:
            return static_cast<Kemra::GameObject*>(target.targetObject)->IsSelfActive() ? 1.0f : 0.0f;
        default:
            return target.binding != nullptr ? target.binding->GetFloatValue(target) : 0.0f;
    }
}

// The result reports changes only for fields written directly in memory. The active flag and
// custom bindings return false whatever their setters did.
bool SetBoundFloatValue(const BoundValueTarget& target, float value)
{
    switch (target.kind)
    {
        case kUnboundValue:
        case kBoundScriptObjectReference:
            return false;
        case kBoundFloat:
        {
            float& stored = *static_cast<float*>(target.target);
            // Compared before the write, since afterwards the old value is gone.
            const bool changed = stored != value;
            stored = value;
            return changed;
        }
        case kBoundBool:
        {
            uint8_t& stored = *static_cast<uint8_t*>(target.target);
            // Writes exactly 0 or 1. A stored byte of 2 that receives a true value becomes 1 and
            // counts as changed.
            const uint8_t byte = IsBoolValue(value) ? 1 : 0;
            const bool changed = stored != byte;
            stored = byte;
            return changed;
        }
        case kBoundGameObjectActive:
            static_cast<Kemra::GameObject*>(target.targetObject)->SetActive(IsBoolValue(value));
            return false;
        default:
            if (target.binding != nullptr)
                target.binding->SetFloatValue(target, value);
            return false;
    }
}

int32_t GetBoundObjectReference(const BoundValueTarget& target)
{
    if (target.kind == kBoundScriptObjectReference)
    {
        const AnimationEventHooks& hooks = GetAnimationEventHooks();
        ScriptingObjectPtr stored = *static_cast<ScriptingObjectPtr*>(target.target);
        // An empty field and a missing hook both give instance ID 0.
        return stored != nullptr && hooks.instanceIDOf != nullptr ? hooks.instanceIDOf(stored) : 0;
    }
    if (target.kind == kUnboundValue || target.binding == nullptr)
        return 0;
    return target.binding->GetPPtrValue(target);
}

bool SetBoundObjectReference(const BoundValueTarget& target, int32_t instanceID)
{
    if (target.kind == kBoundScriptObjectReference)
    {
        Object* object = DereferenceInstanceID(instanceID);
        // A negative class ID accepts no object, so the field is then set to null; an object of
        // the wrong class is treated the same way.
        if (object != nullptr && (target.referencedClassID < 0 || !object->IsDerivedFromClassID(target.referencedClassID)))
            object = nullptr;
        const AnimationEventHooks& hooks = GetAnimationEventHooks();
        ScriptingObjectPtr scriptObject =
            object != nullptr && hooks.scriptObjectOf != nullptr ? hooks.scriptObjectOf(object) : nullptr;
        ScriptingObjectPtr& stored = *static_cast<ScriptingObjectPtr*>(target.target);
        // Compares script object pointers, so writing the object that is already stored returns
        // false.
        const bool changed = stored != scriptObject;
        stored = scriptObject;
        return changed;
    }
    if (target.kind != kUnboundValue && target.binding != nullptr)
        target.binding->SetPPtrValue(target, instanceID);
    return false;
}
