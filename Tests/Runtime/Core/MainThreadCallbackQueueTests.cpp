/*
 * Checks a queue that takes callbacks from any thread and runs them when ExecuteAll is called. The
 * tests cover order, ownership, posting from inside a callback and posting from several threads at
 * once. Memory is checked by comparing the allocation count of kMemMessageLoop, the label the
 * callbacks are created with, before and after.
 */
#include "Runtime/Core/MainThreadCallbackQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/MainThread.h"

namespace
{
size_t MessageLoopAllocations()
{
    return GetMemoryManager().GetAllocator(kMemMessageLoop)->GetNumberOfAllocations();
}

// Records its runs and its destruction in the caller's counters.
class CountingCallback : public MainThreadCallback
{
public:
    // Keeps references to the caller's variables, so these must live until the callback is
    // destroyed.
    CountingCallback(std::vector<int>& order, int id, int& destroyed) : m_Order(order), m_Id(id), m_Destroyed(destroyed) {}
    ~CountingCallback() override { ++m_Destroyed; }
    void Run() override { m_Order.push_back(m_Id); }

private:
    std::vector<int>& m_Order;
    int m_Id;
    int& m_Destroyed;
};
}

TEST(MainThreadCallbackQueueTests, ManyPendingCallbacksRunInPostingOrderAndTheirNodesAreKept)
{
    const size_t before = MessageLoopAllocations();
    {
        MainThreadCallbackQueue queue;
        std::vector<int> order;
        int destroyed = 0;
        for (int i = 0; i < 20; ++i)
            queue.Post(KEMRA_NEW(CountingCallback, kMemMessageLoop)(order, i, destroyed));
        queue.ExecuteAll();
        ASSERT_EQ(20u, order.size());
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(i, order[i]);
        // Post hands over ownership: the queue has destroyed each callback by the time ExecuteAll
        // returns.
        EXPECT_EQ(20, destroyed);
        // The callbacks are freed; the 12 nodes added past the first 8 stay in the pool.
        const size_t afterFirstRound = MessageLoopAllocations();
        for (int i = 0; i < 20; ++i)
            queue.Post(KEMRA_NEW(CountingCallback, kMemMessageLoop)(order, i, destroyed));
        queue.ExecuteAll();
        EXPECT_EQ(40u, order.size());
        // The second round also has 20 pending callbacks, so the kept nodes suffice and the count
        // does not grow.
        EXPECT_EQ(afterFirstRound, MessageLoopAllocations());
        queue.ExecuteAll();
        EXPECT_EQ(40u, order.size());
    }
    EXPECT_EQ(before, MessageLoopAllocations());
}

TEST(MainThreadCallbackQueueTests, DestructionFreesQueuedCallbacksWithoutRunningThem)
{
    const size_t before = MessageLoopAllocations();
    // Declared outside the queue's block because destroying the queue still makes the callbacks
    // increment destroyed.
    std::vector<int> order;
    int destroyed = 0;
    {
        MainThreadCallbackQueue queue;
        // Eleven is more than the first 8 nodes, so added nodes have to be released as well.
        for (int i = 0; i < 11; ++i)
            queue.Post(KEMRA_NEW(CountingCallback, kMemMessageLoop)(order, i, destroyed));
    }
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(11, destroyed);
    EXPECT_EQ(before, MessageLoopAllocations());
}

TEST(MainThreadCallbackQueueTests, CallbackPostedByACallbackRunsInTheSameCall)
{
    MainThreadCallbackQueue queue;
    int runs = 0;
    struct Repost
    {
        MainThreadCallbackQueue* queue;
        int* runs;
        void operator()() const
        {
            // Runs 1 to 4 each post a copy that shares the counter, and run 5 stops. If ExecuteAll
            // ran only what was queued at its start, runs would end at 1.
            if (++*runs < 5)
                queue->PostFunction(*this);
        }
    };
    queue.PostFunction(Repost{&queue, &runs});
    queue.ExecuteAll();
    EXPECT_EQ(5, runs);
}

TEST(MainThreadCallbackQueueTests, CallbacksPostedFromFourThreadsRunOnceEachOnTheMainThread)
{
    constexpr int kPosters = 4;
    constexpr int kPerPoster = 10000;
    MainThreadCallbackQueue queue;
    // The trailing parentheses set all 40000 counters to zero.
    std::unique_ptr<std::atomic<int>[]> runs(new std::atomic<int>[kPosters * kPerPoster]());
    std::atomic<int> offMainThread{0};
    std::atomic<int> total{0};
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
    {
        posters.emplace_back([&, p] {
            for (int i = 0; i < kPerPoster; ++i)
            {
                // Gives each callback its own slot: poster 3 with i = 9999 gets 39999, the last
                // one.
                const int id = p * kPerPoster + i;
                queue.PostFunction([&, id] {
                    runs[id].fetch_add(1);
                    if (!CurrentThreadIsMainThread())
                        offMainThread.fetch_add(1);
                    total.fetch_add(1);
                });
            }
        });
    }
    // Drains while the posters are still working. The time limit keeps a lost callback from
    // hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (total.load() < kPosters * kPerPoster && std::chrono::steady_clock::now() < deadline)
        queue.ExecuteAll();
    for (std::thread& poster : posters)
        poster.join();
    // Runs whatever was posted after the loop gave up, since the callbacks refer to local
    // variables of this test.
    queue.ExecuteAll();
    ASSERT_EQ(kPosters * kPerPoster, total.load());
    EXPECT_EQ(0, offMainThread.load());
    // The total alone would miss one callback lost and another run twice.
    for (int id = 0; id < kPosters * kPerPoster; ++id)
        ASSERT_EQ(1, runs[id].load()) << id;
}
