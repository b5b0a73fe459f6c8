// The counted-attach table on its own: the runtime's attach and detach are
// counting stubs, so this program never starts the collector and also runs
// under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Mono/ScriptingThreads.h"

namespace
{
std::atomic<int> s_Attaches{0};
std::atomic<int> s_Detaches{0};

// Returns a distinct non-null fake handle for each attach, 0x1010 for the first and 0x1020 for the
// second, so tests can tell a reused entry from a new one. It must not be dereferenced.
ScriptingThreadPtr StubAttach(ScriptingDomainPtr)
{
    int n = s_Attaches.fetch_add(1) + 1;
    return reinterpret_cast<ScriptingThreadPtr>(static_cast<uintptr_t>(0x1000 + 16 * n));
}

void StubDetach(ScriptingThreadPtr)
{
    s_Detaches.fetch_add(1);
}

// Runs the steps of several threads in one fixed order.
class Turns
{
public:
    void Wait(int turn)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // The predicate also covers a turn that came before the wait began.
        m_Changed.wait(lock, [&] { return m_Turn == turn; });
    }
    void Next()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            ++m_Turn;
        }
        // Waiters may be waiting for different turns, so waking only one could pick a thread whose
        // turn has not come.
        m_Changed.notify_all();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    int m_Turn = 0;
};

class AttachTableTests : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Attaches = 0;
        s_Detaches = 0;
        SetScriptingThreadAttachFunctions(StubAttach, StubDetach);
    }
    void TearDown() override
    {
        // Every test has to give back all its attaches; an entry left over would carry into the
        // next test.
        EXPECT_EQ(0, ScriptingAttachedThreadEntryCount());
        SetScriptingThreadAttachFunctions(nullptr, nullptr);
    }
};
}

// The turns run as follows: A attaches at 0, B attaches at 1, A detaches at 2 and B attaches again
// at 3. A search that took the first free entry before looking for the thread's own would give B a
// second one.
TEST_F(AttachTableTests, AThreadReattachingBehindAFreedEntryKeepsItsOwnEntry)
{
    Turns turns;
    std::thread a([&] {
        turns.Wait(0);
        EXPECT_NE(nullptr, ScriptingAttachThread(nullptr));
        turns.Next();
        turns.Wait(2);
        EXPECT_TRUE(ScriptingDetachThread());
        turns.Next();
    });
    std::thread b([&] {
        turns.Wait(1);
        ScriptingThreadPtr first = ScriptingAttachThread(nullptr);
        EXPECT_NE(nullptr, first);
        turns.Next();
        turns.Wait(3);
        // Entry 0 is free again, in front of B's own entry.
        EXPECT_EQ(first, ScriptingAttachThread(nullptr));
        EXPECT_EQ(1, ScriptingAttachedThreadEntryCount());
        EXPECT_EQ(2, ScriptingCurrentThreadAttachCount());
        // One attach each from A and B; B's second call only raised its count.
        EXPECT_EQ(2, s_Attaches.load());
        EXPECT_TRUE(ScriptingDetachThread());
        // This one detach is A's. B's first detach only lowers its count from 2 to 1, and the next
        // one reaches the runtime.
        EXPECT_EQ(1, s_Detaches.load());
        EXPECT_TRUE(ScriptingDetachThread());
        EXPECT_EQ(2, s_Detaches.load());
        // With the count at zero a further detach is refused and the stub is not called.
        EXPECT_FALSE(ScriptingDetachThread());
        EXPECT_EQ(2, s_Detaches.load());
        turns.Next();
    });
    a.join();
    b.join();
}

TEST_F(AttachTableTests, FiveThreadsAtOnceLeaveTheFifthUnattached)
{
    constexpr int kThreads = 5;
    // Keeps all five scopes open at once. Without it an early thread could leave and free its
    // entry for the fifth.
    std::barrier attached(kThreads);
    std::atomic<int> withHandle{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.emplace_back([&] {
            ScriptingThreadAttachScope scope(nullptr);
            // The comparison adds 1 for a scope that got a handle and 0 for one that did not.
            withHandle.fetch_add(scope.GetThread() != nullptr);
            attached.arrive_and_wait();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(4, withHandle.load());
    EXPECT_EQ(4, s_Attaches.load());
    // The scope without a handle must not detach anything when it ends.
    EXPECT_EQ(4, s_Detaches.load());
}

TEST_F(AttachTableTests, TwoAttachesNeedTwoDetaches)
{
    // A new thread begins with no attaches of its own, so the counts start from zero.
    std::thread([] {
        ScriptingThreadPtr first = ScriptingAttachThread(nullptr);
        EXPECT_EQ(first, ScriptingAttachThread(nullptr));
        EXPECT_TRUE(ScriptingDetachThread());
        EXPECT_EQ(0, s_Detaches.load());
        EXPECT_TRUE(ScriptingDetachThread());
        EXPECT_EQ(1, s_Detaches.load());
    }).join();
    EXPECT_EQ(1, s_Attaches.load());
}

TEST_F(AttachTableTests, TheMainThreadScopeAttachesNothing)
{
    // This scope is opened on the test's own thread, where the handle stays null.
    ScriptingThreadAttachScope scope(nullptr);
    EXPECT_EQ(nullptr, scope.GetThread());
    EXPECT_EQ(0, s_Attaches.load());
}
