/*
 * Checks what keeps script objects alive and when their finalisers run, using the Boehm collector.
 * That collector scans stacks conservatively, so a leftover pointer can hold an object; the
 * helpers therefore create objects in frames of their own, and the tests call ClearStack before
 * collecting. Collecting does not run finalisers: that waits for RunPendingFinalizers on the main
 * thread. Other tests cover the handle table, stacks of attached threads, refused allocations and
 * marking without helper threads.
 */
#include <gtest/gtest.h>

#define GC_THREADS
#include <gc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/RuntimeThread.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Tests/Support/TestAssembly.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ProcessThreads.h"

using namespace covane;

namespace
{
Class* FinalizableClass()
{
    return ClassFromFullName("Tests.Finalizable");
}

// Builds a node whose parts are reachable in different ways: a second node through a field and a
// string inside an embedded struct. Kept out of line so that, once it returns, the handle is the
// root that remains.
__attribute__((noinline)) GCHandle MakeHandledNode(int32_t value)
{
    tests::Node* node = static_cast<tests::Node*>(NewObject(ClassFromFullName("Tests.Node")));
    node->value = value;
    node->next = static_cast<tests::Node*>(NewObject(ClassFromFullName("Tests.Node")));
    node->next->value = value + 1;
    node->pair.first = StringNew("inside a struct");
    return GCHandleNew(node);
}

__attribute__((noinline)) void MakeGarbage(int count, int32_t tag)
{
    for (int i = 0; i < count; ++i)
        static_cast<tests::Finalizable*>(NewObject(FinalizableClass()))->tag = tag;
}

// The node has no owner but the weak handle, which does not keep it alive.
__attribute__((noinline)) GCHandle MakeWeakGarbage()
{
    return GCHandleNewWeak(NewObject(ClassFromFullName("Tests.Node")));
}

void Churn()
{
    // Fresh allocations overwrite freed cells, so a collected object would show.
    for (int i = 0; i < 20000; ++i)
        NewObject(ClassFromFullName("Tests.Node"));
}
}

TEST(ScriptRuntimeGC, HandleOnlyObjectSurvivesTwoCollectionsIntact)
{
    tests::EnsureRuntime();
    uint32_t before = GCHandleCount();
    GCHandle handle = MakeHandledNode(41);
    // Wipes stale copies of the pointer, so that survival is owed to the handle and not to the
    // stack.
    tests::ClearStack();
    for (int i = 0; i < 2; ++i)
    {
        CollectGarbage();
        Churn();
    }
    tests::Node* node = static_cast<tests::Node*>(GCHandleGetTarget(handle));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->m_Class, ClassFromFullName("Tests.Node"));
    EXPECT_EQ(node->value, 41);
    ASSERT_NE(node->next, nullptr);
    // The second node was given value + 1, here 41 + 1 = 42, and is reached only through the first
    // one.
    EXPECT_EQ(node->next->value, 42);
    EXPECT_EQ(StringToUTF8(static_cast<String*>(node->pair.first)), "inside a struct");
    EXPECT_EQ(GCHandleCount(), before + 1);
    GCHandleFree(handle);
    // A freed handle answers null, even though the object itself may not have been collected yet.
    EXPECT_EQ(GCHandleGetTarget(handle), nullptr);
    EXPECT_EQ(GCHandleCount(), before);
    GCHandleFree(handle);  // a second free is ignored
    EXPECT_EQ(GCHandleCount(), before);
}

TEST(ScriptRuntimeGC, FinalisersRunOnlyInRunPendingFinalizers)
{
    tests::EnsureRuntime();
    // Runs whatever earlier tests left waiting, so the counter below starts from this test's
    // objects.
    RunPendingFinalizers();
    tests::g_FinalizedCount = 0;
    const int garbage = 64;
    MakeGarbage(garbage, 7);
    tests::ClearStack();
    for (int round = 0; round < 3; ++round)
    {
        CollectGarbage();
        Churn();
    }
    // Collected, but nothing ran yet.
    EXPECT_EQ(tests::g_FinalizedCount, 0);
    // The return value is the number of finalisers run, which must equal the counter that was
    // reset above.
    int32_t ran = RunPendingFinalizers();
    EXPECT_EQ(ran, tests::g_FinalizedCount);
    // Conservative scanning may keep a stray object; most must go.
    EXPECT_GE(tests::g_FinalizedCount, garbage / 2);
    EXPECT_EQ(tests::g_LastFinalizedTag, 7);
}

TEST(ScriptRuntimeGC, HandledObjectsAreNotFinalised)
{
    tests::EnsureRuntime();
    RunPendingFinalizers();
    tests::g_FinalizedCount = 0;
    // The lambda gives the raw pointer a frame of its own, leaving the handle as the intended
    // root.
    GCHandle kept = [] {
        Object* object = NewObject(FinalizableClass());
        // The tag is also the index into g_FinalizedByTag, so this object can be told apart from
        // the garbage of the other test, which is tagged 7.
        static_cast<tests::Finalizable*>(object)->tag = 99;
        return GCHandleNew(object);
    }();
    tests::ClearStack();
    CollectGarbage();
    CollectGarbage();
    RunPendingFinalizers();
    EXPECT_EQ(tests::g_FinalizedByTag[99], 0);
    EXPECT_EQ(static_cast<tests::Finalizable*>(GCHandleGetTarget(kept))->tag, 99);
    GCHandleFree(kept);
}

TEST(ScriptRuntimeGC, FinalisersRefuseOtherThreads)
{
    tests::EnsureRuntime();
    LogCapture log;
    // Starts at -1, so the 0 seen later is the refusal itself and not an untouched variable.
    int32_t ran = -1;
    std::thread([&] { ran = RunPendingFinalizers(); }).join();
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(log.Contains("Script finalisers run on the main thread only"));
}

TEST(ScriptRuntimeGC, WeakHandleAnswersNullOnceCollected)
{
    tests::EnsureRuntime();
    GCHandle weak = MakeWeakGarbage();
    tests::ClearStack();
    // Reading the target can leave a copy of the pointer on the stack, so the stack is cleared
    // again after each collection and a few rounds are allowed.
    for (int i = 0; i < 3 && GCHandleGetTarget(weak) != nullptr; ++i)
    {
        CollectGarbage();
        tests::ClearStack();
    }
    EXPECT_EQ(GCHandleGetTarget(weak), nullptr);
    GCHandleFree(weak);

    Object* held = NewObject(ClassFromFullName("Tests.Node"));
    GCHandle alive = GCHandleNewWeak(held);
    CollectGarbage();
    // The local is still used here, so the object stays reachable from the stack and the weak
    // handle must keep answering.
    EXPECT_EQ(GCHandleGetTarget(alive), held);
    GCHandleFree(alive);
}

TEST(ScriptRuntimeGC, TableGrowsWithoutLosingEntries)
{
    tests::EnsureRuntime();
    std::vector<GCHandle> handles;
    for (int32_t i = 0; i < 3000; ++i)
    {
        tests::Node* node = static_cast<tests::Node*>(NewObject(ClassFromFullName("Tests.Node")));
        node->value = i;
        // Strong and weak handles alternate, so the table grows with both kinds mixed.
        handles.push_back(i % 2 == 0 ? GCHandleNew(node) : GCHandleNewWeak(node));
    }
    tests::ClearStack();
    CollectGarbage();
    // Only the even entries are strong; the weak ones may already answer null and are not checked.
    for (int32_t i = 0; i < 3000; i += 2)
        ASSERT_EQ(static_cast<tests::Node*>(GCHandleGetTarget(handles[static_cast<size_t>(i)]))->value, i);
    for (GCHandle handle : handles)
        GCHandleFree(handle);
    EXPECT_EQ(GCHandleNew(nullptr), kNoGCHandle);
}

TEST(ScriptRuntimeGC, AttachedThreadStackReferencesSurviveMainThreadCollection)
{
    tests::EnsureRuntime();
    // Hand-over between the threads: the worker sets 1 once its node exists, the main thread
    // collects and then sets 2, and the worker reads the node back.
    std::atomic<int> phase{0};
    int32_t seen = 0;
    bool sameClass = false;
    std::thread worker([&] {
        // Attaching makes the worker's stack known to the collector. Without it the node's only
        // reference would go unseen.
        Thread* thread = ThreadAttach(GetRootDomain());
        ASSERT_NE(thread, nullptr);
        // Volatile makes the later reads go to memory; otherwise the compiler could reuse the 1234
        // it has just stored and miss an overwritten node.
        volatile tests::Node* node = static_cast<tests::Node*>(NewObject(ClassFromFullName("Tests.Node")));
        node->value = 1234;
        phase = 1;
        while (phase != 2)
            std::this_thread::yield();
        seen = node->value;
        sameClass = node->m_Class == ClassFromFullName("Tests.Node");
        ThreadDetach(thread);
    });
    while (phase != 1)
        std::this_thread::yield();
    for (int i = 0; i < 2; ++i)
    {
        CollectGarbage();
        Churn();
    }
    phase = 2;
    // The join comes before seen and sameClass are read, since they are plain variables written by
    // the worker.
    worker.join();
    EXPECT_EQ(seen, 1234);
    EXPECT_TRUE(sameClass);
}

TEST(ScriptRuntimeGC, TheNthObjectCreationCanBeRefusedForTests)
{
    tests::EnsureRuntime();
    Class* node = ClassFromFullName("Tests.Node");
    // Counts from this call: the second creation is refused, and the third works again.
    FailNthNewObjectForTests(2);
    Object* first = NewObject(node);
    Object* second = NewObject(node);
    Object* third = NewObject(node);
    EXPECT_NE(nullptr, first);
    EXPECT_EQ(nullptr, second);
    EXPECT_NE(nullptr, third);
    FailNthNewObjectForTests(1);
    // Zero cancels the refusal armed just before, so the next creation succeeds.
    FailNthNewObjectForTests(0);
    EXPECT_NE(nullptr, NewObject(node));
}

namespace
{
// Searching backwards from position 0 can match only at the start, so this is a prefix test on the
// thread names.
int CollectorHelperThreads()
{
    return CountProcessThreadsNamed([](const std::string& name) { return name.rfind("GC-marker", 0) == 0; });
}
}

// A collection that shares its marking with helper threads waits for the
// last of them to be scheduled; the runtime marks on the collecting thread.
TEST(ScriptRuntimeGC, CollectionsMarkOnTheCollectingThreadAlone)
{
    tests::EnsureRuntime();
    // The collector itself reads this variable, so when it is set the marker count is no longer
    // the runtime's choice.
    if (std::getenv("GC_MARKERS") != nullptr)
        GTEST_SKIP() << "GC_MARKERS sets the collector's marker count";
    // A second thread attaches and allocates first, so the check also holds once more than one
    // thread has used the collector.
    std::thread worker([] {
        Thread* thread = ThreadAttach(GetRootDomain());
        ASSERT_NE(thread, nullptr);
        Churn();
        ThreadDetach(thread);
    });
    worker.join();
    CollectGarbage();
    Churn();
    CollectGarbage();
    // Zero means the collector has no parallel marking; the thread count below confirms it from
    // the process side.
    EXPECT_EQ(GC_get_parallel(), 0);
    EXPECT_EQ(CollectorHelperThreads(), 0);
}
