/*
 * Tests the sort that orders forward draw items, and the rule for which LOD fades may share a
 * batch. The sort runs as a job over items that refer to render nodes by index, and a fence tells
 * when the result may be read. One test feeds it NaN and infinite distances and checks the
 * sequence directly. The next compares its compact records with the full comparators, pair by
 * pair, and its result with that of std::sort.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Camera/ForwardSort.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Shaders/ShaderClasses.h"

namespace
{
// Makes one item per node, sorts the items by job and returns them once the job is done.
std::vector<ForwardDrawItem> SortedItems(const std::vector<RenderNode>& nodes, bool opaque)
{
    std::vector<ForwardDrawItem> items;
    for (size_t i = 0; i < nodes.size(); ++i)
        items.push_back(ForwardDrawItem{nullptr, int(i), 1u << 24});
    // Built after the last push_back, because it holds a pointer to the items that a growing
    // vector would invalidate.
    const ForwardSortData data{items.data(), items.size(), nodes.data(), opaque, false};
    ParallelForwardSort sort(items.data(), items.size(), ForwardItemOrder{&data});
    JobFence fence;
    sort.Schedule(fence);
    // The job sorts the local vector in place and reads the local data, so neither may go out of
    // scope before this wait ends.
    WaitForJobFence(fence);
    return items;
}
}

// NaN distances once broke the orders' strict weak ordering, which let the
// introsort's unguarded loops walk off the range.
TEST(ForwardSortTests, NaNDistancesSortLastAndTheFiniteOnesKeepTheirOrder)
{
    // A fixed seed gives the same input on each run, so a failure can be repeated.
    std::mt19937 random(93);
    std::uniform_real_distribution<float> distance(-500.0f, 500.0f);
    std::vector<RenderNode> nodes(5000);
    for (RenderNode& node : nodes)
    {
        node = RenderNode{};
        node.queue = 2000;
        // Queue and key are equal for all nodes, which leaves the distance to decide and then the
        // node index.
        node.sortingKey = 0x80008000u;
        node.sortDistance = distance(random);
    }
    // Hits indices 3, 490 and so on up to 4386, clear of the special values at 7 to 10.
    for (int i = 0; i < 10; ++i)
        nodes[size_t(i * 487 + 3)].sortDistance = std::numeric_limits<float>::quiet_NaN();
    nodes[7].sortDistance = -std::numeric_limits<float>::infinity();
    nodes[8].sortDistance = std::numeric_limits<float>::infinity();
    // Negative and positive zero compare equal, so nodes 9 and 10 are a sure tie that the node
    // index must settle.
    nodes[9].sortDistance = -0.0f;
    nodes[10].sortDistance = 0.0f;

    for (bool opaque : {true, false})
    {
        const std::vector<ForwardDrawItem> items = SortedItems(nodes, opaque);
        ASSERT_EQ(nodes.size(), items.size());
        // No index twice and as many items as nodes together mean that no node was lost.
        std::vector<bool> seen(nodes.size(), false);
        for (const ForwardDrawItem& item : items)
        {
            ASSERT_GE(item.nodeIndex, 0);
            ASSERT_LT(size_t(item.nodeIndex), nodes.size());
            EXPECT_FALSE(seen[size_t(item.nodeIndex)]) << "item sorted twice";
            seen[size_t(item.nodeIndex)] = true;
        }
        // The infinities count among these 4990 ordered places; the last ten must hold the NaNs,
        // whether the order is opaque or transparent.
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

// Every field of both orders drawn from a few values, so that most pairs
// tie on a long prefix and each field gets to decide: the records must
// order every pair as the comparators do, and the sort must give what
// std::sort with the comparator gives. The sort keeps only the record words
// that differ within its list, so lists where only the distances, or
// nothing but the node, differ are sorted as well.
TEST(ForwardSortTests, RecordsOrderEveryPairAsTheComparatorsDo)
{
    // Shaders stand at even places and materials at odd ones, so 2 * k finds a shader and 2 * k +
    // 1 a material.
    std::vector<Object*> objects;
    for (int i = 0; i < 3; ++i)
    {
        objects.push_back(CreateObjectFromClassID(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        objects.push_back(CreateObjectFromClassID(Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }
    const float distances[] = {-3.0f, -1.5f, -0.0f, 0.0f, 2.0f, 1e30f, -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    // The order of the values matters, because pick compares them: each variety varies at least
    // what the one before it does.
    enum Variety
    {
        kNodesOnly,
        kDistances,
        kEveryField,
    };
    for (Variety variety : {kNodesOnly, kDistances, kEveryField})
    {
        std::mt19937 random(17);
        // Fixed at the first value unless the variety lets the field vary.
        auto pick = [&random, variety](int count, Variety from = kEveryField) {
            // With kDistances, pick(9, kDistances) gives 0 to 8 while a plain pick(2) stays at 0.
            // With kNodesOnly both give 0, so the nodes differ in nothing but their index.
            const int value = int(random() % unsigned(count));
            return variety >= from ? value : 0;
        };
        std::vector<RenderNode> nodes(600);
        std::vector<ForwardDrawItem> items;
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            RenderNode& node = nodes[i];
            node = RenderNode{};
            // The first key is larger as a whole although its low half is smaller, so it matters
            // which half is compared first.
            node.sortingKey = pick(2) != 0 ? 0x80008000u : 0x7FFF8001u;
            node.queue = int16_t(pick(2) != 0 ? 2000 : -5);
            node.lightmapIndices = pick(2) != 0 ? 0xFFFFFFFFu : 0x00020001u;
            // Gives -1, 0 or 1, so the records must also place negative values correctly.
            node.staticBatchKey = pick(3) - 1;
            node.shader = pick(4) != 0 ? static_cast<Shader*>(objects[size_t(2 * pick(3))]) : nullptr;
            node.material = pick(4) != 0 ? static_cast<Material*>(objects[size_t(2 * pick(3) + 1)]) : nullptr;
            node.sortDistance = distances[pick(9, kDistances)];
            node.rendererSortValue = uint16_t(pick(2) != 0 ? 0 : 0xFFFF);
            node.materialIndex = int16_t(pick(3) - 1);
            // One to three passes per node, in node and pass order.
            const int passes = 1 + pick(3);
            // The low bits carry the pass number and pass 0 also sets bit 24, so the items of one
            // node differ in their flags.
            for (int pass = 0; pass < passes; ++pass)
                items.push_back(ForwardDrawItem{nullptr, int(i), uint32_t(pass) | (pass == 0 ? 1u << 24 : 0u)});
        }
        // Shuffled, so that the position the records carry is not the order.
        std::shuffle(items.begin(), items.end(), random);
        for (bool opaque : {true, false})
        {
            for (bool buckets : {true, false})
            {
                const ForwardSortData data{items.data(), items.size(), nodes.data(), opaque, buckets};
                auto less = [&data](const ForwardDrawItem& a, const ForwardDrawItem& b) {
                    return data.opaque ? OpaqueItemLess(data, a, b) : TransparentItemLess(data, a, b);
                };
                std::vector<ForwardSortRecord> records;
                for (size_t i = 0; i < items.size(); ++i)
                    records.push_back(MakeForwardSortRecord(data, items[i], uint32_t(i)));
                for (size_t i = 0; i < items.size(); ++i)
                {
                    EXPECT_EQ(i, records[i].Position());
                    // Compares with every seventh item to limit the number of pairs. When i is a
                    // multiple of 7 this includes the item itself.
                    for (size_t j = 0; j < items.size(); j += 7)
                        ASSERT_EQ(less(items[i], items[j]), ForwardRecordLess()(records[i], records[j]))
                            << variety << (opaque ? " opaque " : " transparent ") << i << " against " << j;
                }
                // Both sorts work on copies, so the shuffled items that data points to stay as
                // they are for the next combination.
                std::vector<ForwardDrawItem> sorted = items, reference = items;
                ParallelForwardSort sort(sorted.data(), sorted.size(), ForwardItemOrder{&data});
                JobFence fence;
                sort.Schedule(fence);
                WaitForJobFence(fence);
                // std::sort may swap items that tie, so comparing place by place relies on the
                // comparator telling any two items apart.
                std::sort(reference.begin(), reference.end(), less);
                for (size_t i = 0; i < sorted.size(); ++i)
                {
                    ASSERT_EQ(reference[i].nodeIndex, sorted[i].nodeIndex) << variety << " " << i;
                    ASSERT_EQ(reference[i].flags, sorted[i].flags) << variety << " " << i;
                }
            }
        }
    }
    // The nodes only borrow these objects, so they are destroyed after the last variety has been
    // sorted.
    for (Object* object : objects)
        DestroyObjectImmediate(object, false);
}

TEST(ForwardBatchKeyTests, LODFadesBatchWhenOfOneSignAndCloseEnough)
{
    const struct
    {
        // Multiplied by 16, 0.5 and 0.56 give 8 and 8.96 and share step 8; 0.99 and 0.94 give
        // 15.84 and 15.04 and share step 15, but 0.93 gives 14.88 and falls into step 14.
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
        // Asked the other way round as well, since the answer must not depend on which fade comes
        // first.
        EXPECT_EQ(row.same, SameLODFade(row.b, row.a)) << row.b << " vs " << row.a;
    }
}
