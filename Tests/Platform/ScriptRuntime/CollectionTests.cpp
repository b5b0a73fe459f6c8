#include <gtest/gtest.h>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Invoke.h"
#include "Tests/Support/TestAssembly.h"

using namespace covane;

namespace
{
Class* C(const char* name)
{
    return ClassFromFullName(name);
}

Object* Call(Object* target, const char* method, void** args, int32_t count, Object** exception)
{
    return RuntimeInvoke(ClassGetMethod(target->m_Class, method, count), target, args, count, nullptr, exception);
}
}

TEST(ScriptRuntimeCollections, ListOfIntThroughItsMethods)
{
    tests::EnsureRuntime();
    ListObject* list = ListNew(C("System.Collections.Generic.List`1<System.Int32>"));
    ASSERT_NE(list, nullptr);
    Object* exception = nullptr;
    for (int32_t i = 0; i < 10; ++i)
    {
        int32_t value = i * i;
        void* args[] = {&value};
        Call(list, "Add", args, 1, &exception);
        ASSERT_EQ(exception, nullptr);
    }
    EXPECT_EQ(*static_cast<int32_t*>(UnboxValue(Call(list, "get_Count", nullptr, 0, &exception))), 10);
    int32_t index = 7;
    void* args[] = {&index};
    EXPECT_EQ(*static_cast<int32_t*>(UnboxValue(Call(list, "get_Item", args, 1, &exception))), 49);
    index = 10;
    EXPECT_EQ(Call(list, "get_Item", args, 1, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->m_Class, C("System.IndexOutOfRangeException"));
    EXPECT_EQ(list->_items->m_Class, C("System.Int32[]"));
    EXPECT_GE(list->_version, 10);
    Call(list, "Clear", nullptr, 0, &exception);
    EXPECT_EQ(list->_size, 0);
    EXPECT_EQ(ListNew(C("Tests.Node")), nullptr);
}

TEST(ScriptRuntimeCollections, ListOfReferences)
{
    tests::EnsureRuntime();
    ListObject* list = ListNew(C("System.Collections.Generic.List`1<Tests.Node>"));
    ASSERT_NE(list, nullptr);
    Object* node = NewObject(C("Tests.Node"));
    void* args[] = {node};
    Object* exception = nullptr;
    Call(list, "Add", args, 1, &exception);
    int32_t zero = 0;
    void* index[] = {&zero};
    EXPECT_EQ(Call(list, "get_Item", index, 1, &exception), node);
}

TEST(ScriptRuntimeCollections, DictionaryWithStringKeys)
{
    tests::EnsureRuntime();
    Class* klass = C("System.Collections.Generic.Dictionary`2<System.String,System.Int32>");
    ASSERT_NE(klass, nullptr);
    Object* d = NewObject(klass);
    Object* exception = nullptr;
    int32_t one = 1, two = 2;
    void* add1[] = {StringNew("one"), &one};
    void* add2[] = {StringNew("two"), &two};
    Call(d, "Add", add1, 2, &exception);
    Call(d, "Add", add2, 2, &exception);
    EXPECT_EQ(exception, nullptr);
    void* again[] = {StringNew("one"), &two};
    Call(d, "Add", again, 2, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->m_Class, C("System.ArgumentException"));

    int32_t out = -1;
    void* lookup[] = {StringNew("two"), &out};
    Object* found = Call(d, "TryGetValue", lookup, 2, &exception);
    EXPECT_TRUE(*static_cast<bool*>(UnboxValue(found)));
    EXPECT_EQ(out, 2);
    void* missing[] = {StringNew("three"), &out};
    EXPECT_FALSE(*static_cast<bool*>(UnboxValue(Call(d, "TryGetValue", missing, 2, &exception))));
    EXPECT_EQ(out, 0);
    EXPECT_EQ(*static_cast<int32_t*>(UnboxValue(Call(d, "get_Count", nullptr, 0, &exception))), 2);
}
