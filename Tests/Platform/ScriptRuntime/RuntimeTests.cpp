/*
 * Drives the process-wide script runtime through start, shutdown, restart, thread attachment and
 * garbage collection. The tests that need managed objects begin with tests::EnsureRuntime(), and
 * the one that shuts the runtime down starts it again in each round, so that later tests find it
 * running. Worker threads hand their findings back through captured locals, which the main thread
 * reads after join(). Refusals are checked twice over: by the null or false result, and by the
 * message that LogCapture picks up.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/RuntimeThread.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Tests/Support/TestAssembly.h"
#include "Tests/Support/LogCapture.h"

using namespace covane;

TEST(ScriptRuntimeLifecycle, RootDomainAndVersion)
{
    tests::EnsureRuntime();
    EXPECT_STREQ(GetRuntimeVersion(), "v2.0.50727");
    AppDomain* domain = GetRootDomain();
    ASSERT_NE(domain, nullptr);
    EXPECT_EQ(StringToUTF8(domain->friendlyName), "COVANE Root Domain");
    EXPECT_EQ(AppDomain::get_CurrentDomain(), domain);
    EXPECT_NE(ThreadCurrent(), nullptr);
    LogCapture log;
    // Starting a running runtime is refused with false and a log message.
    EXPECT_FALSE(Initialize("again"));
    EXPECT_TRUE(log.Contains("already running"));
}

TEST(ScriptRuntimeLifecycle, CallsAfterShutdownAreRefusedAndInitialiseRepeats)
{
    tests::EnsureRuntime();
    // Two rounds, because the second shutdown acts on a runtime that was itself restarted.
    for (int round = 0; round < 2; ++round)
    {
        Shutdown();
        EXPECT_FALSE(IsRunning());
        {
            LogCapture log;
            EXPECT_EQ(NewObject(ClassFromFullName("Tests.Node")), nullptr);
            EXPECT_EQ(StringNew("x"), nullptr);
            Object* exception = nullptr;
            EXPECT_EQ(RuntimeInvoke(ClassGetMethod(ClassFromFullName("Tests.Node"), "Twice", 1), nullptr, nullptr, 0,
                nullptr, &exception), nullptr);
            EXPECT_EQ(GetRootDomain(), nullptr);
            EXPECT_EQ(ThreadCurrent(), nullptr);
            EXPECT_EQ(ThreadAttach(nullptr), nullptr);
            // The count is exact: more than three calls above return null, yet just three messages
            // may appear. A call that starts or stops logging breaks this line.
            EXPECT_EQ(log.CountContaining("The script runtime is not running"), 3u);
            Shutdown();
            EXPECT_TRUE(log.Contains("nothing to shut down"));
        }
        // ASSERT rather than EXPECT, since the lines below and the next round need a running
        // runtime.
        ASSERT_TRUE(Initialize("COVANE Root Domain"));
        EXPECT_NE(NewObject(ClassFromFullName("Tests.Node")), nullptr);
        EXPECT_EQ(StringToUTF8(GetRootDomain()->friendlyName), "COVANE Root Domain");
    }
}

TEST(ScriptRuntimeLifecycle, SettingsAreKept)
{
    const char* argv[] = {"player", "-batchmode"};
    SetCommandLine(2, argv);
    EXPECT_EQ(GetCommandLineCount(), 2);
    EXPECT_STREQ(GetCommandLineArgument(1), "-batchmode");
    // With a count of 2 the valid indexes are 0 and 1, so index 2 is the first one past the end
    // and gives null.
    EXPECT_EQ(GetCommandLineArgument(2), nullptr);
    SetDirectories("/data", "/config");
    EXPECT_STREQ(GetDataDirectory(), "/data");
    EXPECT_STREQ(GetConfigDirectory(), "/config");
    SetUnhandledExceptionPolicy(0);
    EXPECT_EQ(GetUnhandledExceptionPolicy(), 0);
}

TEST(ScriptRuntimeThreads, AttachDetachAndTheThreadObject)
{
    tests::EnsureRuntime();
    Thread* main = ThreadCurrent();
    ASSERT_NE(main, nullptr);
    int32_t mainId = main->managedThreadId;
    // The flags start at the opposite of what is expected, so a worker that returns early at its
    // ASSERT, which leaves just the lambda, still fails the checks after join().
    bool attachedBefore = true, sameOnSecondAttach = false, attachedAfter = true;
    int32_t workerId = 0;
    Object* made = nullptr;
    std::thread([&] {
        attachedBefore = CurrentThreadIsAttached();
        Thread* thread = ThreadAttach(GetRootDomain());
        ASSERT_NE(thread, nullptr);
        // A second attach returns the same Thread and adds no nesting: the single
        // ThreadDetach(thread) below is enough to leave the thread unattached.
        sameOnSecondAttach = ThreadAttach(GetRootDomain()) == thread;
        workerId = thread->managedThreadId;
        made = NewObject(ClassFromFullName("Tests.Node"));
        LogCapture log;
        ThreadDetach(main);  // not this thread's
        EXPECT_TRUE(log.Contains("not the calling thread's"));
        ThreadDetach(thread);
        attachedAfter = CurrentThreadIsAttached();
    }).join();
    EXPECT_FALSE(attachedBefore);
    EXPECT_TRUE(sameOnSecondAttach);
    EXPECT_NE(workerId, mainId);
    EXPECT_NE(made, nullptr);
    EXPECT_FALSE(attachedAfter);
    // The worker's refused ThreadDetach(main) must not have changed the main thread's attachment.
    EXPECT_EQ(ThreadCurrent(), main);
}

TEST(ScriptRuntimeThreads, UnattachedThreadIsRefusedWithOneErrorPerThread)
{
    tests::EnsureRuntime();
    // Class and method are looked up on the main thread, so that the worker's refusals come from
    // the four calls under test.
    Class* node = ClassFromFullName("Tests.Node");
    const Method* twice = ClassGetMethod(node, "Twice", 1);
    LogCapture log;
    bool allNull = true;
    std::thread([&] {
        int32_t v = 2;
        void* args[] = {&v};
        Object* exception = nullptr;
        for (int i = 0; i < 3; ++i)
        {
            allNull = allNull && NewObject(node) == nullptr;
            allNull = allNull && StringNew("x") == nullptr;
            allNull = allNull && RuntimeInvoke(twice, nullptr, args, 1, nullptr, &exception) == nullptr;
            allNull = allNull && ArrayNew(node, 2) == nullptr;
        }
    }).join();
    EXPECT_TRUE(allNull);
    // Three rounds of four refused calls make 12 refusals, but one message for the thread.
    EXPECT_EQ(log.CountContaining("Thread not attached to the script runtime"), 1u);
}

TEST(ScriptRuntimeThreads, TwoAttachedThreadsAllocatingWhileCollecting)
{
    tests::EnsureRuntime();
    std::atomic<int> ready{0};
    auto work = [&](int32_t base, int32_t* checksum) {
        Thread* thread = ThreadAttach(GetRootDomain());
        // Counted after attaching, so the main thread starts collecting once both workers are
        // attached.
        ++ready;
        // Nothing but this thread's own locals leads to the list, so the collector has to find the
        // nodes through the stack or registers of a running thread.
        tests::Node* head = nullptr;
        for (int32_t i = 0; i < 5000; ++i)
        {
            tests::Node* node = static_cast<tests::Node*>(NewObject(ClassFromFullName("Tests.Node")));
            node->value = base + i;
            node->next = head;
            head = node;
        }
        int32_t sum = 0;
        // Taking base off each value leaves 0 to 4999, which add up to 12497500. The bases lie a
        // million apart, so a node lost, reused or mixed up with the other thread's would upset
        // the sum.
        for (tests::Node* n = head; n != nullptr; n = n->next)
            sum += n->value - base;
        *checksum = sum;
        ThreadDetach(thread);
    };
    int32_t a = 0, b = 0;
    std::thread first(work, 1000000, &a);
    std::thread second(work, 2000000, &b);
    while (ready < 2)
        std::this_thread::yield();
    for (int i = 0; i < 3; ++i)
        CollectGarbage();
    first.join();
    second.join();
    EXPECT_EQ(a, 4999 * 5000 / 2);
    EXPECT_EQ(b, 4999 * 5000 / 2);
}

TEST(ScriptRuntimeThreads, ThreadEndingAttachedIsDetachedAsItEnds)
{
    tests::EnsureRuntime();
    for (int i = 0; i < 3; ++i)
    {
        // The lambda returns without ThreadDetach; the end of the thread has to do the detaching.
        std::thread([] {
            ASSERT_NE(ThreadAttach(GetRootDomain()), nullptr);
            NewObject(ClassFromFullName("Tests.Node"));
        }).join();
    }
    // The collector must not wait for, or signal, the threads that are gone.
    CollectGarbage();
    CollectGarbage();
    EXPECT_NE(NewObject(ClassFromFullName("Tests.Node")), nullptr);
}
