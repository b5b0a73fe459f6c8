/*
 * Pins down how the script-side growable buffer behaves at its edges: how its storage grows,
 * shrinks and is shared, which slots its indexer accepts, and what its enumerator sees when the
 * list changes under it. Most tests use a list of vectors through its native methods, with small
 * helpers that turn the contents into plain floats. One test goes through the script runtime
 * instead, with references as elements, and the last compares adding in runs with adding one by
 * one. Size and capacity are checked separately throughout, since many cases differ in just one of
 * them.
 */
#include <functional>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/Invoke.h"
#include "Tests/Game/UIKit/UIKitFixture.h"
#include "Tests/Support/RaisedScriptException.h"

namespace uikit
{
namespace
{
using KemraEngine::Vector3;
using List = BufferList<Vector3>;

// The value sits in x alone, so a list's contents can be written and compared as plain floats.
Vector3 V(float x)
{
    return Vector3(x, 0.0f, 0.0f);
}

// Stops at size, so stale slots behind it do not show up. An empty list does not touch the
// storage, which may not exist.
std::vector<float> Contents(List* list)
{
    std::vector<float> xs;
    for (int32_t i = 0; i < list->size; ++i)
        xs.push_back(list->Data()[i].x);
    return xs;
}

// Appends 0, 1, 2 and so on behind whatever the list holds. It does not clear first, so callers
// that want a fresh start call Clear themselves.
void Fill(List* list, int count)
{
    for (int i = 0; i < count; ++i)
        list->Add(V(static_cast<float>(i)));
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class BufferListTest : public UIKitTest
{
};
}

TEST_F(BufferListTest, TheEdgeCasesOfTheListAsOneTable)
{
    // Each row runs its steps on a new list and states size, capacity and contents. Storage starts
    // at 32 slots and doubles when full, to 64 and 128. A trimmed list of 3 grows to 32 again, not
    // to 6. A capacity of 0 stands for no storage at all, which Trim of an empty list and Release
    // both return to.
    const struct
    {
        const char* name;
        std::function<void(List*)> steps;
        int32_t size;
        int32_t capacity;
        std::vector<float> contents;
    } rows[] = {
        {"a new list has no storage", [](List*) {}, 0, 0, {}},
        {"the first Add makes 32 slots", [](List* l) { l->Add(V(7)); }, 1, 32, {7}},
        {"the 33rd Add makes 64 slots keeping the 32 in order",
            [](List* l) { Fill(l, 33); }, 33, 64,
            {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                30, 31, 32}},
        {"65 Adds make 128 slots", [](List* l) { Fill(l, 65); l->size = 2; }, 2, 128, {0, 1}},
        {"Clear keeps the storage", [](List* l) { Fill(l, 3); l->Clear(); }, 0, 32, {}},
        {"Insert at size appends", [](List* l) { Fill(l, 2); l->Insert(2, V(9)); }, 3, 32, {0, 1, 9}},
        {"Insert beyond size appends", [](List* l) { Fill(l, 2); l->Insert(10, V(9)); }, 3, 32, {0, 1, 9}},
        {"Insert at 0 puts the item first", [](List* l) { l->Add(V(1)); l->Add(V(2)); l->Insert(0, V(9)); }, 3, 32,
            {9, 1, 2}},
        {"Insert into a list without storage", [](List* l) { l->Insert(0, V(5)); }, 1, 32, {5}},
        {"a negative Insert index does nothing", [](List* l) { Fill(l, 2); l->Insert(-1, V(9)); }, 2, 32, {0, 1}},
        {"Remove takes only the first of two equal items",
            [](List* l) { l->Add(V(1)); l->Add(V(2)); l->Add(V(1)); l->Remove(V(1)); }, 2, 32, {2, 1}},
        {"Remove of an absent item changes nothing", [](List* l) { Fill(l, 2); l->Remove(V(5)); }, 2, 32, {0, 1}},
        {"Remove on a list without storage", [](List* l) { l->Remove(V(5)); }, 0, 0, {}},
        {"RemoveAt at size does nothing", [](List* l) { Fill(l, 2); l->RemoveAt(2); }, 2, 32, {0, 1}},
        {"a negative RemoveAt index does nothing", [](List* l) { Fill(l, 2); l->RemoveAt(-1); }, 2, 32, {0, 1}},
        {"RemoveAt moves the later slots down", [](List* l) { Fill(l, 4); l->RemoveAt(1); }, 3, 32, {0, 2, 3}},
        {"Trim of an empty list drops the storage", [](List* l) { Fill(l, 2); l->Clear(); l->Trim(); }, 0, 0, {}},
        {"Trim shrinks to the size", [](List* l) { Fill(l, 3); l->Trim(); }, 3, 3, {0, 1, 2}},
        {"Add after Trim grows to 32 again", [](List* l) { Fill(l, 3); l->Trim(); l->Add(V(3)); }, 4, 32, {0, 1, 2, 3}},
        {"Release drops storage and size", [](List* l) { Fill(l, 3); l->Release(); }, 0, 0, {}},
    };
    for (const auto& row : rows)
    {
        List* list = List::New();
        row.steps(list);
        EXPECT_EQ(row.size, list->size) << row.name;
        EXPECT_EQ(row.capacity, list->Capacity()) << row.name;
        EXPECT_EQ(row.contents, Contents(list)) << row.name;
    }
}

TEST_F(BufferListTest, ClearAndRefillReusesTheStorageAndToArrayHandsItOut)
{
    List* list = List::New();
    // Forty items have already grown the storage to 64 slots, so refilling with 64 fits exactly
    // and a 65th item would need a new array.
    Fill(list, 40);
    covane::Array* storage = list->buffer;
    // Taken after the growth, so the count compared below covers the three refills alone. It would
    // also reveal a temporary array that the buffer pointer does not show.
    const uint64_t arrays = covane::ArraysCreatedForTests();
    for (int round = 0; round < 3; ++round)
    {
        list->Clear();
        Fill(list, 64);
    }
    EXPECT_EQ(storage, list->buffer);
    EXPECT_EQ(arrays, covane::ArraysCreatedForTests());

    List* three = List::New();
    Fill(three, 3);
    // The list has 3 items in 32 slots. ToArray first cuts the storage to the size and then
    // returns that same array, not a copy.
    covane::Array* handed = three->ToArray();
    ASSERT_NE(nullptr, handed);
    EXPECT_EQ(3u, covane::ArrayLength(handed));
    EXPECT_EQ(handed, three->buffer);
    // Caller and list share the array: a later SetItem writes into it.
    three->SetItem(0, V(42));
    EXPECT_EQ(42.0f, reinterpret_cast<Vector3*>(covane::ArrayElements(handed))[0].x);
    // A list that has no storage yields null, not an empty array, so callers have to check.
    EXPECT_EQ(nullptr, List::New()->ToArray());
}

TEST_F(BufferListTest, TheIndexerChecksTheCapacityNotTheSize)
{
    List* list = List::New();
    Fill(list, 3);
    // Leaves 1 and 2 in the list. The later items move down one slot, and the last slot they came
    // from is not wiped.
    list->RemoveAt(0);
    // Slot `size` is below the capacity: readable, holding a stale copy of the old last element.
    EXPECT_EQ(2.0f, list->GetItem(2).x);
    // The last of the 32 slots was not written, so it reads as zero.
    EXPECT_EQ(0.0f, list->GetItem(31).x);
    // The first index behind the storage and the first one before it.
    const int32_t bad[] = {32, -1};
    for (int32_t index : bad)
    {
        EXPECT_EQ("System.IndexOutOfRangeException", RaisedBy([&] { list->GetItem(index); }).className) << index;
        EXPECT_EQ("System.IndexOutOfRangeException", RaisedBy([&] { list->SetItem(index, V(1)); }).className) << index;
    }
    // Without storage, index 0 raises the same index exception, not a null reference.
    EXPECT_EQ("System.IndexOutOfRangeException", RaisedBy([] { List::New()->GetItem(0); }).className);
}

TEST_F(BufferListTest, TheEnumeratorRereadsTheListAtEveryStep)
{
    List* empty = List::New();
    // Taken before the list has storage; the Add that follows comes too late for this enumerator.
    auto none = empty->GetEnumerator();
    empty->Add(V(1));
    // Without storage at the start it yields nothing.
    EXPECT_FALSE(none.MoveNext());
    std::vector<float> seen;

    List* list = List::New();
    Fill(list, 2);
    auto walk = list->GetEnumerator();
    seen.clear();
    while (walk.MoveNext())
    {
        seen.push_back(walk.Current().x);
        // The item added in the middle of the walk is still visited, because the end is read from
        // the list at every step.
        if (seen.size() == 1)
            list->Add(V(9));
    }
    EXPECT_EQ((std::vector<float>{0, 1, 9}), seen);
    EXPECT_FALSE(walk.MoveNext());
    EXPECT_EQ("System.NotSupportedException", RaisedBy([&] { walk.Reset(); }).className);

    // Removals during the walk shorten it.
    List* shrinking = List::New();
    Fill(shrinking, 4);
    auto shortened = shrinking->GetEnumerator();
    seen.clear();
    // Of four items, the first step sees 0 and cuts the size to 3, and the second sees 1 and cuts
    // it to 2. The next index, 2, is then the size, so the walk ends.
    while (shortened.MoveNext())
    {
        seen.push_back(shortened.Current().x);
        shrinking->RemoveAt(shrinking->size - 1);
    }
    EXPECT_EQ((std::vector<float>{0, 1}), seen);
}

TEST_F(BufferListTest, TheScriptRowsWorkOnAnyElementType)
{
    // A list of references through its script rows, as script code calls them.
    covane::Class* klass = covane::ClassFromFullName("BufferList`1<KemraEngine.GameObject>");
    ASSERT_NE(nullptr, klass);
    auto* list = static_cast<BufferListObject*>(covane::NewObjectConstructed(klass, nullptr));
    KemraEngine::GameObject* a = MakeObject("A");
    KemraEngine::GameObject* b = MakeObject("B");
    // Finds a method by name and argument count and invokes it on the list. An exception counts as
    // a failure here, so the call that is meant to raise one further down does without this
    // helper.
    auto call = [&](const char* name, int32_t count, void** args) {
        covane::Object* thrown = nullptr;
        covane::Object* result =
            covane::RuntimeInvoke(covane::ClassGetMethod(klass, name, count), list, args, count, nullptr, &thrown);
        EXPECT_EQ(nullptr, thrown) << name;
        return result;
    };
    // Arguments go in as an array of pointers: for a reference it is the object itself, for a
    // value such as the index below it is the value's address.
    void* addA[] = {a};
    void* addB[] = {b};
    call("Add", 1, addA);
    call("Add", 1, addB);
    call("Add", 1, addA);
    call("Remove", 1, addA);
    ASSERT_EQ(2, list->size);
    // From a, b, a the first a was removed, so b comes first now and the later a has stayed.
    EXPECT_EQ(b, covane::ArrayGetObject(list->buffer, 0));
    EXPECT_EQ(a, covane::ArrayGetObject(list->buffer, 1));
    EXPECT_TRUE(*static_cast<bool*>(covane::UnboxValue(call("Contains", 1, addB))));
    int32_t outside = 32;
    void* get[] = {&outside};
    covane::Object* thrown = nullptr;
    covane::RuntimeInvoke(covane::ClassGetMethod(klass, "get_Item", 1), list, get, 1, nullptr, &thrown);
    ASSERT_NE(nullptr, thrown);
    EXPECT_EQ("System.IndexOutOfRangeException", std::string(thrown->m_Class->fullName.c_str()));
    call("Clear", 0, nullptr);
    EXPECT_EQ(0, list->size);
    EXPECT_EQ(32u, covane::ArrayLength(list->buffer));
}

// Whole runs, as a panel's fill writes each widget, end where the same Adds end.
TEST_F(BufferListTest, AddingARunEqualsAddingItsItemsOneByOne)
{
    // The starts are an empty list, a partly filled one, one with a single free slot and a full
    // one. With the runs they reach the limits exactly, as 5 + 27 = 32 does, or pass several
    // doublings at once, as 32 + 100 = 132 does.
    for (int first : {0, 5, 31, 32})
    {
        for (int run : {0, 1, 27, 40, 100})
        {
            List* oneByOne = List::New();
            List* inRuns = List::New();
            Fill(oneByOne, first);
            Fill(inRuns, first);
            std::vector<Vector3> items;
            // Starting at 1000 keeps the run's values apart from those Fill wrote, which stay
            // below 32.
            for (int i = 0; i < run; ++i)
                items.push_back(V(1000.0f + static_cast<float>(i)));
            for (const Vector3& item : items)
                oneByOne->Add(item);
            inRuns->AddRange(items.data(), run);
            const std::string what = std::to_string(first) + " then " + std::to_string(run);
            EXPECT_EQ(Contents(oneByOne), Contents(inRuns)) << what;
            // Capacity must match as well as contents: a run has to grow by the same doublings and
            // not just to the size it needs. Lists without storage count as 0.
            EXPECT_EQ(oneByOne->buffer != nullptr ? oneByOne->Capacity() : 0,
                inRuns->buffer != nullptr ? inRuns->Capacity() : 0)
                << what;
        }
    }
}
}
