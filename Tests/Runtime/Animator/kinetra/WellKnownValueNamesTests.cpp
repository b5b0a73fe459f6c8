/*
 * Checks a fixed table of value names against CRC-32 hashes computed by zlib. One test pins chosen
 * entries, one walks the whole table, and one calls the accessor from several threads at once. The
 * table's order counts as much as its hashes, because other functions take an index into it.
 */
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "Runtime/Animator/kinetra/WellKnownValueNames.h"

namespace
{
// An independent reference for the hashes. strlen leaves the terminating zero out of the sum.
uint32_t ZlibCRC(const char* text)
{
    return (uint32_t)crc32(0L, reinterpret_cast<const Bytef*>(text), (uInt)std::strlen(text));
}
}

TEST(WellKnownValueNamesTests, KnownEntriesAndHashes)
{
    const struct { int index; const char* name; uint32_t hash; } cases[] = {
        {0, "T", 0xBE047A60u},
        {43, "GravityWeight", 0x7D7FBE84u},
        {92, "PositionX", 0xF8D29E9Fu},
        {95, "QuaternionX", 0x83D85A86u},
        {99, "ScaleX", 0x5A273261u},
        {102, "DynamicCurve", 0xC233C3B4u},
    };
    const kinetra::WellKnownValueName* names = kinetra::WellKnownValueNames();
    for (const auto& c : cases)
    {
        EXPECT_STREQ(names[c.index].name, c.name) << c.index;
        EXPECT_EQ(kinetra::WellKnownValueHash(c.index), c.hash) << c.name;
        EXPECT_EQ(ZlibCRC(c.name), c.hash) << c.name;
        EXPECT_EQ(kinetra::ValueTypeIDFromIndex(c.index), c.hash) << c.name;
    }
    // 0x54 is the ASCII code of "T", so hashing this single byte must give entry 0.
    const unsigned char t = 0x54;
    EXPECT_EQ((uint32_t)crc32(0L, &t, 1), kinetra::WellKnownValueHash(0));
}

TEST(WellKnownValueNamesTests, EveryEntryIsTheCRCOfItsDistinctName)
{
    const kinetra::WellKnownValueName* names = kinetra::WellKnownValueNames();
    std::set<uint32_t> hashes;
    for (int i = 0; i < kinetra::kWellKnownValueNameCount; ++i)
    {
        // A null name would crash strlen below, so the test stops here instead.
        ASSERT_NE(names[i].name, nullptr) << i;
        EXPECT_EQ(names[i].hash, ZlibCRC(names[i].name)) << names[i].name;
        EXPECT_EQ(names[i].hash, kinetra::ValueNameHash(names[i].name)) << names[i].name;
        hashes.insert(names[i].hash);
    }
    // The set drops repeats, so 103 hashes mean that no two names collide and a hash identifies
    // one entry.
    EXPECT_EQ(hashes.size(), 103u);
    // The loop would still pass if entries swapped places; these lines fix a few names to their
    // index.
    EXPECT_STREQ(names[66].name, "RootX");
    EXPECT_STREQ(names[67].name, "LeftFoot.WeightT");
    EXPECT_STREQ(names[91].name, "RightFootSafeX");
}

// Runs in a fresh process's first use only when it is the first test to touch
// the table; the threads still race on the guard whatever ran before.
TEST(WellKnownValueNamesTests, ConcurrentFirstUseSeesOneTable)
{
    // Sized in advance, so each thread writes only its own element and needs no lock. The joins
    // come before any read.
    std::vector<const kinetra::WellKnownValueName*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[i] = kinetra::WellKnownValueNames(); });
    for (std::thread& thread : threads)
        thread.join();
    for (const kinetra::WellKnownValueName* table : seen)
    {
        EXPECT_EQ(table, seen[0]);
        // Equal pointers are not enough: the contents must be filled in as well.
        EXPECT_EQ(table[43].hash, 0x7D7FBE84u);
    }
}
