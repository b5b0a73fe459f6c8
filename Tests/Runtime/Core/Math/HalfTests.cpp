/*
 * Checks conversion between 32 bit floats and 16 bit halves. Two routes to half are covered: the
 * table route cuts off extra bits, while FloatToHalf rounds to nearest with ties away from zero.
 * Each has a list of hand-worked bit patterns and a pass over all 65536 halves through
 * HalfToFloat. The two disagree on purpose for some inputs, such as 65520 and negative zero.
 */
#include "Runtime/Core/Math/Half.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// Copies the bits instead of converting the number, so tests can build NaNs with a chosen payload.
float FromBits(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

uint32_t ToBits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}
} // namespace

TEST(HalfTests, TruncatingConversionKnownAnswers)
{
    // Dropped bits never round up: 65520 stays at the largest half, 65504, and 0x3F801FFF, with
    // all 13 dropped bits set, is still 1. The value 6.1035e-05 is just under 2^-14 and so becomes
    // the largest subnormal.
    const struct { uint32_t floatBits; uint16_t half; } cases[] = {
        { ToBits(1.0f), 0x3C00 }, { ToBits(-2.0f), 0xC000 },
        { ToBits(65504.0f), 0x7BFF }, { ToBits(65520.0f), 0x7BFF }, { ToBits(65536.0f), 0x7C00 },
        { ToBits(std::ldexp(1.0f, -14)), 0x0400 }, { ToBits(6.1035e-05f), 0x03FF },
        { ToBits(std::ldexp(1.0f, -24)), 0x0001 }, { ToBits(5.96e-08f), 0x0000 }, { ToBits(std::ldexp(1.0f, -25)), 0x0000 },
        { ToBits(INFINITY), 0x7C00 }, { 0xFF800000u, 0xFC00 },
        { 0x7FC00000u, 0x7E00 }, { 0x3F801FFFu, 0x3C00 },
        // A NaN whose payload lies below the kept bits stays NaN.
        { 0x7F800001u, 0x7E00 }, { 0xFF800FFFu, 0xFE00 }, { 0x7F802000u, 0x7C01 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToHalfTable(FromBits(c.floatBits)), c.half) << std::hex << c.floatBits;
}

TEST(HalfTests, EveryHalfRoundTrips)
{
    for (uint32_t h = 0; h <= 0xFFFF; ++h)
    {
        float f = HalfToFloat(static_cast<uint16_t>(h));
        ASSERT_EQ(FloatToHalfTable(f), h) << std::hex << h;
    }
    EXPECT_EQ(HalfToFloat(0x7BFF), 65504.0f);
    EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
}

TEST(HalfTests, TablesBuildOnceFromManyThreads)
{
    std::vector<std::thread> threads;
    std::vector<uint16_t> results(8);
    // Each thread writes only its own slot, so the shared tables are the only thing they can
    // contend for.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i, &results] { results[i] = FloatToHalfTable(1.0f + static_cast<float>(i)); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(results[0], 0x3C00);
    EXPECT_EQ(results[1], 0x4000);
    EXPECT_EQ(results[7], 0x4800);

    FloatToHalfTables tables = {};
    BuildFloatToHalfTables(tables);
    EXPECT_EQ(tables.initialised, 1);
    EXPECT_EQ(tables.base[127], 0x3C00);
    // 2^-20 is 16 steps of the smallest half, 2^-24. Its leading bit lands on bit 4, so 4 of the
    // 23 mantissa bits remain and 19 are shifted out.
    EXPECT_EQ(tables.shift[127 - 20], 19);
}

TEST(HalfTests, RoundingConversionKnownAnswers)
{
    // 65520 lies midway between 65504 and 65536, so it rounds up to infinity. Likewise 2047 ·
    // 2^-25 is 1023.5 subnormal steps and becomes 1024, the smallest normal half.
    const struct { uint32_t floatBits; uint16_t half; } cases[] = {
        { ToBits(1.0f), 0x3C00 }, { ToBits(-2.0f), 0xC000 }, { ToBits(0.0f), 0x0000 }, { ToBits(-0.0f), 0x0000 },
        { ToBits(65504.0f), 0x7BFF }, { ToBits(65520.0f), 0x7C00 }, { ToBits(-65520.0f), 0xFC00 }, { ToBits(1e10f), 0x7C00 },
        { ToBits(std::ldexp(1.0f, -14)), 0x0400 }, { ToBits(std::ldexp(1.0f, -24)), 0x0001 },
        // Ties go up in magnitude, also between subnormals and into the normal range.
        { ToBits(std::ldexp(1.0f, -25)), 0x0001 }, { ToBits(std::ldexp(1.0f, -26)), 0x0000 },
        { ToBits(-std::ldexp(1.0f, -25)), 0x8001 }, { ToBits(std::ldexp(3.0f, -25)), 0x0002 },
        { ToBits(std::ldexp(2047.0f, -25)), 0x0400 }, { 0x3F801000u, 0x3C01 }, { 0x3F800FFFu, 0x3C00 },
        { 0x477FF000u, 0x7C00 },
        { ToBits(INFINITY), 0x7C00 }, { 0xFF800000u, 0xFC00 }, { 0x7FC00000u, 0x7E00 }, { 0xFFC02000u, 0xFE01 },
        { 0x7F800001u, 0x7E00 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToHalf(FromBits(c.floatBits)), c.half) << std::hex << c.floatBits;
}

TEST(HalfTests, EveryHalfRoundTripsThroughTheRoundingConversion)
{
    for (uint32_t h = 0; h <= 0xFFFF; ++h)
    {
        const float f = HalfToFloat(static_cast<uint16_t>(h));
        // Zero is always +0.
        const uint32_t expected = h == 0x8000 ? 0 : h;
        ASSERT_EQ(FloatToHalf(f), expected) << std::hex << h;
        if (std::isnan(f))
        {
            // The sign of a NaN has to survive too: bit 15 of the half must become bit 31 of the
            // float.
            ASSERT_EQ(ToBits(f) >> 31, h >> 15) << std::hex << h;
        }
    }
}
