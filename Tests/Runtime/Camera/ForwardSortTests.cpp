#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Camera/RenderLoop.h"

namespace
{
std::vector<ForwardDrawItem> SortedItems(const std::vector<RenderNode>& nodes, bool opaque)
{
    std::vector<ForwardDrawItem> items;
    for (size_t i = 0; i < nodes.size(); ++i)
        items.push_back(ForwardDrawItem{nullptr, int(i), 1u << 24});
    const ForwardSortData data{items.data(), items.size(), nodes.data(), opaque, false};
    ParallelForwardSort sort(items.data(), items.size(), ForwardItemOrder{&data});
    JobFence fence;
    sort.Schedule(fence);
    WaitForJobFence(fence);
    return items;
}
}

// NaN distances once broke the orders' strict weak ordering, which let the
// introsort's unguarded loops walk off the range.
TEST(ForwardSortTests, NaNDistancesSortLastAndTheFiniteOnesKeepTheirOrder)
{
    std::mt19937 random(93);
    std::uniform_real_distribution<float> distance(-500.0f, 500.0f);
    std::vector<RenderNode> nodes(5000);
    for (RenderNode& node : nodes)
    {
        node = RenderNode{};
        node.queue = 2000;
        node.sortingKey = 0x80008000u;
        node.sortDistance = distance(random);
    }
    for (int i = 0; i < 10; ++i)
        nodes[size_t(i * 487 + 3)].sortDistance = std::numeric_limits<float>::quiet_NaN();
    nodes[7].sortDistance = -std::numeric_limits<float>::infinity();
    nodes[8].sortDistance = std::numeric_limits<float>::infinity();
    nodes[9].sortDistance = -0.0f;
    nodes[10].sortDistance = 0.0f;

    for (bool opaque : {true, false})
    {
        const std::vector<ForwardDrawItem> items = SortedItems(nodes, opaque);
        ASSERT_EQ(nodes.size(), items.size());
        std::vector<bool> seen(nodes.size(), false);
        for (const ForwardDrawItem& item : items)
        {
            ASSERT_GE(item.nodeIndex, 0);
            ASSERT_LT(size_t(item.nodeIndex), nodes.size());
            EXPECT_FALSE(seen[size_t(item.nodeIndex)]) << "item sorted twice";
            seen[size_t(item.nodeIndex)] = true;
        }
        const size_t finite = nodes.size() - 10;
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(i >= finite, std::isnan(nodes[size_t(items[i].nodeIndex)].sortDistance)) << i;
        for (size_t i = 1; i < finite; ++i)
        {
            const RenderNode& a = nodes[size_t(items[i - 1].nodeIndex)];
            const RenderNode& b = nodes[size_t(items[i].nodeIndex)];
            const bool ordered = opaque ? a.sortDistance >= b.sortDistance : a.sortDistance <= b.sortDistance;
            ASSERT_TRUE(ordered) << i << ": " << a.sortDistance << " before " << b.sortDistance;
            const bool tieInOrder = a.sortDistance != b.sortDistance || items[i - 1].nodeIndex < items[i].nodeIndex;
            ASSERT_TRUE(tieInOrder) << "ties go by node index at " << i;
        }
    }
}

TEST(ForwardBatchKeyTests, LODFadesBatchWhenOfOneSignAndCloseEnough)
{
    const struct
    {
        float a, b;
        bool same;
    } rows[] = {
        {0.0f, 0.0f, true},
        // The same sixteenth, and the next one.
        {0.0f, 0.0624f, true},
        {0.0f, 0.0625f, false},
        {0.5f, 0.56f, true},
        {0.99f, 0.94f, true},
        {0.99f, 0.93f, false},
        // Percentage fades (negative): within 1e-6 only.
        {-0.25f, -0.2500005f, true},
        {-0.25f, -0.2501f, false},
        // A sign change never batches, however close.
        {-0.000001f, 0.0f, false},
        {0.01f, -0.01f, false},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(row.same, SameLODFade(row.a, row.b)) << row.a << " vs " << row.b;
        EXPECT_EQ(row.same, SameLODFade(row.b, row.a)) << row.b << " vs " << row.a;
    }
}
