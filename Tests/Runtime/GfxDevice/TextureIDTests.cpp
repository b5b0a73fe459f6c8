/*
 * Draws texture ids from one NullGfxDevice, first alone and then from four threads at once, and
 * checks that they form a gapless run from 11.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/NullGfxDevice.h"

// Its own program: the first id of the process is part of what is tested.
TEST(TextureIDTests, IdsStartAtElevenAndStayDistinctAcrossThreads)
{
    NullGfxDevice device;
    EXPECT_EQ(11, device.CreateTextureID());
    constexpr int kThreads = 4;
    constexpr int kIDs = 1000;
    std::vector<std::vector<TextureID>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // Each thread appends only to its own vector, so the lists need no lock.
        threads.emplace_back([&device, &made, t] {
            for (int i = 0; i < kIDs; ++i)
                made[size_t(t)].push_back(device.CreateTextureID());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<TextureID> distinct;
    for (const auto& ids : made)
        distinct.insert(ids.begin(), ids.end());
    EXPECT_EQ(size_t(kThreads * kIDs), distinct.size());
    // 4000 distinct ids between 12 and 4011 leave no gap.
    EXPECT_EQ(12, *distinct.begin());
    EXPECT_EQ(11 + kThreads * kIDs, *distinct.rbegin());
    const int first = device.NextSerialNumber();
    EXPECT_EQ(first + 1, device.NextSerialNumber());
}
