/*
 * Tests the two-way map between instance IDs and pairs of file index and path ID. A new pair gets
 * the next even ID above the highest issued and is stored in both directions; a known pair gets
 * its old ID, and removal clears both directions without freeing the ID for reuse. A preset block
 * instead covers path IDs 0 to H of one file by arithmetic, with nothing stored. The last tests
 * put two remappers through the same steps and require a lookup of many path IDs to match single
 * lookups in IDs, counts and highest ID.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <vector>

#include "Runtime/Serialize/Remapper.h"

TEST(RemapperTests, IssuesEvenIDsOncePerPair)
{
    Remapper remapper;
    // File index -1 gets ID 0 and uses none up: the first real pair below still receives 2.
    EXPECT_EQ(0, remapper.GetOrGenerateInstanceID({-1, 5}));
    const int32_t a = remapper.GetOrGenerateInstanceID({0, 1});
    const int32_t b = remapper.GetOrGenerateInstanceID({0, 2});
    // The same path ID in another file is a different pair and gets an ID of its own.
    const int32_t c = remapper.GetOrGenerateInstanceID({1, 1});
    EXPECT_EQ(2, a);
    EXPECT_EQ(4, b);
    EXPECT_EQ(6, c);
    EXPECT_EQ(a, remapper.GetOrGenerateInstanceID({0, 1}));
    SerializedObjectIdentifier back;
    ASSERT_TRUE(remapper.InstanceIDToSerializedObject(c, back));
    EXPECT_EQ(1, back.serializedFileIndex);
    EXPECT_EQ(1, back.localIdentifierInFile);
    // 8 would be the next ID but is not issued yet. A failed lookup also resets the output to -1
    // and 0, so the result for c does not linger.
    EXPECT_FALSE(remapper.InstanceIDToSerializedObject(8, back));
    EXPECT_EQ(-1, back.serializedFileIndex);
    EXPECT_EQ(0, back.localIdentifierInFile);
}

TEST(RemapperTests, RemovingForgetsBothDirections)
{
    Remapper remapper;
    const int32_t a = remapper.GetOrGenerateInstanceID({3, 10});
    const int32_t b = remapper.GetOrGenerateInstanceID({3, 11});
    const int32_t other = remapper.GetOrGenerateInstanceID({4, 10});
    remapper.RemoveInstanceID(a);
    SerializedObjectIdentifier back;
    EXPECT_FALSE(remapper.InstanceIDToSerializedObject(a, back));
    // A removed pair is new again: it gets a fresh ID, never the old one.
    EXPECT_GT(remapper.GetOrGenerateInstanceID({3, 10}), other);

    // Takes out b and also the pair that was just issued anew. Only the pair of file 4 is left,
    // one entry in each direction.
    remapper.RemoveFile(3);
    EXPECT_FALSE(remapper.InstanceIDToSerializedObject(b, back));
    EXPECT_TRUE(remapper.InstanceIDToSerializedObject(other, back));
    EXPECT_EQ(1u, remapper.GetForwardCount());
    EXPECT_EQ(1u, remapper.GetReverseCount());
}

TEST(RemapperTests, MapNodesComeFromThePool)
{
    Remapper remapper;
    EXPECT_EQ(Remapper::kNodeSize, remapper.GetPoolBlockSize());
    // A block must have room for the stored value and at least three pointers, so a larger
    // ForwardValue may need a larger kNodeSize.
    EXPECT_GE(Remapper::kNodeSize, sizeof(Remapper::ForwardValue) + 3 * sizeof(void*));
    const int count = 1000;
    for (int i = 0; i < count; ++i)
        remapper.GetOrGenerateInstanceID({0, i});
    // Two nodes per pair, packed into 0x4000-byte bubbles.
    const size_t perBubble = remapper.GetPoolBlocksPerBubble();
    EXPECT_EQ(0x4000 / Remapper::kNodeSize, perBubble);
    // Division rounded up: with nodes of 64 bytes, for example, a bubble holds 256, and 2000 nodes
    // need (2000 + 255) / 256 = 8 bubbles.
    EXPECT_EQ((2 * count + perBubble - 1) / perBubble, remapper.GetPoolBubbleCount());
}

TEST(RemapperTests, PresetBlockMapsPathIDsWithoutEntries)
{
    Remapper remapper;
    remapper.GetOrGenerateInstanceID({0, 1});  // highest issued: 2
    int32_t first = 0;
    ASSERT_TRUE(remapper.SetupPresetBlock(5, 10, first));
    EXPECT_EQ(4, first);
    // Inside the block, path ID p has the ID first + 2 * p, so 7 gives 4 + 14 = 18.
    EXPECT_EQ(first + 14, remapper.GetOrGenerateInstanceID({5, 7}));
    SerializedObjectIdentifier back;
    ASSERT_TRUE(remapper.InstanceIDToSerializedObject(first + 14, back));
    EXPECT_EQ(5, back.serializedFileIndex);
    EXPECT_EQ(7, back.localIdentifierInFile);
    // The one entry is the pair looked up before the block was set; both lookups within the block
    // were computed.
    EXPECT_EQ(1u, remapper.GetForwardCount());
    // Outside [0, H] the maps answer, with IDs above the block.
    const int32_t beyond = remapper.GetOrGenerateInstanceID({5, 11});
    const int32_t negative = remapper.GetOrGenerateInstanceID({5, -5});
    // The block ends at 4 + 20 = 24, so path ID 11 gets 26 and -5 gets 28.
    EXPECT_EQ(first + 20 + 2, beyond);
    EXPECT_EQ(beyond + 2, negative);

    // Clearing drops the computed IDs, while pairs stored in the maps, such as the one for -5,
    // stay.
    remapper.ClearPresetBlock();
    EXPECT_FALSE(remapper.InstanceIDToSerializedObject(first + 14, back));
    ASSERT_TRUE(remapper.InstanceIDToSerializedObject(negative, back));
    EXPECT_EQ(-5, back.localIdentifierInFile);
}

TEST(RemapperTests, PresetBlockThatWouldWrapIsRefused)
{
    // With 2 issued the block starts at 4, and its last ID, 4 + 2 * H, must fit a signed 32-bit
    // integer. The largest H is 1073741821, which ends at 2147483646; 2^30 would end at
    // 2147483652.
    const struct { const char* name; int64_t highest; bool accepted; } cases[] = {
        {"small", 100, true},
        {"largest that fits", (0x7FFFFFFF - 2 - 2) / 2, true},
        {"2^30", int64_t(1) << 30, false},
        {"2^40", int64_t(1) << 40, false},
        {"negative", -5, false},
    };
    for (const auto& c : cases)
    {
        Remapper remapper;
        remapper.GetOrGenerateInstanceID({0, 1});
        int32_t first = 0;
        EXPECT_EQ(c.accepted, remapper.SetupPresetBlock(1, c.highest, first)) << c.name;
        EXPECT_EQ(c.accepted, remapper.IsPresetBlockActive()) << c.name;
        if (c.accepted)
        {
            EXPECT_GT(first, 0) << c.name;
            // The end of the block counts as issued before any lookup, so later IDs start above
            // it.
            EXPECT_EQ((int64_t)first + 2 * c.highest, remapper.GetHighestInstanceID()) << c.name;
        }
    }
}

TEST(RemapperTests, HugeAndNegativePathIDsGetDistinctIDsThatMapBack)
{
    Remapper remapper;
    // Cut to 32 bits, 2^40 would become 0; mapping back shows that the full 64-bit value is kept,
    // sign included.
    const int64_t pathIDs[] = {7, int64_t(1) << 40, -5};
    std::set<int32_t> seen;
    for (int64_t pathID : pathIDs)
    {
        const int32_t id = remapper.GetOrGenerateInstanceID({2, pathID});
        EXPECT_GT(id, 0);
        EXPECT_TRUE(seen.insert(id).second);
        SerializedObjectIdentifier back;
        ASSERT_TRUE(remapper.InstanceIDToSerializedObject(id, back));
        EXPECT_EQ(pathID, back.localIdentifierInFile);
    }
}

TEST(RemapperTests, ARunOfPathIDsGetsTheIDsOfOneByOneLookups)
{
    const struct
    {
        const char* name;
        std::vector<int64_t> known;  // looked up one by one first, in this order
        std::vector<int64_t> run;
        bool preset;  // a preset block over path IDs 0..3 of file 0
    } cases[] = {
        {"new and ascending", {}, {1, 2, 3, 4, 5}, false},
        {"some known", {2, 9, 4}, {1, 2, 3, 4, 5, 9, 10}, false},
        {"wide gaps", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 12, 40, 41}, false},
        {"out of order and doubled", {7}, {5, 3, 3, 8, 7, 1, 9, 9}, false},
        {"negative and huge", {}, {-5, -1, 0, (int64_t)1 << 40, INT64_MAX}, false},
        {"partly in a preset block", {6}, {0, 2, 3, 4, 6, 7}, true},
    };
    for (const auto& c : cases)
    {
        Remapper one;
        Remapper run;
        for (Remapper* remapper : {&one, &run})
        {
            remapper->GetOrGenerateInstanceID({1, 5});  // another file's entry before this file's
            for (int64_t pathID : c.known)
                remapper->GetOrGenerateInstanceID({0, pathID});
            remapper->GetOrGenerateInstanceID({2, 0});  // and one after
            int32_t first = 0;
            // Set up after the known pairs, so the block lies above their IDs. In the preset case
            // it spans 8 to 14: path IDs 0, 2 and 3 are computed, 6 keeps its 4, and 4 and 7 get
            // the new IDs 16 and 18.
            if (c.preset)
            {
                ASSERT_TRUE(remapper->SetupPresetBlock(0, 3, first)) << c.name;
            }
        }
        // In the case with some known, 2, 9 and 4 hold the IDs 4, 6 and 8, and the other files
        // took 2 and 10. The run then gives 12, 4, 14, 8, 16, 6, 18: new IDs follow the order of
        // the run and known ones are reused.
        std::vector<int32_t> expected;
        for (int64_t pathID : c.run)
            expected.push_back(one.GetOrGenerateInstanceID({0, pathID}));
        // IDs are even and not negative, so a slot the run failed to write cannot pass for one.
        std::vector<int32_t> got(c.run.size(), -7);
        run.GetOrGenerateInstanceIDs(0, c.run.data(), c.run.size(), got.data());
        EXPECT_EQ(expected, got) << c.name;
        EXPECT_EQ(one.GetForwardCount(), run.GetForwardCount()) << c.name;
        EXPECT_EQ(one.GetReverseCount(), run.GetReverseCount()) << c.name;
        EXPECT_EQ(one.GetHighestInstanceID(), run.GetHighestInstanceID()) << c.name;
        for (size_t i = 0; i < c.run.size(); ++i)
        {
            SerializedObjectIdentifier back;
            ASSERT_TRUE(run.InstanceIDToSerializedObject(got[i], back)) << c.name << " " << i;
            EXPECT_EQ(0, back.serializedFileIndex) << c.name;
            EXPECT_EQ(c.run[i], back.localIdentifierInFile) << c.name;
        }
    }
    // File index -1 has no IDs, as one by one.
    Remapper remapper;
    const int64_t pathIDs[] = {1, 2};
    int32_t ids[] = {-7, -7};
    remapper.GetOrGenerateInstanceIDs(-1, pathIDs, 2, ids);
    EXPECT_EQ(0, ids[0]);
    EXPECT_EQ(0, ids[1]);
    EXPECT_EQ(0u, remapper.GetForwardCount());
}

TEST(RemapperTests, ARunOverAFileReadBeforeKeepsFollowingEveryChangeOfTheMaps)
{
    // The same steps on two remappers: one looks every path ID up alone,
    // the other takes runs. Each run must give what the single look-ups give.
    Remapper one;
    Remapper run;
    std::vector<int64_t> all;
    for (int64_t pathID = 1; pathID <= 40; ++pathID)
        all.push_back(pathID);
    // Compares counts and highest ID as well as the results, so a difference in the maps shows at
    // the step that caused it and not later.
    auto compare = [&](const char* step, int32_t fileIndex, const std::vector<int64_t>& pathIDs) {
        std::vector<int32_t> expected;
        for (int64_t pathID : pathIDs)
            expected.push_back(one.GetOrGenerateInstanceID({fileIndex, pathID}));
        std::vector<int32_t> got(pathIDs.size(), -7);
        run.GetOrGenerateInstanceIDs(fileIndex, pathIDs.data(), pathIDs.size(), got.data());
        EXPECT_EQ(expected, got) << step;
        EXPECT_EQ(one.GetForwardCount(), run.GetForwardCount()) << step;
        EXPECT_EQ(one.GetHighestInstanceID(), run.GetHighestInstanceID()) << step;
    };
    compare("first read", 0, all);
    compare("another file", 1, {3, 4});
    // All 40 are known by now and must return the IDs of the first read, 2 to 80, with nothing
    // issued. The other file took 82 and 84 in between.
    compare("read again", 0, all);
    compare("read again, out of order and doubled", 0, {9, 3, 3, 40, 1, 12, 12});
    // Starts with known path IDs and goes past the end of the first read: 41 and 42 are new and
    // get 86 and 88.
    compare("a longer run", 0, {1, 2, 41, 42});
    for (Remapper* remapper : {&one, &run})
    {
        int32_t id = 0;
        SerializedObjectIdentifier back;
        const int64_t five = 5;
        // A run of one finds path ID 5, and its ID is removed straight afterwards, so the next run
        // cannot rely on what an earlier one found.
        remapper->GetOrGenerateInstanceIDs(0, &five, 1, &id);
        remapper->RemoveInstanceID(id);
        EXPECT_FALSE(remapper->InstanceIDToSerializedObject(id, back));
    }
    // Path ID 5 had the ID 10 and now gets 90, while the 39 around it keep theirs.
    compare("after one was removed", 0, all);
    for (Remapper* remapper : {&one, &run})
        remapper->RemoveFile(0);
    // All 40 pairs are new again and get IDs from 92 on; a result kept from an earlier run would
    // show here.
    compare("after the file was removed", 0, all);
    // Removing file 0 must leave the pairs of file 1 with their 82 and 84.
    compare("the other file, kept", 1, {3, 4});
}
