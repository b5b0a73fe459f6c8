/*
 * Lets four threads make the codec's first decodes at the same time, then checks that the shared
 * setup ran once and that all ten decodes of each thread gave the right texels.
 */
#include "Platform/ASTC/ASTCCodec.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// A program of its own: the codec must not have been set up before this test.
TEST(ASTCFirstUseTests, ConcurrentFirstDecodesSetUpOnce)
{
    ASSERT_EQ(ASTCGetContextSetupCount(), 0);
    const uint8_t block[16] = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF};
    std::atomic<int> ready{0};
    std::vector<int> good(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            // Waits until all four threads are running. Otherwise the first could finish the setup
            // before the others begin, and nothing would compete.
            while (ready.load() < 4)
                std::this_thread::yield();
            for (int round = 0; round < 10; ++round)
            {
                uint8_t out[4 * 4 * 4] = {};
                // Each thread counts only in its own element, so good needs no lock.
                if (ASTCDecodeLevel(4, block, sizeof(block), 4, 4, out) && out[0] == 0 && out[1] == 255 && out[2] == 0 &&
                    out[63] == 255)
                    ++good[t];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(ASTCGetContextSetupCount(), 1);
    EXPECT_EQ(good, std::vector<int>(4, 10));
}
