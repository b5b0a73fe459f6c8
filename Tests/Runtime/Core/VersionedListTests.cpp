/*
 * Checks a list head that pairs a node pointer with a version, where conditional changes succeed
 * only if the expected version still holds. Adding keeps the version, taking raises it by one, and
 * Reset sets a chosen one. A holder of an old version is thereby refused even if the same node is
 * back at the head.
 */
#include <gtest/gtest.h>

#include "AtomicTestNodes.h"
#include "Runtime/Core/VersionedList.h"

class VersionedListTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_List.Init();
        for (int i = 0; i < 3; ++i)
            m_Nodes[i] = NewTestNode(uintptr_t(i));
    }
    // The list does not own its nodes, so they are freed here whatever list they were left in.
    void TearDown() override
    {
        for (AtomicNode* node : m_Nodes)
            FreeTestNode(node);
    }

    VersionedList m_List;
    AtomicNode* m_Nodes[3];
};

TEST_F(VersionedListTests, InitAndStoreSetBothHalves)
{
    uint32_t version = 99;
    EXPECT_EQ(nullptr, m_List.Load(version));
    EXPECT_EQ(0u, version);

    m_List.Store(m_Nodes[0], 7);
    EXPECT_EQ(m_Nodes[0], m_List.Load(version));
    EXPECT_EQ(7u, version);
    EXPECT_EQ(7u, m_List.GetVersion());
    EXPECT_EQ(m_Nodes[0], m_List.Peek());
}

TEST_F(VersionedListTests, AddIfVersionPrependsAndKeepsTheVersion)
{
    m_List.Store(m_Nodes[0], 4);
    m_Nodes[1]->SetNext(m_Nodes[2]);
    // The arguments are the first and last node of a ready-made chain. The last one is linked to
    // the old head, giving 1, 2, 0.
    EXPECT_TRUE(m_List.AddIfVersion(m_Nodes[1], m_Nodes[2], 4));
    EXPECT_EQ(m_Nodes[1], m_List.Peek());
    EXPECT_EQ(m_Nodes[0], m_Nodes[2]->Next());
    EXPECT_EQ(4u, m_List.GetVersion());
}

TEST_F(VersionedListTests, AddIfVersionRefusesAMovedVersion)
{
    m_List.Store(m_Nodes[0], 5);
    m_Nodes[1]->SetNext(nullptr);
    EXPECT_FALSE(m_List.AddIfVersion(m_Nodes[1], m_Nodes[1], 4));
    EXPECT_EQ(m_Nodes[0], m_List.Peek());
    EXPECT_EQ(5u, m_List.GetVersion());
    // A refused add must leave the chain as it was, so that the caller can use it elsewhere.
    EXPECT_EQ(nullptr, m_Nodes[1]->Next());
}

TEST_F(VersionedListTests, TakeIfVersionNeedsBothHalvesToMatch)
{
    m_List.Store(m_Nodes[0], 8);
    // Each row differs from the stored node 0 and version 8 in one or both halves.
    const struct { const char* name; int node; uint32_t version; } stale[] = {
        {"stale node", 1, 8},
        {"stale version", 0, 7},
        {"both stale", 2, 9},
    };
    for (const auto& c : stale)
    {
        EXPECT_EQ(nullptr, m_List.TakeIfVersion(m_Nodes[c.node], c.version)) << c.name;
        EXPECT_EQ(m_Nodes[0], m_List.Peek()) << c.name;
        EXPECT_EQ(8u, m_List.GetVersion()) << c.name;
    }

    EXPECT_EQ(m_Nodes[0], m_List.TakeIfVersion(m_Nodes[0], 8));
    EXPECT_EQ(nullptr, m_List.Peek());
    EXPECT_EQ(9u, m_List.GetVersion());
}

TEST_F(VersionedListTests, TakeIfVersionWrapsTheVersion)
{
    m_List.Store(m_Nodes[0], 0xFFFFFFFFu);
    EXPECT_EQ(m_Nodes[0], m_List.TakeIfVersion(m_Nodes[0], 0xFFFFFFFFu));
    // The version is 32 bits wide, so 0xFFFFFFFF + 1 becomes 0, and the carry must not reach the
    // node half.
    EXPECT_EQ(0u, m_List.GetVersion());
}

TEST_F(VersionedListTests, ResetReturnsTheOldWord)
{
    m_List.Store(m_Nodes[2], 12);
    VersionedList::Value old = m_List.Reset(20);
    EXPECT_EQ(m_Nodes[2], old.node);
    EXPECT_EQ(12u, old.version);
    EXPECT_EQ(nullptr, m_List.Peek());
    EXPECT_EQ(20u, m_List.GetVersion());
}
