/*
 * Supports the script-field serialization tests by moving script instances to and from byte
 * vectors, turning transfer command lists into readable text, and registering the probe classes
 * those tests use. A test looks a class up by name, then writes an instance, reads bytes into one,
 * or builds its command list and records it. The registrations pair a C++ struct with a table of
 * field names, types, offsets and flags, so struct and table have to change together. Callback
 * events and style refreshes collect in process-wide state, which the test using them has to
 * reset.
 */
#include "Tests/Runtime/Mono/ScriptFieldProbes.h"

#include <deque>
#include <mutex>

#include "Platform/ScriptRuntime/AttributeRecords.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/ScriptFieldSelection.h"
#include "Runtime/Mono/Serialization/TransferScriptObject.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Runtime/Serialize/Transfer/StreamedWriter.h"

namespace kemratests
{
// The namespace is fixed here, so callers pass the bare name: "Inner", not the full
// "KemraTests.Inner" held in kScriptTypeName.
ScriptingClassPtr FieldProbeClass(const char* name)
{
    return TestClass("KemraTests", name);
}

// The writer goes through a cache into a temporary buffer, and the result is copied into an
// ordinary vector so that it outlives that buffer.
std::vector<uint8_t> WriteScriptFields(void* instance, ScriptingClassPtr klass, MonoScriptCache* cache,
    TransferInstructionFlags flags)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer(flags);
    // The writer needs its sink before the transfer starts, since the transfer itself is given no
    // destination.
    writer.GetCachedWriter().InitWrite(sink);
    TransferScriptObject(writer, static_cast<ScriptingObjectPtr>(instance), klass, cache);
    // Completing has to come before the copy below, which takes whatever the buffer holds at that
    // moment.
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// The word cleared is the first one after the object header, so this suits only wrappers that keep
// their native pointer as their first field. The finaliser must run before the clearing, because
// it needs the pointer to find what to free.
void FinalizeWrappedNow(covane::Object* wrapper)
{
    if (wrapper == nullptr)
        return;
    // A class without a finaliser has null here; the call is then skipped, but the pointer is
    // still cleared.
    if (covane::Finalizer finalizer = covane::ObjectGetClass(wrapper)->finalizer)
        finalizer(wrapper);
    *reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + covane::kObjectHeaderSize) = nullptr;
}

// Mirrors WriteScriptFields and needs the same class and matching flags to make sense of the
// bytes. Comparing the result with bytes.size() shows whether the reader consumed everything the
// writer produced.
uint64_t ReadScriptFields(const std::vector<uint8_t>& bytes, void* instance, ScriptingClassPtr klass,
    MonoScriptCache* cache, TransferInstructionFlags flags)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    // The reader works on a dynamic_array, so the bytes are copied first. An empty vector gives
    // two equal pointers and therefore an empty buffer.
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    StreamedReader reader(flags, kMemTempAlloc);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    TransferScriptObject(reader, static_cast<ScriptingObjectPtr>(instance), klass, cache);
    return reader.GetCachedReader().End();
}

// A command carries no type tag, so its callback is compared with those of the kind, and the match
// decides which payload type the bytes are cast to. The kind must be the one the list was built
// with; with another, commands would fall through to the last branch and be read as single fields.
std::vector<std::string> RecordCommands(const ScriptTransferCommandArray& commands,
    const ScriptTransferKindCommands& kind)
{
    std::vector<std::string> lines;
    for (const ScriptTransferCommand& command : commands)
    {
        // The nested, array and single-field branches take the name through this view, which
        // relies on their payloads starting with a ScriptFieldDescriptor. The callback and run
        // branches leave it untouched and use their own payload types.
        const ScriptFieldDescriptor& descriptor = *reinterpret_cast<const ScriptFieldDescriptor*>(command.payload);
        if (command.callback == kind.serializationCallback)
        {
            const auto& callback = *reinterpret_cast<const SerializationCallbackPayload*>(command.payload);
            lines.push_back(callback.isBefore ? "before" : "after");
        }
        else if (command.callback == kind.nestedClass)
        {
            // The number is the count of commands for the nested class, not of its fields: a field
            // inner with two commands gives "nested:inner(2)".
            const auto& nested = *reinterpret_cast<const NestedClassPayload*>(command.payload);
            lines.push_back("nested:" + std::string(descriptor.name) + "(" + std::to_string(nested.commandCount) + ")");
        }
        else if (command.callback == kind.arrayField)
        {
            const auto& array = *reinterpret_cast<const ArrayFieldPayload*>(command.payload);
            std::string line = "array:" + std::string(descriptor.name);
            // The element command tells arrays of nested classes from the rest. An array items
            // whose elements take three commands gives "array:items(3)", while a float array
            // called floats gives just "array:floats".
            if (array.elementCommand == kind.nestedClassArrayElements)
                line += "(" + std::to_string(array.commandCount) + ")";
            lines.push_back(line);
        }
        else if (command.callback == kind.plainFieldRun)
        {
            // A run merges several plain fields into one command, so their names are not reported:
            // three merged fields give the single line "run:3".
            const auto& run = *reinterpret_cast<const PlainFieldRunPayload*>(command.payload);
            lines.push_back("run:" + std::to_string(run.count));
        }
        else
            lines.push_back("field:" + std::string(descriptor.name));
    }
    return lines;
}

// Pass the same kind on to RecordCommands, which recognises commands by that kind's callbacks.
ScriptTransferCommandList BuildCommands(ScriptingClassPtr klass, const ScriptTransferKindCommands& kind)
{
    ScriptTransferCommandList list;
    BuildScriptTransferCommands(MakeScriptCommandBuildContext(klass, kind), list, false);
    return list;
}

// The header only declares this static member, so it needs one definition here. It is registered
// below as a static field, the filter's case of a field that lies outside the instance.
int32_t FilterProbe::s_Shared = 0;

// The list is created on first use and shared by all the callback probes. The callbacks only
// append, so a test that checks exact contents has to clear it first.
std::vector<std::string>& CallbackEvents()
{
    static std::vector<std::string> s_Events;
    return s_Events;
}

void CallbackBase::OnBeforeSerialize()
{
    // Finding 7 in the written data shows that the callback ran before the field was written, as
    // it replaces whatever the test had stored.
    baseValue = 7;
    // The name comes from the object's runtime class, so a CallbackDerived instance logs "before
    // CallbackDerived" although the method belongs to the base.
    CallbackEvents().push_back("before " + std::string(covane::ObjectGetClass(this)->name));
}
void CallbackBase::OnAfterDeserialize()
{
    CallbackEvents().push_back("after " + std::string(covane::ObjectGetClass(this)->name));
}
void CallbackInner::OnBeforeSerialize()
{
    // The value differs from the 7 used by CallbackBase, so the effects of the outer and the
    // nested callback can be told apart in one output.
    value = 9;
    CallbackEvents().push_back("before CallbackInner");
}
void CallbackInner::OnAfterDeserialize()
{
    CallbackEvents().push_back("after CallbackInner");
}
void ThrowingCallback::OnBeforeSerialize()
{
    // Logged before raising, so the event list still proves that the callback was entered.
    CallbackEvents().push_back("before ThrowingCallback");
    covane::RaiseNew("System", "InvalidOperationException", "refused by the callback");
}
// This one does not raise, so a failure is tied to the writing side alone.
void ThrowingCallback::OnAfterDeserialize()
{
    CallbackEvents().push_back("after ThrowingCallback");
}

void ThrowingInner::Construct()
{
    // Assigned before the exception: an instance holding 6 was entered by its constructor, one
    // holding 0 never was.
    a = 6;
    covane::RaiseNew("System", "InvalidOperationException", "refused by the constructor");
}

// Both records are static and shared by all styles: the counter gives the number of refreshes, the
// list the identity and order of the styles. Resetting one does not reset the other.
void TestGUIStyle::InternalOnAfterDeserialize()
{
    ++refreshed;
    refreshedOrder.push_back(this);
}

// Gives each wrapper a separate GUIStyle from a process-wide store. The wrapper does not own it,
// and the store never removes one.
void TestGUIStyle::Construct()
{
    static std::mutex s_Mutex;
    // A deque keeps existing elements in place when one is added at the end, so the pointers held
    // by earlier wrappers stay valid. A vector could move them as it grows.
    static std::deque<GUIStyle> s_Styles;
    // Initialising the statics is already thread-safe in C++, but adding to the deque is not, so
    // the lock covers the insertion.
    std::lock_guard<std::mutex> lock(s_Mutex);
    m_Ptr = &s_Styles.emplace_back();
}

namespace
{
using namespace covane;

// Classes meant to be nested in other probes carry this flag. The MonoBehaviour probes and
// TestGUIStyle are declared without it.
constexpr uint32_t kSerializable = kTypePublic | kTypeSerializable;
// Methods that implement an interface are virtual in the .NET type model, hence the second flag.
constexpr uint32_t kCallbackMethod = kMethodPublic | kMethodVirtual;
constexpr const char* kCallbackInterface = "KemraEngine.ISerializationCallbackReceiver";

// The size is that of the whole object including its header. Structs derived from covane::Object
// already contain the header, while plain value structs do not, so their declarations add
// kObjectHeaderSize.
constexpr ClassDef Declare(const char* name, const char* parent, size_t size, uint32_t flags = kTypePublic)
{
    return DeclareClass(kAssembly, "KemraTests", name, parent, flags, size);
}

// The id builds two names: PROBE_CLASS(Inner, ...) defines the constant kInner and registers it as
// FieldProbeInner. Being constexpr, the definition is evaluated at compile time.
#define PROBE_CLASS(id, ...)                  \
    constexpr ClassDef k##id = __VA_ARGS__;   \
    COVANE_REGISTER_CLASS(FieldProbe##id, k##id)

// The C++ members are plain covane::Array or ListObject pointers that do not show their element
// type, so fields of these kinds have to spell out the script type.
constexpr const char* kFloats = "System.Single[]";
constexpr const char* kFloatList = "System.Collections.Generic.List`1<System.Single>";

constexpr FieldDef kInnerFields[] = {COVANE_FIELD(Inner, a, kFieldPublic)};
// Registering Construct as ".ctor" makes it the script constructor, so a constructed Inner has a =
// 5 where zeroed memory would give 0.
constexpr MethodDef kInnerMethods[] = {COVANE_METHOD_NAMED(".ctor", &Inner::Construct, kMethodPublic)};
PROBE_CLASS(Inner, With(Declare("Inner", "System.Object", sizeof(Inner), kSerializable), kInnerFields, kInnerMethods))

constexpr FieldDef kWriteProbeFields[] = {
    COVANE_FIELD(WriteProbe, byteValue, kFieldPublic),
    COVANE_FIELD(WriteProbe, intValue, kFieldPublic),
    COVANE_FIELD(WriteProbe, shortValue, kFieldPublic),
    COVANE_FIELD(WriteProbe, flag, kFieldPublic),
    COVANE_FIELD(WriteProbe, text, kFieldPublic),
    COVANE_FIELD_TYPED(WriteProbe, floats, kFloats, kFieldPublic),
    COVANE_FIELD_TYPED(WriteProbe, list, kFloatList, kFieldPublic),
    COVANE_FIELD(WriteProbe, position, kFieldPublic),
    COVANE_FIELD(WriteProbe, tint, kFieldPublic),
    COVANE_FIELD(WriteProbe, target, kFieldPublic),
    COVANE_FIELD(WriteProbe, curve, kFieldPublic),
    COVANE_FIELD(WriteProbe, gradient, kFieldPublic),
    COVANE_FIELD(WriteProbe, inner, kFieldPublic),
};
// The fields mix sizes on purpose of layout: flag ends on an address where the pointer text cannot
// start, so the instance has a gap that a plain memory copy would carry along.
PROBE_CLASS(WriteProbe, WithFields(Declare("WriteProbe", "KemraEngine.MonoBehaviour", sizeof(WriteProbe)), kWriteProbeFields))

constexpr FieldDef kBulkProbeFields[] = {COVANE_FIELD_TYPED(BulkProbe, samples, kFloats, kFieldPublic)};
// Only samples is listed, since the other fields come from the registered parent. That parent has
// to stay the same as the C++ base, or the inherited offsets would no longer fit.
PROBE_CLASS(BulkProbe, WithFields(Declare("BulkProbe", "KemraTests.WriteProbe", sizeof(BulkProbe)), kBulkProbeFields))

constexpr FieldDef kBoolFieldFields[] = {COVANE_FIELD(BoolField, value, kFieldPublic)};
PROBE_CLASS(BoolField, WithFields(Declare("BoolField", "KemraEngine.MonoBehaviour", sizeof(BoolField)), kBoolFieldFields))
constexpr FieldDef kStringFieldFields[] = {COVANE_FIELD(StringField, value, kFieldPublic)};
PROBE_CLASS(StringField,
    WithFields(Declare("StringField", "KemraEngine.MonoBehaviour", sizeof(StringField)), kStringFieldFields))
constexpr FieldDef kContainersFields[] = {
    COVANE_FIELD_TYPED(Containers, array, kFloats, kFieldPublic),
    COVANE_FIELD_TYPED(Containers, list, kFloatList, kFieldPublic),
    COVANE_FIELD_TYPED(Containers, other, kFloatList, kFieldPublic),
};
// An array and a list of the same element type stand side by side, so equal contents can be
// compared across the two container forms.
PROBE_CLASS(Containers, WithFields(Declare("Containers", "KemraEngine.MonoBehaviour", sizeof(Containers)), kContainersFields))
constexpr FieldDef kByteArrayFields[] = {COVANE_FIELD_TYPED(ByteArrayField, value, "System.Byte[]", kFieldPublic)};
// One-byte elements allow data lengths that are not a multiple of four: three elements take 3
// bytes.
PROBE_CLASS(ByteArrayField,
    WithFields(Declare("ByteArrayField", "KemraEngine.MonoBehaviour", sizeof(ByteArrayField)), kByteArrayFields))
constexpr FieldDef kUShortArrayFields[] = {COVANE_FIELD_TYPED(UShortArrayField, value, "System.UInt16[]", kFieldPublic)};
// Two-byte elements reach a different remainder: three elements take 6 bytes, two past a multiple
// of four.
PROBE_CLASS(UShortArrayField,
    WithFields(Declare("UShortArrayField", "KemraEngine.MonoBehaviour", sizeof(UShortArrayField)), kUShortArrayFields))
constexpr FieldDef kMatrixFieldFields[] = {COVANE_FIELD(MatrixField, value, kFieldPublic)};
PROBE_CLASS(MatrixField,
    WithFields(Declare("MatrixField", "KemraEngine.MonoBehaviour", sizeof(MatrixField)), kMatrixFieldFields))
constexpr FieldDef kReferenceFieldFields[] = {COVANE_FIELD(ReferenceField, value, kFieldPublic)};
PROBE_CLASS(ReferenceField,
    WithFields(Declare("ReferenceField", "KemraEngine.MonoBehaviour", sizeof(ReferenceField)), kReferenceFieldFields))
constexpr FieldDef kStringArrayFields[] = {COVANE_FIELD_TYPED(StringArrayField, value, "System.String[]", kFieldPublic)};
PROBE_CLASS(StringArrayField,
    WithFields(Declare("StringArrayField", "KemraEngine.MonoBehaviour", sizeof(StringArrayField)), kStringArrayFields))

constexpr FieldDef kSelfHolderFields[] = {
    COVANE_FIELD(SelfHolder, value, kFieldPublic),
    COVANE_FIELD(SelfHolder, next, kFieldPublic),
};
// The type contains itself through next, so code that walks field types rather than instances
// needs its own stopping rule.
PROBE_CLASS(SelfHolder, WithFields(Declare("SelfHolder", "System.Object", sizeof(SelfHolder), kSerializable), kSelfHolderFields))

constexpr FieldDef kFilterProbeFields[] = {
    COVANE_STATIC_FIELD(FilterProbe, s_Shared, kFieldPublic),
    COVANE_FIELD(FilterProbe, readOnly, kFieldPublic | kFieldInitOnly),
    COVANE_FIELD(FilterProbe, notSerialized, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(FilterProbe, hidden, kFieldPrivate),
    COVANE_FIELD_ATTRIBUTED(FilterProbe, kept, kFieldPrivate, "KemraEngine.SerializeField"),
    FieldDef{"a.b", "System.Int32", offsetof(FilterProbe, dotted), kFieldPublic, nullptr, nullptr},
    COVANE_FIELD_TYPED(FilterProbe, handler, "System.UnhandledExceptionEventHandler", kFieldPublic),
    COVANE_FIELD_TYPED(FilterProbe, plain, "PlainClass", kFieldPublic),
    COVANE_FIELD(FilterProbe, holder, kFieldPublic),
    COVANE_FIELD(FilterProbe, visible, kFieldPublic),
};
// The fields hidden and kept are both private and differ only in the SerializeField attribute, so
// any difference in treatment comes from it. The entry "a.b" is written out as a FieldDef because
// no C++ member can have that name. The ordinary public field visible comes last, so a filter that
// stopped early at a rejected field would lose it.
PROBE_CLASS(FilterProbe,
    WithFields(Declare("FilterProbe", "KemraEngine.MonoBehaviour", sizeof(FilterProbe)), kFilterProbeFields))

constexpr FieldDef kPrivateFieldsFields[] = {COVANE_FIELD(PrivateFields, hidden, kFieldPrivate)};
// The field is as private as FilterProbe's hidden and has no attribute of its own; what differs is
// the attribute on the class.
PROBE_CLASS(PrivateFields,
    WithAttributes(WithFields(Declare("PrivateFields", "KemraEngine.MonoBehaviour", sizeof(PrivateFields)),
                       kPrivateFieldsFields),
        "KemraEngine.SerializePrivateVariables"))

constexpr FieldDef kNodeFields[] = {
    COVANE_FIELD(Node, value, kFieldPublic),
    COVANE_FIELD(Node, next, kFieldPublic),
    COVANE_FIELD_TYPED(Node, children, "KemraTests.Node[]", kFieldPublic),
};
// Recursion is possible by two routes, the single reference next and the array children. Filling
// null references by type alone would never finish, as each new Node brings another next.
PROBE_CLASS(Node, WithFields(Declare("Node", "System.Object", sizeof(Node), kSerializable), kNodeFields))
constexpr FieldDef kTreeFields[] = {COVANE_FIELD(Tree, root, kFieldPublic)};
PROBE_CLASS(Tree, WithFields(Declare("Tree", "KemraEngine.MonoBehaviour", sizeof(Tree)), kTreeFields))

#define PROBE_ENUM(id, underlying, size)                                                                 \
    PROBE_CLASS(id, [] {                                                                                 \
        ClassDef def = Declare(#id, "System.Enum", kObjectHeaderSize + (size), kTypePublic | kTypeSealed); \
        def.elementType = underlying;                                                                    \
        return def;                                                                                      \
    }())
PROBE_ENUM(LongEnum, "System.Int64", 8)
PROBE_ENUM(ByteEnum, "System.Byte", 1)
PROBE_ENUM(IntEnum, "System.Int32", 4)
#undef PROBE_ENUM
constexpr FieldDef kEnumProbeFields[] = {
    COVANE_FIELD_TYPED(EnumProbe, big, "KemraTests.LongEnum", kFieldPublic),
    COVANE_FIELD_TYPED(EnumProbe, small, "KemraTests.ByteEnum", kFieldPublic),
    COVANE_FIELD_TYPED(EnumProbe, normal, "KemraTests.IntEnum", kFieldPublic),
};
// The C++ members are plain integers, so each must have the width of its enum's underlying type: 8
// bytes for big, 1 for small and 4 for normal. A mismatch would shift the offsets of the fields
// after it.
PROBE_CLASS(EnumProbe, WithFields(Declare("EnumProbe", "KemraEngine.MonoBehaviour", sizeof(EnumProbe)), kEnumProbeFields))

constexpr FieldDef kListProbeFields[] = {
    COVANE_FIELD_TYPED(ListProbe, values, kFloatList, kFieldPublic),
    COVANE_FIELD_TYPED(ListProbe, map, "System.Collections.Generic.Dictionary`2<System.Int32,System.Int32>",
        kFieldPublic),
};
// Both fields are generic collections, so telling them apart takes the generic type itself and not
// just the fact that it is generic.
PROBE_CLASS(ListProbe, WithFields(Declare("ListProbe", "KemraEngine.MonoBehaviour", sizeof(ListProbe)), kListProbeFields))

constexpr FieldDef kCallbackBaseFields[] = {COVANE_FIELD(CallbackBase, baseValue, kFieldPublic)};
constexpr MethodDef kCallbackBaseMethods[] = {
    COVANE_METHOD(CallbackBase, OnBeforeSerialize, kCallbackMethod),
    COVANE_METHOD(CallbackBase, OnAfterDeserialize, kCallbackMethod),
};
// The interface and both methods are attached to this class alone; CallbackMiddle and
// CallbackDerived inherit them without registering them again.
PROBE_CLASS(CallbackBase, WithInterfaces(With(Declare("CallbackBase", "KemraEngine.MonoBehaviour",
                                                  sizeof(CallbackBase)), kCallbackBaseFields, kCallbackBaseMethods),
                              kCallbackInterface))
constexpr FieldDef kCallbackInnerFields[] = {COVANE_FIELD(CallbackInner, value, kFieldPublic)};
constexpr MethodDef kCallbackInnerMethods[] = {
    COVANE_METHOD(CallbackInner, OnBeforeSerialize, kCallbackMethod),
    COVANE_METHOD(CallbackInner, OnAfterDeserialize, kCallbackMethod),
};
PROBE_CLASS(CallbackInner, WithInterfaces(With(Declare("CallbackInner", "System.Object", sizeof(CallbackInner),
                                                   kSerializable), kCallbackInnerFields, kCallbackInnerMethods),
                               kCallbackInterface))
constexpr FieldDef kCallbackMiddleFields[] = {COVANE_FIELD(CallbackMiddle, middleValue, kFieldPublic)};
// Adds a field but no callback, so a lookup starting at CallbackDerived has to pass through a
// level without methods before it reaches CallbackBase.
PROBE_CLASS(CallbackMiddle,
    WithFields(Declare("CallbackMiddle", "KemraTests.CallbackBase", sizeof(CallbackMiddle)), kCallbackMiddleFields))
constexpr FieldDef kCallbackDerivedFields[] = {
    COVANE_FIELD(CallbackDerived, ownValue, kFieldPublic),
    COVANE_FIELD(CallbackDerived, inner, kFieldPublic),
};
// Combines an inherited callback on the outer object with a separate one on the nested inner, so
// one transfer can log events from both.
PROBE_CLASS(CallbackDerived,
    WithFields(Declare("CallbackDerived", "KemraTests.CallbackMiddle", sizeof(CallbackDerived)), kCallbackDerivedFields))
constexpr FieldDef kThrowingCallbackFields[] = {COVANE_FIELD(ThrowingCallback, value, kFieldPublic)};
constexpr MethodDef kThrowingCallbackMethods[] = {
    COVANE_METHOD(ThrowingCallback, OnBeforeSerialize, kCallbackMethod),
    COVANE_METHOD(ThrowingCallback, OnAfterDeserialize, kCallbackMethod),
};
PROBE_CLASS(ThrowingCallback, WithInterfaces(With(Declare("ThrowingCallback", "KemraEngine.MonoBehaviour",
                                                      sizeof(ThrowingCallback)), kThrowingCallbackFields,
                                                  kThrowingCallbackMethods),
                                  kCallbackInterface))

constexpr FieldDef kNullHoldersFields[] = {
    COVANE_FIELD(NullHolders, inner, kFieldPublic),
    COVANE_FIELD_TYPED(NullHolders, list, kFloatList, kFieldPublic),
    COVANE_FIELD_TYPED(NullHolders, items, "KemraTests.Inner[]", kFieldPublic),
};
PROBE_CLASS(NullHolders,
    WithFields(Declare("NullHolders", "KemraEngine.MonoBehaviour", sizeof(NullHolders)), kNullHoldersFields))

constexpr FieldDef kPairFields[] = {COVANE_FIELD(Pair, x, kFieldPublic), COVANE_FIELD(Pair, y, kFieldPublic)};
// Pair has no object header in C++, so it is added here: two 4-byte integers make 8 bytes, and the
// registered size is kObjectHeaderSize + 8. Value types are sealed in the .NET type model.
PROBE_CLASS(Pair, WithFields(Declare("Pair", "System.ValueType", kObjectHeaderSize + sizeof(Pair),
                                 kSerializable | kTypeSealed), kPairFields))
constexpr FieldDef kStructProbeFields[] = {
    COVANE_FIELD(StructProbe, before, kFieldPublic),
    COVANE_FIELD(StructProbe, single, kFieldPublic),
    COVANE_FIELD_TYPED(StructProbe, many, "KemraTests.Pair[]", kFieldPublic),
};
// The same struct is reached in two ways: single lies inside the instance itself, while the
// elements of many lie in a separate array object.
PROBE_CLASS(StructProbe,
    WithFields(Declare("StructProbe", "KemraEngine.MonoBehaviour", sizeof(StructProbe)), kStructProbeFields))

constexpr FieldDef kRefHolderFields[] = {
    COVANE_FIELD(RefHolder, count, kFieldPublic),
    COVANE_FIELD(RefHolder, target, kFieldPublic),
};
PROBE_CLASS(RefHolder, WithFields(Declare("RefHolder", "System.Object", sizeof(RefHolder), kSerializable), kRefHolderFields))
constexpr FieldDef kRemapProbeFields[] = {
    COVANE_FIELD(RemapProbe, plain, kFieldPublic),
    COVANE_FIELD(RemapProbe, inner, kFieldPublic),
    COVANE_FIELD(RemapProbe, holder, kFieldPublic),
    COVANE_FIELD(RemapProbe, target, kFieldPublic),
    COVANE_FIELD_TYPED(RemapProbe, inners, "KemraTests.Inner[]", kFieldPublic),
    COVANE_FIELD_TYPED(RemapProbe, holders, "KemraTests.RefHolder[]", kFieldPublic),
};
// Each shape appears with and without an object reference inside: inner against holder, and inners
// against holders. A references-only list has something to visit in holder, target and holders,
// and nothing in plain, inner or inners.
PROBE_CLASS(RemapProbe, WithFields(Declare("RemapProbe", "KemraEngine.MonoBehaviour", sizeof(RemapProbe)), kRemapProbeFields))

constexpr FieldDef kThrowingInnerFields[] = {COVANE_FIELD(ThrowingInner, a, kFieldPublic)};
constexpr MethodDef kThrowingInnerMethods[] = {COVANE_METHOD_NAMED(".ctor", &ThrowingInner::Construct, kMethodPublic)};
PROBE_CLASS(ThrowingInner, With(Declare("ThrowingInner", "System.Object", sizeof(ThrowingInner), kSerializable),
                               kThrowingInnerFields, kThrowingInnerMethods))
constexpr FieldDef kThrowingHolderFields[] = {COVANE_FIELD(ThrowingHolder, inner, kFieldPublic)};
// The holder itself has no failing code; the exception arises when something constructs a
// ThrowingInner for its field.
PROBE_CLASS(ThrowingHolder,
    WithFields(Declare("ThrowingHolder", "KemraEngine.MonoBehaviour", sizeof(ThrowingHolder)), kThrowingHolderFields))

constexpr FieldDef kTypedReferencesFields[] = {
    COVANE_FIELD_TYPED(TypedReferences, single, "KemraEngine.Transform", kFieldPublic),
    COVANE_FIELD_TYPED(TypedReferences, many, "KemraEngine.Transform[]", kFieldPublic),
};
// The C++ members say only Object and Array, so the Transform type is known from these records
// alone. ReferenceField is the untyped counterpart.
PROBE_CLASS(TypedReferences,
    WithFields(Declare("TypedReferences", "KemraEngine.MonoBehaviour", sizeof(TypedReferences)), kTypedReferencesFields))

constexpr FieldDef kTestGUIStyleFields[] = {COVANE_FIELD_TYPED(TestGUIStyle, m_Ptr, "System.IntPtr", kFieldPrivate)};
// The refresh method is private and the class implements no callback interface, so it has to be
// found by name; renaming it here would break that lookup.
constexpr MethodDef kTestGUIStyleMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &TestGUIStyle::Construct, kMethodPublic),
    COVANE_METHOD(TestGUIStyle, InternalOnAfterDeserialize, kMethodPrivate),
};
// Declared without the serializable flag. What marks it as the style class is StandInIMGUI, which
// returns it from GetGUIStyleClass.
PROBE_CLASS(TestGUIStyle,
    With(Declare("TestGUIStyle", "System.Object", sizeof(TestGUIStyle)), kTestGUIStyleFields, kTestGUIStyleMethods))
constexpr FieldDef kStyleProbeFields[] = {
    COVANE_FIELD(StyleProbe, style, kFieldPublic),
    COVANE_FIELD_TYPED(StyleProbe, styles, "KemraTests.TestGUIStyle[]", kFieldPublic),
};
PROBE_CLASS(StyleProbe, WithFields(Declare("StyleProbe", "KemraEngine.MonoBehaviour", sizeof(StyleProbe)), kStyleProbeFields))
constexpr FieldDef kTreeSettingsFields[] = {
    COVANE_FIELD(TreeSettings, level, kFieldPublic),
    COVANE_FIELD(TreeSettings, weight, kFieldPublic),
};
// The byte level is followed by three padding bytes so that the float weight is aligned. The
// struct is therefore 8 bytes, not 5, and the registered size is kObjectHeaderSize + 8.
PROBE_CLASS(TreeSettings, WithFields(Declare("TreeSettings", "System.ValueType", kObjectHeaderSize + sizeof(TreeSettings),
                                         kSerializable | kTypeSealed), kTreeSettingsFields))
constexpr FieldDef kTreeExampleFields[] = {
    COVANE_FIELD(TreeExample, hits, kFieldPublic),
    COVANE_FIELD(TreeExample, armed, kFieldPublic),
    COVANE_FIELD(TreeExample, title, kFieldPublic),
    COVANE_FIELD(TreeExample, offset, kFieldPublic),
    COVANE_FIELD_TYPED(TreeExample, ids, "System.Collections.Generic.List`1<System.Int32>", kFieldPublic),
    COVANE_FIELD_TYPED(TreeExample, blob, "System.Byte[]", kFieldPublic),
    COVANE_FIELD_TYPED(TreeExample, anchor, "KemraEngine.Transform", kFieldPublic),
    COVANE_FIELD_TYPED(TreeExample, settings, "KemraTests.TreeSettings", kFieldPublic),
};
PROBE_CLASS(TreeExample,
    WithFields(Declare("TreeExample", "KemraEngine.MonoBehaviour", sizeof(TreeExample)), kTreeExampleFields))

constexpr FieldDef kTreeLeafFields[] = {COVANE_FIELD(TreeLeaf, x, kFieldPublic)};
PROBE_CLASS(TreeLeaf, WithFields(Declare("TreeLeaf", "System.Object", sizeof(TreeLeaf), kSerializable), kTreeLeafFields))
constexpr FieldDef kTreeItemFields[] = {COVANE_FIELD_TYPED(TreeItem, leaf, "KemraTests.TreeLeaf", kFieldPublic)};
PROBE_CLASS(TreeItem, WithFields(Declare("TreeItem", "System.Object", sizeof(TreeItem), kSerializable), kTreeItemFields))
constexpr FieldDef kTreeOuterFields[] = {COVANE_FIELD_TYPED(TreeOuter, items, "KemraTests.TreeItem[]", kFieldPublic)};
// Completes a chain of three levels: the array items holds TreeItem elements, and each of those
// refers to a TreeLeaf with the integer x.
PROBE_CLASS(TreeOuter, WithFields(Declare("TreeOuter", "KemraEngine.MonoBehaviour", sizeof(TreeOuter)), kTreeOuterFields))

PROBE_CLASS(TreeEmpty, Declare("TreeEmpty", "System.Object", sizeof(TreeEmpty), kSerializable))
constexpr FieldDef kTreeFlaggedFields[] = {
    COVANE_FIELD(TreeFlagged, count, kFieldPublic),
    COVANE_FIELD(TreeFlagged, last, kFieldPublic),
};
PROBE_CLASS(TreeFlagged,
    WithFields(Declare("TreeFlagged", "System.Object", sizeof(TreeFlagged), kSerializable), kTreeFlaggedFields))
constexpr FieldDef kTreeEdgesFields[] = {
    COVANE_FIELD_TYPED(TreeEdges, bools, "System.Boolean[]", kFieldPublic),
    COVANE_FIELD_TYPED(TreeEdges, signedBytes, "System.SByte[]", kFieldPublic),
    COVANE_FIELD_TYPED(TreeEdges, chars, "System.Char[]", kFieldPublic),
    COVANE_FIELD_TYPED(TreeEdges, names, "System.String[]", kFieldPublic),
    COVANE_FIELD_TYPED(TreeEdges, empty, "KemraTests.TreeEmpty", kFieldPublic),
    COVANE_FIELD_TYPED(TreeEdges, flagged, "KemraTests.TreeFlagged", kFieldPublic),
};
// The element sizes differ: bool and sbyte take 1 byte, char takes 2, and strings vary in length.
PROBE_CLASS(TreeEdges, WithFields(Declare("TreeEdges", "KemraEngine.MonoBehaviour", sizeof(TreeEdges)), kTreeEdgesFields))
constexpr FieldDef kRenamedProbeFields[] = {
    COVANE_FIELD(RenamedProbe, count, kFieldPublic),
    COVANE_FIELD(RenamedProbe, state, kFieldPublic),
    COVANE_FIELD_TYPED(RenamedProbe, values, kFloats, kFieldPublic),
    COVANE_FIELD(RenamedProbe, spot, kFieldPublic),
    COVANE_FIELD_TYPED(RenamedProbe, inner, "KemraTests.Inner", kFieldPublic),
    COVANE_FIELD(RenamedProbe, plain, kFieldPublic),
};
// The table holds the current names only. The earlier ones are attached by the attribute records
// below.
PROBE_CLASS(RenamedProbe,
    WithFields(Declare("RenamedProbe", "KemraEngine.MonoBehaviour", sizeof(RenamedProbe)), kRenamedProbeFields))
#undef PROBE_CLASS

constexpr const char* kFormerly = "KemraEngine.Serialization.FormerlySerializedAsAttribute";
// Rows are matched by class and field name as text, so renaming a field means changing its rows
// too. An attribute that occurs twice takes two rows: data stored for state may be named "enabled"
// or "m_Enabled".
constexpr AttributeRow kRenamedProbeRecords[] = {
    OnField(RenamedProbe::kScriptTypeName, "count", Record(kFormerly, AttributeString("oldCount"))),
    OnField(RenamedProbe::kScriptTypeName, "state", Record(kFormerly, AttributeString("enabled"))),
    OnField(RenamedProbe::kScriptTypeName, "state", Record(kFormerly, AttributeString("m_Enabled"))),
    OnField(RenamedProbe::kScriptTypeName, "values", Record(kFormerly, AttributeString("oldValues"))),
    OnField(RenamedProbe::kScriptTypeName, "spot", Record(kFormerly, AttributeString("place"))),
    OnField(RenamedProbe::kScriptTypeName, "inner", Record(kFormerly, AttributeString("oldInner"))),
};
COVANE_REGISTER_ATTRIBUTES(RenamedProbeRecords, kRenamedProbeRecords)
}
}
