#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Serialize/LoadingTable.h"

namespace
{
LoadingObjectRecord RecordOf(int32_t instanceID)
{
    // The object pointer is only carried: it names the ID it was entered with.
    return LoadingObjectRecord{instanceID, 0, 0, (uint16_t)(instanceID & 0xFFFF), (Object*)(intptr_t)(instanceID * 16)};
}

// Every ID of `expected` is found with the record it was entered with, the
// walk visits each once, and nothing else is found.
void ExpectHolds(const LoadingTable& table, const std::map<int32_t, int>& expected, const std::vector<int32_t>& absent)
{
    ASSERT_EQ(expected.size(), table.Size());
    for (const auto& entry : expected)
    {
        const LoadingObjectRecord* record = table.Find(entry.first);
        ASSERT_NE(nullptr, record) << entry.first;
        EXPECT_EQ(entry.first, record->instanceID);
        EXPECT_EQ((Object*)(intptr_t)(entry.first * 16), record->object) << entry.first;
    }
    std::map<int32_t, int> walked;
    for (const LoadingObjectRecord& record : table)
        ++walked[record.instanceID];
    EXPECT_EQ(expected, walked);
    for (int32_t id : absent)
        EXPECT_EQ(nullptr, table.Find(id)) << id;
}
}

// IDs 64 apart share their home bucket in the smallest index; the last ones
// of the run wrap past the index's end. Erasing from the front, the middle
// and the back of such a run leaves every other record findable.
TEST(LoadingTableTests, ErasesInsideACollidingRunThatWrapsLeaveTheRestFindable)
{
    LoadingTable table(kMemSerialization);
    ASSERT_EQ(LoadingTable::kMinBuckets, table.BucketCount());
    std::map<int32_t, int> expected;
    // Home bucket 30 (ID 60 halved), then 62 (home 31) and 2 (home 1) in the wrapped part.
    for (int32_t id : {60, 124, 188, 252, 62, 2, 316})
    {
        std::pair<const LoadingObjectRecord*, bool> entered = table.Insert(RecordOf(id));
        ASSERT_TRUE(entered.second) << id;
        EXPECT_EQ(id, entered.first->instanceID);
        expected[id] = 1;
    }
    ASSERT_EQ(LoadingTable::kMinBuckets, table.BucketCount());
    std::vector<int32_t> erased;
    for (int32_t id : {124, 60, 316, 62})
    {
        table.Erase(id);
        expected.erase(id);
        erased.push_back(id);
        ExpectHolds(table, expected, erased);
    }
}

// A second insert of an ID finds the first record and leaves it as it was.
TEST(LoadingTableTests, AnIDEnteredTwiceKeepsItsFirstRecord)
{
    LoadingTable table(kMemSerialization);
    table.Insert(RecordOf(10));
    LoadingObjectRecord other = RecordOf(10);
    other.object = nullptr;
    std::pair<const LoadingObjectRecord*, bool> again = table.Insert(other);
    EXPECT_FALSE(again.second);
    EXPECT_EQ((Object*)(intptr_t)160, again.first->object);
    EXPECT_EQ(1u, table.Size());
}

// Inserts and erases in random order, through growths, against a map.
TEST(LoadingTableTests, RandomInsertsAndErasesAgreeWithAMap)
{
    LoadingTable table(kMemSerialization);
    std::map<int32_t, int> expected;
    std::mt19937 random(7);
    // Even IDs of a narrow range collide often once the index is small
    // against it; odd ones share buckets with their even neighbours.
    std::uniform_int_distribution<int32_t> ids(1, 600);
    for (int step = 0; step < 4000; ++step)
    {
        const int32_t id = ids(random);
        if (random() % 3 == 0)
        {
            if (const LoadingObjectRecord* record = table.Find(id))
                table.Erase(record);
            expected.erase(id);
        }
        else
        {
            const bool entered = table.Insert(RecordOf(id)).second;
            EXPECT_EQ(expected.count(id) == 0, entered) << id;
            expected[id] = 1;
        }
        if (step % 97 == 0)
            ExpectHolds(table, expected, {});
        ASSERT_EQ(expected.size(), table.Size());
    }
    ExpectHolds(table, expected, {});
    EXPECT_LE((float)table.Size(), table.BucketCount() * LoadingTable::kFill);
}

// A reserved table takes its records without growing, walks them in the
// order they came, and is as small as it began once cleared.
TEST(LoadingTableTests, AReservedTableDoesNotGrowAndWalksInEntryOrder)
{
    LoadingTable table(kMemSerialization);
    constexpr int kCount = 1000;
    table.Reserve(kCount);
    const size_t buckets = table.BucketCount();
    EXPECT_LE((float)kCount, buckets * LoadingTable::kFill);
    EXPECT_GT((float)kCount, buckets * LoadingTable::kFill / 2);
    for (int i = 0; i < kCount; ++i)
        table.Insert(RecordOf(20001 + 2 * i));
    EXPECT_EQ(buckets, table.BucketCount());
    int32_t next = 20001;
    for (const LoadingObjectRecord& record : table)
    {
        EXPECT_EQ(next, record.instanceID);
        next += 2;
    }
    EXPECT_EQ(20001 + 2 * kCount, next);
    table.Clear();
    EXPECT_TRUE(table.Empty());
    EXPECT_EQ(LoadingTable::kMinBuckets, table.BucketCount());
    EXPECT_EQ(nullptr, table.Find(20001));
}
