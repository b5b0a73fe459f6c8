/*
 * Drives the runtime's list, dictionary and hashtable objects, mostly as a script would: a method
 * is looked up by name and argument count on the object's class and run through RuntimeInvoke.
 * Value arguments travel as the address of a native variable, references as the object pointer
 * itself. Value results come back boxed, and a failure comes back through the exception pointer
 * instead of a C++ throw. The large-dictionary test works on the native add, find and remove
 * functions directly, so that it can check positions as well as contents. Tests start with
 * EnsureRuntime, ahead of the first class lookup.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Looks the method up on the target's own class, so the target must not be null. The count serves
// twice, to choose the overload and as the length of args, and the two must agree.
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
        // The address of the native int stands for the Int32 argument, so value has to outlive the
        // call.
        void* args[] = {&value};
        Call(list, "Add", args, 1, &exception);
        ASSERT_EQ(exception, nullptr);
    }
    EXPECT_EQ(*static_cast<int32_t*>(UnboxValue(Call(list, "get_Count", nullptr, 0, &exception))), 10);
    int32_t index = 7;
    // The array holds the address of index, not its value, so assigning index later changes the
    // argument of the next call without rebuilding the array.
    void* args[] = {&index};
    EXPECT_EQ(*static_cast<int32_t*>(UnboxValue(Call(list, "get_Item", args, 1, &exception))), 49);
    // Ten items fill indexes 0 to 9, so 10 is the first one out of range. The getter then answers
    // null and hands back the exception.
    index = 10;
    EXPECT_EQ(Call(list, "get_Item", args, 1, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->m_Class, C("System.IndexOutOfRangeException"));
    // The backing array is typed by the element, so the ints lie in it directly and not as boxed
    // objects.
    EXPECT_EQ(list->_items->m_Class, C("System.Int32[]"));
    // Ten adds must have moved the version at least ten times; a lower bound leaves room for other
    // steps that bump it.
    EXPECT_GE(list->_version, 10);
    Call(list, "Clear", nullptr, 0, &exception);
    EXPECT_EQ(list->_size, 0);
    // A class that is not a list is refused with null instead of producing a broken object.
    EXPECT_EQ(ListNew(C("Tests.Node")), nullptr);
}

TEST(ScriptRuntimeCollections, ListOfReferences)
{
    tests::EnsureRuntime();
    ListObject* list = ListNew(C("System.Collections.Generic.List`1<Tests.Node>"));
    ASSERT_NE(list, nullptr);
    Object* node = NewObject(C("Tests.Node"));
    // For a reference type the slot holds the object pointer itself; the Int32 index below still
    // goes by address.
    void* args[] = {node};
    Object* exception = nullptr;
    Call(list, "Add", args, 1, &exception);
    int32_t zero = 0;
    void* index[] = {&zero};
    // The same pointer must come back: the list stores the reference, not a copy of the node.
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
    // Both conventions meet in one call: the string key is the object pointer, the Int32 value is
    // an address.
    void* add1[] = {StringNew("one"), &one};
    void* add2[] = {StringNew("two"), &two};
    Call(d, "Add", add1, 2, &exception);
    Call(d, "Add", add2, 2, &exception);
    EXPECT_EQ(exception, nullptr);
    // The key comes from a second StringNew call with the same text, so the refusal must rest on
    // the characters and not on reusing the first pointer.
    void* again[] = {StringNew("one"), &two};
    Call(d, "Add", again, 2, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->m_Class, C("System.ArgumentException"));

    int32_t out = -1;
    // TryGetValue writes its result through the address of out. Starting at -1 shows that the 2
    // was really written.
    void* lookup[] = {StringNew("two"), &out};
    Object* found = Call(d, "TryGetValue", lookup, 2, &exception);
    EXPECT_TRUE(*static_cast<bool*>(UnboxValue(found)));
    EXPECT_EQ(out, 2);
    void* missing[] = {StringNew("three"), &out};
    EXPECT_FALSE(*static_cast<bool*>(UnboxValue(Call(d, "TryGetValue", missing, 2, &exception))));
    // A miss also writes: out goes from 2 back to the default 0 and does not keep the earlier
    // answer.
    EXPECT_EQ(out, 0);
    // The refused add left nothing behind, so two entries remain.
    EXPECT_EQ(*static_cast<int32_t*>(UnboxValue(Call(d, "get_Count", nullptr, 0, &exception))), 2);
}

// Past a handful of entries lookups go through a hash index; it must answer
// as the search in order does for value, string and reference keys, also
// after removals move the later entries down.
TEST(ScriptRuntimeCollections, LargeDictionariesFindEveryKeyAfterAddsAndRemovals)
{
    tests::EnsureRuntime();
    auto* ints = static_cast<DictionaryObject*>(NewObject(C("System.Collections.Generic.Dictionary`2<System.Int32,System.Int32>")));
    auto* strings = static_cast<DictionaryObject*>(NewObject(C("System.Collections.Generic.Dictionary`2<System.String,System.Int32>")));
    auto* nodes = static_cast<DictionaryObject*>(NewObject(C("System.Collections.Generic.Dictionary`2<Tests.Node,System.Int32>")));
    ASSERT_TRUE(ints != nullptr && strings != nullptr && nodes != nullptr);
    constexpr int32_t kCount = 300;
    // Node keys are found again by the object itself, so the pointers are kept here; the int and
    // string keys can be rebuilt from i.
    std::vector<Object*> nodeKeys;
    for (int32_t i = 0; i < kCount; ++i)
    {
        // Keys lie 7919 apart instead of running 0, 1, 2. The largest, 299 * 7919 = 2367781, is
        // well within int32_t.
        const int32_t key = i * 7919;
        DictionaryAdd(ints, &key, &i);
        String* text = StringNew(("key " + std::to_string(i)).c_str());
        // The native functions take the address of the key in each case, so for a reference key
        // that is the address of the pointer variable, unlike the arguments of RuntimeInvoke.
        DictionaryAdd(strings, &text, &i);
        Object* node = NewObject(C("Tests.Node"));
        nodeKeys.push_back(node);
        DictionaryAdd(nodes, &node, &i);
    }
    // Every other entry goes, from the front, so every later one moves.
    for (int32_t i = 0; i < kCount / 2; ++i)
    {
        const int32_t key = (2 * i) * 7919;
        // The position is looked up anew on each pass, since earlier removals have shifted it.
        // With i = 3, keys 0, 2 and 4 are gone, 1, 3 and 5 stand in front, and key 6 is found at
        // position 3.
        DictionaryRemoveAt(ints, DictionaryFind(ints, &key));
        String* text = StringNew(("key " + std::to_string(2 * i)).c_str());
        DictionaryRemoveAt(strings, DictionaryFind(strings, &text));
        DictionaryRemoveAt(nodes, DictionaryFind(nodes, &nodeKeys[static_cast<size_t>(2 * i)]));
    }
    ASSERT_EQ(kCount / 2, ints->_count);
    for (int32_t i = 0; i < kCount; ++i)
    {
        const int32_t key = i * 7919;
        String* text = StringNew(("key " + std::to_string(i)).c_str());
        // The odd keys keep their order and close up, so key i sits behind the i / 2 smaller odd
        // ones: 7 comes after 1, 3 and 5, at position 3. The even keys were removed and must give
        // -1.
        const int32_t expected = i % 2 == 1 ? i / 2 : -1;
        EXPECT_EQ(expected, DictionaryFind(ints, &key)) << i;
        EXPECT_EQ(expected, DictionaryFind(strings, &text)) << i;
        EXPECT_EQ(expected, DictionaryFind(nodes, &nodeKeys[static_cast<size_t>(i)])) << i;
        if (expected >= 0)
        {
            // The values run parallel to the entries, so the slot at the found position must hold
            // i. This catches a removal that moved the keys but not their values.
            EXPECT_EQ(i, reinterpret_cast<int32_t*>(ArrayElements(ints->_values))[expected]) << i;
        }
    }
    // A key already there is still refused.
    const int32_t present = 7919;
    // 7919 is the key of i = 1, an odd one that outlived the removals.
    Object* exception = nullptr;
    int32_t value = 0;
    void* args[] = {const_cast<int32_t*>(&present), &value};
    Call(ints, "Add", args, 2, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ(C("System.ArgumentException"), exception->m_Class);
}


// A Hashtable through the members scripts call: string keys by text, boxed
// keys by value, a repeated key refused, and its enumerator walking the
// pairs in the order they were added until the table changes.
TEST(ScriptRuntimeCollections, HashtableThroughItsMembers)
{
    tests::EnsureRuntime();
    Object* table = NewObject(C("System.Collections.Hashtable"));
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(ObjectIsInstanceOf(table, C("System.Collections.IDictionary")));
    Object* exception = nullptr;
    int32_t seven = 7;
    Object* boxedSeven = BoxValue(C("System.Int32"), &seven);
    // Hashtable keys and values are object references, so an int key has to be boxed first and no
    // native addresses are passed.
    void* first[] = {StringNew("first"), StringNew("one")};
    void* second[] = {boxedSeven, StringNew("two")};
    Call(table, "Add", first, 2, &exception);
    Call(table, "Add", second, 2, &exception);
    ASSERT_EQ(exception, nullptr);
    void* again[] = {StringNew("first"), nullptr};
    Call(table, "Add", again, 2, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->m_Class, C("System.ArgumentException"));
    // Cleared so that the null check after the walk is not answered by the refusal just provoked.
    exception = nullptr;

    void* byText[] = {StringNew("first")};
    EXPECT_EQ(StringToUTF8(static_cast<String*>(Call(table, "get_Item", byText, 1, &exception))), "one");
    // A separate box holding 7, so the entry can be found only by comparing the boxed values.
    void* byValue[] = {BoxValue(C("System.Int32"), &seven)};
    EXPECT_EQ(StringToUTF8(static_cast<String*>(Call(table, "get_Item", byValue, 1, &exception))), "two");
    void* missing[] = {StringNew("third")};
    EXPECT_EQ(Call(table, "get_Item", missing, 1, &exception), nullptr);
    void* replace[] = {StringNew("first"), StringNew("uno")};
    Call(table, "set_Item", replace, 2, &exception);
    // Setting an existing key replaces its value and adds no entry, so the count stays at 2.
    EXPECT_EQ(*static_cast<int32_t*>(UnboxValue(Call(table, "get_Count", nullptr, 0, &exception))), 2);

    Object* walk = Call(table, "GetEnumerator", nullptr, 0, &exception);
    ASSERT_NE(walk, nullptr);
    std::vector<std::string> pairs;
    // The walk starts before the first pair, so MoveNext has to succeed before a key or value is
    // read.
    while (*static_cast<bool*>(UnboxValue(Call(walk, "MoveNext", nullptr, 0, &exception))))
    {
        Object* key = Call(walk, "get_Key", nullptr, 0, &exception);
        Object* value = Call(walk, "get_Value", nullptr, 0, &exception);
        // The table mixes string and boxed int keys, so the class kind decides how a key is turned
        // into text.
        pairs.push_back((key->m_Class->kind == kTypeString ? StringToUTF8(static_cast<String*>(key))
                                                           : std::to_string(*static_cast<int32_t*>(UnboxValue(key)))) +
                        "=" + StringToUTF8(static_cast<String*>(value)));
    }
    ASSERT_EQ(exception, nullptr);
    // The replaced value shows at the key's original place: "first" stays ahead of 7.
    EXPECT_EQ(pairs, (std::vector<std::string>{"first=uno", "7=two"}));

    // The enumerator is made before the removal, so its next step must notice that the table has
    // changed underneath it.
    Object* changed = Call(table, "GetEnumerator", nullptr, 0, &exception);
    Call(table, "Remove", byText, 1, &exception);
    Call(changed, "MoveNext", nullptr, 0, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->m_Class, C("System.InvalidOperationException"));
}

// The enumerators of lists and dictionaries walk in order, a dictionary's
// pair through the explicit members of the dictionary-enumerator interface,
// and a change to the collection ends the walk.
TEST(ScriptRuntimeCollections, EnumeratorsWalkInOrderAndAChangeEndsTheWalk)
{
    tests::EnsureRuntime();
    ListObject* list = ListNew(C("System.Collections.Generic.List`1<System.Int32>"));
    Object* exception = nullptr;
    for (int32_t value : {4, 5})
    {
        void* args[] = {&value};
        Call(list, "Add", args, 1, &exception);
    }
    Object* listWalk = Call(list, "GetEnumerator", nullptr, 0, &exception);
    ASSERT_NE(nullptr, listWalk);
    std::vector<int32_t> seen;
    while (*static_cast<bool*>(UnboxValue(Call(listWalk, "MoveNext", nullptr, 0, &exception))))
        seen.push_back(*static_cast<int32_t*>(UnboxValue(Call(listWalk, "get_Current", nullptr, 0, &exception))));
    EXPECT_EQ((std::vector<int32_t>{4, 5}), seen);
    // Once MoveNext has answered false there is no current element, and reading one raises instead
    // of repeating 5.
    EXPECT_EQ(nullptr, Call(listWalk, "get_Current", nullptr, 0, &exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ(C("System.InvalidOperationException"), exception->m_Class);

    Object* d = NewObject(C("System.Collections.Generic.Dictionary`2<System.String,System.Int32>"));
    int32_t one = 1;
    void* add[] = {StringNew("one"), &one};
    Call(d, "Add", add, 2, &exception);
    Object* pairs = Call(d, "GetEnumerator", nullptr, 0, &exception);
    ASSERT_NE(nullptr, pairs);
    // Explicit interface members are registered under their full interface name, so the short name
    // finds nothing and the calls below spell out the long one.
    EXPECT_EQ(nullptr, ClassGetMethod(pairs->m_Class, "get_Key", 0));
    ASSERT_TRUE(*static_cast<bool*>(UnboxValue(Call(pairs, "MoveNext", nullptr, 0, &exception))));
    Object* key = Call(pairs, "System.Collections.IDictionaryEnumerator.get_Key", nullptr, 0, &exception);
    Object* value = Call(pairs, "System.Collections.IDictionaryEnumerator.get_Value", nullptr, 0, &exception);
    EXPECT_EQ("one", StringToUTF8(static_cast<String*>(key)));
    EXPECT_EQ(1, *static_cast<int32_t*>(UnboxValue(value)));
    int32_t two = 2;
    void* addMore[] = {StringNew("two"), &two};
    Call(d, "Add", addMore, 2, &exception);
    // A step that raises returns null, not a boxed false, so the result must not be unboxed here.
    EXPECT_EQ(nullptr, Call(pairs, "MoveNext", nullptr, 0, &exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ(C("System.InvalidOperationException"), exception->m_Class);
}
