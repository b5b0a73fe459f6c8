#include "Runtime/Mono/Serialization/RemapCommands.h"

#include <cstring>

#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/ScriptFieldSelection.h"
#include "Runtime/Mono/Serialization/ScriptFieldValues.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"

namespace
{
PPtrRemapTransfer& RemapOf(const ScriptTransferRunContext& context)
{
    return *static_cast<PPtrRemapTransfer*>(context.transfer);
}

// The field's meta flags around an operation; none pushed when they are 0.
class ScopedMetaFlags
{
public:
    ScopedMetaFlags(PPtrRemapTransfer& transfer, TransferMetaFlags flags) : m_Transfer(transfer), m_Pushed(flags != 0)
    {
        if (m_Pushed)
            m_Transfer.PushMetaFlag(flags);
    }
    ~ScopedMetaFlags()
    {
        if (m_Pushed)
            m_Transfer.PopMetaFlag();
    }
    ScopedMetaFlags(const ScopedMetaFlags&) = delete;
    ScopedMetaFlags& operator=(const ScopedMetaFlags&) = delete;

private:
    PPtrRemapTransfer& m_Transfer;
    bool m_Pushed;
};

// The ID through the functor with the flags in force; the answer is kept only
// when the transfer writes back.
int32_t RemapInstanceID(PPtrRemapTransfer& transfer, int32_t instanceID)
{
    transfer.TransferPPtr(instanceID);
    return instanceID;
}

// A copy of the style the object holds (the default style for none): the
// field is changed only when the copy is stored back.
GUIStyle NativeStyleOf(ScriptingObjectPtr object)
{
    if (const GUIStyle* style = GetWrappedNativeValue<GUIStyle>(object))
        return *style;
    return GUIStyle();
}

// The eight backgrounds in state order, then the font.
void RemapStyleReferences(PPtrRemapTransfer& transfer, GUIStyle& style)
{
    SerializeTraits<GUIStyle>::Transfer(style, transfer);
}

// ---- Fields ----

// The loop below is short and runs for every reference field of every
// remap pass; started on a cache line of its own, its speed does not depend
// on where the rest of the program happens to place it.
[[gnu::aligned(64)]] void RemapReferenceField(const void* payload, ScriptTransferRunContext& context)
{
    if (context.instance == nullptr)
        return;
    PPtrRemapTransfer& transfer = RemapOf(context);
    // The reference fields that follow (a class's references are mostly side
    // by side) are remapped in this one call, each as its own command would.
    ScriptCommandCursor& cursor = *context.cursor;
    // The fields' addresses as ScriptFieldAddress gives them, the instance
    // being there: its base worked out once for the run.
    char* base = static_cast<char*>(context.instance);
    if (!context.isObject)
        base -= covane::kObjectHeaderSize;
    const ScriptTransferCommand* next = cursor.next;
    // The end is held here rather than read through the cursor after every
    // field's calls, which leaves a register for the base.
    const ScriptTransferCommand* const end = cursor.end;
    // The transfer's state cannot change while its fields are visited (the
    // functor answers IDs, it does not push flags), but the compiler cannot
    // know that across the functor's virtual call: read once here, it is not
    // reloaded from the transfer for every field.
    GenerateIDFunctor* const functor = transfer.GetGenerateIDFunctor();
    const TransferMetaFlags inForce = transfer.GetMetaFlags();
    const bool writesBack = transfer.IsReadingPPtr();
    const int transferFlags = (int)transfer.GetFlags();
    for (;;)
    {
        const ScriptFieldDescriptor& descriptor = ScriptFieldDescriptorOf(payload);
        ScriptingObjectPtr* slot = reinterpret_cast<ScriptingObjectPtr*>(base + descriptor.offset);
        const ScriptingObjectPtr held = *slot;
        int32_t instanceID = held != nullptr ? ScriptingObjectGetInstanceID(held) : 0;
        if (functor != nullptr)
        {
            const int32_t generated = functor->GenerateInstanceID(instanceID, inForce | descriptor.metaFlags);
            if (writesBack)
                instanceID = generated;
        }
        // ID 0 resolves to null: no lookup for the common null field. Resolved
        // again in every pass: a destroyed object's reference becomes null.
        const ScriptingObjectPtr resolved =
            instanceID == 0 ? nullptr : ResolveScriptReference(instanceID, transferFlags, descriptor);
        if (resolved != held)
            *slot = resolved;
        if (next == end || next->callback != &RemapReferenceField)
            break;
        payload = next->payload;
        ++next;
    }
    // The cursor moves past the fields taken here once, at the end.
    cursor.next = next;
}

void RemapStyleField(const void* payload, ScriptTransferRunContext& context)
{
    if (context.instance == nullptr)
        return;
    const ScriptFieldDescriptor& descriptor = ScriptFieldDescriptorOf(payload);
    PPtrRemapTransfer& transfer = RemapOf(context);
    ScriptingObjectPtr* slot = static_cast<ScriptingObjectPtr*>(ScriptFieldAddress(context, descriptor.offset));
    GUIStyle style = NativeStyleOf(*slot);
    {
        ScopedMetaFlags flags(transfer, descriptor.metaFlags);
        RemapStyleReferences(transfer, style);
    }
    ScriptingObjectPtr object = StoreWrappedValue(*slot, descriptor.klass, style);
    if (object == nullptr)
        return;
    *slot = object;
    InvokeGUIStyleAfterDeserialize(object);
}

// ---- Array elements ----

void RemapReferenceElements(const void* payload, ScriptTransferRunContext& context)
{
    const ScriptFieldDescriptor& descriptor = ScriptFieldDescriptorOf(payload);
    const ScriptArrayRef& array = ScriptElementArrayOf(context);
    ScriptPlainVector<ScriptReferenceRecord> ids(kMemTempAlloc);
    GatherReferences(ids, array);
    PPtrRemapTransfer& transfer = RemapOf(context);
    {
        ScopedMetaFlags flags(transfer, descriptor.metaFlags);
        for (ScriptReferenceRecord& id : ids)
            id.instanceID = RemapInstanceID(transfer, id.instanceID);
    }
    const int transferFlags = (int)transfer.GetFlags();
    for (int32_t i = 0; i < array.count; ++i)
        ScriptingArraySetObject(array.array, i,
            ResolveScriptReference(ids[(size_t)i].instanceID, transferFlags, descriptor));
}

void RemapStyleElements(const void* payload, ScriptTransferRunContext& context)
{
    const ScriptFieldDescriptor& descriptor = ScriptFieldDescriptorOf(payload);
    const ScriptArrayRef& array = ScriptElementArrayOf(context);
    ScriptTempVector<GUIStyle> styles;
    GatherWrappedValues(styles, array);
    PPtrRemapTransfer& transfer = RemapOf(context);
    {
        ScopedMetaFlags flags(transfer, descriptor.metaFlags);
        for (GUIStyle& style : styles)
            RemapStyleReferences(transfer, style);
    }
    for (int32_t i = 0; i < array.count; ++i)
    {
        ScriptingObjectPtr element = ScriptingArrayGetPointer(array.array, i);
        ScriptingObjectPtr stored = StoreWrappedValue(element, descriptor.elementClass, styles[(size_t)i]);
        if (stored != element)
            ScriptingArraySetObject(array.array, i, stored);
    }
    for (int32_t i = 0; i < array.count; ++i)
        InvokeGUIStyleAfterDeserialize(ScriptingArrayGetPointer(array.array, i));
}

// ---- Nested classes and arrays ----

void RemapNestedClass(const void* payload, ScriptTransferRunContext& context)
{
    const NestedClassPayload& nested = *static_cast<const NestedClassPayload*>(payload);
    const ScriptTransferCommand* commands = TakeNestedScriptCommands(context, nested.commandCount);
    if (context.instance == nullptr)
        return;
    const ScriptTransferRunArguments instance = GetNestedClassInstance(nested, context);
    ScopedMetaFlags flags(RemapOf(context), nested.descriptor.metaFlags);
    RunNestedScriptCommands(commands, (size_t)nested.commandCount, context.transfer, instance);
}

void RemapNestedClassArray(const void* payload, ScriptTransferRunContext& context)
{
    const ArrayFieldPayload& array = *static_cast<const ArrayFieldPayload*>(payload);
    const ScriptTransferCommand* commands = TakeNestedScriptCommands(context, array.commandCount);
    const ScriptArrayRef& reference = ScriptElementArrayOf(context);
    ScopedMetaFlags flags(RemapOf(context), array.descriptor.metaFlags);
    for (int32_t i = 0; i < reference.count; ++i)
        RunNestedScriptCommands(commands, (size_t)array.commandCount, context.transfer,
            NestedArrayElementIterator(reference, array.descriptor.elementClass, i));
}

// The array the elements are walked in: the field's, or a new empty one when
// there is none (stored back only with write-back).
void RemapArrayField(const void* payload, ScriptTransferRunContext& context)
{
    const ArrayFieldPayload& array = *static_cast<const ArrayFieldPayload*>(payload);
    if (context.instance == nullptr)
    {
        // Still past the nested commands of an array of nested classes.
        if (array.elementCommand == &RemapNestedClassArray)
            TakeNestedScriptCommands(context, array.commandCount);
        return;
    }
    ScriptArrayAccessor accessor(context, array.descriptor);
    ScriptArrayRef reference = accessor.HasHolder() ? accessor.GetArray() : ScriptArrayRef{nullptr, -1};
    if (reference.count < 0)
    {
        ScriptingArrayPtr empty = ScriptingNewArray(array.descriptor.elementClass, 0);
        reference = ScriptArrayRef{empty, empty != nullptr ? 0 : -1};
    }
    ScriptElementContext elements;
    static_cast<ScriptTransferRunContext&>(elements) = context;
    ScriptArrayRef walked = reference.count < 0 ? ScriptArrayRef{nullptr, 0} : reference;
    elements.array = &walked;
    array.elementCommand(payload, elements);
    if (RemapOf(context).IsReadingPPtr() && reference.count >= 0)
        accessor.SetArray(reference);
}

// Only what can reach a reference has a command in this kind.
struct RemapTable
{
    ScriptTransferCommandFunction entries[kScriptFieldKindCount] = {};
};

constexpr RemapTable MakeRemapTable(ScriptTransferCommandFunction style, ScriptTransferCommandFunction reference)
{
    RemapTable table;
    table.entries[kScriptFieldGUIStyle] = style;
    table.entries[kScriptFieldObjectReference] = reference;
    return table;
}

constexpr RemapTable kFieldCommands = MakeRemapTable(&RemapStyleField, &RemapReferenceField);
constexpr RemapTable kElementCommands = MakeRemapTable(&RemapStyleElements, &RemapReferenceElements);
}

const ScriptTransferKindCommands& GetRemapCommands()
{
    static const ScriptTransferKindCommands s_Commands{{kScriptTransferRemap, 1},
        GetSerializationCallbackCommand(kScriptTransferRemap), kFieldCommands.entries, kElementCommands.entries, &RemapNestedClass,
        &RemapArrayField, &RemapNestedClassArray};
    return s_Commands;
}
