/*
 * Drives loading operations through their life: queued, performed on a loading thread, integrated
 * by the thread that updates, waits or stops, then completed or cancelled. A fake operation
 * journals its steps and has switches to hold it at a gate, refuse activation, force completion or
 * block the next perform. The fixture keeps one reference to each operation and checks after the
 * final stop that the queue has dropped its own. Tests that need a known state hold the thread at
 * the gate, open it, wait for the performed state and then update.
 */
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/TimeUtilities.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Serialize/PreloadManager.h"
#include "Tests/Runtime/Core/TestWatchdog.h"
#include "Tests/Runtime/Serialize/SerializeStartup.h"
#include "Tests/Support/FastestAttempt.h"

namespace
{
// What the operations did, in the order they did it, from both threads.
class Journal
{
public:
    // Performs are recorded on the loading thread and integrations on the test's thread, so both
    // accessors take the mutex.
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Entries.push_back(entry);
    }
    // Returns a copy made under the lock, so the caller can walk it while the loading thread adds
    // more.
    std::vector<std::string> Get()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Entries;
    }

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Entries;
};

// The two counts tell the outcomes apart: 1 completion and 1 cleanup for a finished operation, 0
// and 1 for a cancelled one.
struct Callbacks
{
    int completions = 0;
    int cleanups = 0;
};

// The cast relies on userData being the address of the operation's own Callbacks, as Make passes
// it.
void Complete(Object*, void* userData)
{
    ++static_cast<Callbacks*>(userData)->completions;
}

void Cleanup(void* userData)
{
    ++static_cast<Callbacks*>(userData)->cleanups;
}

// The knobs are set before the operation is queued and only read afterwards.
class TestOperation : public PreloadManagerOperation
{
public:
    TestOperation(Journal& journal, const char* name) : m_Journal(journal), m_Name(name) {}

    // Runs on the loading thread. The performing flag is raised before the gate is polled, so a
    // test can tell that the thread is inside this call while it is still held there.
    void Perform() override
    {
        performing = true;
        while (gate != nullptr && !gate->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Linux allows thread names of 15 characters and a terminating null, which is what 16
        // bytes hold; the expected name has 12.
        char threadName[16] = {};
        pthread_getname_np(pthread_self(), threadName, sizeof(threadName));
        performThread = threadName;
        attached = ScriptingGetCurrentThread() != nullptr;
        m_Journal.Add(std::string("perform ") + m_Name);
    }
    // Returning true at once asks for no further slices, so integration can go on in the same
    // frame. The budget is kept for the test to compare.
    bool IntegrateTimeSliced(int32_t budgetMilliseconds) override
    {
        lastBudget = budgetMilliseconds;
        return true;
    }
    void IntegrateMainThread() override
    {
        m_Journal.Add(std::string("integrate ") + m_Name);
        // Has to be sampled here, because the wait raises the priority only while it runs and
        // restores it before the test could look.
        if (observedManager != nullptr)
            priorityAtIntegration = observedManager->GetPriority();
    }
    bool GetAllowSceneActivation() override { return allowActivation; }
    void SetAllowSceneActivation(bool allow) override { allowActivation = allow; }
    bool MustCompleteNextFrame() override { return mustComplete; }
    bool CanPerformNextBeforeIntegration() override { return canPerformNext; }

    // Null means no holding. The flag belongs to the test or the fixture and must outlive the
    // perform that polls it.
    std::atomic<bool>* gate = nullptr;
    // Atomic because tests poll it while the loading thread is still at work.
    std::atomic<bool> performing{false};
    // Written before the state turns performed.
    std::string performThread;
    bool attached = false;
    bool allowActivation = true;
    bool mustComplete = false;
    // False keeps the loading thread from taking the next operation until this one is integrated.
    bool canPerformNext = true;
    // Stays -1 until a time slice has been given.
    int32_t lastBudget = -1;
    const PreloadManager* observedManager = nullptr;
    int priorityAtIntegration = -1;
    Callbacks callbacks;

private:
    // Only a reference, so the journal must outlive the operation; the fixture releases its
    // operations in TearDown, before its members are destroyed.
    Journal& m_Journal;
    const char* m_Name;
};

// Polls up to 5000 times with a sleep of 1 ms, so it gives up after some 5 seconds or more instead
// of hanging. The check after the loop catches a condition that came true during the last sleep.
bool WaitUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 5000; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// The callback takes no user data, so its count lives outside the fixture and carries over from
// test to test.
std::atomic<int> s_LoadingThreadCallbacks{0};
void CountLoadingThreadCallback()
{
    s_LoadingThreadCallbacks.fetch_add(1);
}

class PreloadManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // One object serves as the callback target of all operations a test makes, and is deleted
        // after they are released.
        target = CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(nullptr, target);
    }
    void TearDown() override
    {
        // The stop must come before the counts are checked, since an operation still in the queue
        // has a second reference. Some tests have stopped the manager already, so this can be a
        // repeated stop.
        manager.Stop();
        for (TestOperation* operation : operations)
        {
            // Creation gives 1 and queueing makes it 2, so 1 means the queue's share was returned,
            // for finished and cancelled operations alike.
            EXPECT_EQ(1, operation->GetRefCount()) << "the queue kept a reference";
            operation->Release();
        }
        DeleteObject(target);
    }

    // Created with the caller's reference, which the fixture releases.
    TestOperation& Make(const char* name, int32_t priority = 0)
    {
        TestOperation* operation = new TestOperation(journal, name);
        operation->SetPriority(priority);
        // Registered before queueing, because the cleanup is expected even if the operation is
        // cancelled without being performed.
        operation->SetCompletionCallback(&Complete, target, &operation->callbacks, &Cleanup);
        operations.push_back(operation);
        return *operation;
    }
    void Queue(TestOperation& operation) { manager.AddToQueue(&operation); }
    // Starts the loading thread while `first` cannot finish performing, so
    // that this first update integrates nothing and the test decides when
    // integration happens.
    void StartThreadHolding(TestOperation& first)
    {
        // A running thread could take `first` before it sees the gate.
        ASSERT_FALSE(manager.IsRunning());
        // An earlier call in the same test leaves the gate open, so it is shut again here.
        startGate = false;
        first.gate = &startGate;
        manager.UpdatePreloading();
        EXPECT_TRUE(manager.IsRunning());
        EXPECT_FALSE(first.IsDone());
        // Opened after the checks above. From here on the perform may end at any moment, so tests
        // call WaitPerformed before they rely on it.
        startGate = true;
    }
    bool WaitPerformed(TestOperation& operation)
    {
        return WaitUntil([&] { return operation.GetState() == PreloadManagerOperation::kPerformed; });
    }

    Journal journal;
    std::atomic<bool> startGate{false};
    Object* target = nullptr;
    std::vector<TestOperation*> operations;
    // Declared last and so destroyed first, while the journal and the gate that its thread may use
    // still exist.
    PreloadManager manager;
};
}

TEST_F(PreloadManagerTest, TheHighestPriorityIsPerformedFirstAndEqualPrioritiesInQueueOrder)
{
    // Everything is queued before the wait starts the thread, so the thread cannot take a before b
    // has arrived. Priorities 0, 5, 5, 0 then give b, c, a, d.
    Queue(Make("a", 0));
    Queue(Make("b", 5));
    Queue(Make("c", 5));
    Queue(Make("d", 0));
    manager.WaitForAllAsyncOperationsToComplete();

    const std::vector<std::string> performed = {"perform b", "perform c", "perform a", "perform d"};
    std::vector<std::string> performs;
    std::vector<std::string> integrations;
    // Performs and integrations come from different threads and may interleave differently in each
    // run, so only the order within each kind is compared. Searching backwards from position 0
    // matches a prefix only.
    for (const std::string& entry : journal.Get())
        (entry.rfind("perform", 0) == 0 ? performs : integrations).push_back(entry);
    EXPECT_EQ(performed, performs);
    // Integrated strictly in the order the loading thread took them.
    EXPECT_EQ((std::vector<std::string>{"integrate b", "integrate c", "integrate a", "integrate d"}), integrations);
    for (TestOperation* operation : operations)
    {
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(1, operation->callbacks.completions);
        EXPECT_EQ(1, operation->callbacks.cleanups);
        EXPECT_EQ("KemraPreload", operation->performThread);
        EXPECT_FALSE(operation->attached) << "no root domain, nothing to attach to";
    }
    EXPECT_FALSE(manager.IsLoadingOrQueued());
}

TEST_F(PreloadManagerTest, TheThreadStartsWithTheFirstUpdateThatFindsWork)
{
    manager.UpdatePreloading();
    EXPECT_FALSE(manager.IsRunning()) << "nothing queued";

    TestOperation& operation = Make("a");
    Queue(operation);
    // Gives a thread started by queueing alone the time to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_FALSE(operation.performing.load());
    // One reference is the fixture's, the other the queue's.
    EXPECT_EQ(2, operation.GetRefCount()) << "the queue holds a reference";

    // Other tests may have raised the counter, so only its growth counts.
    const int callbacksBefore = s_LoadingThreadCallbacks.load();
    // Has to be registered before the thread exists, as the callback belongs to its start.
    GlobalCallbacks::Get().preloadThreadStarted.Register(&CountLoadingThreadCallback);
    StartThreadHolding(operation);
    EXPECT_EQ(kBelowNormalPriority, manager.GetPriority());
    ASSERT_TRUE(WaitPerformed(operation));
    // Nothing is integrated between updates, so the test keeps calling until the operation is
    // done.
    while (!operation.IsDone())
        manager.UpdatePreloading();
    // The list of callbacks is global and outlives this test, so the entry is taken out again.
    GlobalCallbacks::Get().preloadThreadStarted.Unregister(&CountLoadingThreadCallback);
    EXPECT_GT(s_LoadingThreadCallbacks.load(), callbacksBefore);
    EXPECT_EQ(1, operation.callbacks.completions);
}

TEST_F(PreloadManagerTest, AnOperationNotAllowedToActivateHoldsBackTheOnesBehindIt)
{
    for (bool byStop : {false, true})
    {
        SCOPED_TRACE(byStop ? "stop" : "wait for all");
        TestOperation& held = Make("held");
        held.allowActivation = false;
        held.observedManager = &manager;
        TestOperation& behind = Make("behind");
        Queue(held);
        Queue(behind);
        manager.UpdatePreloading();
        // The thread performs in queue order, so once the second operation is performed the first
        // is too.
        ASSERT_TRUE(WaitPerformed(behind));
        // Five updates give both finished operations ample chance to be integrated. That they stay
        // performed shows that the one behind does not overtake the one held in front.
        for (int frame = 0; frame < 5; ++frame)
            manager.UpdatePreloading();
        EXPECT_EQ(PreloadManagerOperation::kPerformed, held.GetState());
        EXPECT_EQ(PreloadManagerOperation::kPerformed, behind.GetState());
        EXPECT_EQ(&held, manager.PeekIntegratingOperation());

        // Both ways out integrate the held operation although it still refuses activation;
        // otherwise neither could finish the one behind it.
        if (byStop)
            manager.Stop();
        else
            manager.WaitForAllAsyncOperationsToComplete();
        EXPECT_TRUE(held.IsDone());
        EXPECT_TRUE(behind.IsDone());
        EXPECT_EQ(1, held.callbacks.completions);
        EXPECT_EQ(1, behind.callbacks.completions);
        if (!byStop)
        {
            EXPECT_EQ(kHighPriority, held.priorityAtIntegration) << "the wait raises the loading thread";
        }
        EXPECT_EQ(kBelowNormalPriority, manager.GetPriority()) << "priority restored";
    }
}

TEST_F(PreloadManagerTest, AnOperationThatMustCompleteMakesTheNextUpdateWaitForEverything)
{
    TestOperation& first = Make("first");
    TestOperation& synchronous = Make("synchronous");
    // One such operation in the middle turns the update into a full wait, so the others finish
    // too, though neither asks for it.
    synchronous.mustComplete = true;
    TestOperation& last = Make("last");
    Queue(first);
    Queue(synchronous);
    Queue(last);
    manager.UpdatePreloading();
    EXPECT_FALSE(manager.IsLoadingOrQueued());
    for (TestOperation* operation : {&first, &synchronous, &last})
        EXPECT_TRUE(operation->IsDone());
}

TEST_F(PreloadManagerTest, TheBudgetFollowsTheLoadingThreadsPriority)
{
    // Priorities 0, 2 and 4 have budgets of their own, 2, 10 and 50 ms. The values between them
    // and those outside the range get 4.
    const struct
    {
        int priority;
        int32_t budget;
    } cases[] = {{0, 2}, {1, 4}, {2, 10}, {3, 4}, {4, 50}, {5, 4}, {-1, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(c.budget, PreloadManager::GetIntegrationBudget(c.priority)) << c.priority;
}

// Ticks are scaled by 0, so a frame cannot run out of budget however slow the machine is.
static MonotonicClockTimebase FrozenClock()
{
    return {0, 1};  // no time ever passes
}

// Two differing readings lie at least a second apart, far above the largest budget of 50 ms, so
// the first operation uses up the frame.
static MonotonicClockTimebase RacingClock()
{
    return {1000000000, 1};  // every tick is a second
}

TEST_F(PreloadManagerTest, AFrameCompletesOperationsWhileItsBudgetLasts)
{
    const struct
    {
        const char* name;
        TicksTimebaseSource clock;
        ThreadPriority priority;
        int completedInOneFrame;
    } cases[] = {
        {"time remains", &FrozenClock, kHighPriority, 3},
        {"budget spent by the first step", &RacingClock, kBelowNormalPriority, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<TestOperation*> batch;
        for (const char* name : {"x", "y", "z"})
        {
            TestOperation& operation = Make(name);
            batch.push_back(&operation);
            Queue(operation);
        }
        // Holding the front operation keeps the whole batch back, so the update that starts the
        // thread completes none and the one below is the only frame counted.
        StartThreadHolding(*batch.front());
        ASSERT_TRUE(WaitPerformed(*batch.back()));

        manager.SetPriority(c.priority);
        // The replaced clock covers this single update and is taken out before the waits that
        // follow.
        SetTicksTimebaseSource(c.clock);
        manager.UpdatePreloading();
        SetTicksTimebaseSource(nullptr);
        int completed = 0;
        for (TestOperation* operation : batch)
            completed += operation->IsDone() ? 1 : 0;
        EXPECT_EQ(c.completedInOneFrame, completed);
        EXPECT_EQ(PreloadManager::GetIntegrationBudget(c.priority), batch.front()->lastBudget);
        manager.SetPriority(kBelowNormalPriority);
        // Finishes what the frame left over, y and z in the second case, and then stops, because
        // StartThreadHolding requires a manager that is not running.
        manager.WaitForAllAsyncOperationsToComplete();
        manager.Stop();
    }
}

TEST_F(PreloadManagerTest, AnOperationThatBlocksTheThreadIsIntegratedBeforeTheNextIsPerformed)
{
    TestOperation& collect = Make("collect");
    collect.canPerformNext = false;
    TestOperation& next = Make("next");
    Queue(collect);
    Queue(next);
    StartThreadHolding(collect);
    ASSERT_TRUE(WaitPerformed(collect));
    // The performed state says nothing about what the thread does next, so it gets time to go on
    // if it were going to.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(next.performing.load()) << "the loading thread went on before the integration";
    manager.WaitForAllAsyncOperationsToComplete();
    // The whole journal can be compared here, because each step has to wait for the one before it.
    EXPECT_EQ((std::vector<std::string>{"perform collect", "integrate collect", "perform next", "integrate next"}),
        journal.Get());
}

TEST_F(PreloadManagerTest, StoppingWhileLoadingIntegratesTheOperationInFlightAndCancelsTheQueued)
{
    std::atomic<bool> gate{false};
    TestOperation& loading = Make("loading");
    loading.gate = &gate;
    TestOperation& queued = Make("queued");
    Queue(loading);
    Queue(queued);
    manager.UpdatePreloading();
    // Once the perform has begun, the operation is in flight and no longer queued, which is the
    // case Stop has to handle here.
    ASSERT_TRUE(WaitUntil([&] { return loading.performing.load(); }));

    TestWatchdog watchdog(30.0, "PreloadManager::Stop while loading");
    // Stop blocks this thread until the perform ends, and the perform ends only when the gate
    // opens, so another thread has to open it.
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        gate = true;
    });
    manager.Stop();
    // Must be joined before the gate goes out of scope, and a std::thread destroyed while joinable
    // ends the program.
    opener.join();

    EXPECT_FALSE(manager.IsRunning());
    EXPECT_FALSE(manager.IsLoadingOrQueued());
    EXPECT_TRUE(loading.IsDone());
    EXPECT_EQ(1, loading.callbacks.completions);
    EXPECT_EQ(1, loading.callbacks.cleanups);
    // A cancelled operation stays in the queued state and gets its cleanup without a completion,
    // so its user data can still be freed.
    EXPECT_EQ(PreloadManagerOperation::kQueued, queued.GetState());
    EXPECT_FALSE(queued.performing.load());
    EXPECT_EQ(0, queued.callbacks.completions);
    EXPECT_EQ(1, queued.callbacks.cleanups);
}

TEST_F(PreloadManagerTest, StoppingWithoutDrainingReturnsThoughTheThreadWaitsForAnIntegration)
{
    TestOperation& collect = Make("collect");
    collect.canPerformNext = false;
    TestOperation& queued = Make("queued");
    Queue(collect);
    Queue(queued);
    StartThreadHolding(collect);
    ASSERT_TRUE(WaitPerformed(collect));

    // The thread now waits for an integration that will not come, since nothing is drained; Stop
    // has to end that wait itself.
    manager.SetSkipDraining(true);
    {
        TestWatchdog watchdog(30.0, "PreloadManager::Stop with skip-draining");
        manager.Stop();
    }
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_FALSE(manager.IsLoadingOrQueued());
    for (TestOperation* operation : {&collect, &queued})
    {
        // One was performed but not integrated, the other never begun; both count as cancelled.
        EXPECT_FALSE(operation->IsDone());
        EXPECT_EQ(0, operation->callbacks.completions);
        EXPECT_EQ(1, operation->callbacks.cleanups);
    }
    EXPECT_FALSE(queued.performing.load());
    EXPECT_EQ((std::vector<std::string>{"perform collect"}), journal.Get());
}

TEST_F(PreloadManagerTest, AStoppedManagerRunsAgainWhenWorkArrives)
{
    TestOperation& before = Make("before");
    Queue(before);
    manager.WaitForAllAsyncOperationsToComplete();
    manager.Stop();
    EXPECT_FALSE(manager.IsRunning());

    TestOperation& after = Make("after");
    Queue(after);
    // The wait alone has to bring the thread back, as no update is called in between.
    manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(after.IsDone());
    EXPECT_EQ(1, after.callbacks.completions);
}

// The waits end when the loading thread has done its part, not after a fixed
// pause per step: with a pause of 11 ms after each integration, as a
// synchronous load once waited, twenty operations took 220 ms or more, and
// every stop of a running thread 10 ms.
TEST_F(PreloadManagerTest, WaitingForEverythingEndsWithTheLastIntegrationWithoutAPausePerOperation)
{
    const auto waited = FastestAttempt(5, [&] {
        for (int i = 0; i < 20; ++i)
            Queue(Make("quick"));
        manager.WaitForAllAsyncOperationsToComplete();
    });
    // Five attempts of twenty operations, so this also shows that none of the attempts was
    // skipped.
    ASSERT_EQ(100u, operations.size());
    for (TestOperation* operation : operations)
        EXPECT_EQ(1, operation->callbacks.completions);
    // Half of the 220 ms that twenty pauses of 11 ms would take, which catches such a pause and
    // still leaves room for a slow machine.
    EXPECT_LT(waited, std::chrono::milliseconds(110));
}

TEST_F(PreloadManagerTest, StoppingEndsOnceTheThreadHasLeftWithoutAPause)
{
    const auto stopped = FastestAttempt(5, [&] {
        for (int i = 0; i < 20; ++i)
        {
            TestOperation& operation = Make("cycle");
            Queue(operation);
            manager.WaitForAllAsyncOperationsToComplete();
            manager.Stop();
            EXPECT_FALSE(manager.IsRunning());
            EXPECT_TRUE(operation.IsDone());
        }
    });
    // A pause of 10 ms in each of the twenty stops would alone reach 200 ms.
    EXPECT_LT(stopped, std::chrono::milliseconds(200));
}

TEST(PreloadManagerLifetimeTests, CreatedOnFirstUseStoppedAndDestroyedOnce)
{
    // Earlier tests may or may not have left a manager behind, so the test first brings about the
    // state without one.
    StopPreloadManager();
    DestroyPreloadManager();
    EXPECT_EQ(nullptr, GetPreloadManagerPtr());

    PreloadManager& manager = GetPreloadManager();
    // A second call returns the same object. The pointer getter reports null where this one would
    // create a manager.
    EXPECT_EQ(&manager, &GetPreloadManager());
    EXPECT_EQ(&manager, GetPreloadManagerPtr());
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_STREQ("KemraPreload", manager.GetName());
    EXPECT_EQ(kBelowNormalPriority, manager.GetPriority());

    // Destroying without a stop stops first: the queued operation is
    // cancelled and the queue's reference released.
    Journal journal;
    // Made without the fixture, so the test owns the first reference and releases it itself.
    TestOperation* queued = new TestOperation(journal, "queued");
    queued->SetCompletionCallback(&Complete, nullptr, &queued->callbacks, &Cleanup);
    manager.AddToQueue(queued);
    DestroyPreloadManager();
    // The reference taken above is dangling from here on, so only the pointer getter is used.
    EXPECT_EQ(nullptr, GetPreloadManagerPtr());
    EXPECT_EQ(1, queued->callbacks.cleanups);
    EXPECT_EQ(0, queued->callbacks.completions);
    EXPECT_EQ(1, queued->GetRefCount());
    queued->Release();

    // Without a manager both calls do nothing, and they must not create one.
    DestroyPreloadManager();
    StopPreloadManager();
    EXPECT_EQ(nullptr, GetPreloadManagerPtr());
}
