/*
 * Drains a pool of eight nodes, takes a ninth through NewNode, pushes all nine back and compares
 * the label's allocation count at each stage to show that the pool's destruction releases them.
 */
#include "Runtime/Core/AtomicNodePool.h"

#include <gtest/gtest.h>

#include <set>

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/MemoryManager.h"

TEST(AtomicNodePoolTests, HoldsCountAlignedNodesUnderItsLabelAndFreesThemAll)
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemMessageLoop);
    const size_t before = allocator->GetNumberOfAllocations();
    {
        AtomicNodePool pool(8, kMemMessageLoop);
        const size_t constructed = allocator->GetNumberOfAllocations();
        // A lower bound only, so allocations besides the eight nodes are accepted.
        EXPECT_LE(before + 8, constructed);
        std::set<AtomicNode*> nodes;
        while (AtomicNode* node = pool.Pop())
        {
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(node) % 16);
            nodes.insert(node);
        }
        EXPECT_EQ(8u, nodes.size());
        AtomicNode* extra = pool.NewNode();
        ASSERT_NE(nullptr, extra);
        nodes.insert(extra);
        for (AtomicNode* node : nodes)
            pool.Push(node);
        // Pushing frees nothing: the count stays one above constructed, the extra being the node
        // from NewNode.
        EXPECT_EQ(constructed + 1, allocator->GetNumberOfAllocations());
    }
    EXPECT_EQ(before, allocator->GetNumberOfAllocations());
    EXPECT_EQ(32u, sizeof(AtomicNode));
}
