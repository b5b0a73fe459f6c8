#pragma once

#include <cstdint>

#include "Runtime/Mono/Serialization/ScriptTransferCommands.h"
#include "Runtime/Mono/ScriptingUtility.h"

// Which script fields are serialized, in which order and as which field
// kind, and how nested classes and arrays become nested command blocks: the
// same for every transfer kind. Also the run-time pieces every kind's
// commands share: field addresses, the array accessor and the resolution of
// nested instances.

// Meta flags set on script-field nodes.
enum : uint32_t
{
    kScriptFieldMetaFlag = 0x800,
    kScriptFieldBoolMetaFlag = 0x100,
    kScriptFieldCharMetaFlag = 0x2000000,
};

// The nesting depth at which class-typed fields, arrays and lists stop.
constexpr int32_t kScriptFieldDepthLimit = 8;

// One field while a list is built.
struct ScriptFieldInfo
{
    ScriptingFieldPtr field;
    ScriptingClassPtr fieldClass;  // for an array field the array class
    ScriptingTypePtr fieldType;
    int32_t typeCode;
    uint32_t attributeFlags;
    const char* name;
    uint32_t metaFlags;
    int32_t depth;
};

// The start of every field command's payload. Offsets count the 16-byte
// object header (see ScriptTransferRunArguments::isObject).
struct ScriptFieldDescriptor
{
    ScriptingFieldPtr field;
    const char* name;
    const char* className;
    ScriptingClassPtr klass;
    // A single field: its class and type code again; an array or list: the element's.
    ScriptingClassPtr elementClass;
    int32_t typeCode;
    int32_t offset;
    uint32_t metaFlags;
    int32_t elementTypeCode;
    // The type-tree reader's lists only: the field's former names (its
    // FormerlySerializedAs records), null-terminated, or null for none. The
    // list lives in the class's command cache.
    const char* const* formerNames;
};
static_assert(sizeof(ScriptFieldDescriptor) == 64, "descriptors are 64 bytes with 8-byte handles");

struct NestedClassPayload
{
    ScriptFieldDescriptor descriptor;
    int32_t commandCount;  // the nested commands that follow in the list
};

struct ArrayFieldPayload
{
    ScriptFieldDescriptor descriptor;
    // Called with the same payload and a ScriptElementContext.
    ScriptTransferCommandFunction elementCommand;
    // Arrays of nested classes: the element class's name and the nested
    // commands that follow the array command.
    const char* elementClassName;
    int32_t commandCount;
};
static_assert(sizeof(ArrayFieldPayload) <= kScriptTransferPayloadCapacity, "the array command fits");

// A managed array and its element count; -1 when there is no array.
struct ScriptArrayRef
{
    ScriptingArrayPtr array;
    int32_t count;
};

// What an element command receives: the holder's context and the array.
struct ScriptElementContext : ScriptTransferRunContext
{
    ScriptArrayRef* array;
};

// The array an element command was handed (its context is an element context).
inline ScriptArrayRef& ScriptElementArrayOf(ScriptTransferRunContext& context)
{
    return *static_cast<ScriptElementContext&>(context).array;
}

// ---- Selection ----

// Fills `info` for a field of the class walked and answers the filter's verdict.
bool GetScriptFieldInfo(ScriptFieldInfo& info, ScriptingFieldPtr field, const ScriptCommandBuildContext& context,
    ScriptTransferCommandList& list);
// Steps 1-8 of the filter; may log the depth message (once per list).
bool ShouldSerializeScriptField(ScriptTransferCommandList& list, ScriptingClassPtr classWalked, int32_t depth,
    ScriptFieldInfo& info, const CommonScriptingClasses& common);
// An array class, or the core library's List`1.
bool IsArrayOrListClass(ScriptingClassPtr klass);
// Serializable, concrete, not an interface, in a loaded script assembly other
// than the core library.
bool IsSerializableNestedClass(ScriptingClassPtr klass);
void FillScriptFieldDescriptor(ScriptFieldDescriptor& descriptor, ScriptingFieldPtr field);
// For the type-tree reader's lists: the field's former names copied into a
// block the list owns; null when the field has none or another kind builds.
const char* const* InternScriptFieldFormerNames(const ScriptCommandBuildContext& context, ScriptingFieldPtr field,
    ScriptTransferCommandList& list);
// The field kind of a class with a type code, in the table's order; adds the
// bool and char meta flags. An unsupported enum logs and answers none.
ScriptFieldKind ClassifyScriptField(ScriptingClassPtr klass, int32_t typeCode, ScriptingFieldPtr field,
    const CommonScriptingClasses& common, uint32_t& metaFlags);

// The per-field emitter: appends the field's commands, if the kind has any.
void EmitScriptFieldCommands(const ScriptCommandBuildContext& context, const ScriptFieldInfo& info,
    ScriptTransferCommandList& list);

// ---- Running ----

// A new object of the class, zeroed, its constructor run (a thrown
// exception logged); null when the runtime refuses it.
ScriptingObjectPtr NewConstructedScriptObject(ScriptingClassPtr klass);

// The address of a field in the context's instance, or of zeroed memory
// when there is no instance: a command then moves the zero value and
// dereferences nothing.
void* ScriptFieldAddress(const ScriptTransferRunArguments& context, int32_t offset);

// Where a reading command stores a value: the field, or, when there is no
// instance (a holder that could not be had), this thread's scratch storage,
// whose contents nobody reads. The bytes are consumed either way, and the
// shared zero value stays unwritten.
void* ScriptFieldReadTarget(const ScriptTransferRunArguments& context, int32_t offset);

// A command's payload: the descriptor of the field it moves.
inline const ScriptFieldDescriptor& ScriptFieldDescriptorOf(const void* payload)
{
    return *static_cast<const ScriptFieldDescriptor*>(payload);
}

// The object in a field, created (zeroed, constructor run) when null and
// stored when `store` is set. No holder: { 1, null, null }.
ScriptTransferRunArguments GetOrCreateFieldObject(const ScriptTransferRunArguments& holder, ScriptingFieldPtr field,
    bool store);
// The instance a nested block runs against (see the nested class command).
ScriptTransferRunArguments GetNestedClassInstance(const NestedClassPayload& payload,
    const ScriptTransferRunArguments& holder);
// Element `index` of an array of nested classes; a null class element is
// replaced by a new constructed object stored into the array first.
ScriptTransferRunArguments NestedArrayElementIterator(const ScriptArrayRef& array, ScriptingClassPtr elementClass,
    int32_t index);

// Runs exactly the commands of a nested cursor.
void RunNestedScriptCommands(const ScriptTransferCommand* commands, size_t count, void* transfer,
    const ScriptTransferRunArguments& arguments);
// Moves the context's cursor past the `count` commands that follow and answers their start.
const ScriptTransferCommand* TakeNestedScriptCommands(ScriptTransferRunContext& context, int32_t count);

// How an array or list field is reached.
class ScriptArrayAccessor
{
public:
    // A list field's list is created (not stored) when the field holds none.
    // The field's kind and offset come from its descriptor, worked out when
    // the command was built.
    ScriptArrayAccessor(const ScriptTransferRunArguments& holder, const ScriptFieldDescriptor& descriptor);

    // Count -1 when there is no array. A list answers at most its array's length.
    ScriptArrayRef GetArray() const;
    // Stores the array (and for a list its count and the list itself).
    void SetArray(const ScriptArrayRef& array);
    ScriptingClassPtr GetElementClass() const;
    // False when the holder, or for a list field the list, could not be had:
    // the array then goes nowhere.
    bool HasHolder() const { return m_Holder.instance != nullptr; }

    // The element class of an array or list class, without an instance.
    static ScriptingClassPtr ElementClassOf(ScriptingClassPtr arrayOrListClass);

private:
    ScriptingFieldPtr m_ArrayField;
    int32_t m_FieldOffset;
    ScriptTransferRunArguments m_Holder;
    bool m_IsArray;
    ScriptingFieldPtr m_ListField;
    ScriptTransferRunArguments m_ListHolder;
};
