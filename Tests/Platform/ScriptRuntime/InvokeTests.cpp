/*
 * Calls script methods through RuntimeInvoke and its relatives and checks what arrived, what came
 * back and what was refused. A test starts the runtime, finds a class and method by name, lays its
 * arguments out as an array of pointers, with or without a parallel array of kinds, and makes the
 * call. Methods of Tests.Recorder leave what they receive in the object's fields, so the outcome
 * is read there; a refused call returns null and hands an exception object to the out parameter.
 * The last tests wrap C++ functions as script delegates, which record their calls in globals.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Tests/Support/TestAssembly.h"

using namespace covane;

namespace
{
Class* C(const char* name)
{
    return ClassFromFullName(name);
}

// A count of -1 takes a method whatever its number of parameters. Add exists with two and with
// three, so the tests ask for it with 2 and do not rely on which overload comes first.
const Method* M(const char* klass, const char* name, int32_t count = -1)
{
    return ClassGetMethod(C(klass), name, count);
}

// The argument must be an Exception, since the cast is unchecked. What follows << in a gtest
// assertion is evaluated when that assertion fails, so a null exception in a passing
// EXPECT_EQ(exception, nullptr) does not reach this function.
std::string MessageOf(Object* exception)
{
    return ExceptionGetMessage(static_cast<Exception*>(exception));
}

// One argument of each kind, in the order of TakeAll's parameters.
struct TenArguments
{
    // Backing storage for the values. The pointers below lead into this object, so it has to stay
    // in place and alive until the call returns; a copy would carry pointers to the original's
    // slots.
    uint64_t slots[10] = {};
    // Entry k is read according to kinds[k]: for a value or a struct it is the address of the
    // data, for a reference it is the object pointer itself.
    void* pointers[10] = {};
    int32_t kinds[10] = {kArgBoolean, kArgInt, kArgFloat, kArgString, kArgObject, kArgStruct, kArgArray, kArgEnum,
        kArgLong, kArgIntPtr};
    tests::Point point{1.5f, -2.5f};

    TenArguments(String* text, Object* object, Array* array)
    {
        bool b = true;
        int32_t i = -77;
        float f = 3.25f;
        int32_t e = static_cast<int32_t>(tests::SmallEnum::kSecond);
        int64_t l = 0x1122334455667788;
        // An arbitrary address that the test compares and does not follow.
        void* p = reinterpret_cast<void*>(0xABCDEF);
        // memcpy puts the bytes at the start of the slot without writing a uint64_t through
        // another type. For slot 1 that is the four bytes of -77, with the rest left zero.
        std::memcpy(&slots[0], &b, sizeof(b));
        std::memcpy(&slots[1], &i, sizeof(i));
        std::memcpy(&slots[2], &f, sizeof(f));
        std::memcpy(&slots[7], &e, sizeof(e));
        std::memcpy(&slots[8], &l, sizeof(l));
        std::memcpy(&slots[9], &p, sizeof(p));
        // Positions 3 to 6 need no slot: three are object pointers and 5 is the address of the
        // struct member.
        for (int k : {0, 1, 2, 7, 8, 9})
            pointers[k] = &slots[k];
        pointers[3] = text;
        pointers[4] = object;
        pointers[5] = &point;
        pointers[6] = array;
    }
};
}

TEST(ScriptRuntimeInvoke, TenArgumentsOfEveryKindArriveIntact)
{
    tests::EnsureRuntime();
    tests::Recorder* recorder = static_cast<tests::Recorder*>(NewObject(C("Tests.Recorder")));
    String* text = StringNew("text");
    Object* object = NewObject(C("Tests.Node"));
    Array* array = ArrayNew(C("System.Int32"), 3);
    TenArguments args(text, object, array);
    Object* exception = nullptr;
    Object* result = RuntimeInvoke(M("Tests.Recorder", "TakeAll"), recorder, args.pointers, 10, args.kinds, &exception);
    EXPECT_EQ(exception, nullptr) << MessageOf(exception);
    // TakeAll returns nothing, so null is the right result here and cannot by itself tell success
    // from refusal; the exception does that.
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(recorder->calls, 1);
    EXPECT_TRUE(recorder->flag);
    EXPECT_EQ(recorder->number, -77);
    EXPECT_EQ(recorder->real, 3.25f);
    EXPECT_EQ(recorder->text, text);
    EXPECT_EQ(recorder->object, object);
    EXPECT_EQ(recorder->point.x, 1.5f);
    EXPECT_EQ(recorder->point.y, -2.5f);
    EXPECT_EQ(recorder->array, array);
    EXPECT_EQ(recorder->enumValue, 2);
    EXPECT_EQ(recorder->wide, 0x1122334455667788);
    EXPECT_EQ(recorder->pointer, reinterpret_cast<void*>(0xABCDEF));
}

TEST(ScriptRuntimeInvoke, ResultsAreBoxedForValueTypes)
{
    tests::EnsureRuntime();
    int32_t a = 20, b = 22;
    void* args[] = {&a, &b};
    Object* exception = nullptr;
    // Add is static, so there is no target. Without a kinds array the pointers are taken to match
    // the parameters: 20 and 22 are read as two Int32 values, and the sum comes back in a box.
    Object* sum = RuntimeInvoke(M("Tests.Calculator", "Add", 2), nullptr, args, 2, nullptr, &exception);
    ASSERT_NE(sum, nullptr);
    // UnboxValue gives an untyped address, so the class is checked before the bytes are read as
    // int32_t.
    EXPECT_EQ(sum->m_Class, C("System.Int32"));
    EXPECT_EQ(*static_cast<int32_t*>(UnboxValue(sum)), 42);

    Object* recorder = NewObject(C("Tests.Recorder"));
    int32_t value = 5;
    void* one[] = {&value};
    Object* positive = RuntimeInvoke(M("Tests.Recorder", "IsPositive"), recorder, one, 1, nullptr, &exception);
    ASSERT_NE(positive, nullptr);
    EXPECT_EQ(positive->m_Class, C("System.Boolean"));
    EXPECT_TRUE(*static_cast<bool*>(UnboxValue(positive)));
}

// C++ callers that want a value result take it from the value invoker,
// written into their own storage: the same value the boxed result holds.
TEST(ScriptRuntimeInvoke, ValueResultsAreWrittenWithoutABoxForCppCallers)
{
    tests::EnsureRuntime();
    const Method* add = M("Tests.Calculator", "Add", 2);
    ASSERT_NE(add->valueInvoker, nullptr);
    int32_t a = 20, b = 22;
    void* args[] = {&a, &b};
    int32_t sum = 0;
    // This route has no argument count, kinds or exception parameter, so the caller has to supply
    // arguments that already fit and storage of the result's type.
    add->valueInvoker(add, nullptr, args, &sum);
    EXPECT_EQ(sum, 42);

    const Method* isPositive = M("Tests.Recorder", "IsPositive");
    ASSERT_NE(isPositive->valueInvoker, nullptr);
    Object* recorder = NewObject(C("Tests.Recorder"));
    for (int32_t value : {5, -5})
    {
        void* one[] = {&value};
        // Starts as the opposite of the expected answer: false for 5 and true for -5. An invoker
        // that wrote nothing would leave it wrong in both rounds.
        bool answer = value < 0;
        isPositive->valueInvoker(isPositive, recorder, one, &answer);
        EXPECT_EQ(answer, value > 0) << value;
    }

    // Nothing to write for a method without a result.
    EXPECT_EQ(M("Tests.Recorder", "TakeAll")->valueInvoker, nullptr);
    EXPECT_EQ(M("Tests.Recorder", "SetPoint")->valueInvoker, nullptr);
}

TEST(ScriptRuntimeInvoke, ExtraArgumentsAreIgnored)
{
    tests::EnsureRuntime();
    tests::Recorder* recorder = static_cast<tests::Recorder*>(NewObject(C("Tests.Recorder")));
    int32_t unused = 9;
    void* args[] = {&unused, &unused};
    Object* exception = nullptr;
    // Touch takes no parameters, yet two arguments are passed.
    RuntimeInvoke(M("Tests.Recorder", "Touch"), recorder, args, 2, nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(recorder->calls, 1);
}

TEST(ScriptRuntimeInvoke, RefusedCallsRaiseArgumentException)
{
    tests::EnsureRuntime();
    tests::Recorder* recorder = static_cast<tests::Recorder*>(NewObject(C("Tests.Recorder")));
    int32_t number = 1;
    Object* wrongObject = NewObject(C("Tests.Circle"));
    String* text = StringNew("x");
    const struct
    {
        const char* name;
        const char* method;
        void* arg;
        // The args array below holds one entry in all rows; this is the count told to
        // RuntimeInvoke, so 0 makes the array look empty.
        int32_t count;
        // A negative kind stands for passing no kinds array at all.
        int32_t kind;
        const char* exceptionClass;
        // Matched as a part of the message, so a row can give the full text or just the piece that
        // matters. For SetPoint that piece is the by-reference type name Tests.Point&.
        const char* message;
    } rows[] = {
        {"too few arguments", "IsPositive", nullptr, 0, kArgInt, "System.ArgumentException",
            "Tests.Recorder:IsPositive(System.Int32) takes 1 arguments, 0 given"},
        {"reference for a value", "IsPositive", text, 1, kArgObject, "System.ArgumentException",
            "Argument 0 of Tests.Recorder:IsPositive(System.Int32) does not fit parameter type System.Int32"},
        {"float for an int", "IsPositive", &number, 1, kArgFloat, "System.ArgumentException", "does not fit"},
        {"value for a reference", "TakeObject", &number, 1, kArgInt, "System.ArgumentException", "does not fit"},
        {"object of another class", "TakeObject", wrongObject, 1, kArgObject, "System.ArgumentException",
            "does not fit parameter type Tests.Node"},
        {"null value pointer without kinds", "IsPositive", nullptr, 1, -1, "System.ArgumentException", "does not fit"},
        {"null value pointer with its kind", "IsPositive", nullptr, 1, kArgInt, "System.ArgumentException", "does not fit"},
        {"null struct pointer", "SetPoint", nullptr, 1, kArgStruct, "System.ArgumentException", "Tests.Point&"},
    };
    for (const auto& row : rows)
    {
        void* args[] = {row.arg};
        int32_t kinds[] = {row.kind};
        Object* exception = nullptr;
        Object* result = RuntimeInvoke(M("Tests.Recorder", row.method), recorder, args, row.count,
            row.kind >= 0 ? kinds : nullptr, &exception);
        EXPECT_EQ(result, nullptr) << row.name;
        // Has to end the test when null, as the next lines dereference the exception.
        ASSERT_NE(exception, nullptr) << row.name;
        EXPECT_EQ(exception->m_Class, C(row.exceptionClass)) << row.name;
        EXPECT_NE(MessageOf(exception).find(row.message), std::string::npos) << row.name << ": " << MessageOf(exception);
    }
    // One recorder served all the rows, so zero here says that none of the eight refusals counted
    // as a call.
    EXPECT_EQ(recorder->calls, 0);
    Object* exception = nullptr;
    // A null argument array with a count of 1 differs from an array that holds a null entry: there
    // is no entry to look at, so the call has to be refused before one is read.
    RuntimeInvoke(M("Tests.Recorder", "IsPositive"), recorder, nullptr, 1, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->m_Class, C("System.ArgumentException"));
}

// A method's first parameters are told from what its first checked call
// recorded, the rest one by one: a bad argument is refused the same way on
// either side, however often the method was called well before and after.
TEST(ScriptRuntimeInvoke, LaterCallsAreCheckedAsTheFirstBeforeAndPastTheFourthParameter)
{
    tests::EnsureRuntime();
    tests::Recorder* recorder = static_cast<tests::Recorder*>(NewObject(C("Tests.Recorder")));
    String* text = StringNew("text");
    Object* node = NewObject(C("Tests.Node"));
    Array* array = ArrayNew(C("System.Int32"), 1);
    const Method* takeAll = M("Tests.Recorder", "TakeAll");
    Object* exception = nullptr;
    // Two good calls, so that both the first checked one and a later one that can use its record
    // pass before any argument is spoiled.
    for (int call = 0; call < 2; ++call)
    {
        TenArguments good(text, node, array);
        RuntimeInvoke(takeAll, recorder, good.pointers, 10, good.kinds, &exception);
        EXPECT_EQ(exception, nullptr) << MessageOf(exception);
    }
    const struct
    {
        const char* name;
        // The entry to spoil. Positions 0 to 3 lie within the first four parameters, 5 and 8 past
        // them.
        int32_t position;
        int32_t kind;
        bool nullArgument;
        bool nodeArgument;
    } rows[] = {
        {"a float for the int", 1, kArgFloat, false, false},
        {"a null float", 2, kArgFloat, true, false},
        {"a node for the string", 3, kArgObject, false, true},
        {"a kind past the last", 0, kArgIntPtr + 1, false, false},
        {"an int for the long, past the fourth", 8, kArgInt, false, false},
        {"a null struct, past the fourth", 5, kArgStruct, true, false},
    };
    for (const auto& row : rows)
    {
        // Built afresh for the row, so that the row before leaves nothing spoiled and the position
        // reported is the one just changed.
        TenArguments bad(text, node, array);
        bad.kinds[row.position] = row.kind;
        if (row.nullArgument)
            bad.pointers[row.position] = nullptr;
        if (row.nodeArgument)
            bad.pointers[row.position] = node;
        RuntimeInvoke(takeAll, recorder, bad.pointers, 10, bad.kinds, &exception);
        ASSERT_NE(exception, nullptr) << row.name;
        EXPECT_EQ(exception->m_Class, C("System.ArgumentException")) << row.name;
        // Messages count arguments from zero, so the long in position 8 is reported as Argument 8.
        const std::string expected = "Argument " + std::to_string(row.position) + " of Tests.Recorder:TakeAll";
        EXPECT_NE(MessageOf(exception).find(expected), std::string::npos) << row.name << ": " << MessageOf(exception);
    }
    TenArguments good(text, node, array);
    // exception still holds the last row's refusal. Finding null after this call shows that a good
    // call clears the out parameter, and that the refusals left the method usable.
    RuntimeInvoke(takeAll, recorder, good.pointers, 10, good.kinds, &exception);
    EXPECT_EQ(exception, nullptr) << MessageOf(exception);
    // Two calls before the rows and one after them make 3; the six refused ones add nothing.
    EXPECT_EQ(recorder->calls, 3);
}

// Calls of methods of up to four parameters, once each method has been
// called well: every later call that breaks the rules still raises, and the
// calls that keep them (a null reference, an object of a derived class as
// argument or target, a static method) still arrive.
TEST(ScriptRuntimeInvoke, LaterShortCallsAreCheckedAsTheFirst)
{
    tests::EnsureRuntime();
    tests::Recorder* recorder = static_cast<tests::Recorder*>(NewObject(C("Tests.Recorder")));
    Object* node = NewObject(C("Tests.Node"));
    Object* circle = NewObject(C("Tests.Circle"));
    int32_t five = 5;
    float half = 0.5f;
    int32_t kindInt[] = {kArgInt};
    int32_t kindFloat[] = {kArgFloat};
    int32_t kindObject[] = {kArgObject};
    void* fiveArgs[] = {&five};
    void* halfArgs[] = {&half};
    void* nullArgs[] = {nullptr};
    void* nodeArgs[] = {node};
    void* circleArgs[] = {circle};
    const Method* isPositive = M("Tests.Recorder", "IsPositive");
    const Method* takeObject = M("Tests.Recorder", "TakeObject");
    const Method* touch = M("Tests.Recorder", "Touch");
    Object* exception = nullptr;
    // Each method gets one good call first, since the rows are about the calls that follow it.
    // Touch also has nodeArgs in args, but its count of 0 and null kinds leave them unused.
    for (const Method* method : {isPositive, takeObject, touch})
    {
        void** args = method == isPositive ? fiveArgs : nodeArgs;
        int32_t* kinds = method == isPositive ? kindInt : kindObject;
        RuntimeInvoke(method, recorder, args, method == touch ? 0 : 1, method == touch ? nullptr : kinds, &exception);
        ASSERT_EQ(exception, nullptr) << method->name << ": " << MessageOf(exception);
    }
    const struct
    {
        const char* name;
        const Method* method;
        // The two Touch rows vary this, one with null and one with a Node; the other rows use the
        // recorder and vary the arguments.
        Object* target;
        void** args;
        int32_t argCount;
        int32_t* kinds;
        const char* raised;  // null: the call arrives
    } rows[] = {
        {"a float for the int", isPositive, recorder, halfArgs, 1, kindFloat, "System.ArgumentException"},
        {"a null int", isPositive, recorder, nullArgs, 1, kindInt, "System.ArgumentException"},
        {"too few arguments", isPositive, recorder, fiveArgs, 0, kindInt, "System.ArgumentException"},
        {"an object of another class for the node", takeObject, recorder, circleArgs, 1, kindObject,
            "System.ArgumentException"},
        {"an int for the node", takeObject, recorder, fiveArgs, 1, kindInt, "System.ArgumentException"},
        {"no object", touch, nullptr, nullptr, 0, nullptr, "System.NullReferenceException"},
        {"an object of another class", touch, node, nullptr, 0, nullptr, "System.ArgumentException"},
        {"a null node", takeObject, recorder, nullArgs, 1, kindObject, nullptr},
        {"a node", takeObject, recorder, nodeArgs, 1, kindObject, nullptr},
        {"an int", isPositive, recorder, fiveArgs, 1, kindInt, nullptr},
    };
    for (const auto& row : rows)
    {
        // Read again for the row, because rows whose call arrives may move the count.
        const int32_t before = recorder->calls;
        RuntimeInvoke(row.method, row.target, row.args, row.argCount, row.kinds, &exception);
        if (row.raised != nullptr)
        {
            ASSERT_NE(exception, nullptr) << row.name;
            EXPECT_EQ(exception->m_Class, C(row.raised)) << row.name << ": " << MessageOf(exception);
            EXPECT_EQ(recorder->calls, before) << row.name;
        }
        else
            EXPECT_EQ(exception, nullptr) << row.name << ": " << MessageOf(exception);
    }
    // Depends on the order of the rows: the null node arrives first and the real node after it, so
    // node is the last object stored. With the two swapped the field would end as null.
    EXPECT_EQ(recorder->object, node);

    // A base class's method on a derived object, twice; a static method, twice.
    for (int call = 0; call < 2; ++call)
    {
        // BaseOnly is looked up on Shape and run on a Circle, which has to be accepted as a target
        // because it derives from Shape. The second round repeats this once the method has a good
        // call behind it.
        Object* seven = RuntimeInvoke(M("Tests.Shape", "BaseOnly"), circle, nullptr, 0, nullptr, &exception);
        ASSERT_NE(seven, nullptr) << MessageOf(exception);
        EXPECT_EQ(*static_cast<int32_t*>(UnboxValue(seven)), 7);
        int32_t a = 20, b = 22;
        void* pair[] = {&a, &b};
        int32_t kinds[] = {kArgInt, kArgInt};
        Object* sum = RuntimeInvoke(M("Tests.Calculator", "Add", 2), nullptr, pair, 2, kinds, &exception);
        ASSERT_NE(sum, nullptr) << MessageOf(exception);
        EXPECT_EQ(*static_cast<int32_t*>(UnboxValue(sum)), 42);
    }
}

TEST(ScriptRuntimeInvoke, NullTargetAndForeignTarget)
{
    tests::EnsureRuntime();
    Object* exception = nullptr;
    RuntimeInvoke(M("Tests.Recorder", "Touch"), nullptr, nullptr, 0, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->m_Class, C("System.NullReferenceException"));
    RuntimeInvoke(M("Tests.Recorder", "Touch"), NewObject(C("Tests.Node")), nullptr, 0, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->m_Class, C("System.ArgumentException"));
    // No method: nothing happens, nothing is thrown.
    EXPECT_EQ(RuntimeInvoke(nullptr, nullptr, nullptr, 0, nullptr, &exception), nullptr);
    // The refusal from the call before was still in exception, so null here means that the call
    // without a method cleared it.
    EXPECT_EQ(exception, nullptr);
}

TEST(ScriptRuntimeInvoke, VirtualMethodRunsTheOverride)
{
    tests::EnsureRuntime();
    Object* circle = NewObject(C("Tests.Circle"));
    Object* exception = nullptr;
    // The method comes from Shape and the target is a Circle, so the override has to be picked
    // from the object's class during the call.
    Object* text = RuntimeInvoke(M("Tests.Shape", "Describe", 0), circle, nullptr, 0, nullptr, &exception);
    // A string is already an object, so it comes back as itself and is cast, not unboxed.
    EXPECT_EQ(StringToUTF8(static_cast<String*>(text)), "circle");
}

TEST(ScriptRuntimeInvoke, ConvertedArgumentsAreUnboxed)
{
    tests::EnsureRuntime();
    int32_t a = 40, b = 2;
    // This entry point takes objects where RuntimeInvoke takes raw addresses, so values have to be
    // boxed first.
    Object* args[] = {BoxValue(C("System.Int32"), &a), BoxValue(C("System.Int32"), &b)};
    Object* exception = nullptr;
    Object* sum = RuntimeInvokeConverted(M("Tests.Calculator", "Add", 2), nullptr, args, 2, &exception);
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(UnboxValue(sum)), 42);

    float f = 1.0f;
    // 1.0f would become 1 without loss, but a boxed Single is still refused for an Int32
    // parameter; the number is not converted.
    Object* wrong[] = {BoxValue(C("System.Single"), &f), args[1]};
    EXPECT_EQ(RuntimeInvokeConverted(M("Tests.Calculator", "Add", 2), nullptr, wrong, 2, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->m_Class, C("System.ArgumentException"));
}

TEST(ScriptRuntimeInvoke, ConstructorRunsOnRequest)
{
    tests::EnsureRuntime();
    Object* exception = nullptr;
    tests::Recorder* made = static_cast<tests::Recorder*>(NewObjectConstructed(C("Tests.Recorder"), &exception));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->number, 42);
    tests::Recorder* plain = static_cast<tests::Recorder*>(NewObject(C("Tests.Recorder")));
    // NewObject runs no constructor, so number stays 0 until RunDefaultConstructor sets it to 42.
    EXPECT_EQ(plain->number, 0);
    RunDefaultConstructor(plain, &exception);
    EXPECT_EQ(plain->number, 42);
    RunDefaultConstructor(nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
}

TEST(ScriptRuntimeInvoke, BoxingRoundTrip)
{
    tests::EnsureRuntime();
    tests::Point p{3.0f, 4.0f};
    Object* boxed = BoxValue(C("Tests.Point"), &p);
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(boxed->m_Class, C("Tests.Point"));
    EXPECT_EQ(static_cast<tests::Point*>(UnboxValue(boxed))->y, 4.0f);
    Object* node = NewObject(C("Tests.Node"));
    // For a reference type the second argument is the address of the variable that holds the
    // reference. The object it names comes back as it is, with no new box around it.
    EXPECT_EQ(BoxValue(C("Tests.Node"), &node), node);
    // An abstract class and an interface have no instances of their own, so both requests give
    // null.
    EXPECT_EQ(NewObject(C("Tests.Shape")), nullptr);
    EXPECT_EQ(NewObject(C("Tests.IShape")), nullptr);
}

namespace
{
// The native callbacks get no user pointer, so they leave what they saw in these globals. The
// counter is shared between tests and has to be set to 0 before a test counts with it.
float* g_SamplesSeen = nullptr;
tests::Point g_PointSeen{};
int g_NativeCalls = 0;

void FillSamples(float* samples)
{
    ++g_NativeCalls;
    g_SamplesSeen = samples;
    // Null is a legal input. Otherwise the array must have at least two elements, as index 1 is
    // written.
    if (samples != nullptr)
        samples[1] = 0.25f;
}

void TakePoint(tests::Point point)
{
    ++g_NativeCalls;
    g_PointSeen = point;
}

// Two pointer parameters to go with the handler's two arguments. The test expects a count of 0, so
// reaching this body is the failure it looks for.
void TakeAnything(void*, void*)
{
    ++g_NativeCalls;
}

// Runs a delegate as script code does: through its class's Invoke.
Object* InvokeOne(Delegate* d, void* argument)
{
    // The array has one entry even when argument is null, so a null argument travels as a null
    // entry and not as a missing array.
    void* args[] = {argument};
    Object* exception = nullptr;
    RuntimeInvoke(ClassGetMethod(d->m_Class, "Invoke", 1), d, args, 1, nullptr, &exception);
    return exception;
}
}

TEST(ScriptRuntimeNativeDelegates, ArraysArriveAsTheirFirstElementAndRecordsByValue)
{
    tests::EnsureRuntime();
    g_NativeCalls = 0;
    Delegate* samples = DelegateNewNative(C("System.Action`1<System.Single[]>"), &FillSamples);
    ASSERT_NE(samples, nullptr);
    Array* data = ArrayNew(C("System.Single"), 4);
    EXPECT_EQ(nullptr, InvokeOne(samples, data));
    // The function gets the address of the first element and not of the Array object, which is why
    // its write to index 1 lands in the script's own storage.
    EXPECT_EQ(reinterpret_cast<float*>(ArrayElements(data)), g_SamplesSeen);
    EXPECT_EQ(0.25f, reinterpret_cast<float*>(ArrayElements(data))[1]) << "the callee writes the script's array";
    EXPECT_EQ(nullptr, InvokeOne(samples, nullptr));
    EXPECT_EQ(nullptr, g_SamplesSeen) << "a null array is a null address";

    Delegate* point = DelegateNewNative(C("System.Action`1<Tests.Point>"), &TakePoint);
    ASSERT_NE(point, nullptr);
    tests::Point given{3.0f, -4.0f};
    // The invoking side passes a struct by its address; the native function then receives it by
    // value.
    EXPECT_EQ(nullptr, InvokeOne(point, &given));
    EXPECT_EQ(3.0f, g_PointSeen.x);
    EXPECT_EQ(-4.0f, g_PointSeen.y);
    // FillSamples ran twice, once with the array and once with null, and TakePoint once.
    EXPECT_EQ(3, g_NativeCalls);
}

TEST(ScriptRuntimeNativeDelegates, AnObjectParameterRaisesAfterTheEarlierHandlersRan)
{
    tests::EnsureRuntime();
    Class* handlerClass = C("System.UnhandledExceptionEventHandler");
    Delegate* script = DelegateNew(handlerClass, nullptr, ClassGetMethod(C("Tests.Handlers"), "Count", 2));
    Delegate* native = DelegateNewNative(handlerClass, &TakeAnything);
    ASSERT_NE(native, nullptr);
    // The links run in the order script, native, script. The middle one raises, which separates
    // the handler before it from the one after it.
    Delegate* chain = DelegateCombine(DelegateCombine(script, native), script);

    tests::g_HandlerCalls = 0;
    g_NativeCalls = 0;
    Exception* raised = ExceptionFromName(nullptr, "System", "ArgumentException", "x");
    auto* args = static_cast<UnhandledExceptionEventArgs*>(NewObject(C("System.UnhandledExceptionEventArgs")));
    args->m_Exception = raised;
    // The first argument is null and the call still raises, so the parameter's type is what is
    // refused, not the value passed for it.
    void* pointers[] = {nullptr, args};
    Object* exception = nullptr;
    DelegateInvoke(chain, pointers, 2, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ(C("System.NotSupportedException"), exception->m_Class);
    EXPECT_EQ("Cannot marshal type 'System.Object'.", MessageOf(exception));
    EXPECT_EQ(1, tests::g_HandlerCalls) << "the handler before it ran, the one after it did not";
    EXPECT_EQ(0, g_NativeCalls);

    // A second delegate made from the same function is enough to find the native link, and removal
    // leaves script, script. With one call already counted, those two bring the total to 3.
    Delegate* without = DelegateRemove(chain, DelegateNewNative(handlerClass, &TakeAnything));
    DelegateInvoke(without, pointers, 2, &exception);
    EXPECT_EQ(nullptr, exception) << "a native link is removed by its function";
    EXPECT_EQ(3, tests::g_HandlerCalls);
}
