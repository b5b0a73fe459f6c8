/*
 * Writes the serialized fields of a script object to a binary stream as a flat run of values with
 * no names or type marks. The work is split into small commands, picked from two tables by field
 * kind: one for a single field, one for the elements of an array. A field command reads the value
 * at its descriptor's offset in the instance and passes it to the writer held in the run context.
 * The array command finds the array first and hands it to an element command, which writes the
 * count before the values. Nested classes run their own commands on the same writer.
 */
#include "Runtime/Mono/Serialization/StreamedWriterCommands.h"

#include <cstring>

#include "Runtime/Mono/Serialization/ScriptFieldSelection.h"
#include "Runtime/Mono/Serialization/ScriptFieldValues.h"
#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"
#include "Runtime/Serialize/Transfer/StreamedWriter.h"

namespace
{
// A fixed-size value moved as its bytes.
template<size_t N>
struct RawValue
{
    // A plain byte array has no padding, so sizeof is exactly N and the value goes out unchanged
    // whatever its members are. Kinds of equal size share one instantiation: Vector4, Rect,
    // Quaternion and Color all use RawValue<16>.
    unsigned char bytes[N];
};

// The cast is unchecked: these commands may only be run with a StreamedWriter as the transfer,
// which is what the StreamedWriter overload of TransferScriptObject passes.
StreamedWriter& WriterOf(const ScriptTransferRunContext& context)
{
    return *static_cast<StreamedWriter*>(context.transfer);
}

// T must be trivially copyable and exactly as wide as the script field, since sizeof(T) bytes are
// copied with no look at the field's type. For strings and objects the bytes copied are the
// reference itself, not what it refers to.
template<class T>
T ReadField(const ScriptTransferRunContext& context, const ScriptFieldDescriptor& descriptor)
{
    T value;
    std::memcpy(&value, ScriptFieldAddress(context, descriptor.offset), sizeof(T));
    return value;
}

// The script side stores the matrix column by column; the stream goes row by row.
RawValue<64> MatrixRowByRow(const RawValue<64>& columns)
{
    float in[16];
    float out[16];
    std::memcpy(in, columns.bytes, sizeof(in));
    // Row 1, column 2 lies at in[1 + 4 * 2] = in[9] and goes to out[1 * 4 + 2] = out[6]. The
    // reader has to apply the inverse, or matrices come back transposed.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out[row * 4 + column] = in[row + 4 * column];
    RawValue<64> rows;
    std::memcpy(rows.bytes, out, sizeof(out));
    return rows;
}

// The length counts only the text bytes, not the padding, so a reader must align by itself after
// them. From a 4-aligned position a 5-byte string takes 4 + 5 + 3 = 12 bytes, and an empty one
// just the 4 bytes of its zero length.
void WriteString(StreamedWriter& writer, const char* data, size_t size)
{
    CachedWriter& cache = writer.GetCachedWriter();
    cache.Write((uint32_t)size);
    if (size != 0)
        cache.Write(data, size);
    writer.Align();
}

void WriteReference(StreamedWriter& writer, int32_t instanceID)
{
    writer.TransferPPtr(instanceID);
}

// ---- Single fields ----

template<class T, bool kAlign>
void WriteScalarField(const void* payload, ScriptTransferRunContext& context)
{
    StreamedWriter& writer = WriterOf(context);
    // With kAlign a single byte written at a 4-aligned position is followed by three bytes of
    // padding, so the next field starts on a multiple of four again. Four- and eight-byte values
    // keep that alignment without help.
    writer.GetCachedWriter().Write(ReadField<T>(context, ScriptFieldDescriptorOf(payload)));
    if (kAlign)
        writer.Align();
}

void WriteMatrixField(const void* payload, ScriptTransferRunContext& context)
{
    WriterOf(context).GetCachedWriter().Write(MatrixRowByRow(ReadField<RawValue<64>>(context, ScriptFieldDescriptorOf(payload))));
}

void WriteStringField(const void* payload, ScriptTransferRunContext& context)
{
    // The text is converted before anything is written, because the length in front is that of the
    // UTF-8 bytes and not of the script string: one accented letter can be one character there and
    // two bytes here.
    EngineString text;
    StringToNative(ReadField<ScriptingStringPtr>(context, ScriptFieldDescriptorOf(payload)), text);
    WriteString(WriterOf(context), text.data(), text.size());
}

void WriteReferenceField(const void* payload, ScriptTransferRunContext& context)
{
    WriteReference(WriterOf(context),
        ScriptingObjectGetInstanceID(ReadField<ScriptingObjectPtr>(context, ScriptFieldDescriptorOf(payload))));
}

// A null field writes what a newly constructed object of the class holds,
// the default native value, and stays null. No object is made for it: it
// would hold a native record that only its finaliser frees, once per write.
// A set field is written straight from its native value, which writing only
// reads: a copy would cost a curve its key array's allocation.
template<class Native>
void WriteWrappedField(const void* payload, ScriptTransferRunContext& context)
{
    Native* native = GetWrappedNativeValue<Native>(ReadField<ScriptingObjectPtr>(context, ScriptFieldDescriptorOf(payload)));
    if (native != nullptr)
    {
        SerializeTraits<Native>::Transfer(*native, WriterOf(context));
        return;
    }
    Native value;
    SerializeTraits<Native>::Transfer(value, WriterOf(context));
}

// ---- Array elements ----

// Writes the count and answers the array.
const ScriptArrayRef& BeginElements(ScriptTransferRunContext& context)
{
    // The count goes out first, so element commands call this once, before their values. It
    // expects a count of zero or more; WriteArrayField has already turned the negative count of a
    // missing array into 0.
    const ScriptArrayRef& array = ScriptElementArrayOf(context);
    WriterOf(context).GetCachedWriter().Write((int32_t)array.count);
    return array;
}

template<class T, bool kAlign>
void WriteScalarElements(const void*, ScriptTransferRunContext& context)
{
    const ScriptArrayRef& array = BeginElements(context);
    // Values are gathered into temporary storage and written as one block, with alignment once at
    // the end instead of after each value. Three uint16_t elements take 4 bytes of count, 6 of
    // data and 2 of padding, while three separate uint16_t fields take 12.
    ScriptPlainVector<T> values(kMemTempAlloc);
    GatherPlainValues(values, array);
    StreamedWriter& writer = WriterOf(context);
    // An empty array has no block to write, but the alignment below still runs.
    if (values.size() != 0)
        writer.GetCachedWriter().Write(values.data(), values.size() * sizeof(T));
    if (kAlign)
        writer.Align();
}

void WriteMatrixElements(const void*, ScriptTransferRunContext& context)
{
    const ScriptArrayRef& array = BeginElements(context);
    ScriptPlainVector<RawValue<64>> values(kMemTempAlloc);
    GatherPlainValues(values, array);
    CachedWriter& cache = WriterOf(context).GetCachedWriter();
    // Matrices can't go out as one block like other fixed-size values, because each has to be
    // reordered first.
    for (const RawValue<64>& value : values)
        cache.Write(MatrixRowByRow(value));
}

void WriteStringElements(const void*, ScriptTransferRunContext& context)
{
    const ScriptArrayRef& array = BeginElements(context);
    ScriptTempVector<ScriptTempString> values;
    GatherStrings(values, array);
    // Each string is aligned on its own, so padding can lie between elements and nothing more is
    // needed after the last one.
    for (const ScriptTempString& value : values)
        WriteString(WriterOf(context), value.data(), value.size());
}

void WriteReferenceElements(const void*, ScriptTransferRunContext& context)
{
    const ScriptArrayRef& array = BeginElements(context);
    ScriptPlainVector<ScriptReferenceRecord> values(kMemTempAlloc);
    GatherReferences(values, array);
    for (const ScriptReferenceRecord& value : values)
        WriteReference(WriterOf(context), value.instanceID);
}

template<class Native>
void WriteWrappedElements(const void*, ScriptTransferRunContext& context)
{
    const ScriptArrayRef& array = BeginElements(context);
    ScriptTempVector<Native> values;
    GatherWrappedValues(values, array);
    for (Native& value : values)
        SerializeTraits<Native>::Transfer(value, WriterOf(context));
}

// ---- Arrays, nested classes ----

void WriteArrayField(const void* payload, ScriptTransferRunContext& context)
{
    const ArrayFieldPayload& array = *static_cast<const ArrayFieldPayload*>(payload);
    ScriptArrayAccessor accessor(context, array.descriptor);
    ScriptArrayRef reference = accessor.GetArray();
    // Nothing to write for a missing array but its count: no array is made.
    if (reference.count < 0)
        reference = ScriptArrayRef{nullptr, 0};
    // Only the base part of the element context is copied from the run context; the array is added
    // to it. It points at the local `reference`, so an element command must not keep the pointer
    // after it returns.
    ScriptElementContext elements;
    static_cast<ScriptTransferRunContext&>(elements) = context;
    elements.array = &reference;
    array.elementCommand(payload, elements);
}

void WriteNestedClass(const void* payload, ScriptTransferRunContext& context)
{
    const NestedClassPayload& nested = *static_cast<const NestedClassPayload*>(payload);
    const ScriptTransferCommand* commands = TakeNestedScriptCommands(context, nested.commandCount);
    // The members follow directly in the stream with no count or mark around them, so a reader
    // must run the same commands in the same order to stay in step.
    RunNestedScriptCommands(commands, (size_t)nested.commandCount, context.transfer,
        GetNestedClassInstance(nested, context));
}

void WriteNestedClassArray(const ArrayFieldPayload& payload, const ScriptTransferCommand* commands,
    ScriptTransferRunContext& context)
{
    const ScriptArrayRef& array = BeginElements(context);
    // One command list serves all elements, run again from its start for each. The caller takes
    // the list before the count is looked at, so an empty array takes it too and then runs
    // nothing.
    for (int32_t i = 0; i < array.count; ++i)
        RunNestedScriptCommands(commands, (size_t)payload.commandCount, context.transfer,
            NestedArrayElementIterator(array, payload.descriptor.elementClass, i));
}

void NestedClassArrayElements(const void* payload, ScriptTransferRunContext& context)
{
    const ArrayFieldPayload& array = *static_cast<const ArrayFieldPayload*>(payload);
    const ScriptTransferCommand* commands = TakeNestedScriptCommands(context, array.commandCount);
    WriteNestedClassArray(array, commands, context);
}

// Bool and UInt8 share one command, Char and UInt16 another.
constexpr ScriptTransferCommandFunction kFieldCommands[kScriptFieldKindCount] = {
    nullptr,
    &WriteScalarField<uint8_t, true>,    // Bool
    &WriteScalarField<uint16_t, true>,   // Char
    &WriteScalarField<int8_t, true>,     // SInt8
    &WriteScalarField<uint8_t, true>,    // UInt8
    &WriteScalarField<int16_t, true>,    // SInt16
    &WriteScalarField<uint16_t, true>,   // UInt16
    &WriteScalarField<int32_t, false>,   // SInt32
    &WriteScalarField<uint32_t, false>,  // UInt32
    &WriteScalarField<int64_t, false>,   // SInt64
    &WriteScalarField<uint64_t, false>,  // UInt64
    &WriteScalarField<float, false>,     // Float
    &WriteScalarField<double, false>,    // Double
    &WriteStringField,
    &WriteScalarField<RawValue<12>, false>,  // Vector3
    &WriteScalarField<RawValue<8>, false>,   // Vector2
    &WriteScalarField<RawValue<16>, false>,  // Vector4
    &WriteScalarField<RawValue<16>, false>,  // Rect
    &WriteScalarField<RawValue<16>, false>,  // Quaternion
    &WriteMatrixField,
    &WriteScalarField<RawValue<24>, false>,  // Bounds
    &WriteScalarField<RawValue<16>, false>,  // Color
    &WriteScalarField<RawValue<4>, false>,   // Color32
    &WriteScalarField<int32_t, false>,       // LayerMask
    &WriteWrappedField<AnimationCurve>,
    &WriteWrappedField<Gradient>,
    &WriteWrappedField<RectOffset>,
    &WriteWrappedField<GUIStyle>,
    &WriteReferenceField,
};

// Entries must stand in the same order as in kFieldCommands, as the field kind is the index into
// both: SInt8 is entry 3 in each. A missing entry at the end would still compile and leave a null
// command there.
constexpr ScriptTransferCommandFunction kElementCommands[kScriptFieldKindCount] = {
    nullptr,
    &WriteScalarElements<uint8_t, true>,
    &WriteScalarElements<uint16_t, true>,
    &WriteScalarElements<int8_t, true>,
    &WriteScalarElements<uint8_t, true>,
    &WriteScalarElements<int16_t, true>,
    &WriteScalarElements<uint16_t, true>,
    &WriteScalarElements<int32_t, false>,
    &WriteScalarElements<uint32_t, false>,
    &WriteScalarElements<int64_t, false>,
    &WriteScalarElements<uint64_t, false>,
    &WriteScalarElements<float, false>,
    &WriteScalarElements<double, false>,
    &WriteStringElements,
    &WriteScalarElements<RawValue<12>, false>,
    &WriteScalarElements<RawValue<8>, false>,
    &WriteScalarElements<RawValue<16>, false>,
    &WriteScalarElements<RawValue<16>, false>,
    &WriteScalarElements<RawValue<16>, false>,
    &WriteMatrixElements,
    &WriteScalarElements<RawValue<24>, false>,
    &WriteScalarElements<RawValue<16>, false>,
    &WriteScalarElements<RawValue<4>, false>,
    &WriteScalarElements<int32_t, false>,
    &WriteWrappedElements<AnimationCurve>,
    &WriteWrappedElements<Gradient>,
    &WriteWrappedElements<RectOffset>,
    &WriteWrappedElements<GUIStyle>,
    &WriteReferenceElements,
};
}

const ScriptTransferKindCommands& GetStreamedWriterCommands()
{
    // Built on the first call and kept for the rest of the program, so callers may hold the
    // reference. The initialisation of a local static is thread-safe, which matters as transfers
    // run on two threads.
    static const ScriptTransferKindCommands s_Commands{{kScriptTransferStreamedWriter, 0},
        GetStreamedWriterSerializationCallback(), kFieldCommands, kElementCommands, &WriteNestedClass, &WriteArrayField,
        &NestedClassArrayElements};
    return s_Commands;
}
