#include "Runtime/Mono/Serialization/StreamedReaderCommands.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/ScriptFieldSelection.h"
#include "Runtime/Mono/Serialization/ScriptFieldValues.h"
#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"

namespace
{
constexpr int32_t kTypeCodeValueType = 17;
// Strings this long are converted from the stack.
constexpr size_t kShortStringBytes = 256;

template<size_t N>
struct RawValue
{
    unsigned char bytes[N];
};

StreamedReader& ReaderOf(const ScriptTransferRunContext& context)
{
    return *static_cast<StreamedReader*>(context.transfer);
}

CachedReader& CacheOf(const ScriptTransferRunContext& context)
{
    return ReaderOf(context).GetCachedReader();
}

const ScriptFieldDescriptor& DescriptorOf(const void* payload)
{
    return *static_cast<const ScriptFieldDescriptor*>(payload);
}

// Where a command stores a value: the field, or, when there is no instance
// (a holder that could not be had), this thread's scratch storage, whose
// contents nobody reads. The bytes are consumed either way.
void* FieldTarget(const ScriptTransferRunArguments& context, int32_t offset)
{
    if (context.instance == nullptr)
    {
        alignas(16) static thread_local unsigned char s_Scratch[64];
        return s_Scratch;
    }
    return ScriptFieldAddress(context, offset);
}

// The stream holds the matrix row by row, the field column by column.
void MatrixColumnByColumn(void* matrix)
{
    float rows[16];
    float columns[16];
    std::memcpy(rows, matrix, sizeof(rows));
    for (int k = 0; k < 16; ++k)
        columns[(k % 4) * 4 + k / 4] = rows[k];
    std::memcpy(matrix, columns, sizeof(columns));
}

// A stored string: a new managed string cut at the first zero byte (one
// U+FFFD per invalid UTF-8 sequence), or null when `make` is false.
ScriptingStringPtr ReadString(CachedReader& cache, bool make)
{
    uint32_t size = 0;
    cache.Read(size);
    if (!cache.CheckCount(size, 1))
        size = 0;
    char local[kShortStringBytes];
    dynamic_array<char> heap(kMemTempAlloc);
    char* data = local;
    if (size > sizeof(local))
    {
        heap.resize_uninitialized(size);
        data = heap.data();
    }
    if (size != 0)
        cache.ReadRaw(data, size);
    cache.Align();
    if (!make)
        return nullptr;
    const void* zero = size != 0 ? std::memchr(data, 0, size) : nullptr;
    const size_t length = zero != nullptr ? (size_t)(static_cast<const char*>(zero) - data) : size;
    return ScriptingStringNewLength(data, length);
}

const char* ClassNameOrUnknown(ScriptingClassPtr klass)
{
    const char* name = klass != nullptr ? ScriptingClassGetName(klass) : nullptr;
    return name != nullptr ? name : "Unknown";
}

// Script code would use an object of another class as the field's class.
ScriptingObjectPtr CheckReferenceClass(ScriptingObjectPtr object, ScriptingClassPtr fieldClass, const char* fieldName)
{
    if (object == nullptr || fieldClass == nullptr)
        return object;
    ScriptingClassPtr objectClass = ScriptingObjectGetClass(object);
    if (ScriptingClassIsSubclassOf(objectClass, fieldClass))
        return object;
    LogError(FormatString("The object read into script field '%s' is a '%s', which is not a '%s': the field is set to "
                          "null.",
        fieldName != nullptr ? fieldName : "", ClassNameOrUnknown(objectClass), ClassNameOrUnknown(fieldClass)));
    return nullptr;
}

// A stored reference as the object it names; null for none, and without
// resolving when `resolve` is false.
ScriptingObjectPtr ReadReference(StreamedReader& reader, const ScriptFieldDescriptor& descriptor, bool resolve)
{
    int32_t instanceID = 0;
    reader.TransferPPtr(instanceID);
    if (!resolve)
        return nullptr;
    ScriptingObjectPtr object = ScriptingObjectFromInstanceID(instanceID, (int)reader.GetFlags());
    return CheckReferenceClass(object, descriptor.elementClass, descriptor.name);
}

// The wrapped value into `object`'s native value; a null object is first
// created (constructor run). Answers the object, null when none could be made.
template<class Native>
ScriptingObjectPtr StoreWrappedValue(ScriptingObjectPtr object, ScriptingClassPtr klass, const Native& value)
{
    if (object == nullptr)
        object = NewConstructedScriptObject(klass);
    if (Native* native = GetWrappedNativeValue<Native>(object))
        *native = value;
    return object;
}

// ---- Single fields ----

template<class T, bool kAlign>
void ReadScalarField(const void* payload, ScriptTransferRunContext& context)
{
    CachedReader& cache = CacheOf(context);
    T value;
    cache.Read(value);
    std::memcpy(FieldTarget(context, DescriptorOf(payload).offset), &value, sizeof(T));
    if (kAlign)
        cache.Align();
}

void ReadBoolField(const void* payload, ScriptTransferRunContext& context)
{
    CachedReader& cache = CacheOf(context);
    uint8_t byte = 0;
    cache.Read(byte);
    const bool value = byte != 0;
    std::memcpy(FieldTarget(context, DescriptorOf(payload).offset), &value, 1);
    cache.Align();
}

void ReadMatrixField(const void* payload, ScriptTransferRunContext& context)
{
    RawValue<64> value;
    CacheOf(context).Read(value);
    MatrixColumnByColumn(value.bytes);
    std::memcpy(FieldTarget(context, DescriptorOf(payload).offset), &value, sizeof(value));
}

void ReadStringField(const void* payload, ScriptTransferRunContext& context)
{
    ScriptingStringPtr string = ReadString(CacheOf(context), context.instance != nullptr);
    std::memcpy(FieldTarget(context, DescriptorOf(payload).offset), &string, sizeof(string));
}

void ReadReferenceField(const void* payload, ScriptTransferRunContext& context)
{
    ScriptingObjectPtr object = ReadReference(ReaderOf(context), DescriptorOf(payload), context.instance != nullptr);
    std::memcpy(FieldTarget(context, DescriptorOf(payload).offset), &object, sizeof(object));
}

template<class Native>
void ReadWrappedField(const void* payload, ScriptTransferRunContext& context)
{
    const ScriptFieldDescriptor& descriptor = DescriptorOf(payload);
    ScriptingObjectPtr* slot = context.instance != nullptr
        ? static_cast<ScriptingObjectPtr*>(ScriptFieldAddress(context, descriptor.offset))
        : nullptr;
    // A streamed read sets every member, so an existing native value is read
    // in place: the same as reading a default value and copying it over.
    if (Native* native = slot != nullptr ? GetWrappedNativeValue<Native>(*slot) : nullptr)
    {
        SerializeTraits<Native>::Transfer(*native, ReaderOf(context));
        if constexpr (std::is_same_v<Native, GUIStyle>)
            InvokeGUIStyleAfterDeserialize(*slot);
        return;
    }
    Native value;
    SerializeTraits<Native>::Transfer(value, ReaderOf(context));
    if (slot == nullptr)
        return;
    ScriptingObjectPtr object = StoreWrappedValue(*slot, descriptor.klass, value);
    if (object == nullptr)
        return;
    *slot = object;
    if constexpr (std::is_same_v<Native, GUIStyle>)
        InvokeGUIStyleAfterDeserialize(object);
}

// ---- Array elements ----

ScriptArrayRef& ArrayOf(ScriptTransferRunContext& context)
{
    return *static_cast<ScriptElementContext&>(context).array;
}

// The stored count; 0, after the cached reader's range error, when it is
// negative or that many elements of `minimumBytes` cannot fit in the bytes
// left. Nothing is made from a count before it passes here.
int32_t ReadElementCount(CachedReader& cache, size_t minimumBytes)
{
    int32_t stored = 0;
    cache.Read(stored);
    const uint64_t count = stored < 0 ? UINT64_MAX : (uint64_t)stored;
    return cache.CheckCount(count, minimumBytes) ? stored : 0;
}

// Whether the elements are kept: not without a holder. An equal count keeps
// the array in place; any other count puts a new array of exactly that many
// elements into the ref, which other holders of the old one never see.
bool ResizeScriptArrayRef(const ScriptTransferRunContext& context, ScriptArrayRef& array, ScriptingClassPtr elementClass,
    int32_t count)
{
    if (context.instance == nullptr)
        return false;
    if (array.array != nullptr && array.count == count)
        return true;
    ScriptingArrayPtr created = ScriptingNewArray(elementClass, count);
    if (created == nullptr)
        return false;
    array = ScriptArrayRef{created, count};
    return true;
}

// The elements' bytes into the array, or past them when it is not kept.
template<class T>
T* ReadPlainElements(ScriptTransferRunContext& context, const void* payload, int32_t count)
{
    CachedReader& cache = CacheOf(context);
    ScriptArrayRef& array = ArrayOf(context);
    const size_t size = (size_t)count * sizeof(T);
    if (!ResizeScriptArrayRef(context, array, DescriptorOf(payload).elementClass, count))
    {
        cache.Skip(size);
        return nullptr;
    }
    if (count == 0)
        return nullptr;
    T* elements = static_cast<T*>(ScriptingArrayElementAddress(array.array, 0, (int)sizeof(T)));
    cache.ReadRaw(elements, size);
    return elements;
}

template<class T, bool kAlign>
void ReadScalarElements(const void* payload, ScriptTransferRunContext& context)
{
    const int32_t count = ReadElementCount(CacheOf(context), sizeof(T));
    ReadPlainElements<T>(context, payload, count);
    if (kAlign)
        CacheOf(context).Align();
}

void ReadBoolElements(const void* payload, ScriptTransferRunContext& context)
{
    const int32_t count = ReadElementCount(CacheOf(context), 1);
    if (uint8_t* bytes = ReadPlainElements<uint8_t>(context, payload, count))
        for (int32_t i = 0; i < count; ++i)
            bytes[i] = bytes[i] != 0 ? 1 : 0;
    CacheOf(context).Align();
}

void ReadMatrixElements(const void* payload, ScriptTransferRunContext& context)
{
    const int32_t count = ReadElementCount(CacheOf(context), 64);
    if (RawValue<64>* matrices = ReadPlainElements<RawValue<64>>(context, payload, count))
        for (int32_t i = 0; i < count; ++i)
            MatrixColumnByColumn(matrices[i].bytes);
}

void ReadStringElements(const void* payload, ScriptTransferRunContext& context)
{
    CachedReader& cache = CacheOf(context);
    const int32_t count = ReadElementCount(cache, 4);
    ScriptArrayRef& array = ArrayOf(context);
    const bool keep = ResizeScriptArrayRef(context, array, DescriptorOf(payload).elementClass, count);
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingStringPtr string = ReadString(cache, keep);
        if (keep)
            ScriptingArraySetObject(array.array, i, static_cast<ScriptingObjectPtr>(string));
    }
}

void ReadReferenceElements(const void* payload, ScriptTransferRunContext& context)
{
    const ScriptFieldDescriptor& descriptor = DescriptorOf(payload);
    const int32_t count = ReadElementCount(CacheOf(context), 12);
    ScriptArrayRef& array = ArrayOf(context);
    const bool keep = ResizeScriptArrayRef(context, array, descriptor.elementClass, count);
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr object = ReadReference(ReaderOf(context), descriptor, keep);
        if (keep)
            ScriptingArraySetObject(array.array, i, object);
    }
}

template<class Native>
void ReadWrappedElements(const void* payload, ScriptTransferRunContext& context)
{
    const ScriptFieldDescriptor& descriptor = DescriptorOf(payload);
    StreamedReader& reader = ReaderOf(context);
    const int32_t count = ReadElementCount(reader.GetCachedReader(), SerializeTraits<Native>::kMinimumStreamSize);
    ScriptTempVector<Native> values((size_t)count);
    for (Native& value : values)
        SerializeTraits<Native>::Transfer(value, reader);
    ScriptArrayRef& array = ArrayOf(context);
    if (!ResizeScriptArrayRef(context, array, descriptor.elementClass, count))
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr element = ScriptingArrayGetPointer(array.array, i);
        ScriptingObjectPtr stored = StoreWrappedValue(element, descriptor.elementClass, values[(size_t)i]);
        if (stored != element)
            ScriptingArraySetObject(array.array, i, stored);
    }
    if constexpr (std::is_same_v<Native, GUIStyle>)
        for (int32_t i = 0; i < count; ++i)
            InvokeGUIStyleAfterDeserialize(ScriptingArrayGetPointer(array.array, i));
}

// ---- Arrays, nested classes ----

void ReadNestedClass(const void* payload, ScriptTransferRunContext& context);
void ReadArrayField(const void* payload, ScriptTransferRunContext& context);
void ReadNestedClassArray(const void* payload, ScriptTransferRunContext& context);

constexpr ScriptTransferCommandFunction kFieldCommands[kScriptFieldKindCount] = {
    nullptr,
    &ReadBoolField,
    &ReadScalarField<uint16_t, true>,    // Char
    &ReadScalarField<int8_t, true>,      // SInt8
    &ReadScalarField<uint8_t, true>,     // UInt8
    &ReadScalarField<int16_t, true>,     // SInt16
    &ReadScalarField<uint16_t, true>,    // UInt16
    &ReadScalarField<int32_t, false>,    // SInt32
    &ReadScalarField<uint32_t, false>,   // UInt32
    &ReadScalarField<int64_t, false>,    // SInt64
    &ReadScalarField<uint64_t, false>,   // UInt64
    &ReadScalarField<float, false>,      // Float
    &ReadScalarField<double, false>,     // Double
    &ReadStringField,
    &ReadScalarField<RawValue<12>, false>,  // Vector3
    &ReadScalarField<RawValue<8>, false>,   // Vector2
    &ReadScalarField<RawValue<16>, false>,  // Vector4
    &ReadScalarField<RawValue<16>, false>,  // Rect
    &ReadScalarField<RawValue<16>, false>,  // Quaternion
    &ReadMatrixField,
    &ReadScalarField<RawValue<24>, false>,  // Bounds
    &ReadScalarField<RawValue<16>, false>,  // Color
    &ReadScalarField<RawValue<4>, false>,   // Color32: its bytes stay in stored order
    &ReadScalarField<int32_t, false>,       // LayerMask
    &ReadWrappedField<AnimationCurve>,
    &ReadWrappedField<Gradient>,
    &ReadWrappedField<RectOffset>,
    &ReadWrappedField<GUIStyle>,
    &ReadReferenceField,
};

constexpr ScriptTransferCommandFunction kElementCommands[kScriptFieldKindCount] = {
    nullptr,
    &ReadBoolElements,
    &ReadScalarElements<uint16_t, true>,
    &ReadScalarElements<int8_t, true>,
    &ReadScalarElements<uint8_t, true>,
    &ReadScalarElements<int16_t, true>,
    &ReadScalarElements<uint16_t, true>,
    &ReadScalarElements<int32_t, false>,
    &ReadScalarElements<uint32_t, false>,
    &ReadScalarElements<int64_t, false>,
    &ReadScalarElements<uint64_t, false>,
    &ReadScalarElements<float, false>,
    &ReadScalarElements<double, false>,
    &ReadStringElements,
    &ReadScalarElements<RawValue<12>, false>,
    &ReadScalarElements<RawValue<8>, false>,
    &ReadScalarElements<RawValue<16>, false>,
    &ReadScalarElements<RawValue<16>, false>,
    &ReadScalarElements<RawValue<16>, false>,
    &ReadMatrixElements,
    &ReadScalarElements<RawValue<24>, false>,
    &ReadScalarElements<RawValue<16>, false>,
    &ReadScalarElements<RawValue<4>, false>,
    &ReadScalarElements<int32_t, false>,
    &ReadWrappedElements<AnimationCurve>,
    &ReadWrappedElements<Gradient>,
    &ReadWrappedElements<RectOffset>,
    &ReadWrappedElements<GUIStyle>,
    &ReadReferenceElements,
};

// The fewest stream bytes of a single field of each kind, from an aligned
// start: 1- and 2-byte values are padded to 4.
constexpr uint32_t kFieldMinimumBytes[kScriptFieldKindCount] = {
    0, 4, 4, 4, 4, 4, 4, 4, 4, 8, 8, 4, 8,  // none, Bool .. Double
    4,                                      // String: its length
    12, 8, 16, 16, 16, 64, 24, 16, 4, 4,    // Vector3 .. LayerMask
    (uint32_t)SerializeTraits<AnimationCurve>::kMinimumStreamSize, (uint32_t)SerializeTraits<Gradient>::kMinimumStreamSize,
    (uint32_t)SerializeTraits<RectOffset>::kMinimumStreamSize, (uint32_t)SerializeTraits<GUIStyle>::kMinimumStreamSize,
    12,  // ObjectReference
};

uint32_t FieldMinimumBytes(ScriptTransferCommandFunction callback)
{
    for (int kind = 1; kind < kScriptFieldKindCount; ++kind)
        if (kFieldCommands[kind] == callback)
            return kFieldMinimumBytes[kind];
    return 0;  // the serialization callbacks
}

// The fewest bytes the commands consume: a nested block's fields, 4 for an
// array's count; the elements of an array of nested classes are skipped.
size_t MinimumStreamBytes(const ScriptTransferCommand* commands, size_t count)
{
    size_t total = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const ScriptTransferCommand& command = commands[i];
        if (command.callback == &ReadNestedClass)
        {
            const size_t nested = (size_t)reinterpret_cast<const NestedClassPayload*>(command.payload)->commandCount;
            total += MinimumStreamBytes(commands + i + 1, nested);
            i += nested;
        }
        else if (command.callback == &ReadArrayField)
        {
            const ArrayFieldPayload& array = *reinterpret_cast<const ArrayFieldPayload*>(command.payload);
            total += 4;
            if (array.elementCommand == &ReadNestedClassArray)
                i += (size_t)array.commandCount;
        }
        else
            total += FieldMinimumBytes(command.callback);
    }
    return total;
}

// The instance a nested block is read into: a struct in place, an existing
// object as it is, a null one created, constructed and stored first; none
// without a holder, when the block's bytes are read into scratch storage.
ScriptTransferRunArguments ReaderNestedInstance(const ScriptFieldDescriptor& descriptor,
    const ScriptTransferRunArguments& holder)
{
    if (holder.instance == nullptr)
        return ScriptTransferRunArguments{1, nullptr, descriptor.klass};
    if (descriptor.typeCode == kTypeCodeValueType)
        return ScriptTransferRunArguments{0, ScriptFieldAddress(holder, descriptor.offset), descriptor.klass};
    return GetOrCreateFieldObject(holder, descriptor.field, true);
}

void ReadNestedClass(const void* payload, ScriptTransferRunContext& context)
{
    const NestedClassPayload& nested = *static_cast<const NestedClassPayload*>(payload);
    const ScriptTransferCommand* commands = TakeNestedScriptCommands(context, nested.commandCount);
    RunNestedScriptCommands(commands, (size_t)nested.commandCount, context.transfer,
        ReaderNestedInstance(nested.descriptor, context));
}

void ReadNestedClassArray(const void* payload, ScriptTransferRunContext& context)
{
    const ArrayFieldPayload& array = *static_cast<const ArrayFieldPayload*>(payload);
    const size_t commandCount = (size_t)array.commandCount;
    const ScriptTransferCommand* commands = TakeNestedScriptCommands(context, array.commandCount);
    size_t minimum = MinimumStreamBytes(commands, commandCount);
    const int32_t count = ReadElementCount(CacheOf(context), minimum != 0 ? minimum : 1);
    ScriptArrayRef& reference = ArrayOf(context);
    ScriptingClassPtr elementClass = array.descriptor.elementClass;
    const bool keep = ResizeScriptArrayRef(context, reference, elementClass, count);
    for (int32_t i = 0; i < count; ++i)
    {
        const ScriptTransferRunArguments element = keep ? NestedArrayElementIterator(reference, elementClass, i)
                                                        : ScriptTransferRunArguments{1, nullptr, elementClass};
        RunNestedScriptCommands(commands, commandCount, context.transfer, element);
    }
}

void ReadArrayField(const void* payload, ScriptTransferRunContext& context)
{
    const ArrayFieldPayload& array = *static_cast<const ArrayFieldPayload*>(payload);
    ScriptArrayAccessor accessor(context, array.descriptor.field);
    ScriptArrayRef reference = accessor.GetArray();
    ScriptElementContext elements;
    static_cast<ScriptTransferRunContext&>(elements) = context;
    // A list that could not be made leaves its elements nowhere to go.
    if (!accessor.HasHolder())
        elements.instance = nullptr;
    elements.array = &reference;
    array.elementCommand(payload, elements);
    if (reference.count != -1)
        accessor.SetArray(reference);
}
}

const ScriptTransferKindCommands& GetStreamedReaderCommands()
{
    static const ScriptTransferKindCommands s_Commands{{kScriptTransferStreamedReader, 0},
        GetStreamedReaderSerializationCallback(), kFieldCommands, kElementCommands, &ReadNestedClass, &ReadArrayField,
        &ReadNestedClassArray};
    return s_Commands;
}
