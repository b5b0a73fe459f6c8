/*
 * Describes the test assembly's classes to the script runtime as constant tables and supplies the
 * native code their methods run. Field and method tables are folded into one ClassDef per class,
 * which TEST_CLASS registers; related types are named by string, so a table can name a class
 * registered further down. Methods leave their traces in the receiving object or in process-wide
 * counters that nothing here resets, so a test has to reset them or compare with an earlier value.
 */
#include "Tests/Support/TestAssembly.h"

#include <stdexcept>

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/ScriptException.h"

namespace tests
{
using namespace covane;

Node* Node::s_Root = nullptr;
int g_FinalizedCount = 0;
int32_t g_LastFinalizedTag = 0;
int g_FinalizedByTag[256] = {};
int g_HandlerCalls = 0;
Object* g_HandlerLastException = nullptr;

namespace
{
constexpr ClassDef Declare(const char* nameSpace, const char* name, const char* parent, uint32_t flags, size_t size)
{
    return DeclareClass(kAssembly, nameSpace, name, parent, flags, size);
}

// The initialiser is variadic so that commas outside parentheses, in a lambda's body for instance,
// reach the constant instead of splitting the macro's arguments.
#define TEST_CLASS(id, ...)                \
    constexpr ClassDef k##id = __VA_ARGS__; \
    COVANE_REGISTER_CLASS(id, k##id)

// The size is that of a boxed value: the object header plus the two bytes of the Int16 named as
// element type, which must match the int16_t under the C++ enum.
TEST_CLASS(SmallEnum, [] {
    ClassDef def = Declare("Tests", "SmallEnum", "System.Enum", kTypePublic | kTypeSealed, kObjectHeaderSize + 2);
    def.elementType = "System.Int16";
    return def;
}())

constexpr FieldDef kPointFields[] = {COVANE_FIELD(Point, x, kFieldPublic), COVANE_FIELD(Point, y, kFieldPublic)};
TEST_CLASS(Point, WithFields(Declare("Tests", "Point", "System.ValueType", kTypePublic | kTypeSealed | kTypeSerializable,
    kObjectHeaderSize + sizeof(Point)), kPointFields))

constexpr FieldDef kPairFields[] = {
    COVANE_FIELD_TYPED(Pair, first, "System.Object", kFieldPublic), COVANE_FIELD(Pair, count, kFieldPublic)};
// Value structs carry no header of their own, so it is added here, whereas the sizeof of a class
// derived from Object already holds it.
TEST_CLASS(Pair, WithFields(Declare("Tests", "Pair", "System.ValueType", kTypePublic | kTypeSealed,
    kObjectHeaderSize + sizeof(Pair)), kPairFields))

constexpr FieldDef kNodeFields[] = {
    COVANE_FIELD(Node, value, kFieldPublic),
    COVANE_FIELD(Node, next, kFieldPublic),
    COVANE_FIELD(Node, pair, kFieldPrivate),
    COVANE_STATIC_FIELD(Node, s_Root, kFieldPublic),
};
constexpr MethodDef kNodeMethods[] = {
    COVANE_METHOD(Node, SetValue, kMethodPublic),
    COVANE_METHOD(Node, GetValue, kMethodPublic),
    COVANE_METHOD(Node, Twice, kMethodPublic),
};
TEST_CLASS(Node, With(Declare("Tests", "Node", "System.Object", kTypePublic | kTypeSerializable, sizeof(Node)),
    kNodeFields, kNodeMethods))

constexpr MethodDef kShapeInterfaceMethods[] = {
    COVANE_METHOD_DECLARED0("Describe", "System.String", kMethodPublic | kMethodVirtual | kMethodAbstract)};
TEST_CLASS(IShape, [] {
    ClassDef def = WithMethods(Declare("Tests", "IShape", nullptr, kTypePublic | kTypeInterface | kTypeAbstract,
        sizeof(Object)), kShapeInterfaceMethods);
    return def;
}())
}

String* Shape::Describe()
{
    return StringNew("shape");
}

String* Circle::Describe()
{
    return StringNew("circle");
}

namespace
{
constexpr FieldDef kShapeFields[] = {COVANE_FIELD(Shape, sides, kFieldFamily)};
// BaseOnly appears in this table alone, so a lookup that starts at Circle finds it only by going
// on to the parent.
constexpr MethodDef kShapeMethods[] = {
    COVANE_METHOD(Shape, BaseOnly, kMethodPublic),
    COVANE_METHOD(Shape, Describe, kMethodPublic | kMethodVirtual),
};
TEST_CLASS(Shape, [] {
    ClassDef def = With(Declare("Tests", "Shape", "System.Object", kTypePublic | kTypeAbstract, sizeof(Shape)),
        kShapeFields, kShapeMethods);
    def.interfaces = "Tests.IShape";
    return def;
}())

constexpr FieldDef kCircleFields[] = {COVANE_FIELD(Circle, radius, kFieldPublic)};
// Same name, signature and virtual flag as Shape's entry: this table, not C++, makes it an
// override.
constexpr MethodDef kCircleMethods[] = {COVANE_METHOD(Circle, Describe, kMethodPublic | kMethodVirtual)};
TEST_CLASS(Circle, [] {
    ClassDef def = With(Declare("Tests", "Circle", "Tests.Shape", kTypePublic | kTypeSerializable, sizeof(Circle)),
        kCircleFields, kCircleMethods);
    def.attributes = "Tests.MarkerAttribute";
    return def;
}())

TEST_CLASS(Outer, Declare("Tests", "Outer", "System.Object", kTypePublic, sizeof(Outer)))
constexpr FieldDef kInnerFields[] = {COVANE_FIELD(Inner, depth, kFieldPublic)};
TEST_CLASS(Inner, [] {
    ClassDef def = WithFields(Declare("Tests", "Inner", "System.Object", kTypeNestedPublic, sizeof(Inner)), kInnerFields);
    def.declaringType = "Tests.Outer";
    return def;
}())

constexpr MethodDef kCalculatorMethods[] = {
    COVANE_METHOD_NAMED("Add", &Calculator::AddInts, kMethodPublic),
    COVANE_METHOD_NAMED("Add", &Calculator::AddFloats, kMethodPublic),
    COVANE_METHOD_NAMED("Add", &Calculator::Add3, kMethodPublic),
    COVANE_METHOD_DECLARED0("Missing", "System.Void", kMethodPublic | kMethodStatic),
    MethodDef{"Generic", "System.Void", nullptr, 0, kMethodPublic | kMethodStatic | kMethodGeneric, nullptr, nullptr},
};
// Add stands three times, told apart by parameter types and count, so a lookup by name alone is
// ambiguous. Missing and Generic have entries but no native function behind them.
TEST_CLASS(Calculator, WithMethods(Declare("Tests", "Calculator", "System.Object", kTypePublic, sizeof(Calculator)),
    kCalculatorMethods))

// A generic definition of the test assembly: Box`1 with one field of its parameter.
struct BoxObject : Object
{
    // A pointer slot fits a reference argument and also Tests.Ref, a struct of exactly one
    // pointer; a wider struct as argument would not match this layout.
    Object* value;
    Array* items;
};
constexpr FieldDef kBoxFields[] = {
    COVANE_FIELD_TYPED(BoxObject, value, "!0", kFieldPublic),
    COVANE_FIELD_TYPED(BoxObject, items, "!0[]", kFieldPublic),
};
// The number after the backquote in the name and genericParamCount state the same count and must
// change together.
TEST_CLASS(Box, [] {
    ClassDef def = WithFields(Declare("Tests", "Box`1", "System.Object", kTypePublic, sizeof(BoxObject)), kBoxFields);
    def.genericParamCount = 1;
    return def;
}())

// A class whose fields use generic instances, to see them resolved by name.
struct Holder : Object
{
    ListObject* numbers;
    ListObject* nodes;
    ListObject* pairs;
    BoxObject* refBox;
};
constexpr FieldDef kHolderFields[] = {
    COVANE_FIELD_TYPED(Holder, numbers, "System.Collections.Generic.List`1<System.Int32>", kFieldPublic),
    COVANE_FIELD_TYPED(Holder, nodes, "System.Collections.Generic.List`1<Tests.Node>", kFieldPublic),
    COVANE_FIELD_TYPED(Holder, pairs, "System.Collections.Generic.List`1<Tests.Pair>", kFieldPublic),
    COVANE_FIELD_TYPED(Holder, refBox, "Tests.Box`1<Tests.Ref>", kFieldPublic),
};
TEST_CLASS(Holder, WithFields(Declare("Tests", "Holder", "System.Object", kTypePublic, sizeof(Holder)), kHolderFields))

// Registered after Holder, whose field instantiates Box`1 over it.
struct Ref
{
    Object* target;
    static constexpr const char* kScriptTypeName = "Tests.Ref";
};
constexpr FieldDef kRefFields[] = {COVANE_FIELD_TYPED(Ref, target, "System.Object", kFieldPublic)};
TEST_CLASS(Ref, WithFields(Declare("Tests", "Ref", "System.ValueType", kTypePublic | kTypeSealed,
    kObjectHeaderSize + sizeof(Ref)), kRefFields))

TEST_CLASS(MarkerAttribute, Declare("Tests", "MarkerAttribute", "System.Attribute", kTypePublic | kTypeSealed, sizeof(MarkerAttribute)))
}

// The struct arrives by pointer and is copied out, so p must not be null, and the recorder keeps
// its own value whatever happens to the caller's. The enum is widened from 16 to 32 bits: kSecond
// is stored as 2.
void Recorder::TakeAll(bool b, int32_t i, float f, String* s, Object* o, Point* p, Array* a, SmallEnum e, int64_t l,
    void* ptr)
{
    flag = b;
    number = i;
    real = f;
    text = s;
    object = o;
    point = *p;
    array = a;
    enumValue = static_cast<int32_t>(e);
    wide = l;
    pointer = ptr;
    ++calls;
}

void Recorder::Throw(String* message)
{
    RaiseNew("System", "InvalidOperationException", StringToUTF8(message).c_str());
}

void Recorder::ThrowNative()
{
    throw std::runtime_error("native failure");
}

// An int is no std::exception and has no text to read, unlike what ThrowNative throws: just a
// handler for int or a catch-all can take it.
void Recorder::ThrowUnknown()
{
    throw 42;
}

// Opens a script frame by hand before calling Inner, so the exception Inner raises passes through
// it. The frame's label differs from the method's name, which tells the two apart in a trace.
void Recorder::CallInner()
{
    COVANE_SCRIPT_FRAME("Tests.Recorder:CallInnerBody()");
    Inner();
}

void Recorder::Inner()
{
    RaiseNew("System", "ArgumentException", "from inner");
}

namespace
{
constexpr FieldDef kRecorderFields[] = {
    COVANE_FIELD(Recorder, flag, kFieldPublic),
    COVANE_FIELD(Recorder, number, kFieldPublic),
    COVANE_FIELD(Recorder, real, kFieldPublic),
    COVANE_FIELD(Recorder, text, kFieldPublic),
    COVANE_FIELD(Recorder, object, kFieldPublic),
    COVANE_FIELD(Recorder, point, kFieldPublic),
    COVANE_FIELD_TYPED(Recorder, array, "System.Int32[]", kFieldPublic),
    COVANE_FIELD(Recorder, enumValue, kFieldPublic),
    COVANE_FIELD(Recorder, wide, kFieldPublic),
    COVANE_FIELD(Recorder, pointer, kFieldPublic),
    COVANE_FIELD(Recorder, calls, kFieldPublic),
};
// C++ gives no address for a constructor, so Construct is entered under the name .ctor; the 42 it
// stores in number shows that it ran.
constexpr MethodDef kRecorderMethods[] = {
    COVANE_METHOD(Recorder, TakeAll, kMethodPublic),
    COVANE_METHOD(Recorder, Touch, kMethodPublic),
    COVANE_METHOD(Recorder, TakeObject, kMethodPublic),
    COVANE_METHOD(Recorder, IsPositive, kMethodPublic),
    COVANE_METHOD(Recorder, Throw, kMethodPublic),
    COVANE_METHOD(Recorder, ThrowNative, kMethodPublic),
    COVANE_METHOD(Recorder, ThrowUnknown, kMethodPublic),
    COVANE_METHOD(Recorder, CallInner, kMethodPublic),
    COVANE_METHOD(Recorder, Inner, kMethodPublic),
    COVANE_METHOD(Recorder, SetPoint, kMethodPublic),
    COVANE_METHOD_NAMED(".ctor", &Recorder::Construct, kMethodPublic),
};
TEST_CLASS(Recorder, With(Declare("Tests", "Recorder", "System.Object", kTypePublic, sizeof(Recorder)),
    kRecorderFields, kRecorderMethods))

void FinalizeCounted(Object* object)
{
    ++g_FinalizedCount;
    g_LastFinalizedTag = static_cast<Finalizable*>(object)->tag;
    // The mask keeps the index within the 256 slots whatever the tag: 257 counts in slot 1 and -1
    // in slot 255, so tags that differ by 256 share a slot.
    ++g_FinalizedByTag[g_LastFinalizedTag & 255];
}
constexpr FieldDef kFinalizableFields[] = {COVANE_FIELD(Finalizable, tag, kFieldPublic)};
TEST_CLASS(Finalizable, [] {
    ClassDef def = WithFields(Declare("Tests", "Finalizable", "System.Object", kTypePublic, sizeof(Finalizable)),
        kFinalizableFields);
    def.finalizer = FinalizeCounted;
    return def;
}())
}

void Handlers::Count(Object*, UnhandledExceptionEventArgs* args)
{
    ++g_HandlerCalls;
    g_HandlerLastException = args->m_Exception;
}

void Handlers::Throwing(Object*, UnhandledExceptionEventArgs*)
{
    // Counted before the raise, which leaves the function, so a test still sees that the handler
    // was called.
    ++g_HandlerCalls;
    RaiseNew("System", "InvalidOperationException", "handler failed");
}

// Boxes a new Int32 for each step: Count(3) yields 0, 1 and 2, and a zero or negative n ends
// without yielding.
CoroutineEnumerator* Routines::Count(int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        co_yield BoxValue(ClassFromFullName("System.Int32"), &i);
}

CoroutineEnumerator* Routines::KeepLocal(int32_t payload)
{
    // Only the frame references the node across the suspensions.
    Node* node = static_cast<Node*>(NewObject(ClassFromFullName("Tests.Node")));
    node->value = payload;
    co_yield nullptr;
    co_yield nullptr;
    co_yield node;
}

// The first step yields null and the exception rises at the second, so message has to stay alive
// in the frame across the suspension.
CoroutineEnumerator* Routines::ThrowAfterOne(String* message)
{
    co_yield nullptr;
    RaiseNew("System", "InvalidOperationException", StringToUTF8(message).c_str());
}

namespace
{
// Adds one to the counter when it dies, which for a coroutine's local means when the body ends or
// the suspended frame is destroyed.
struct CountsDestruction
{
    int* counter;
    ~CountsDestruction() { ++*counter; }
};
}

CoroutineEnumerator* Routines::WithDestructor(int* destroyed)
{
    CountsDestruction guard{destroyed};
    co_yield nullptr;
    co_yield nullptr;
}

namespace
{
constexpr MethodDef kHandlerMethods[] = {
    COVANE_METHOD(Handlers, Count, kMethodPublic),
    COVANE_METHOD(Handlers, Throwing, kMethodPublic),
};
TEST_CLASS(Handlers, WithMethods(Declare("Tests", "Handlers", "System.Object", kTypePublic, sizeof(Handlers)), kHandlerMethods))

constexpr MethodDef kRoutineMethods[] = {
    COVANE_METHOD(Routines, Count, kMethodPublic),
    COVANE_METHOD(Routines, KeepLocal, kMethodPublic),
    COVANE_METHOD(Routines, ThrowAfterOne, kMethodPublic),
};
TEST_CLASS(Routines, WithMethods(Declare("Tests", "Routines", "System.Object", kTypePublic, sizeof(Routines)), kRoutineMethods))
}

void EnsureRuntime()
{
    if (!IsRunning())
        Initialize("COVANE Root Domain");
}

Class* TestClass(const char* nameSpace, const char* name)
{
    return ClassFromName(AssemblyGetImage(AssemblyOpen(kAssembly)), nameSpace, name);
}

// Being noinline gives the buffer a frame of its own, over the stack that earlier calls from the
// same caller used, and volatile stops the compiler from dropping writes nobody reads. It clears
// 32768 bytes; the caller's own locals and anything deeper keep their values.
__attribute__((noinline)) void ClearStack()
{
    volatile char scratch[32768];
    for (size_t i = 0; i < sizeof(scratch); ++i)
        scratch[i] = 0;
}
}
