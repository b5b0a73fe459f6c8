/*
 * Tests a tagged lock-free stack, first on one thread for order and exact tag values, then under
 * load from eight threads. The fixture owns the stack and the nodes made through Node(). Pushing
 * only links a node, so TearDown destroys the stack first and then frees the nodes from m_Nodes,
 * wherever they ended up. Node() has no lock around the vector and must be called while no worker
 * thread runs, as the tests here do.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "AtomicTestNodes.h"
#include "Runtime/Core/AtomicStack.h"

class AtomicStackTests : public ::testing::Test
{
protected:
    void SetUp() override { m_Stack = AtomicStack::Create(); }
    void TearDown() override
    {
        AtomicStack::Destroy(m_Stack);
        for (AtomicNode* node : m_Nodes)
            FreeTestNode(node);
    }
    AtomicNode* Node(uintptr_t payload)
    {
        m_Nodes.push_back(NewTestNode(payload));
        return m_Nodes.back();
    }

    AtomicStack* m_Stack = nullptr;
    std::vector<AtomicNode*> m_Nodes;
};

TEST_F(AtomicStackTests, EmptyPopsReturnNullAndLeaveTheTag)
{
    EXPECT_TRUE(m_Stack->IsEmpty());
    EXPECT_EQ(nullptr, m_Stack->Pop());
    EXPECT_EQ(nullptr, m_Stack->PopAll());
    EXPECT_EQ(0u, m_Stack->GetTag());
}

TEST_F(AtomicStackTests, LastInFirstOutAndEveryChangeRaisesTheTag)
{
    AtomicNode* a = Node(10);
    AtomicNode* b = Node(20);
    AtomicNode* c = Node(30);
    AtomicNode* d = Node(40);

    m_Stack->Push(a);
    EXPECT_EQ(1u, m_Stack->GetTag());
    m_Stack->Push(b);
    EXPECT_EQ(2u, m_Stack->GetTag());
    EXPECT_EQ(b, m_Stack->Pop());
    EXPECT_EQ(3u, m_Stack->GetTag());

    // PushAll takes the first and last node of a chain that the caller has already linked, so c
    // must point to d before the call. The whole chain costs one tag step, from 3 to 4.
    c->SetNext(d);
    m_Stack->PushAll(c, d);
    EXPECT_EQ(4u, m_Stack->GetTag());
    EXPECT_EQ(c, m_Stack->Pop());
    EXPECT_EQ(5u, m_Stack->GetTag());

    // With c popped the stack holds d, then a. PopAll detaches both in one step and returns the
    // head, and the links between the nodes stay intact for the caller to walk.
    AtomicNode* chain = m_Stack->PopAll();
    EXPECT_EQ(6u, m_Stack->GetTag());
    ASSERT_EQ(d, chain);
    EXPECT_EQ(a, chain->Next());
    EXPECT_EQ(nullptr, a->Next());
    EXPECT_TRUE(m_Stack->IsEmpty());
}

TEST_F(AtomicStackTests, TagWrapsFromItsMaximum)
{
    AtomicNode* a = Node(1);
    // Starts at the largest 32-bit value, so the push has to carry over to 0 and the pop then
    // gives 1.
    m_Stack->SetTagForTests(0xFFFFFFFFu);
    m_Stack->Push(a);
    EXPECT_EQ(0u, m_Stack->GetTag());
    EXPECT_EQ(a, m_Stack->Pop());
    EXPECT_EQ(1u, m_Stack->GetTag());
}

// Eight threads pop nodes from a shared pool of 64 and push them back. A node
// handed to two threads at once, or lost, would show in the claim flags or
// the final count; the pops race against pushes of the same nodes, which is
// where a missing tag lets a stale exchange through.
TEST_F(AtomicStackTests, ConcurrentChurnNeitherLosesNorDoublesNodes)
{
    const int kNodes = 64;
    const int kThreads = 8;
    const int kRounds = 50000 / kStressScale;
    std::vector<std::atomic<int>> claimed(kNodes);
    for (int i = 0; i < kNodes; ++i)
        m_Stack->Push(Node(uintptr_t(i)));

    std::atomic<int> doubled(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            AtomicNode* held[2];
            for (int round = 0; round < kRounds; ++round)
            {
                // Alternates between one and two nodes, with neighbouring threads out of step: in
                // round 0 thread 0 takes one and thread 1 takes two. Push and PushAll thus both
                // race against the pops.
                int count = 1 + (round + t) % 2;
                int taken = 0;
                for (; taken < count; ++taken)
                {
                    held[taken] = m_Stack->Pop();
                    // Eight threads hold at most 16 of the 64 nodes, so the pool should not run
                    // dry. The break keeps taken equal to the number of nodes really held.
                    if (held[taken] == nullptr)
                        break;
                    // The exchange returns the earlier flag; anything but 0 means another holder
                    // has not yet given the node back.
                    if (claimed[PayloadOf(held[taken])].exchange(1) != 0)
                        doubled.fetch_add(1);
                }
                // The flags are cleared before the nodes go back. Once pushed, a node may be
                // popped by another thread at once, which would then find a stale claim.
                for (int i = 0; i < taken; ++i)
                    claimed[PayloadOf(held[i])].store(0);
                if (taken == 2)
                {
                    held[0]->SetNext(held[1]);
                    m_Stack->PushAll(held[0], held[1]);
                }
                else if (taken == 1)
                    m_Stack->Push(held[0]);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(0, doubled.load());
    std::vector<int> seen(kNodes, 0);
    int total = 0;
    for (AtomicNode* node = m_Stack->PopAll(); node != nullptr; node = node->Next())
    {
        ASSERT_LT(PayloadOf(node), uintptr_t(kNodes));
        ++seen[PayloadOf(node)];
        ++total;
        // Bounds the walk, so a corrupted chain that runs in a circle ends the test instead of
        // hanging it.
        ASSERT_LE(total, kNodes) << "the chain loops";
    }
    EXPECT_EQ(kNodes, total);
    for (int i = 0; i < kNodes; ++i)
        EXPECT_EQ(1, seen[i]) << "node " << i;
}
