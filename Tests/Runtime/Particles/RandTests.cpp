/*
 * Pins the random generator to exact known outputs, from seeding through raw words to floats, so
 * that a change to its sequence for a given seed shows up.
 */
#include "Runtime/Particles/Rand.h"

#include <cstring>

#include <gtest/gtest.h>

TEST(RandTests, SeedZeroStateAndFirstWords)
{
    Rand rand(0);
    EXPECT_EQ(rand.x, 0u);
    EXPECT_EQ(rand.y, 1u);
    // Each state word is the previous one times 1812433253 plus 1, modulo 2^32, starting from the
    // seed.
    EXPECT_EQ(rand.z, 1812433254u);
    EXPECT_EQ(rand.w, 1900727103u);
    EXPECT_EQ(rand.Get(), 1900725526u);
    EXPECT_EQ(rand.Get(), 1900725046u);
    EXPECT_EQ(rand.Get(), 559298752u);
}

TEST(RandTests, DefaultGeneratorIsSeedZero)
{
    Rand a;
    Rand b(0);
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(a.Get(), b.Get());
}

TEST(RandTests, RandomFromSeedKnownAnswers)
{
    const struct { uint32_t seed; float expected; } cases[] = {
        {0u, 0.58413965f},
        {1u, 0.99968469f},
        {4920u, 0.84525335f},
        {1234u, 0.86955345f},
        {0xFFFFFFFFu, 0.16920568f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.seed);
        // For seed 0 the first word is 1900725526; its low 23 bits, 4900118, over 8388607 give
        // 0.58413965.
        EXPECT_FLOAT_EQ(RandomFromSeed(c.seed), c.expected);
        // The closed form must be the first draw of a freshly seeded generator, bit for bit.
        Rand rand(c.seed);
        float drawn = rand.Random01();
        float closed = RandomFromSeed(c.seed);
        EXPECT_EQ(std::memcmp(&drawn, &closed, sizeof(float)), 0);
    }
}

TEST(RandTests, AllLowBitsSetReachesOne)
{
    // Only the low 23 bits count, divided by 0x7FFFFF, so both 0 and 1 can be drawn.
    EXPECT_EQ(Rand::GetFloatFromBits(0x7FFFFFu), 1.0f);
    EXPECT_EQ(Rand::GetFloatFromBits(0xFF800000u), 0.0f);
    EXPECT_LT(Rand::GetFloatFromBits(0x7FFFFEu), 1.0f);
}
