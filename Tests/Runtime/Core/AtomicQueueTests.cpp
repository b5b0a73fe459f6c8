#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "AtomicTestNodes.h"
#include "Runtime/Core/AtomicQueue.h"

TEST(AtomicQueueTests, FreshQueueIsEmpty)
{
    AtomicQueue* queue = AtomicQueue::Create();
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(nullptr, queue->Dequeue());
    AtomicQueue::Destroy(queue);
}

// The dequeued node stays behind as the sentinel; the caller gets the old
// sentinel back, carrying the item's payload.
TEST(AtomicQueueTests, DequeueHandsBackTheOldSentinelWithThePayload)
{
    AtomicQueue* queue = AtomicQueue::Create();
    AtomicNode* a = NewTestNode(100);
    AtomicNode* b = NewTestNode(200);
    queue->Enqueue(a);
    queue->Enqueue(b);
    EXPECT_FALSE(queue->IsEmpty());

    AtomicNode* first = queue->Dequeue();
    ASSERT_NE(nullptr, first);
    EXPECT_NE(a, first);
    EXPECT_NE(b, first);
    EXPECT_EQ(100u, PayloadOf(first, 0));
    EXPECT_EQ(101u, PayloadOf(first, 1));
    EXPECT_EQ(102u, PayloadOf(first, 2));

    AtomicNode* second = queue->Dequeue();
    EXPECT_EQ(a, second);
    EXPECT_EQ(200u, PayloadOf(second, 0));
    EXPECT_EQ(202u, PayloadOf(second, 2));
    EXPECT_EQ(nullptr, queue->Dequeue());
    EXPECT_TRUE(queue->IsEmpty());

    // b is the queue's sentinel now; Destroy frees it.
    AtomicQueue::Destroy(queue);
    FreeTestNode(first);
    FreeTestNode(second);
}

TEST(AtomicQueueTests, EnqueuedChainComesOutInOrder)
{
    AtomicQueue* queue = AtomicQueue::Create();
    AtomicNode* nodes[3] = {NewTestNode(1), NewTestNode(2), NewTestNode(3)};
    nodes[0]->SetNext(nodes[1]);
    nodes[1]->SetNext(nodes[2]);
    queue->EnqueueChain(nodes[0], nodes[2]);

    std::vector<AtomicNode*> returned;
    for (uintptr_t expected = 1; expected <= 3; ++expected)
    {
        AtomicNode* node = queue->Dequeue();
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(expected, PayloadOf(node));
        returned.push_back(node);
    }
    EXPECT_EQ(nullptr, queue->Dequeue());
    AtomicQueue::Destroy(queue);
    for (AtomicNode* node : returned)
        FreeTestNode(node);
}

// Destroying a queue that still holds items frees only the queue's own
// sentinel; the queued nodes stay with the caller.
TEST(AtomicQueueTests, DestroyWithQueuedNodesLeavesThemToTheCaller)
{
    AtomicQueue* queue = AtomicQueue::Create();
    AtomicNode* a = NewTestNode(1);
    AtomicNode* b = NewTestNode(2);
    queue->Enqueue(a);
    queue->Enqueue(b);
    AtomicQueue::Destroy(queue);
    // Both are still the caller's: reading and freeing them is valid.
    EXPECT_EQ(1u, PayloadOf(a));
    EXPECT_EQ(2u, PayloadOf(b));
    FreeTestNode(a);
    FreeTestNode(b);
}

// Four producers and four consumers: every item arrives exactly once, and each
// consumer sees any one producer's items in the order they were enqueued.
TEST(AtomicQueueTests, ManyProducersAndConsumersKeepEveryItemOnceAndInOrder)
{
    const int kProducers = 4;
    const int kConsumers = 4;
    const int kItemsPerProducer = 25000 / kStressScale;
    const int kItems = kProducers * kItemsPerProducer;
    AtomicQueue* queue = AtomicQueue::Create();

    std::vector<std::vector<AtomicNode*>> produced(kProducers);
    for (int p = 0; p < kProducers; ++p)
        for (int i = 0; i < kItemsPerProducer; ++i)
            produced[p].push_back(NewTestNode(0));

    std::vector<std::atomic<int>> seen(kItems);
    std::atomic<int> consumed(0);
    std::atomic<int> duplicates(0);
    std::atomic<int> outOfOrder(0);
    std::vector<std::vector<AtomicNode*>> kept(kConsumers);
    std::vector<std::thread> threads;

    for (int p = 0; p < kProducers; ++p)
    {
        threads.emplace_back([&, p] {
            for (int i = 0; i < kItemsPerProducer; ++i)
            {
                AtomicNode* node = produced[p][i];
                node->SetData(0, reinterpret_cast<void*>(uintptr_t(p)));
                node->SetData(1, reinterpret_cast<void*>(uintptr_t(i)));
                queue->Enqueue(node);
            }
        });
    }
    for (int c = 0; c < kConsumers; ++c)
    {
        threads.emplace_back([&, c] {
            std::vector<int> last(kProducers, -1);
            while (consumed.load() < kItems)
            {
                AtomicNode* node = queue->Dequeue();
                if (node == nullptr)
                {
                    SpinPause();
                    continue;
                }
                int producer = int(PayloadOf(node, 0));
                int sequence = int(PayloadOf(node, 1));
                if (sequence <= last[producer])
                    outOfOrder.fetch_add(1);
                last[producer] = sequence;
                if (seen[producer * kItemsPerProducer + sequence].exchange(1) != 0)
                    duplicates.fetch_add(1);
                kept[c].push_back(node);
                consumed.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(0, duplicates.load());
    EXPECT_EQ(0, outOfOrder.load());
    EXPECT_EQ(kItems, consumed.load());
    int missing = 0;
    for (const std::atomic<int>& flag : seen)
        missing += flag.load() == 0;
    EXPECT_EQ(0, missing);
    EXPECT_TRUE(queue->IsEmpty());

    AtomicQueue::Destroy(queue);
    size_t returned = 0;
    for (std::vector<AtomicNode*>& nodes : kept)
    {
        returned += nodes.size();
        for (AtomicNode* node : nodes)
            FreeTestNode(node);
    }
    EXPECT_EQ(size_t(kItems), returned);
}

// A queue that always holds an item is never empty, even to a thread that
// looks while the sentinel it read is dequeued and recycled: a recycled node's
// `next` is cleared before it is queued again, which a look that trusted its
// first read of the head would take for an empty queue.
TEST(AtomicQueueTests, AQueueThatAlwaysHoldsAnItemIsNeverSeenEmpty)
{
    const int kRounds = 200000 / kStressScale;
    AtomicQueue* queue = AtomicQueue::Create();
    AtomicNode* spare = NewTestNode(0);
    queue->Enqueue(NewTestNode(0));
    std::atomic<bool> started(false);
    std::atomic<bool> done(false);
    std::atomic<int> seenEmpty(0);
    std::thread looker([&] {
        started.store(true);
        while (!done.load(std::memory_order_relaxed))
        {
            if (queue->IsEmpty())
                seenEmpty.fetch_add(1);
        }
    });
    while (!started.load())
        std::this_thread::yield();
    for (int round = 0; round < kRounds; ++round)
    {
        queue->Enqueue(spare);
        spare = queue->Dequeue();
        spare->SetNext(nullptr);
    }
    done.store(true);
    looker.join();
    EXPECT_EQ(0, seenEmpty.load());

    AtomicNode* last = queue->Dequeue();
    ASSERT_NE(nullptr, last);
    AtomicQueue::Destroy(queue);
    FreeTestNode(last);
    FreeTestNode(spare);
}
