// The deferred paths' node order: each key decides in its turn, the distance
// buckets only front to back, and NaN distances keep the order strict.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Camera/DeferredNodeSort.h"

namespace
{
RenderNode Node()
{
    RenderNode node = RenderNode{};
    node.queue = 2000;
    node.sortingKey = 0x80008000u;
    node.lightmapIndices = 0xFFFFFFFFu;
    node.sortDistance = -10.0f;
    return node;
}
}

// Each row: a node that must come first and one that must come after, for
// both settings of the distance buckets unless the row names one.
TEST(DeferredNodeSortTests, EachKeyDecidesInItsTurn)
{
    const struct
    {
        const char* what;
        void (*first)(RenderNode&);
        void (*second)(RenderNode&);
        int frontToBackOnly; // -1 both, 0 only off, 1 only on
    } cases[] = {
        {"sorting key", [](RenderNode& n) { n.sortingKey = 1; n.queue = 2400; }, [](RenderNode& n) { n.sortingKey = 2; }, -1},
        {"queue", [](RenderNode& n) { n.queue = 1999; n.lightmapIndices = 9; }, [](RenderNode& n) { n.queue = 2000; }, -1},
        // Distances are negated depths: the nearer bucket's top byte is smaller.
        {"distance bucket before lightmaps", [](RenderNode& n) { n.sortDistance = -1.0f; n.lightmapIndices = 9; },
            [](RenderNode& n) { n.sortDistance = -1000.0f; n.lightmapIndices = 1; }, 1},
        {"lightmaps before distance without buckets", [](RenderNode& n) { n.sortDistance = -1000.0f; n.lightmapIndices = 1; },
            [](RenderNode& n) { n.sortDistance = -1.0f; n.lightmapIndices = 9; }, 0},
        {"static batch descending", [](RenderNode& n) { n.staticBatchKey = 7; }, [](RenderNode& n) { n.staticBatchKey = 3; }, -1},
        {"nearer first within a bucket", [](RenderNode& n) { n.sortDistance = -10.0f; },
            [](RenderNode& n) { n.sortDistance = -11.0f; }, -1},
        {"a number before NaN", [](RenderNode& n) { n.sortDistance = -10.0f; },
            [](RenderNode& n) { n.sortDistance = std::numeric_limits<float>::quiet_NaN(); }, 0},
    };
    for (const auto& row : cases)
    {
        for (bool frontToBack : {false, true})
        {
            if (row.frontToBackOnly != -1 && row.frontToBackOnly != int(frontToBack))
                continue;
            RenderNode first = Node(), second = Node();
            row.first(first);
            row.second(second);
            for (bool bySortValue : {false, true})
            {
                const DeferredSortOptions options{frontToBack, bySortValue};
                EXPECT_TRUE(DeferredNodeLess(first, second, options)) << row.what << " " << frontToBack;
                EXPECT_FALSE(DeferredNodeLess(second, first, options)) << row.what << " " << frontToBack;
            }
        }
    }
    // Equal distances of one material: the legacy path puts the larger sort
    // value first; the deferred shading path leaves them equal.
    RenderNode larger = Node(), smaller = Node();
    larger.rendererSortValue = 9;
    smaller.rendererSortValue = 2;
    EXPECT_TRUE(DeferredNodeLess(larger, smaller, DeferredSortOptions{true, true}));
    EXPECT_FALSE(DeferredNodeLess(smaller, larger, DeferredSortOptions{true, true}));
    EXPECT_FALSE(DeferredNodeLess(larger, smaller, DeferredSortOptions{true, false}));
    EXPECT_FALSE(DeferredNodeLess(smaller, larger, DeferredSortOptions{true, false}));

    EXPECT_TRUE(DeferredSortsFrontToBack(0));
    EXPECT_TRUE(DeferredSortsFrontToBack(1));
    EXPECT_FALSE(DeferredSortsFrontToBack(2));
}

// Rows of NaN once broke the strict weak order the introsort relies on; the
// sort over jobs must give a permutation in the order, NaN rows last among
// equal keys, the rest nearest first.
TEST(DeferredNodeSortTests, NaNRowsSortLastAndEveryNodeStays)
{
    std::mt19937 random(17);
    std::uniform_real_distribution<float> distance(-500.0f, -0.5f);
    std::vector<RenderNode> nodes(5000, Node());
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        nodes[i].sortDistance = i % 7 == 0 ? std::numeric_limits<float>::quiet_NaN() : distance(random);
        nodes[i].rendererSortValue = uint16_t(i % 5);
    }
    const bool ownJobs = GetJobQueue() == nullptr;
    if (ownJobs)
        CreateJobSystem(3);
    for (bool frontToBack : {false, true})
    {
        const DeferredSortOptions options{frontToBack, true};
        DeferredNodeSort sort;
        sort.Start(nodes.data(), nodes.size(), options);
        const dynamic_array<uint32_t>& order = sort.Wait();
        ASSERT_EQ(nodes.size(), order.size());
        std::vector<uint32_t> seen(order.begin(), order.end());
        std::sort(seen.begin(), seen.end());
        for (size_t i = 0; i < seen.size(); ++i)
            ASSERT_EQ(uint32_t(i), seen[i]);
        const DeferredNodeOrder less{nodes.data(), options};
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end(), less)) << frontToBack;
        if (!frontToBack)
        {
            const size_t firstNaN = size_t(std::find_if(order.begin(), order.end(),
                                               [&](uint32_t i) { return std::isnan(nodes[i].sortDistance); }) -
                order.begin());
            for (size_t i = firstNaN; i < order.size(); ++i)
                EXPECT_TRUE(std::isnan(nodes[order[i]].sortDistance)) << i;
            for (size_t i = 1; i < firstNaN; ++i)
                EXPECT_GE(nodes[order[i - 1]].sortDistance, nodes[order[i]].sortDistance) << i;
        }
    }
    if (ownJobs)
        DestroyJobSystem();
}

// Over jobs the node sort gives the order std::sort gives with the same
// comparator, for every worker count (none at all included), at the sizes
// around the insertion and job limits, with many ties and with every node
// equal (the index alone decides then).
TEST(DeferredNodeSortTests, OverJobsTheSortGivesOneSortsOrderForEveryWorkerCount)
{
    // The program's own job system is put back afterwards with its workers.
    const bool hadJobs = GetJobQueue() != nullptr;
    const int programWorkers = GetJobQueueThreadCount();
    DestroyJobSystem();
    std::mt19937 random(29);
    const size_t sizes[] = {0, 1, 2, 3, 31, 32, 33, 63, 64, 65, 127, 128, 129, 999, 1000, 4097};
    for (int workers = 0; workers <= 7; ++workers)
    {
        CreateJobSystem(workers);
        for (size_t count : sizes)
            for (int pattern = 0; pattern < 3; ++pattern)
            {
                // 0: spread distances, 1: four queues and two distances (ties), 2: all equal.
                std::vector<RenderNode> nodes(count, Node());
                for (RenderNode& node : nodes)
                {
                    if (pattern == 0)
                        node.sortDistance = -float(random() % 100000) / 7.0f;
                    else if (pattern == 1)
                    {
                        node.queue = int16_t(2000 + random() % 4);
                        node.sortDistance = random() % 2 ? -3.0f : -40.0f;
                    }
                }
                const DeferredSortOptions options{pattern != 1, pattern == 1};
                const DeferredNodeOrder less{nodes.data(), options};
                std::vector<uint32_t> reference(count);
                for (size_t i = 0; i < count; ++i)
                    reference[i] = uint32_t(i);
                std::sort(reference.begin(), reference.end(), less);
                DeferredNodeSort sort;
                sort.Start(nodes.data(), count, options);
                const dynamic_array<uint32_t>& order = sort.Wait();
                ASSERT_EQ(count, order.size());
                for (size_t i = 0; i < count; ++i)
                    ASSERT_EQ(reference[i], order[i])
                        << workers << " workers, " << count << " nodes, pattern " << pattern << ", at " << i;
                EXPECT_LE(sort.GetJobsStarted(), ParallelSortJobBudget(count)) << count;
                if (count >= 1000 && pattern == 0)
                {
                    EXPECT_EQ(ParallelSortJobBudget(count), sort.GetJobsStarted()) << workers << " " << count;
                }
            }
        DestroyJobSystem();
    }
    if (hadJobs)
        CreateJobSystem(programWorkers);
}
