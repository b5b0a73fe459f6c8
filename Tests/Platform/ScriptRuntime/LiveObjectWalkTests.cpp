/*
 * Checks the walk that finds live script objects by following references. A walk is begun with a
 * filter class, a batch size and a callback, is given single objects or the static fields to start
 * from, and is then ended; matching objects come back through the callback in batches. The tests
 * build small graphs, gather the batches into one list and compare it with what can be reached.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Platform/ScriptRuntime/LiveObjectWalk.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Tests/Support/TestAssembly.h"

using namespace covane;

namespace
{
struct Reported
{
    std::vector<Object*> objects;
    std::vector<int32_t> batchSizes;
};

void Report(Object** objects, int32_t count, void* user)
{
    Reported* reported = static_cast<Reported*>(user);
    reported->objects.insert(reported->objects.end(), objects, objects + count);
    reported->batchSizes.push_back(count);
}

// The two callbacks get no user pointer and count here, so a test resets both before it begins a
// walk.
int s_Stopped = 0;
int s_Started = 0;
void Stopped() { ++s_Stopped; }
void Started() { ++s_Started; }

tests::Node* NewNode(int32_t value)
{
    tests::Node* node = static_cast<tests::Node*>(NewObject(ClassFromFullName("Tests.Node")));
    node->value = value;
    return node;
}
}

TEST(ScriptRuntimeLiveObjects, ReportsEachReachableObjectOfTheFilterClassOnce)
{
    tests::EnsureRuntime();
    // root -> a -> b -> root (a cycle); root.pair.first -> c (inside a struct);
    // an array of nodes holding d twice; a string that the filter leaves out.
    tests::Node* root = NewNode(0);
    tests::Node* a = NewNode(1);
    tests::Node* b = NewNode(2);
    tests::Node* c = NewNode(3);
    tests::Node* d = NewNode(4);
    root->next = a;
    a->next = b;
    b->next = root;
    root->pair.first = c;
    Array* array = ArrayNew(ClassFromFullName("Tests.Node"), 3);
    // Index 1 stays null, so the walk also meets an empty element.
    ArraySetObject(array, 0, d);
    ArraySetObject(array, 2, d);
    c->pair.first = array;
    d->pair.first = StringNew("not a node");
    tests::Node* unreachable = NewNode(5);

    Reported reported;
    s_Stopped = s_Started = 0;
    LiveObjectWalk* walk = LiveObjectsBegin(ClassFromFullName("Tests.Node"), 2, Report, &reported, Started, Stopped);
    // The stop callback has run before any object is added; the start callback is checked after
    // the end.
    EXPECT_EQ(s_Stopped, 1);
    LiveObjectsAdd(root, walk);
    LiveObjectsAdd(a, walk);  // already visited
    LiveObjectsEnd(walk);
    EXPECT_EQ(s_Started, 1);

    std::set<Object*> unique(reported.objects.begin(), reported.objects.end());
    // Five entries and five distinct objects: neither the cycle, the second add of a nor the
    // doubled d brought a repeat.
    EXPECT_EQ(reported.objects.size(), 5u);
    EXPECT_EQ(unique, (std::set<Object*>{root, a, b, c, d}));
    EXPECT_EQ(unique.count(unreachable), 0u);
    // Five objects at no more than 2 a batch take at least three reports.
    for (int32_t size : reported.batchSizes)
        EXPECT_LE(size, 2);
}

TEST(ScriptRuntimeLiveObjects, WalksFromStaticFields)
{
    tests::EnsureRuntime();
    tests::Node* held = NewNode(10);
    held->next = NewNode(11);
    tests::Node::s_Root = held;
    Reported reported;
    LiveObjectWalk* walk = LiveObjectsBegin(ClassFromFullName("Tests.Node"), 100, Report, &reported, nullptr, nullptr);
    LiveObjectsFromStatics(walk);
    LiveObjectsEnd(walk);
    std::set<Object*> unique(reported.objects.begin(), reported.objects.end());
    // Membership is tested and not the whole set, because other static fields may hold nodes too.
    EXPECT_EQ(unique.count(held), 1u);
    EXPECT_EQ(unique.count(held->next), 1u);

    tests::Node::s_Root = nullptr;
    Reported after;
    walk = LiveObjectsBegin(ClassFromFullName("Tests.Node"), 100, Report, &after, nullptr, nullptr);
    LiveObjectsFromStatics(walk);
    LiveObjectsEnd(walk);
    std::set<Object*> rest(after.objects.begin(), after.objects.end());
    EXPECT_EQ(rest.count(held), 0u);
}

TEST(ScriptRuntimeLiveObjects, FilterTakesDerivedClasses)
{
    tests::EnsureRuntime();
    Array* array = ArrayNew(ClassFromFullName("System.Object"), 3);
    Object* circle = NewObject(ClassFromFullName("Tests.Circle"));
    ArraySetObject(array, 0, circle);
    ArraySetObject(array, 1, NewNode(1));
    Reported reported;
    LiveObjectWalk* walk = LiveObjectsBegin(ClassFromFullName("Tests.Shape"), 10, Report, &reported, nullptr, nullptr);
    LiveObjectsAdd(array, walk);
    LiveObjectsEnd(walk);
    // The Node is reachable but is no Shape, and the array itself does not match the filter
    // either.
    EXPECT_EQ(reported.objects, (std::vector<Object*>{circle}));
}
