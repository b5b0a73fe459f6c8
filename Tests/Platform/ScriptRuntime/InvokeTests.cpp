#include <gtest/gtest.h>

#include <cstring>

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

const Method* M(const char* klass, const char* name, int32_t count = -1)
{
    return ClassGetMethod(C(klass), name, count);
}

std::string MessageOf(Object* exception)
{
    return ExceptionGetMessage(static_cast<Exception*>(exception));
}

// One argument of each kind, in the order of TakeAll's parameters.
struct TenArguments
{
    uint64_t slots[10] = {};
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
        void* p = reinterpret_cast<void*>(0xABCDEF);
        std::memcpy(&slots[0], &b, sizeof(b));
        std::memcpy(&slots[1], &i, sizeof(i));
        std::memcpy(&slots[2], &f, sizeof(f));
        std::memcpy(&slots[7], &e, sizeof(e));
        std::memcpy(&slots[8], &l, sizeof(l));
        std::memcpy(&slots[9], &p, sizeof(p));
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
    Object* sum = RuntimeInvoke(M("Tests.Calculator", "Add", 2), nullptr, args, 2, nullptr, &exception);
    ASSERT_NE(sum, nullptr);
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

TEST(ScriptRuntimeInvoke, ExtraArgumentsAreIgnored)
{
    tests::EnsureRuntime();
    tests::Recorder* recorder = static_cast<tests::Recorder*>(NewObject(C("Tests.Recorder")));
    int32_t unused = 9;
    void* args[] = {&unused, &unused};
    Object* exception = nullptr;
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
        int32_t count;
        int32_t kind;
        const char* exceptionClass;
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
        ASSERT_NE(exception, nullptr) << row.name;
        EXPECT_EQ(exception->m_Class, C(row.exceptionClass)) << row.name;
        EXPECT_NE(MessageOf(exception).find(row.message), std::string::npos) << row.name << ": " << MessageOf(exception);
    }
    EXPECT_EQ(recorder->calls, 0);
    Object* exception = nullptr;
    RuntimeInvoke(M("Tests.Recorder", "IsPositive"), recorder, nullptr, 1, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->m_Class, C("System.ArgumentException"));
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
    EXPECT_EQ(exception, nullptr);
}

TEST(ScriptRuntimeInvoke, VirtualMethodRunsTheOverride)
{
    tests::EnsureRuntime();
    Object* circle = NewObject(C("Tests.Circle"));
    Object* exception = nullptr;
    Object* text = RuntimeInvoke(M("Tests.Shape", "Describe", 0), circle, nullptr, 0, nullptr, &exception);
    EXPECT_EQ(StringToUTF8(static_cast<String*>(text)), "circle");
}

TEST(ScriptRuntimeInvoke, ConvertedArgumentsAreUnboxed)
{
    tests::EnsureRuntime();
    int32_t a = 40, b = 2;
    Object* args[] = {BoxValue(C("System.Int32"), &a), BoxValue(C("System.Int32"), &b)};
    Object* exception = nullptr;
    Object* sum = RuntimeInvokeConverted(M("Tests.Calculator", "Add", 2), nullptr, args, 2, &exception);
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(UnboxValue(sum)), 42);

    float f = 1.0f;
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
    EXPECT_EQ(BoxValue(C("Tests.Node"), &node), node);
    EXPECT_EQ(NewObject(C("Tests.Shape")), nullptr);
    EXPECT_EQ(NewObject(C("Tests.IShape")), nullptr);
}
