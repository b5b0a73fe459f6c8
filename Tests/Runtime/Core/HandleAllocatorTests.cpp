#include "Runtime/Core/HandleAllocator.h"

#include <gtest/gtest.h>

#include "Tests/Support/LogCapture.h"

TEST(HandleAllocatorTests, FirstHandlesCarryVersionOne)
{
    HandleAllocator handles(kMemDefault);
    EXPECT_EQ(0x01000001u, handles.Allocate());
    EXPECT_EQ(0x01000002u, handles.Allocate());
    EXPECT_EQ(2u, handles.AllocateIndex() - 1);
    EXPECT_TRUE(handles.IsValid(0x01000001));
    EXPECT_TRUE(handles.IsValid(0x01000003));
}

TEST(HandleAllocatorTests, ReallocatedIndexGetsTheNextVersionAndTheOldHandleIsStale)
{
    HandleAllocator handles(kMemDefault);
    const uint32_t first = handles.Allocate();
    ASSERT_TRUE(handles.Free(first));
    EXPECT_FALSE(handles.IsValid(first));
    EXPECT_EQ(0x02000001u, handles.Allocate());
    EXPECT_FALSE(handles.IsValid(0x01000001));
    EXPECT_TRUE(handles.IsValid(0x02000001));
}

TEST(HandleAllocatorTests, FreedIndicesComeBackLastFreedFirst)
{
    HandleAllocator handles(kMemDefault);
    uint32_t a = handles.Allocate(), b = handles.Allocate(), c = handles.Allocate();
    handles.Free(a);
    handles.Free(c);
    EXPECT_EQ(HandleAllocator::GetIndex(c), HandleAllocator::GetIndex(handles.Allocate()));
    EXPECT_EQ(HandleAllocator::GetIndex(a), HandleAllocator::GetIndex(handles.Allocate()));
    EXPECT_EQ(4u, HandleAllocator::GetIndex(handles.Allocate()));
    EXPECT_TRUE(handles.IsValid(b));
}

TEST(HandleAllocatorTests, VersionWrapsBackAfter256Reuses)
{
    HandleAllocator handles(kMemDefault);
    uint32_t handle = handles.Allocate();
    for (int i = 0; i < 256; ++i)
    {
        ASSERT_TRUE(handles.Free(handle)) << i;
        handle = handles.Allocate();
        ASSERT_TRUE(handles.IsValid(handle)) << i;
    }
    EXPECT_EQ(0x01000001u, handle);
}

TEST(HandleAllocatorTests, HandlesOutsideTheTableAreInvalid)
{
    HandleAllocator handles(kMemDefault);
    handles.Allocate();
    const uint32_t cases[] = {0, 0x00FFFFFF, 0x01000002, 0x01FFFFFF, 0xFF000000, 0x00000001 + 0x00100000};
    for (uint32_t handle : cases)
        EXPECT_FALSE(handles.IsValid(handle)) << std::hex << handle;
}

TEST(HandleAllocatorTests, FreeRefusesWhatIsNotAllocated)
{
    const struct { const char* name; uint32_t value; const char* log; } cases[] = {
        {"double free", 0x01000001, "index 1 is not allocated"},
        {"index 0", 0, "index 0 is not allocated"},
        {"out of range", 0x01000009, "index 9 is not allocated"},
        {"stale handle of a live index", 0x01000002, "handle 0x01000002 is not valid"},
        {"index of a freed entry", 1, "index 1 is not allocated"},
    };
    for (const auto& c : cases)
    {
        HandleAllocator handles(kMemDefault);
        uint32_t first = handles.Allocate();
        uint32_t second = handles.Allocate();
        handles.Free(second);
        second = handles.Allocate();  // index 2, version 2
        ASSERT_TRUE(handles.Free(first));
        LogCapture log;
        EXPECT_FALSE(handles.Free(c.value)) << c.name;
        EXPECT_TRUE(log.Contains(c.log)) << c.name;
        // Nothing changed: index 1 comes back once, then a new index 3.
        EXPECT_TRUE(handles.IsValid(second)) << c.name;
        EXPECT_EQ(0x02000001u, handles.Allocate()) << c.name;
        EXPECT_EQ(0x01000003u, handles.Allocate()) << c.name;
    }
}

TEST(HandleAllocatorTests, FreeAcceptsAnIndexWithoutVersion)
{
    HandleAllocator handles(kMemDefault);
    const uint32_t index = handles.AllocateIndex();
    EXPECT_TRUE(handles.Free(index));
    EXPECT_EQ(0x02000001u, handles.Allocate());
}

TEST(HandleAllocatorTests, FreeAllInvalidatesEveryHandleAndKeepsVersions)
{
    HandleAllocator handles(kMemDefault);
    uint32_t live[4];
    for (uint32_t& handle : live)
        handle = handles.Allocate();
    handles.Free(live[1]);
    handles.FreeAll();
    for (uint32_t handle : live)
        EXPECT_FALSE(handles.IsValid(handle));
    // Every index is free exactly once: four allocations reuse 1-4, with versions raised.
    uint32_t seen = 0;
    for (int i = 0; i < 4; ++i)
    {
        const uint32_t handle = handles.Allocate();
        const uint32_t index = HandleAllocator::GetIndex(handle);
        ASSERT_GE(index, 1u);
        ASSERT_LE(index, 4u);
        EXPECT_EQ(2u, HandleAllocator::GetVersion(handle));
        seen |= 1u << index;
    }
    EXPECT_EQ(0x1Eu, seen);
    EXPECT_EQ(0x01000005u, handles.Allocate());
}

TEST(HandleAllocatorTests, TableStopsAtTheLastIndexThatFitsInTwentyFourBits)
{
    HandleAllocator handles(kMemDefault);
    uint32_t last = 0;
    for (uint32_t i = 1; i < HandleAllocator::kMaxEntries; ++i)
        last = handles.Allocate();
    EXPECT_EQ(0x01FFFFFEu, last);
    EXPECT_EQ(HandleAllocator::kMaxEntries, handles.GetEntryCount());
    {
        LogCapture log;
        EXPECT_EQ(0u, handles.Allocate());
        EXPECT_TRUE(log.Contains("HandleAllocator is full"));
        EXPECT_FALSE(handles.IsValid(0x01FFFFFF));
    }
    // A freed index is still served.
    ASSERT_TRUE(handles.Free(0x01000007));
    EXPECT_EQ(0x02000007u, handles.Allocate());
}
