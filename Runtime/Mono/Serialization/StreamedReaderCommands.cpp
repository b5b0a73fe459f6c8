#include "Runtime/Mono/Serialization/StreamedReaderCommands.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MainThread.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/ScriptFieldSelection.h"
#include "Runtime/Mono/Serialization/ScriptFieldValues.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ScriptingEngineObject.h"
#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Runtime/Serialize/Transfer/StreamedSwapReader.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"

namespace
{
constexpr int32_t kTypeCodeValueType = 17;
constexpr int32_t kTypeCodeArray = 29;
// Strings this long are converted from the stack.
constexpr size_t kShortStringBytes = 256;

template<size_t N>
struct RawValue
{
    unsigned char bytes[N];
};

template<class Reader>
Reader& ReaderOf(const ScriptTransferRunContext& context)
{
    return *static_cast<Reader*>(context.transfer);
}

template<class Reader>
CachedReader& CacheOf(const ScriptTransferRunContext& context)
{
    return ReaderOf<Reader>(context).GetCachedReader();
}

// Data of the other byte order hold every value of `word` bytes reversed;
// the values of a block (a vector's floats, an array's elements) are turned
// back one by one. Words of one byte (and the packed colour, whose four
// bytes are its channels) stay as stored.
template<class Reader>
void RestoreByteOrder(void* data, size_t bytes, size_t word)
{
    if constexpr (Reader::kSwapsEndianness)
    {
        unsigned char* at = static_cast<unsigned char*>(data);
        for (size_t offset = 0; offset + word <= bytes; offset += word)
        {
            if (word == 2)
                SwapEndianBytes(*reinterpret_cast<uint16_t*>(at + offset));
            else if (word == 4)
                SwapEndianBytes(*reinterpret_cast<uint32_t*>(at + offset));
            else if (word == 8)
                SwapEndianBytes(*reinterpret_cast<uint64_t*>(at + offset));
        }
    }
    else
    {
        (void)data;
        (void)bytes;
        (void)word;
    }
}

// A 32-bit count or length in the stream's byte order.
template<class Reader, class T>
void ReadWord(CachedReader& cache, T& value)
{
    cache.Read(value);
    RestoreByteOrder<Reader>(&value, sizeof(T), sizeof(T));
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

// Whether `current` holds exactly the ASCII text `data` (`length` bytes).
bool HoldsAsciiText(ScriptingStringPtr current, const char* data, size_t length)
{
    if (current == nullptr || (size_t)covane::StringLength(current) != length)
        return false;
    const char16_t* chars = covane::StringChars(current);
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char byte = (unsigned char)data[i];
        if (byte >= 0x80 || chars[i] != (char16_t)byte)
            return false;
    }
    return true;
}

// A stored string: a new managed string cut at the first zero byte (one
// U+FFFD per invalid UTF-8 sequence), or null when `make` is false. Strings
// never change, so `current` (the field's string) is answered when it holds
// the same ASCII text: a read of unchanged data allocates nothing.
template<class Reader>
ScriptingStringPtr ReadString(CachedReader& cache, bool make, ScriptingStringPtr current = nullptr)
{
    uint32_t size = 0;
    ReadWord<Reader>(cache, size);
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
    if (HoldsAsciiText(current, data, length))
        return current;
    return ScriptingStringNewLength(data, length);
}

// A stored reference as the object it names; null for none, and without
// resolving when `resolve` is false.
template<class Reader>
ScriptingObjectPtr ReadReference(Reader& reader, const ScriptFieldDescriptor& descriptor, bool resolve)
{
    int32_t instanceID = 0;
    reader.TransferPPtr(instanceID);
    if (!resolve)
        return nullptr;
    return ResolveScriptReference(instanceID, (int)reader.GetFlags(), descriptor);
}

// ---- Single fields ----

// `kWord`: the width of the values the field is made of (see RestoreByteOrder).
template<class Reader, class T, bool kAlign, size_t kWord = sizeof(T)>
void ReadScalarField(const void* payload, ScriptTransferRunContext& context)
{
    CachedReader& cache = CacheOf<Reader>(context);
    T value;
    cache.Read(value);
    RestoreByteOrder<Reader>(&value, sizeof(T), kWord);
    std::memcpy(ScriptFieldReadTarget(context, ScriptFieldDescriptorOf(payload).offset), &value, sizeof(T));
    if (kAlign)
        cache.Align();
}

template<class Reader>
void ReadBoolField(const void* payload, ScriptTransferRunContext& context)
{
    CachedReader& cache = CacheOf<Reader>(context);
    uint8_t byte = 0;
    cache.Read(byte);
    const bool value = byte != 0;
    std::memcpy(ScriptFieldReadTarget(context, ScriptFieldDescriptorOf(payload).offset), &value, 1);
    cache.Align();
}

template<class Reader>
void ReadMatrixField(const void* payload, ScriptTransferRunContext& context)
{
    RawValue<64> value;
    CacheOf<Reader>(context).Read(value);
    RestoreByteOrder<Reader>(value.bytes, sizeof(value), 4);
    MatrixColumnByColumn(value.bytes);
    std::memcpy(ScriptFieldReadTarget(context, ScriptFieldDescriptorOf(payload).offset), &value, sizeof(value));
}

template<class Reader>
void ReadStringField(const void* payload, ScriptTransferRunContext& context)
{
    void* target = ScriptFieldReadTarget(context, ScriptFieldDescriptorOf(payload).offset);
    ScriptingStringPtr current = nullptr;
    if (context.instance != nullptr)
        std::memcpy(&current, target, sizeof(current));
    ScriptingStringPtr string = ReadString<Reader>(CacheOf<Reader>(context), context.instance != nullptr, current);
    std::memcpy(target, &string, sizeof(string));
}

// The object a field already holds, when it is the live object bound to
// `instanceID`: what resolving the ID would answer, without the registry
// look-up. Null when that cannot be told here (another object, one no
// longer bound, a loading thread's read, which must go through the
// registry's locks). The field's own type admits what it holds, so the class
// check a resolved object gets has nothing to refuse.
ScriptingObjectPtr HeldReference(ScriptingObjectPtr current, int32_t instanceID, int transferFlags)
{
    if (current == nullptr || instanceID == 0 || (transferFlags & kThreadedSerialization) != 0 ||
        !CurrentThreadIsMainThread())
        return nullptr;
    const ScriptingEngineObject* held = static_cast<const ScriptingEngineObject*>(current);
    const ::Object* native = static_cast<const ::Object*>(held->cachedPtr);
    if (held->instanceID != instanceID || native == nullptr || native->GetInstanceID() != instanceID ||
        native->GetCachedScriptingObject() != current)
        return nullptr;
    return current;
}

template<class Reader>
void ReadReferenceField(const void* payload, ScriptTransferRunContext& context)
{
    const ScriptFieldDescriptor& descriptor = ScriptFieldDescriptorOf(payload);
    Reader& reader = ReaderOf<Reader>(context);
    int32_t instanceID = 0;
    reader.TransferPPtr(instanceID);
    if (context.instance == nullptr)
    {
        ScriptingObjectPtr none = nullptr;
        std::memcpy(ScriptFieldReadTarget(context, descriptor.offset), &none, sizeof(none));
        return;
    }
    // An unchanged reference (the common case of a re-read) keeps the field's object.
    void* target = ScriptFieldReadTarget(context, descriptor.offset);
    ScriptingObjectPtr current = nullptr;
    std::memcpy(&current, target, sizeof(current));
    const int flags = (int)reader.GetFlags();
    if (HeldReference(current, instanceID, flags) != nullptr)
        return;
    ScriptingObjectPtr object = ResolveScriptReference(instanceID, flags, descriptor);
    std::memcpy(target, &object, sizeof(object));
}

// A run of plain fields read one by one, as each field's own command reads
// it: where the run does not lie whole in the block from an aligned
// position, or there is no instance.
__attribute__((noinline)) void ReadPlainFieldsOneByOne(const PlainFieldRunPayload& run,
    ScriptTransferRunContext& context)
{
    CachedReader& cache = CacheOf<StreamedReader>(context);
    for (uint32_t i = 0; i < run.count; ++i)
    {
        const PlainFieldRunEntry& entry = run.entries[i];
        unsigned char value[24];
        cache.Read(value, entry.shape.bytes);
        if (entry.shape.isBool)
            value[0] = value[0] != 0 ? 1 : 0;
        std::memcpy(ScriptFieldReadTarget(context, entry.offset), value, entry.shape.bytes);
        if (entry.shape.align)
            cache.Align();
    }
}

// A run of plain fields, copied straight out of the reader's block.
void ReadPlainFieldRun(const void* payload, ScriptTransferRunContext& context)
{
    const PlainFieldRunPayload& run = *static_cast<const PlainFieldRunPayload*>(payload);
    CachedReader& cache = CacheOf<StreamedReader>(context);
    if (context.instance == nullptr || !cache.IsAlignedInBlock() || cache.BytesInBlock() < run.streamBytes)
    {
        ReadPlainFieldsOneByOne(run, context);
        return;
    }
    const uint8_t* from = cache.BlockCursor();
    char* instance = static_cast<char*>(context.instance) - (context.isObject ? 0 : (int32_t)covane::kObjectHeaderSize);
    const PlainFieldRunEntry* entry = run.entries;
    const PlainFieldRunEntry* const end = entry + run.count;
    for (; entry != end; ++entry)
    {
        char* to = instance + entry->offset;
        const size_t bytes = entry->shape.bytes;
        if (bytes < 4)
        {
            // One- and two-byte values are padded to a word in the stream.
            if (entry->shape.isBool)
                *to = from[0] != 0 ? 1 : 0;
            else
                std::memcpy(to, from, bytes);
            from += 4;
            continue;
        }
        // Every shape of 4 bytes or more is whole 4-byte words.
        for (size_t word = 0; word < bytes; word += 4)
            std::memcpy(to + word, from + word, 4);
        from += bytes;
    }
    cache.SkipInBlock(run.streamBytes);
}

template<class Reader, class Native>
void ReadWrappedField(const void* payload, ScriptTransferRunContext& context)
{
    const ScriptFieldDescriptor& descriptor = ScriptFieldDescriptorOf(payload);
    ScriptingObjectPtr* slot = context.instance != nullptr
        ? static_cast<ScriptingObjectPtr*>(ScriptFieldAddress(context, descriptor.offset))
        : nullptr;
    // A streamed read sets every member, so an existing native value is read
    // in place: the same as reading a default value and copying it over.
    if (Native* native = slot != nullptr ? GetWrappedNativeValue<Native>(*slot) : nullptr)
    {
        SerializeTraits<Native>::Transfer(*native, ReaderOf<Reader>(context));
        if constexpr (std::is_same_v<Native, GUIStyle>)
            InvokeGUIStyleAfterDeserialize(*slot);
        return;
    }
    Native value;
    SerializeTraits<Native>::Transfer(value, ReaderOf<Reader>(context));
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

// The stored count; 0, after the cached reader's range error, when it is
// negative or that many elements of `minimumBytes` cannot fit in the bytes
// left. Nothing is made from a count before it passes here.
template<class Reader>
int32_t ReadElementCount(CachedReader& cache, size_t minimumBytes)
{
    int32_t stored = 0;
    ReadWord<Reader>(cache, stored);
    const uint64_t count = stored < 0 ? UINT64_MAX : (uint64_t)stored;
    return cache.CheckCount(count, minimumBytes) ? stored : 0;
}

// The elements' bytes into the array, or past them when it is not kept.
template<class Reader, class T, size_t kWord = sizeof(T)>
T* ReadPlainElements(ScriptTransferRunContext& context, const void* payload, int32_t count)
{
    CachedReader& cache = CacheOf<Reader>(context);
    ScriptArrayRef& array = ScriptElementArrayOf(context);
    const size_t size = (size_t)count * sizeof(T);
    if (!ResizeScriptArrayRef(context, array, ScriptFieldDescriptorOf(payload).elementClass, count))
    {
        cache.Skip(size);
        return nullptr;
    }
    if (count == 0)
        return nullptr;
    T* elements = static_cast<T*>(ScriptingArrayElementAddress(array.array, 0, (int)sizeof(T)));
    cache.ReadRaw(elements, size);
    RestoreByteOrder<Reader>(elements, size, kWord);
    return elements;
}

template<class Reader, class T, bool kAlign, size_t kWord = sizeof(T)>
void ReadScalarElements(const void* payload, ScriptTransferRunContext& context)
{
    const int32_t count = ReadElementCount<Reader>(CacheOf<Reader>(context), sizeof(T));
    ReadPlainElements<Reader, T, kWord>(context, payload, count);
    if (kAlign)
        CacheOf<Reader>(context).Align();
}

template<class Reader>
void ReadBoolElements(const void* payload, ScriptTransferRunContext& context)
{
    const int32_t count = ReadElementCount<Reader>(CacheOf<Reader>(context), 1);
    if (uint8_t* bytes = ReadPlainElements<Reader, uint8_t>(context, payload, count))
        for (int32_t i = 0; i < count; ++i)
            bytes[i] = bytes[i] != 0 ? 1 : 0;
    CacheOf<Reader>(context).Align();
}

template<class Reader>
void ReadMatrixElements(const void* payload, ScriptTransferRunContext& context)
{
    const int32_t count = ReadElementCount<Reader>(CacheOf<Reader>(context), 64);
    if (RawValue<64>* matrices = ReadPlainElements<Reader, RawValue<64>, 4>(context, payload, count))
        for (int32_t i = 0; i < count; ++i)
            MatrixColumnByColumn(matrices[i].bytes);
}

template<class Reader>
void ReadStringElements(const void* payload, ScriptTransferRunContext& context)
{
    CachedReader& cache = CacheOf<Reader>(context);
    const int32_t count = ReadElementCount<Reader>(cache, 4);
    ScriptArrayRef& array = ScriptElementArrayOf(context);
    const bool keep = ResizeScriptArrayRef(context, array, ScriptFieldDescriptorOf(payload).elementClass, count);
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingStringPtr current =
            keep ? static_cast<ScriptingStringPtr>(ScriptingArrayGetPointer(array.array, i)) : nullptr;
        ScriptingStringPtr string = ReadString<Reader>(cache, keep, current);
        if (keep && string != current)
            ScriptingArraySetObject(array.array, i, static_cast<ScriptingObjectPtr>(string));
    }
}

template<class Reader>
void ReadReferenceElements(const void* payload, ScriptTransferRunContext& context)
{
    const ScriptFieldDescriptor& descriptor = ScriptFieldDescriptorOf(payload);
    const int32_t count = ReadElementCount<Reader>(CacheOf<Reader>(context), 12);
    ScriptArrayRef& array = ScriptElementArrayOf(context);
    const bool keep = ResizeScriptArrayRef(context, array, descriptor.elementClass, count);
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr object = ReadReference(ReaderOf<Reader>(context), descriptor, keep);
        if (keep)
            ScriptingArraySetObject(array.array, i, object);
    }
}

template<class Reader, class Native>
void ReadWrappedElements(const void* payload, ScriptTransferRunContext& context)
{
    const ScriptFieldDescriptor& descriptor = ScriptFieldDescriptorOf(payload);
    Reader& reader = ReaderOf<Reader>(context);
    const int32_t count = ReadElementCount<Reader>(reader.GetCachedReader(), SerializeTraits<Native>::kMinimumStreamSize);
    ScriptTempVector<Native> values((size_t)count);
    for (Native& value : values)
        SerializeTraits<Native>::Transfer(value, reader);
    ScriptArrayRef& array = ScriptElementArrayOf(context);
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

template<class Reader>
void ReadNestedClass(const void* payload, ScriptTransferRunContext& context);
template<class Reader>
void ReadArrayField(const void* payload, ScriptTransferRunContext& context);
template<class Reader>
void ReadNestedClassArray(const void* payload, ScriptTransferRunContext& context);

// Float records are made of 4-byte words; the packed colour's four bytes are
// its channels and keep their stored order in either byte order.
template<class Reader>
constexpr ScriptTransferCommandFunction kFieldCommands[kScriptFieldKindCount] = {
    nullptr,
    &ReadBoolField<Reader>,
    &ReadScalarField<Reader, uint16_t, true>,    // Char
    &ReadScalarField<Reader, int8_t, true>,      // SInt8
    &ReadScalarField<Reader, uint8_t, true>,     // UInt8
    &ReadScalarField<Reader, int16_t, true>,     // SInt16
    &ReadScalarField<Reader, uint16_t, true>,    // UInt16
    &ReadScalarField<Reader, int32_t, false>,    // SInt32
    &ReadScalarField<Reader, uint32_t, false>,   // UInt32
    &ReadScalarField<Reader, int64_t, false>,    // SInt64
    &ReadScalarField<Reader, uint64_t, false>,   // UInt64
    &ReadScalarField<Reader, float, false>,      // Float
    &ReadScalarField<Reader, double, false>,     // Double
    &ReadStringField<Reader>,
    &ReadScalarField<Reader, RawValue<12>, false, 4>,  // Vector3
    &ReadScalarField<Reader, RawValue<8>, false, 4>,   // Vector2
    &ReadScalarField<Reader, RawValue<16>, false, 4>,  // Vector4
    &ReadScalarField<Reader, RawValue<16>, false, 4>,  // Rect
    &ReadScalarField<Reader, RawValue<16>, false, 4>,  // Quaternion
    &ReadMatrixField<Reader>,
    &ReadScalarField<Reader, RawValue<24>, false, 4>,  // Bounds
    &ReadScalarField<Reader, RawValue<16>, false, 4>,  // Color
    &ReadScalarField<Reader, RawValue<4>, false, 1>,   // Color32: its bytes stay in stored order
    &ReadScalarField<Reader, int32_t, false>,          // LayerMask
    &ReadWrappedField<Reader, AnimationCurve>,
    &ReadWrappedField<Reader, Gradient>,
    &ReadWrappedField<Reader, RectOffset>,
    &ReadWrappedField<Reader, GUIStyle>,
    &ReadReferenceField<Reader>,
};

// The fields the reader moves in runs; the matrix (turned column by column),
// strings, wrapped values and references keep their own commands.
constexpr PlainFieldShape kPlainFieldShapes[kScriptFieldKindCount] = {
    {0, 0, 0},
    {1, 1, 1},                                        // Bool
    {2, 0, 1}, {1, 0, 1}, {1, 0, 1}, {2, 0, 1}, {2, 0, 1},  // Char, SInt8, UInt8, SInt16, UInt16
    {4, 0, 0}, {4, 0, 0}, {8, 0, 0}, {8, 0, 0},       // SInt32 .. UInt64
    {4, 0, 0}, {8, 0, 0},                             // Float, Double
    {0, 0, 0},                                        // String
    {12, 0, 0}, {8, 0, 0}, {16, 0, 0}, {16, 0, 0}, {16, 0, 0},  // Vector3, Vector2, Vector4, Rect, Quaternion
    {0, 0, 0},                                        // Matrix4x4
    {24, 0, 0}, {16, 0, 0}, {4, 0, 0}, {4, 0, 0},     // Bounds, Color, Color32, LayerMask
    {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},       // AnimationCurve, Gradient, RectOffset, GUIStyle
    {0, 0, 0},                                        // ObjectReference
};

template<class Reader>
constexpr ScriptTransferCommandFunction kElementCommands[kScriptFieldKindCount] = {
    nullptr,
    &ReadBoolElements<Reader>,
    &ReadScalarElements<Reader, uint16_t, true>,
    &ReadScalarElements<Reader, int8_t, true>,
    &ReadScalarElements<Reader, uint8_t, true>,
    &ReadScalarElements<Reader, int16_t, true>,
    &ReadScalarElements<Reader, uint16_t, true>,
    &ReadScalarElements<Reader, int32_t, false>,
    &ReadScalarElements<Reader, uint32_t, false>,
    &ReadScalarElements<Reader, int64_t, false>,
    &ReadScalarElements<Reader, uint64_t, false>,
    &ReadScalarElements<Reader, float, false>,
    &ReadScalarElements<Reader, double, false>,
    &ReadStringElements<Reader>,
    &ReadScalarElements<Reader, RawValue<12>, false, 4>,
    &ReadScalarElements<Reader, RawValue<8>, false, 4>,
    &ReadScalarElements<Reader, RawValue<16>, false, 4>,
    &ReadScalarElements<Reader, RawValue<16>, false, 4>,
    &ReadScalarElements<Reader, RawValue<16>, false, 4>,
    &ReadMatrixElements<Reader>,
    &ReadScalarElements<Reader, RawValue<24>, false, 4>,
    &ReadScalarElements<Reader, RawValue<16>, false, 4>,
    &ReadScalarElements<Reader, RawValue<4>, false, 1>,
    &ReadScalarElements<Reader, int32_t, false>,
    &ReadWrappedElements<Reader, AnimationCurve>,
    &ReadWrappedElements<Reader, Gradient>,
    &ReadWrappedElements<Reader, RectOffset>,
    &ReadWrappedElements<Reader, GUIStyle>,
    &ReadReferenceElements<Reader>,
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

template<class Reader>
uint32_t FieldMinimumBytes(ScriptTransferCommandFunction callback)
{
    for (int kind = 1; kind < kScriptFieldKindCount; ++kind)
        if (kFieldCommands<Reader>[kind] == callback)
            return kFieldMinimumBytes[kind];
    return 0;  // the serialization callbacks
}

// The fewest bytes the commands consume: a nested block's fields, 4 for an
// array's count; the elements of an array of nested classes are skipped.
template<class Reader>
size_t MinimumStreamBytes(const ScriptTransferCommand* commands, size_t count)
{
    size_t total = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const ScriptTransferCommand& command = commands[i];
        if (command.callback == &ReadNestedClass<Reader>)
        {
            const size_t nested = (size_t)reinterpret_cast<const NestedClassPayload*>(command.payload)->commandCount;
            total += MinimumStreamBytes<Reader>(commands + i + 1, nested);
            i += nested;
        }
        else if (command.callback == &ReadArrayField<Reader>)
        {
            const ArrayFieldPayload& array = *reinterpret_cast<const ArrayFieldPayload*>(command.payload);
            total += 4;
            if (array.elementCommand == &ReadNestedClassArray<Reader>)
                i += (size_t)array.commandCount;
        }
        else if (command.callback == &ReadPlainFieldRun)
            total += reinterpret_cast<const PlainFieldRunPayload*>(command.payload)->streamBytes;
        else
            total += FieldMinimumBytes<Reader>(command.callback);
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

template<class Reader>
void ReadNestedClass(const void* payload, ScriptTransferRunContext& context)
{
    const NestedClassPayload& nested = *static_cast<const NestedClassPayload*>(payload);
    const ScriptTransferCommand* commands = TakeNestedScriptCommands(context, nested.commandCount);
    RunNestedScriptCommands(commands, (size_t)nested.commandCount, context.transfer,
        ReaderNestedInstance(nested.descriptor, context));
}

template<class Reader>
void ReadNestedClassArray(const void* payload, ScriptTransferRunContext& context)
{
    const ArrayFieldPayload& array = *static_cast<const ArrayFieldPayload*>(payload);
    const size_t commandCount = (size_t)array.commandCount;
    const ScriptTransferCommand* commands = TakeNestedScriptCommands(context, array.commandCount);
    size_t minimum = MinimumStreamBytes<Reader>(commands, commandCount);
    const int32_t count = ReadElementCount<Reader>(CacheOf<Reader>(context), minimum != 0 ? minimum : 1);
    ScriptArrayRef& reference = ScriptElementArrayOf(context);
    ScriptingClassPtr elementClass = array.descriptor.elementClass;
    const bool keep = ResizeScriptArrayRef(context, reference, elementClass, count);
    for (int32_t i = 0; i < count; ++i)
    {
        const ScriptTransferRunArguments element = keep ? NestedArrayElementIterator(reference, elementClass, i)
                                                        : ScriptTransferRunArguments{1, nullptr, elementClass};
        RunNestedScriptCommands(commands, commandCount, context.transfer, element);
    }
}

// The element command of an array field over `reference`, in the holder's context.
inline void RunArrayElements(const ArrayFieldPayload& array, const ScriptTransferRunContext& context,
    ScriptArrayRef& reference)
{
    ScriptElementContext elements;
    static_cast<ScriptTransferRunContext&>(elements) = context;
    elements.array = &reference;
    array.elementCommand(&array, elements);
}

template<class Reader>
void ReadArrayField(const void* payload, ScriptTransferRunContext& context)
{
    const ArrayFieldPayload& array = *static_cast<const ArrayFieldPayload*>(payload);
    if (context.instance != nullptr)
    {
        // A field holding its array, or a list already made, is read and
        // stored in place, as the accessor would; only a missing list needs it.
        void* slot = ScriptFieldAddress(context, array.descriptor.offset);
        if (array.descriptor.typeCode == kTypeCodeArray)
        {
            ScriptingArrayPtr& field = *static_cast<ScriptingArrayPtr*>(slot);
            ScriptArrayRef reference{field, field != nullptr ? ScriptingArrayGetLength(field) : -1};
            RunArrayElements(array, context, reference);
            if (reference.count != -1)
                field = reference.array;
            return;
        }
        if (covane::ListObject* list = *static_cast<covane::ListObject**>(slot))
        {
            ScriptArrayRef reference{nullptr, -1};
            if (list->_items != nullptr)
            {
                // A size beyond the backing array would read past its end.
                const int32_t length = ScriptingArrayGetLength(list->_items);
                const int32_t size = list->_size > length ? length : list->_size;
                reference = ScriptArrayRef{list->_items, size < 0 ? 0 : size};
            }
            RunArrayElements(array, context, reference);
            if (reference.count != -1)
            {
                list->_items = reference.array;
                list->_size = reference.count < 0 ? 0 : reference.count;
            }
            return;
        }
    }
    ScriptArrayAccessor accessor(context, array.descriptor);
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

template<class Reader>
ScriptTransferKindCommands MakeReaderCommands(ScriptTransferKind kind)
{
    return ScriptTransferKindCommands{{kind, 0}, GetStreamedReaderSerializationCallback(), kFieldCommands<Reader>,
        kElementCommands<Reader>, &ReadNestedClass<Reader>, &ReadArrayField<Reader>, &ReadNestedClassArray<Reader>};
}
}

const ScriptTransferKindCommands& GetStreamedReaderCommands()
{
    static const ScriptTransferKindCommands s_Commands = [] {
        ScriptTransferKindCommands commands = MakeReaderCommands<StreamedReader>(kScriptTransferStreamedReader);
        commands.plainFieldRun = &ReadPlainFieldRun;
        commands.plainFields = kPlainFieldShapes;
        return commands;
    }();
    return s_Commands;
}

const ScriptTransferKindCommands& GetStreamedSwapReaderCommands()
{
    static const ScriptTransferKindCommands s_Commands =
        MakeReaderCommands<StreamedSwapReader>(kScriptTransferStreamedSwapReader);
    return s_Commands;
}
