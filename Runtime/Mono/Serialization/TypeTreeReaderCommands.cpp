/*
 * Fills script fields from a TypeTreeReader through two command tables, one for single fields and
 * one for array elements, both indexed by field kind. A field command finds its stored node by
 * name, reads a native value, ends the lookup and then writes at the field's offset. Arrays go
 * through ReadArrayField, which lends a local array reference to an element command and stores it
 * back afterwards. Most element commands gather the stored values first, resize that reference and
 * then copy. Without an instance, strings, references and wrapped fields are still read, but no
 * object is made for them.
 */
#include "Runtime/Mono/Serialization/TypeTreeReaderCommands.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/ScriptFieldSelection.h"
#include "Runtime/Mono/Serialization/ScriptFieldValues.h"
#include "Runtime/Mono/Serialization/ScriptValueTypes.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"

namespace
{
// Compared with a descriptor's typeCode to tell a struct, whose bytes lie inside its holder, from
// a class field, which holds a reference to a separate object.
constexpr int32_t kTypeCodeValueType = 17;

// The cast is unchecked, so these commands may only run with a context whose transfer really is a
// TypeTreeReader; the table is keyed to kScriptTransferTypeTreeReader for that reason.
TypeTreeReader& ReaderOf(const ScriptTransferRunContext& context)
{
    return *static_cast<TypeTreeReader*>(context.transfer);
}

// The reader for a field's own lookup, which also accepts its former names.
TypeTreeReader& FieldReaderOf(const ScriptTransferRunContext& context, const ScriptFieldDescriptor& descriptor)
{
    TypeTreeReader& reader = ReaderOf(context);
    // Armed for one lookup only, so nothing else may look up a name on this reader before the
    // field's own lookup. Lookups inside an array, such as "data", use the reader without arming
    // it again.
    reader.AcceptFormerNamesInNextLookup(descriptor.formerNames);
    return reader;
}

// A stored reference: the pair of "m_FileID" and "m_PathID" as the reader
// makes it an instance ID, whatever the stored class name is.
struct ScriptStoredReference
{
    // Starts at 0, so a record whose members are not found resolves as instance ID 0.
    int32_t instanceID = 0;
};
}

// The specialisation must stand in the global namespace beside its primary template, which is why
// the unnamed namespace is closed before it and reopened after. Single references call Transfer
// directly, while arrays reach it through the vector transfer. Only the ID is read here; turning
// it into an object waits until the lookup has ended.
template<>
struct SerializeTraits<ScriptStoredReference>
{
    typedef ScriptStoredReference value_type;
    static constexpr bool kIsBasicType = false;
    [[maybe_unused]] static constexpr bool kAllowTransferOptimization = false;
    [[maybe_unused]] static constexpr int kPlainSize = -1;
    [[maybe_unused]] static constexpr size_t kMinimumStreamSize = 12;
    [[maybe_unused]] static constexpr bool kMightContainPPtr = true;
    static constexpr bool kAcceptsOtherStoredType = true;
    static const char* GetTypeString() { return "PPtr<$Object>"; }
    template<class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.TransferPPtr(data.instanceID);
    }
};

namespace
{
// ---- Single fields ----

// Looks the field up with conversions and reads it into `value`, which keeps
// what it holds when the field is absent or cannot be converted.
template<class T>
bool ReadConverted(TypeTreeReader& reader, const char* name, const char* typeName, T& value)
{
    // Stays null when the reader has no conversion from the stored type, which is how the last
    // case below is told apart.
    ConversionFunction* converter = nullptr;
    const int found = reader.BeginTransfer(name, typeName, &converter, false);
    if (found == TypeTreeReader::kNotFound)
        return false;
    // A positive result means the stored type can be read directly. Any other found result needs
    // the converter, and without one `value` is left alone. For a float field stored as "int" 3, a
    // registered conversion would leave 3.0f in `value`.
    if (found > 0)
        reader.TransferBasicData(value);
    else if (converter != nullptr)
        converter(&value, reader);
    // A found node is ended even if nothing could be read from it; otherwise the following lookups
    // would start from the wrong node.
    reader.EndTransfer();
    return true;
}

// Seeds a local with the field's current bytes, lets ReadConverted overwrite it, and writes it
// back whatever the outcome. A field holding 7 whose name is not stored is therefore rewritten as
// 7. T must have exactly the size of the script field, since sizeof(T) bytes are copied both ways.
template<class T>
void ReadScalarField(const void* payload, ScriptTransferRunContext& context, const char* typeName)
{
    const ScriptFieldDescriptor& descriptor = ScriptFieldDescriptorOf(payload);
    // Copying through memcpy puts no alignment or aliasing demands on the target address.
    void* target = ScriptFieldReadTarget(context, descriptor.offset);
    T value;
    std::memcpy(&value, target, sizeof(T));
    ReadConverted(FieldReaderOf(context, descriptor), descriptor.name, typeName, value);
    std::memcpy(target, &value, sizeof(T));
}

// A bool is stored as "UInt8": any byte but 0 is true.
void ReadBoolField(const void* payload, ScriptTransferRunContext& context)
{
    const ScriptFieldDescriptor& descriptor = ScriptFieldDescriptorOf(payload);
    void* target = ScriptFieldReadTarget(context, descriptor.offset);
    uint8_t byte = *static_cast<const uint8_t*>(target);
    ReadConverted(FieldReaderOf(context, descriptor), descriptor.name, "UInt8", byte);
    // Normalised before it is stored, so a stored byte of 2 becomes true rather than leaving a bit
    // pattern that is no valid bool.
    const bool value = byte != 0;
    std::memcpy(target, &value, 1);
}

// Makes one function per scalar with the plain command signature, so that its address can go into
// the table while the native type and the stored type name stay bound together. The name decides
// whether the lookup matches directly or needs a conversion, so it must be the name the type tree
// uses, such as "int" for int32_t.
#define KEMRA_SCALAR_READ(Function, Type, TypeName)                         \
    void Function(const void* payload, ScriptTransferRunContext& context)   \
    {                                                                       \
        ReadScalarField<Type>(payload, context, TypeName);                  \
    }

KEMRA_SCALAR_READ(ReadCharField, uint16_t, "UInt16")
KEMRA_SCALAR_READ(ReadSInt8Field, int8_t, "SInt8")
KEMRA_SCALAR_READ(ReadUInt8Field, uint8_t, "UInt8")
KEMRA_SCALAR_READ(ReadSInt16Field, int16_t, "SInt16")
KEMRA_SCALAR_READ(ReadUInt16Field, uint16_t, "UInt16")
KEMRA_SCALAR_READ(ReadSInt32Field, int32_t, "int")
KEMRA_SCALAR_READ(ReadUInt32Field, uint32_t, "unsigned int")
KEMRA_SCALAR_READ(ReadSInt64Field, int64_t, "SInt64")
KEMRA_SCALAR_READ(ReadUInt64Field, uint64_t, "UInt64")
KEMRA_SCALAR_READ(ReadFloatField, float, "float")
KEMRA_SCALAR_READ(ReadDoubleField, double, "double")
#undef KEMRA_SCALAR_READ

void ReadStringField(const void* payload, ScriptTransferRunContext& context)
{
    const ScriptFieldDescriptor& descriptor = ScriptFieldDescriptorOf(payload);
    TypeTreeReader& reader = FieldReaderOf(context, descriptor);
    ConversionFunction* converter = nullptr;
    const int found = reader.BeginTransfer(descriptor.name, "string", &converter, false);
    if (found == TypeTreeReader::kNotFound)
        return;
    // If the node is found but cannot be converted, this stays empty and the field becomes ""
    // instead of keeping its old text.
    EngineString text;
    if (found > 0)
        SerializeTraits<EngineString>::Transfer(text, reader);
    else if (converter != nullptr)
        converter(&text, reader);
    reader.EndTransfer();
    // Checked only after EndTransfer, so the reader is in the same state with or without an object
    // to fill.
    if (context.instance == nullptr)
        return;
    // The text ends at its first zero byte: five stored bytes 'a', 'b', 0, 'c', 'd' give length 2.
    // Without a zero the full size is used.
    const void* zero = std::memchr(text.data(), 0, text.size());
    const size_t length = zero != nullptr ? (size_t)(static_cast<const char*>(zero) - text.data()) : text.size();
    ScriptingStringPtr string = ScriptingStringNewLength(text.data(), length);
    std::memcpy(ScriptFieldReadTarget(context, descriptor.offset), &string, sizeof(string));
}

// Reads the stored ID first and resolves it to an object after the lookup has ended. The
// descriptor goes along to the resolver, so the declared field can take part in the result. A
// field that is not stored returns early and keeps its reference; one that is stored is
// overwritten with whatever the resolver returns, null included.
void ReadReferenceField(const void* payload, ScriptTransferRunContext& context)
{
    const ScriptFieldDescriptor& descriptor = ScriptFieldDescriptorOf(payload);
    TypeTreeReader& reader = FieldReaderOf(context, descriptor);
    ScriptStoredReference stored;
    // Passing true with no converter accepts a node under another type name, so a field whose
    // declared class has since changed still finds its reference.
    if (reader.BeginTransfer(descriptor.name, descriptor.className, nullptr, true) == TypeTreeReader::kNotFound)
        return;
    SerializeTraits<ScriptStoredReference>::Transfer(stored, reader);
    reader.EndTransfer();
    if (context.instance == nullptr)
        return;
    ScriptingObjectPtr object = ResolveScriptReference(stored.instanceID, (int)reader.GetFlags(), descriptor);
    std::memcpy(ScriptFieldReadTarget(context, descriptor.offset), &object, sizeof(object));
}

// The ten inline value types: members read in place, absent ones kept.
template<ScriptFieldKind kKind>
void ReadInlineValueField(const void* payload, ScriptTransferRunContext& context)
{
    const ScriptFieldDescriptor& descriptor = ScriptFieldDescriptorOf(payload);
    // The kind is a template argument, so each table entry is a separate function with the common
    // signature. The lookup happens inside this call, directly after the former names are armed.
    TransferScriptValueType(kKind, ScriptFieldReadTarget(context, descriptor.offset), descriptor.name, descriptor.metaFlags,
        FieldReaderOf(context, descriptor));
}

// Hook run once a wrapped value has been stored in its object. Only GUIStyle has work to do; the
// choice is made at compile time, so the other types cost nothing.
template<class Native>
void AfterWrappedStored(ScriptingObjectPtr object)
{
    if constexpr (std::is_same_v<Native, GUIStyle>)
        InvokeGUIStyleAfterDeserialize(object);
    else
        (void)object;
}

// The wrapped types: read into a default native value (members the data lack
// keep the default's), stored into the field's object only when found.
template<class Native>
void ReadWrappedField(const void* payload, ScriptTransferRunContext& context)
{
    const ScriptFieldDescriptor& descriptor = ScriptFieldDescriptorOf(payload);
    TypeTreeReader& reader = FieldReaderOf(context, descriptor);
    if (reader.BeginTransfer(descriptor.name, SerializeTraits<Native>::GetTypeString(), nullptr, true) ==
        TypeTreeReader::kNotFound)
        return;
    // Constructed only after the field is found, and filled completely before the script object is
    // touched.
    Native value;
    SerializeTraits<Native>::Transfer(value, reader);
    reader.EndTransfer();
    if (context.instance == nullptr)
        return;
    // The slot's present object is offered for reuse. The result may be another object, so it is
    // written back, and a null result leaves the slot as it was.
    ScriptingObjectPtr* slot = static_cast<ScriptingObjectPtr*>(ScriptFieldAddress(context, descriptor.offset));
    ScriptingObjectPtr object = StoreWrappedValue(*slot, descriptor.klass, value);
    if (object == nullptr)
        return;
    *slot = object;
    // Comes after the slot is written, so the field already refers to the object when the callback
    // runs.
    AfterWrappedStored<Native>(object);
}

// ---- Array elements ----

// Reads the stored elements of the array field into `values` (the stored
// count of them; none when the field's node has no "Array"). False when the
// field is not stored: the array is then left as it is.
template<class Element, class Vector>
bool ReadStoredElements(const void* payload, ScriptTransferRunContext& context, Vector& values)
{
    // Also valid for array payloads: element commands receive the ArrayFieldPayload that
    // ReadArrayField was given and take the descriptor from it.
    const ScriptFieldDescriptor& descriptor = ScriptFieldDescriptorOf(payload);
    TypeTreeReader& reader = FieldReaderOf(context, descriptor);
    if (reader.BeginTransfer(descriptor.name, "vector", nullptr, true) == TypeTreeReader::kNotFound)
        return false;
    // Cleared first so that a found node without elements yields an empty vector and still returns
    // true; callers then resize the field's array to 0. Only a false result means "leave the array
    // alone".
    values.clear();
    reader.TransferSTLStyleArray(values);
    reader.EndTransfer();
    return true;
}

// Copies a whole native vector into the script array in one block, so T must match the script
// element in size and layout and hold no object references. Three int32_t values, for example, are
// copied as 12 bytes.
template<class T>
void ScatterPlainElements(ScriptTransferRunContext& context, const void* payload, const T* values, int32_t count)
{
    ScriptArrayRef& array = ScriptElementArrayOf(context);
    // The resize comes first even for a count of 0, so a stored empty array empties the field. The
    // return then avoids taking the address of element 0 in an array that has none.
    if (!ResizeScriptArrayRef(context, array, ScriptFieldDescriptorOf(payload).elementClass, count) || count == 0)
        return;
    std::memcpy(ScriptingArrayElementAddress(array.array, 0, (int)sizeof(T)), values, (size_t)count * sizeof(T));
}

// The temporary vector receives the stored elements before the script array is resized, so the
// final count is known and one block copy is enough.
template<class T>
void ReadScalarElements(const void* payload, ScriptTransferRunContext& context)
{
    ScriptPlainVector<T> values(kMemTempAlloc);
    if (ReadStoredElements<T>(payload, context, values))
        ScatterPlainElements(context, payload, values.data(), (int32_t)values.size());
}

// Reads bytes rather than bools, then maps them to 0 or 1 before the block copy: stored 0, 2, 255
// become 0, 1, 1.
void ReadBoolElements(const void* payload, ScriptTransferRunContext& context)
{
    ScriptPlainVector<uint8_t> values(kMemTempAlloc);
    if (!ReadStoredElements<uint8_t>(payload, context, values))
        return;
    for (uint8_t& value : values)
        value = value != 0 ? 1 : 0;
    ScatterPlainElements(context, payload, values.data(), (int32_t)values.size());
}

// Inline value types: the records lay out as the script side's elements.
template<class Record>
void ReadRecordElements(const void* payload, ScriptTransferRunContext& context)
{
    ScriptTempVector<Record> values;
    if (ReadStoredElements<Record>(payload, context, values))
        ScatterPlainElements(context, payload, values.data(), (int32_t)values.size());
}

// Strings are objects, so each is created and set on its own through ScriptingArraySetObject
// instead of by a block copy. As with a single string field, the text stops at its first zero
// byte.
void ReadStringElements(const void* payload, ScriptTransferRunContext& context)
{
    ScriptTempVector<ScriptTempString> values;
    if (!ReadStoredElements<ScriptTempString>(payload, context, values))
        return;
    const int32_t count = (int32_t)values.size();
    ScriptArrayRef& array = ScriptElementArrayOf(context);
    if (!ResizeScriptArrayRef(context, array, ScriptFieldDescriptorOf(payload).elementClass, count))
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        const ScriptTempString& text = values[(size_t)i];
        const size_t length = std::strlen(text.c_str());
        ScriptingArraySetObject(array.array, i,
            static_cast<ScriptingObjectPtr>(ScriptingStringNewLength(text.data(), length)));
    }
}

// All IDs are read before the first one is resolved, so resolving never happens in the middle of
// the array's data. Each resolved object, null included, replaces the element at its index.
void ReadReferenceElements(const void* payload, ScriptTransferRunContext& context)
{
    ScriptTempVector<ScriptStoredReference> values;
    if (!ReadStoredElements<ScriptStoredReference>(payload, context, values))
        return;
    const int32_t count = (int32_t)values.size();
    ScriptArrayRef& array = ScriptElementArrayOf(context);
    if (!ResizeScriptArrayRef(context, array, ScriptFieldDescriptorOf(payload).elementClass, count))
        return;
    const int flags = (int)ReaderOf(context).GetFlags();
    for (int32_t i = 0; i < count; ++i)
        ScriptingArraySetObject(array.array, i,
            ResolveScriptReference(values[(size_t)i].instanceID, flags, ScriptFieldDescriptorOf(payload)));
}

// Reads the native values, then stores each into the object already in its slot where that can be
// reused. The array is written only where StoreWrappedValue returns a different object.
template<class Native>
void ReadWrappedElements(const void* payload, ScriptTransferRunContext& context)
{
    ScriptTempVector<Native> values;
    if (!ReadStoredElements<Native>(payload, context, values))
        return;
    const int32_t count = (int32_t)values.size();
    ScriptArrayRef& array = ScriptElementArrayOf(context);
    ScriptingClassPtr elementClass = ScriptFieldDescriptorOf(payload).elementClass;
    if (!ResizeScriptArrayRef(context, array, elementClass, count))
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr element = ScriptingArrayGetPointer(array.array, i);
        ScriptingObjectPtr stored = StoreWrappedValue(element, elementClass, values[(size_t)i]);
        if (stored != element)
            ScriptingArraySetObject(array.array, i, stored);
    }
    // A second pass, so that all elements are in place before the first callback runs. The objects
    // are fetched from the array again rather than remembered.
    for (int32_t i = 0; i < count; ++i)
        AfterWrappedStored<Native>(ScriptingArrayGetPointer(array.array, i));
}

// ---- Nested classes and arrays ----

// As the streamed reader: a struct in place, a null class field created,
// constructed and stored before the lookup; nothing without a holder.
ScriptTransferRunArguments ReaderNestedInstance(const ScriptFieldDescriptor& descriptor,
    const ScriptTransferRunArguments& holder)
{
    // A null instance lets the nested commands run over the stored data with no object to fill.
    if (holder.instance == nullptr)
        return ScriptTransferRunArguments{1, nullptr, descriptor.klass};
    // A struct needs no object of its own: its address is the holder's address plus the field's
    // offset, so nested writes land directly in the holder.
    if (descriptor.typeCode == kTypeCodeValueType)
        return ScriptTransferRunArguments{0, ScriptFieldAddress(holder, descriptor.offset), descriptor.klass};
    return GetOrCreateFieldObject(holder, descriptor.field, true);
}

// Runs the nested class's own commands between BeginTransfer and EndTransfer, so their lookups
// search the children of this field's node.
void ReadNestedClass(const void* payload, ScriptTransferRunContext& context)
{
    const NestedClassPayload& nested = *static_cast<const NestedClassPayload*>(payload);
    // Taken before the lookup, so the nested commands are consumed from the context on the
    // not-found path too and are not run as fields of the holder.
    const ScriptTransferCommand* commands = TakeNestedScriptCommands(context, nested.commandCount);
    // Must come before FieldReaderOf, since creating the object runs its constructor and the
    // former names should be armed directly before the lookup. If the field is not stored, a newly
    // created object stays in it with the values its construction gave.
    const ScriptTransferRunArguments instance = ReaderNestedInstance(nested.descriptor, context);
    TypeTreeReader& reader = FieldReaderOf(context, nested.descriptor);
    // Looked up under the class's name, so the renames of that class apply inside.
    if (reader.BeginTransfer(nested.descriptor.name, nested.descriptor.className, nullptr, true) ==
        TypeTreeReader::kNotFound)
        return;
    RunNestedScriptCommands(commands, (size_t)nested.commandCount, context.transfer, instance);
    reader.EndTransfer();
}

// Unlike the other element commands, this one uses no temporary vector: the array is resized from
// the stored count and each element's commands write straight into it.
void ReadNestedClassArray(const void* payload, ScriptTransferRunContext& context)
{
    const ArrayFieldPayload& array = *static_cast<const ArrayFieldPayload*>(payload);
    const size_t commandCount = (size_t)array.commandCount;
    const ScriptTransferCommand* commands = TakeNestedScriptCommands(context, array.commandCount);
    TypeTreeReader& reader = FieldReaderOf(context, array.descriptor);
    const char* elementName = array.elementClassName;
    if (reader.BeginTransfer(array.descriptor.name, elementName, nullptr, true) == TypeTreeReader::kNotFound)
        return;
    int32_t stored = 0;
    if (!reader.BeginArrayTransfer("Array", "Array", stored))
    {
        reader.EndTransfer();
        return;
    }
    // The stored count comes from the data, so it passes through the check before it sizes an
    // allocation or bounds the loop.
    const int32_t count = (int32_t)reader.CheckedArrayCount(stored);
    ScriptArrayRef& reference = ScriptElementArrayOf(context);
    ScriptingClassPtr elementClass = array.descriptor.elementClass;
    // When the array cannot be resized or kept, the loop still runs with null instances, so the
    // elements are read but not stored.
    const bool keep = ResizeScriptArrayRef(context, reference, elementClass, count);
    for (int32_t i = 0; i < count; ++i)
    {
        // Each lookup of "data" steps to the next stored element.
        if (reader.BeginTransfer("data", elementName, nullptr, true) == TypeTreeReader::kNotFound)
            break;
        const ScriptTransferRunArguments element = keep ? NestedArrayElementIterator(reference, elementClass, i)
                                                        : ScriptTransferRunArguments{1, nullptr, elementClass};
        // The same command range is run again for each element; only the instance changes.
        RunNestedScriptCommands(commands, commandCount, context.transfer, element);
        reader.EndTransfer();
    }
    // Closes in reverse order of opening: the array first, then the field's node. Leaving the loop
    // early also passes through here.
    reader.EndArrayTransfer();
    reader.EndTransfer();
}

// Gives the element command a private copy of the context whose `array` points at the local
// `reference`; ScriptElementArrayOf finds it there. Whatever the command resizes or replaces is
// therefore visible here when it returns.
void ReadArrayField(const void* payload, ScriptTransferRunContext& context)
{
    const ArrayFieldPayload& array = *static_cast<const ArrayFieldPayload*>(payload);
    ScriptArrayAccessor accessor(context, array.descriptor);
    ScriptArrayRef reference = accessor.GetArray();
    ScriptElementContext elements;
    static_cast<ScriptTransferRunContext&>(elements) = context;
    // Without a holder there is nowhere to put an array, so the element command is given no
    // instance.
    if (!accessor.HasHolder())
        elements.instance = nullptr;
    // The pointer is to a local, so it must not be kept beyond the element command.
    elements.array = &reference;
    array.elementCommand(payload, elements);
    // A count of -1 marks a reference with nothing to store back. A count of 0 is a real, empty
    // array and is stored.
    if (reference.count != -1)
        accessor.SetArray(reference);
}

// Indexed by ScriptFieldKind, so the order must follow that enum exactly; index 0 has no command.
// Adding a kind means adding an entry at the same position here and in kElementCommands, because a
// list that is too short compiles and leaves null pointers at its end.
constexpr ScriptTransferCommandFunction kFieldCommands[kScriptFieldKindCount] = {
    nullptr,
    &ReadBoolField,
    &ReadCharField,
    &ReadSInt8Field,
    &ReadUInt8Field,
    &ReadSInt16Field,
    &ReadUInt16Field,
    &ReadSInt32Field,
    &ReadUInt32Field,
    &ReadSInt64Field,
    &ReadUInt64Field,
    &ReadFloatField,
    &ReadDoubleField,
    &ReadStringField,
    &ReadInlineValueField<kScriptFieldVector3>,
    &ReadInlineValueField<kScriptFieldVector2>,
    &ReadInlineValueField<kScriptFieldVector4>,
    &ReadInlineValueField<kScriptFieldRect>,
    &ReadInlineValueField<kScriptFieldQuaternion>,
    &ReadInlineValueField<kScriptFieldMatrix4x4>,
    &ReadInlineValueField<kScriptFieldBounds>,
    &ReadInlineValueField<kScriptFieldColor>,
    &ReadInlineValueField<kScriptFieldColor32>,
    &ReadInlineValueField<kScriptFieldLayerMask>,
    &ReadWrappedField<AnimationCurve>,
    &ReadWrappedField<Gradient>,
    &ReadWrappedField<RectOffset>,
    &ReadWrappedField<GUIStyle>,
    &ReadReferenceField,
};

// Parallel to kFieldCommands, index for index. The element type replaces the named scalar
// functions, so char and UInt16 share ReadScalarElements<uint16_t>; bool keeps its own function
// because its bytes need normalising.
constexpr ScriptTransferCommandFunction kElementCommands[kScriptFieldKindCount] = {
    nullptr,
    &ReadBoolElements,
    &ReadScalarElements<uint16_t>,
    &ReadScalarElements<int8_t>,
    &ReadScalarElements<uint8_t>,
    &ReadScalarElements<int16_t>,
    &ReadScalarElements<uint16_t>,
    &ReadScalarElements<int32_t>,
    &ReadScalarElements<uint32_t>,
    &ReadScalarElements<int64_t>,
    &ReadScalarElements<uint64_t>,
    &ReadScalarElements<float>,
    &ReadScalarElements<double>,
    &ReadStringElements,
    &ReadRecordElements<ScriptVector3Value>,
    &ReadRecordElements<ScriptVector2Value>,
    &ReadRecordElements<ScriptVector4Value>,
    &ReadRecordElements<ScriptRectValue>,
    &ReadRecordElements<ScriptQuaternionValue>,
    &ReadRecordElements<ScriptMatrixValue>,
    &ReadRecordElements<ScriptBoundsValue>,
    &ReadRecordElements<ScriptColorValue>,
    &ReadRecordElements<ScriptColor32Value>,
    &ReadRecordElements<ScriptLayerMaskValue>,
    &ReadWrappedElements<AnimationCurve>,
    &ReadWrappedElements<Gradient>,
    &ReadWrappedElements<RectOffset>,
    &ReadWrappedElements<GUIStyle>,
    &ReadReferenceElements,
};
}

// Ties both tables and the nested and array commands to the reader's key.
const ScriptTransferKindCommands& GetTypeTreeReaderCommands()
{
    // Built on the first call and kept for the life of the program, so callers may hold on to the
    // reference.
    static const ScriptTransferKindCommands s_Commands{{kScriptTransferTypeTreeReader, 0},
        GetSerializationCallbackCommand(kScriptTransferTypeTreeReader), kFieldCommands, kElementCommands,
        &ReadNestedClass, &ReadArrayField, &ReadNestedClassArray};
    return s_Commands;
}
