/*
 * Runs Thread against the real Linux system: names, priorities, scheduling policies, stack sizes,
 * quitting, joining, reuse and sleeping. Small thread functions record what they see through
 * userData; the test reads it after WaitForExit, or polls atomics while the thread still runs.
 * Most of these records are locals of the test, so the thread has to be joined before they go out
 * of scope. Failures are watched through LogCapture, with a replaced creation function to provoke
 * one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Core/TimeUtilities.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Reads the name the kernel holds for the calling thread, so it has to run on the thread under
// test.
std::string ReadOwnSystemName()
{
    std::ifstream comm("/proc/self/task/" + std::to_string(gettid()) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

struct NameProbe
{
    std::string systemName;
};

uint32_t RecordSystemName(void* userData)
{
    static_cast<NameProbe*>(userData)->systemName = ReadOwnSystemName();
    return 0;
}

uint32_t CountRun(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
    return 0;
}
}

TEST(ThreadTests, NamesItselfWithTheFirstFifteenBytes)
{
    // Linux keeps 15 bytes of a thread name plus the NUL, so the 18 characters of
    // BatchDeleteObjects are cut, while GetName still returns them whole.
    const struct { const char* name; const char* system; } cases[] = {
        {"Worker Thread", "Worker Thread"},
        {"BatchDeleteObjects", "BatchDeleteObje"},
        {"AsyncReadManager", "AsyncReadManage"},
    };
    for (const auto& c : cases)
    {
        Thread thread;
        thread.SetName(c.name);
        NameProbe probe;
        ASSERT_TRUE(thread.Run(RecordSystemName, &probe));
        thread.WaitForExit();
        EXPECT_EQ(c.system, probe.systemName) << c.name;
        EXPECT_STREQ(c.name, thread.GetName());
    }
}

TEST(ThreadTests, PriorityMapping)
{
    const int kMin = 15;
    const int kMax = 47;
    const int kDefault = 31;
    // High maps to the maximum, normal to the default, and below normal to halfway between minimum
    // and default: (15 + 31) / 2 = 23. Low, 3 and -1 all get the minimum.
    const struct { int priority; int expected; } cases[] = {
        {kHighPriority, 47},
        {kNormalPriority, 31},
        {kBelowNormalPriority, 23},
        {kLowPriority, 15},
        {3, 15},
        {-1, 15},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Thread::MapPriority(ThreadPriority(c.priority), kMin, kMax, kDefault)) << c.priority;
    // Integer division toward zero below the minimum.
    EXPECT_EQ(-2, Thread::MapPriority(kBelowNormalPriority, 0, 10, -5));
}

TEST(ThreadTests, PrioritySetBeforeRunIsKeptAndApplied)
{
    Thread thread;
    thread.SetPriority(kNormalPriority);
    EXPECT_EQ(kNormalPriority, thread.GetPriority());
    thread.SetPriority(kHighPriority);
    EXPECT_EQ(kHighPriority, thread.GetPriority());

    std::atomic<int> runs(0);
    ASSERT_TRUE(thread.Run(CountRun, &runs));
    thread.WaitForExit();
    EXPECT_EQ(1, runs.load());
    EXPECT_EQ(kHighPriority, thread.GetPriority());
    // SCHED_OTHER has the range 0..0, so the creation-time priority reads back as 0.
    EXPECT_EQ(0, thread.GetDefaultPriority());
}

namespace
{
struct PolicyProbe
{
    std::atomic<bool> release{false};
    // Zero until the thread has started. It holds the kernel's thread id because
    // sched_getscheduler takes that and not a pthread_t.
    std::atomic<pid_t> systemId{0};
};

uint32_t WaitUntilReleased(void* userData)
{
    PolicyProbe& probe = *static_cast<PolicyProbe*>(userData);
    probe.systemId.store(gettid());
    while (!probe.release.load())
        Thread::Sleep(0.001);
    return 0;
}
}

TEST(ThreadTests, TimeSharingPolicyIsBatchedBelowNormal)
{
    EXPECT_EQ(SCHED_OTHER, Thread::TimeSharingPolicyFor(kHighPriority));
    EXPECT_EQ(SCHED_OTHER, Thread::TimeSharingPolicyFor(kNormalPriority));
    EXPECT_EQ(SCHED_BATCH, Thread::TimeSharingPolicyFor(kBelowNormalPriority));
    EXPECT_EQ(SCHED_BATCH, Thread::TimeSharingPolicyFor(kLowPriority));
    EXPECT_EQ(SCHED_BATCH, Thread::TimeSharingPolicyFor(ThreadPriority(3)));
}

TEST(ThreadTests, BelowNormalRunsBatchedAndNormalAgainOnceRaised)
{
    Thread thread;
    thread.SetPriority(kBelowNormalPriority);
    PolicyProbe probe;
    ASSERT_TRUE(thread.Run(WaitUntilReleased, &probe));
    while (probe.systemId.load() == 0)
        Thread::Sleep(0.001);
    // Run applies the priority before it returns.
    EXPECT_EQ(SCHED_BATCH, sched_getscheduler(probe.systemId.load()));
    thread.SetPriority(kNormalPriority);
    // SetPriority acts on the running thread before it returns, so the policy can be read without
    // waiting.
    EXPECT_EQ(SCHED_OTHER, sched_getscheduler(probe.systemId.load()));
    thread.SetPriority(kLowPriority);
    EXPECT_EQ(SCHED_BATCH, sched_getscheduler(probe.systemId.load()));
    probe.release.store(true);
    thread.WaitForExit();
    // The creating thread keeps its own policy.
    EXPECT_EQ(SCHED_OTHER, sched_getscheduler(0));
}

TEST(ThreadTests, RunsAgainAfterItWasJoined)
{
    Thread thread;
    std::atomic<int> runs(0);
    // Each WaitForExit has to leave the object ready for another Run; the stack asked for is 256
    // KiB.
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(thread.Run(CountRun, &runs, 256 * 1024));
        thread.WaitForExit();
        EXPECT_FALSE(thread.IsRunning());
    }
    EXPECT_EQ(3, runs.load());
}

namespace
{
uint32_t RecordStackSize(void* userData)
{
    pthread_attr_t attributes;
    size_t size = 0;
    // Asks for the attributes of the running thread, not those requested at creation. If the call
    // fails, size stays 0 and the lower bounds in the test catch it.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0)
    {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    *static_cast<size_t*>(userData) = size;
    return 0;
}
}

// A size the system refuses would otherwise be dropped for the default
// (8 MiB), not raised to the smallest it takes.
TEST(ThreadTests, StackSizesBelowTheMinimumAreRaised)
{
    Thread thread;
    size_t stackSize = 0;
    ASSERT_TRUE(thread.Run(RecordStackSize, &stackSize, 1));
    thread.WaitForExit();
    EXPECT_GE(stackSize, size_t(PTHREAD_STACK_MIN));
    // Below 2 MiB, the size cannot be the 8 MiB default, so the request was raised and not
    // dropped.
    EXPECT_LT(stackSize, size_t(2 << 20));

    ASSERT_TRUE(thread.Run(RecordStackSize, &stackSize, 4 << 20));
    thread.WaitForExit();
    EXPECT_GE(stackSize, size_t(4 << 20));
}

namespace
{
// The quit flag belongs to the Thread object, so the test passes the object itself as userData.
uint32_t WaitForQuit(void* userData)
{
    Thread* self = static_cast<Thread*>(userData);
    while (!self->IsQuitSignaled())
        Thread::Sleep(0.001);
    return 7;
}
}

TEST(ThreadTests, WaitForExitCanSignalQuit)
{
    Thread thread;
    ASSERT_TRUE(thread.Run(WaitForQuit, &thread));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitSignaled());
    // Passing true raises the quit flag before the join. A plain WaitForExit would block for good
    // here, as nothing else ends the loop in WaitForQuit.
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(thread.IsQuitSignaled());
}

namespace
{
// Takes the place of pthread_create and starts nothing. Pthread functions return their error code
// instead of setting errno, so the refusal is the return value.
int RefuseThread(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)
{
    return EAGAIN;
}

// Replaces the creation function for one scope. The setting is static and so shared by all Thread
// objects; the destructor resets it however the scope is left, and thread creation works again
// afterwards.
struct CreateFunctionOverride
{
    explicit CreateFunctionOverride(Thread::CreateFunction create) { Thread::SetCreateFunctionForTests(create); }
    ~CreateFunctionOverride() { Thread::SetCreateFunctionForTests(nullptr); }
};
}

TEST(ThreadTests, RefusedCreationIsReportedAndLeavesTheThreadStopped)
{
    LogCapture log;
    Thread thread;
    thread.SetName("Loader");
    std::atomic<int> runs(0);
    {
        CreateFunctionOverride refuse(RefuseThread);
        EXPECT_FALSE(thread.Run(CountRun, &runs));
    }
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsCurrentThread());
    EXPECT_TRUE(log.Contains("Thread 'Loader' could not be created: Resource temporarily unavailable")) << log.Count();
    // Nothing to join: returns at once, logs nothing more.
    thread.WaitForExit(true);
    EXPECT_EQ(1u, log.Count());
    EXPECT_EQ(0, runs.load());

    // The same Thread works once the system agrees.
    ASSERT_TRUE(thread.Run(CountRun, &runs));
    thread.WaitForExit();
    EXPECT_EQ(1, runs.load());
}

namespace
{
// Carries what the thread saw of itself back to the owner, which reads the flags after its own
// join. The Thread pointer is borrowed: the test deletes the object.
struct SelfJoin
{
    Thread* thread;
    std::atomic<bool> wasCurrent{false};
    std::atomic<bool> stillRunning{false};
};

uint32_t JoinOwnThread(void* userData)
{
    SelfJoin* state = static_cast<SelfJoin*>(userData);
    state->wasCurrent.store(state->thread->IsCurrentThread());
    // A real join on itself would never finish; the call has to log an error and return with the
    // thread still marked as running.
    state->thread->WaitForExit();
    state->stillRunning.store(state->thread->IsRunning());
    // Keep using the object a little longer: a handle lost by the self-join
    // would let the owner free it meanwhile.
    Thread::Sleep(0.02);
    return 0;
}
}

TEST(ThreadTests, SelfJoinIsLoggedAndTheOwnerStillJoins)
{
    LogCapture log;
    Thread* thread = KEMRA_NEW(Thread, kMemThread)();
    thread->SetName("SelfJoin");
    SelfJoin state;
    state.thread = thread;
    ASSERT_TRUE(thread->Run(JoinOwnThread, &state));
    // Wait until the thread has tried, then join from the owner.
    while (log.Count() == 0)
        Thread::Sleep(0.001);
    // This must be a real join despite the failed attempt: the object is deleted right after it,
    // and state is a local the thread still writes to.
    thread->WaitForExit();
    EXPECT_FALSE(thread->IsRunning());
    KEMRA_DELETE(thread, kMemThread);

    EXPECT_TRUE(state.wasCurrent.load());
    EXPECT_TRUE(state.stillRunning.load());
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("***Thread 'SelfJoin' tried to join itself!***", log.Entries()[0].message);
    EXPECT_EQ(kLogModeError, log.Entries()[0].mode);
}

TEST(ThreadTests, SleepRequests)
{
    // Nanoseconds come out in whole microseconds, cut downwards: 0.0000015 s is 1500 ns and gives
    // 1000, while 0.0000004 s gives 0. A negative time is split with a positive rest, so -0.5
    // becomes -1 + 0.5.
    const struct { double seconds; long wholeSeconds; long nanoseconds; } cases[] = {
        {1.5, 1, 500000000},
        {0.0000004, 0, 0},
        {0.25, 0, 250000000},
        {0.0000015, 0, 1000},
        {2.0, 2, 0},
        // Rounds up to 3 in single precision; the rest is not negative.
        {2.99999999, 3, 0},
        // Negative times give a negative second, which the system refuses.
        {-0.5, -1, 500000000},
    };
    for (const auto& c : cases)
    {
        timespec request = Thread::GetSleepRequest(c.seconds);
        EXPECT_EQ(c.wholeSeconds, long(request.tv_sec)) << c.seconds;
        EXPECT_EQ(c.nanoseconds, request.tv_nsec) << c.seconds;
    }
}

TEST(ThreadTests, SleepWaitsAtLeastTheTimeAsked)
{
    uint64_t start = GetProcessorTicks();
    Thread::Sleep(0.02);
    uint64_t elapsed = TicksToNanoseconds(GetProcessorTicks() - start);
    // 0.02 s is 20000000 ns. Only the lower bound is checked, since a busy system may wake the
    // thread much later.
    EXPECT_GE(elapsed, 20000000u);
}
