/*
 * Pins the bit layout and the decoded values of PackedBitVector for integers, floats and unit
 * quaternions. Packing fills the public fields, and unpacking works from those fields, so some
 * tests write them by hand to present data that no packing made. Integers take the width of the
 * largest item; floats are stored as steps between m_Start and m_Start + m_Range. Unpacking
 * answers false when the bytes cannot hold the items, so its answer is asserted before the output
 * is compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/PackedBitVector.h"

namespace
{
// Reads the 32-bit word at a word index, not a byte offset, in the byte order of the host. The
// caller must make sure that m_Data reaches to index * 4 + 4 bytes; memcpy avoids any demand on
// alignment.
uint32_t StoredWord(const PackedBitVector& vector, size_t index)
{
    uint32_t word = 0;
    memcpy(&word, vector.m_Data.data() + index * 4, 4);
    return word;
}
}

TEST(PackedBitVectorTests, PacksIntegersLeastSignificantBitFirst)
{
    // 99 needs 7 bits, so three items take 21 bits, or 3 bytes. The 1 lands on bit 7 (0x80). 99 is
    // 1100011 in binary and starts at bit 14: its low two bits fill the top of the second byte
    // (0xC0), and the remaining 11000 is 0x18.
    const uint32_t items[] = {0, 1, 99};
    PackedBitVector vector;
    vector.PackUInts(items, 3);
    EXPECT_EQ(3u, vector.m_NumItems);
    EXPECT_EQ(7, vector.m_BitSize);
    ASSERT_EQ(3u, vector.m_Data.size());
    EXPECT_EQ(0x80, vector.m_Data[0]);
    EXPECT_EQ(0xC0, vector.m_Data[1]);
    EXPECT_EQ(0x18, vector.m_Data[2]);
    uint32_t back[3] = {};
    ASSERT_TRUE(vector.UnpackUInts(back));
    EXPECT_EQ(0u, back[0]);
    EXPECT_EQ(1u, back[1]);
    EXPECT_EQ(99u, back[2]);
}

TEST(PackedBitVectorTests, AllZeroIntegersTakeNoBits)
{
    const uint32_t items[] = {0, 0};
    PackedBitVector vector;
    vector.PackUInts(items, 2);
    EXPECT_EQ(0, vector.m_BitSize);
    EXPECT_TRUE(vector.m_Data.empty());
    // Filled with 7 to prove that unpacking writes the zeros, although there are no bytes to read.
    uint32_t back[2] = {7, 7};
    ASSERT_TRUE(vector.UnpackUInts(back));
    EXPECT_EQ(0u, back[0]);
    EXPECT_EQ(0u, back[1]);
}

TEST(PackedBitVectorTests, FullWidthIntegersRoundTrip)
{
    // 32 bits is the widest item allowed, and the edge where shifting a 32-bit value by the item
    // width would be undefined.
    const uint32_t items[] = {0xFFFFFFFFu, 0x80000001u, 5};
    PackedBitVector vector;
    vector.PackUInts(items, 3);
    EXPECT_EQ(32, vector.m_BitSize);
    uint32_t back[3] = {};
    ASSERT_TRUE(vector.UnpackUInts(back));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(items[i], back[i]) << i;
}

TEST(PackedBitVectorTests, QuaternionsTakeThirtyTwoBitsWithTheLargestComponentLeftOut)
{
    const Quaternionf values[] = {Quaternionf(0, 0, 0, -1), Quaternionf(0, 0, 0, 1)};
    PackedBitVector vector;
    vector.PackUnitQuaternions(values, 2);
    ASSERT_EQ(8u, vector.m_Data.size());
    // The low two bits hold the index of the omitted component (3 for w) and bit 2 its sign, so
    // the two words differ only by 4. Above them come x in 9 bits and y and z in 10 bits each.
    EXPECT_EQ(0x7FDFF7FFu, StoredWord(vector, 0));
    EXPECT_EQ(0x7FDFF7FBu, StoredWord(vector, 1));
    Quaternionf back[2];
    ASSERT_TRUE(vector.UnpackUnitQuaternions(back));
    // Zero lies between two steps and cannot be stored exactly: x is step 255 of 511, and 255 /
    // 511 * 2 - 1 = -0.0019569; y and z are step 511 of 1023. w is rebuilt from unit length, with
    // the stored sign.
    EXPECT_NEAR(-0.0019569, back[0].x, 1e-7);
    EXPECT_NEAR(-0.0009775, back[0].y, 1e-7);
    EXPECT_NEAR(-0.0009775, back[0].z, 1e-7);
    EXPECT_NEAR(-0.9999971, back[0].w, 1e-7);
    EXPECT_GT(back[1].w, 0.99999f);
}

TEST(PackedBitVectorTests, QuaternionsKeepTheirSignAndComponentsWithinOneStep)
{
    // The largest magnitude falls on x, z and w in turn, and the first value has a four-way tie.
    // Negative largest components check that q does not come back as -q, the same rotation with
    // other signs.
    const Quaternionf rotations[] = {Quaternionf(0.5f, -0.5f, 0.5f, 0.5f), Quaternionf(-0.8f, 0.36f, 0.48f, 0.0f),
        Quaternionf(0.0f, 0.6f, -0.8f, 0.0f), Quaternionf(0.1f, 0.2f, 0.3f, -0.927362f)};
    PackedBitVector vector;
    vector.PackUnitQuaternions(rotations, 4);
    Quaternionf back[4];
    ASSERT_TRUE(vector.UnpackUnitQuaternions(back));
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(rotations[i][c], back[i][c], 0.015) << i << "," << c;
}

TEST(PackedBitVectorTests, ComponentsBeyondUnitLengthGiveAZeroLargestComponent)
{
    // Every stored component at its maximum: the sum of their squares is 3.
    PackedBitVector vector;
    vector.m_NumItems = 1;
    // The low three bits, 011, mean that w is omitted and positive; all other bits are set, so x,
    // y and z decode as 1. Rebuilding w would take the root of 1 - 3 = -2, so it has to be clamped
    // to 0 to avoid NaN.
    vector.m_Data = {0xFB, 0xFF, 0xFF, 0xFF};
    Quaternionf back;
    ASSERT_TRUE(vector.UnpackUnitQuaternions(&back));
    EXPECT_EQ(0.0f, back.w);
    EXPECT_FALSE(std::isnan(back.w));
    EXPECT_FLOAT_EQ(1.0f, back.x);
}

TEST(PackedBitVectorTests, FloatsQuantiseOverTheirRange)
{
    // The range is 3 - (-1) = 4, and 6 bits give 63 steps. 0 maps to 15.75, is stored as 16 and
    // decodes as about 0.016, within half a step. The two ends fall on steps 0 and 63 and come
    // back exactly.
    const float items[] = {-1.0f, 0.0f, 0.5f, 3.0f};
    PackedBitVector vector;
    vector.QuantizeFloats(items, 4, 6);
    EXPECT_EQ(-1.0f, vector.m_Start);
    EXPECT_EQ(4.0f, vector.m_Range);
    EXPECT_EQ(6, vector.m_BitSize);
    EXPECT_EQ(3u, vector.m_Data.size());
    float back[4];
    ASSERT_TRUE(vector.DequantizeFloats(back));
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(items[i], back[i], 4.0 / 63.0 / 2.0 + 1e-6) << i;
    EXPECT_EQ(-1.0f, back[0]);
    EXPECT_EQ(3.0f, back[3]);
}

TEST(PackedBitVectorTests, EqualFloatsTakeNoBitsAndEmptyFloatsSpanNothing)
{
    const float same[] = {0.0f, 0.0f, 0.0f};
    PackedBitVector vector;
    vector.QuantizeFloats(same, 3, 6);
    // The requested 6 bits are dropped when the range is 0, as m_Start alone gives every value
    // back.
    EXPECT_EQ(0, vector.m_BitSize);
    EXPECT_EQ(0.0f, vector.m_Range);
    EXPECT_TRUE(vector.m_Data.empty());
    float back[3] = {1, 1, 1};
    ASSERT_TRUE(vector.DequantizeFloats(back));
    EXPECT_EQ(0.0f, back[2]);

    PackedBitVector empty;
    empty.QuantizeFloats(nullptr, 0, 6);
    // With no items, minimum and maximum stay at opposite infinities, and -infinity minus
    // +infinity is -infinity. Unlike a range of 0, this keeps the requested bit size.
    EXPECT_EQ(std::numeric_limits<float>::infinity(), empty.m_Start);
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), empty.m_Range);
    EXPECT_EQ(6, empty.m_BitSize);
    EXPECT_EQ(0u, empty.m_NumItems);
    EXPECT_TRUE(empty.m_Data.empty());
}

TEST(PackedBitVectorTests, DataThatCannotHoldTheItemsIsRefused)
{
    struct Case
    {
        uint32_t items;
        uint8_t bitSize;
        size_t bytes;
        bool holds;
    };
    // 3 items of 7 bits need 21 bits, which fit in 3 bytes but not in 2. A width of 33 is refused
    // although 8 bytes could hold it. Items of 0 bits need no bytes, whatever their count.
    const Case cases[] = {
        {3, 7, 3, true},
        {3, 7, 2, false},
        {1, 33, 8, false},
        {0xFFFFFFFFu, 32, 16, false},
        {0xFFFFFFFFu, 0, 0, true},
        {0, 12, 0, true},
    };
    for (const Case& c : cases)
    {
        PackedBitVector vector;
        vector.m_NumItems = c.items;
        vector.m_BitSize = c.bitSize;
        vector.m_Data.assign(c.bytes, 0);
        EXPECT_EQ(c.holds, vector.HoldsItems(c.bitSize)) << c.items << " " << (int)c.bitSize;
    }
    PackedBitVector shortData;
    shortData.m_NumItems = 2;
    // Two quaternions need 8 bytes, so 7 must be refused as a whole; the second output keeps the w
    // of 1 it was constructed with.
    shortData.m_Data.assign(7, 0xAB);
    Quaternionf untouched[2];
    EXPECT_FALSE(shortData.UnpackUnitQuaternions(untouched));
    EXPECT_EQ(1.0f, untouched[1].w);
}

TEST(PackedBitVectorTests, NotANumberPacksAsTheLowestStep)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN must not spoil the range either: it decodes as the start, 0, while 1 still comes back
    // exactly as the top of the range.
    const float items[] = {0.0f, nan, 1.0f};
    PackedBitVector floats;
    floats.QuantizeFloats(items, 3, 6);
    float back[3];
    ASSERT_TRUE(floats.DequantizeFloats(back));
    EXPECT_EQ(0.0f, back[1]);
    EXPECT_EQ(1.0f, back[2]);

    const Quaternionf value(nan, 0.0f, 0.0f, 1.0f);
    PackedBitVector quaternions;
    quaternions.PackUnitQuaternions(&value, 1);
    Quaternionf unpacked;
    ASSERT_TRUE(quaternions.UnpackUnitQuaternions(&unpacked));
    // There is no right value to expect for the NaN component, so it only has to decode as a
    // number; w must survive.
    for (int c = 0; c < 4; ++c)
        EXPECT_FALSE(std::isnan(unpacked[c])) << c;
    EXPECT_NEAR(1.0f, unpacked.w, 0.002f);
}

TEST(PackedBitVectorTests, SixteenBitIntegersPackToTheirLargestItem)
{
    const uint16_t items[] = {5, 3};
    PackedBitVector vector;
    vector.PackInts16(items, 2);
    EXPECT_EQ(3, vector.m_BitSize);
    ASSERT_EQ(1u, vector.m_Data.size());
    // 5 is 101 and 3 is 011, placed above it from bit 3: 011101 in binary is 0x1D.
    EXPECT_EQ(0x1D, vector.m_Data[0]);
    uint16_t back[2] = {};
    ASSERT_TRUE(vector.UnpackInts16(back));
    EXPECT_EQ(5, back[0]);
    EXPECT_EQ(3, back[1]);
}

TEST(PackedBitVectorTests, SixteenBitUnpackingKeepsTheLowSixteenBits)
{
    // 0x12345 needs 17 bits, so both items are stored with 17. Unpacking to 16 bits drops the top
    // bit instead of refusing, which leaves 0x2345.
    const uint32_t items[] = {0x12345u, 0xFFFFu};
    PackedBitVector vector;
    vector.PackUInts(items, 2);
    uint16_t back[2] = {};
    ASSERT_TRUE(vector.UnpackInts16(back));
    EXPECT_EQ(0x2345, back[0]);
    EXPECT_EQ(0xFFFF, back[1]);
}

TEST(PackedBitVectorTests, PackedFloatsQuantiseToTheNearestStep)
{
    const float items[] = {0.0f, 0.5f, 1.0f};
    PackedBitVector vector;
    vector.PackFloats(items, 3, 12, 1, 2, false);
    EXPECT_EQ(0.0f, vector.m_Start);
    EXPECT_EQ(1.0f, vector.m_Range);
    EXPECT_EQ(2, vector.m_BitSize);
    ASSERT_EQ(1u, vector.m_Data.size());
    // Two bits give steps 0 to 3. 0.5 maps to 1.5 and rounds up to 2, so the steps 0, 2, 3 pack as
    // 0 + 2 * 4 + 3 * 16 = 56, or 0x38, and the middle item decodes as 2 / 3.
    EXPECT_EQ(0x38, vector.m_Data[0]);
    float back[3] = {};
    ASSERT_TRUE(vector.UnpackFloats(back, 3, 12, 0));
    EXPECT_EQ(0.0f, back[0]);
    EXPECT_NEAR(2.0f / 3.0f, back[1], 1e-6f);
    EXPECT_EQ(1.0f, back[2]);
}

TEST(PackedBitVectorTests, EqualFloatsTakeNoBitsAndDecodeAsTheirValue)
{
    const float items[] = {2.5f, 2.5f, 2.5f, 2.5f};
    PackedBitVector vector;
    // Two chunks of two floats, 8 bytes apart, make the 4 items. The 12 bits asked for become 0
    // because the range is 0.
    vector.PackFloats(items, 2, 8, 2, 12, true);
    EXPECT_EQ(0, vector.m_BitSize);
    EXPECT_TRUE(vector.m_Data.empty());
    EXPECT_EQ(4u, vector.m_NumItems);
    float back[4] = {};
    ASSERT_TRUE(vector.UnpackFloats(back, 2, 8, 0));
    for (float value : back)
        EXPECT_EQ(2.5f, value);
}

TEST(PackedBitVectorTests, AdjustedBitSizesFollowTheRange)
{
    struct Case
    {
        float range;
        int bits;
    };
    // The adjusted size is the 16 bits asked for plus log2 of the range, which keeps the step size
    // about the same: range 4 adds 2 bits, range 0.25 takes 2 away. For 1e-9 the logarithm is near
    // -30, so the size would be negative and ends at 0.
    const Case cases[] = {{1.0f, 16}, {4.0f, 18}, {0.25f, 14}, {1e-9f, 0}};
    for (const Case& c : cases)
    {
        const float items[] = {0.0f, c.range * 0.5f, c.range};
        PackedBitVector vector;
        vector.PackFloats(items, 3, 12, 1, 16, true);
        EXPECT_EQ(c.bits, vector.m_BitSize) << "range " << c.range;
        float back[3] = {};
        ASSERT_TRUE(vector.UnpackFloats(back, 3, 12, 0));
        // A size adjusted below 0 keeps nothing but the start.
        EXPECT_NEAR(c.bits > 0 ? c.range : 0.0f, back[2], c.range * 1e-3f);
    }
}

TEST(PackedBitVectorTests, PackingReadsStridedChunks)
{
    // Three floats of each 20-byte record are packed; the other two are not.
    float records[3][5] = {{1, 2, 3, 99, 99}, {4, 5, 6, -99, -99}, {7, 8, 9, 99, 99}};
    PackedBitVector vector;
    vector.PackFloats(&records[0][0], 3, 20, 3, 16, false);
    EXPECT_EQ(9u, vector.m_NumItems);
    // The 99 and -99 fillers would show up here: only the values 1 to 9 may count towards the
    // start and the range.
    EXPECT_EQ(1.0f, vector.m_Start);
    EXPECT_EQ(8.0f, vector.m_Range);
    float flat[9] = {};
    // The items are stored without their chunk shape, so nine values packed as three chunks can be
    // read back as a single run.
    ASSERT_TRUE(vector.UnpackFloats(flat, 9, 36, 0, 1));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(float(i + 1), flat[i], 8.0f / 65535.0f);
}

TEST(PackedBitVectorTests, StridedUnpackingStartsAtItsFirstItem)
{
    float items[12];
    for (int i = 0; i < 12; ++i)
        items[i] = float(i);
    PackedBitVector vector;
    vector.PackFloats(items, 12, 48, 1, 16, false);
    // Items 3-8 as two runs of three floats into 20-byte records.
    float records[2][5];
    for (auto& record : records)
        for (float& value : record)
            value = -1.0f;
    // Arguments after the output: 3 floats per run, 20 bytes from run to run, first item 3, 2
    // runs. Record 0 receives 3, 4, 5 and record 1 receives 6, 7, 8; the -1 filler shows that the
    // gap between runs is not written.
    ASSERT_TRUE(vector.UnpackFloats(&records[0][0], 3, 20, 3, 2));
    for (int j = 0; j < 2; ++j)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(float(3 + 3 * j + i), records[j][i], 11.0f / 65535.0f);
        EXPECT_EQ(-1.0f, records[j][3]);
        EXPECT_EQ(-1.0f, records[j][4]);
    }
}

TEST(PackedBitVectorTests, UnpackingRefusesWhatTheDataDoesNotHold)
{
    const float items[] = {0.0f, 1.0f, 2.0f, 3.0f};
    PackedBitVector vector;
    vector.PackFloats(items, 4, 16, 1, 8, false);
    float out[8] = {};
    // Only 4 items are stored. Two runs of two from item 2 would need items 2 to 5; the next calls
    // start past the end and ask for runs of no items. One run of two from item 2 ends exactly at
    // the last item and is accepted.
    EXPECT_FALSE(vector.UnpackFloats(out, 2, 8, 2, 2));
    EXPECT_FALSE(vector.UnpackFloats(out, 2, 8, 5, -1));
    EXPECT_FALSE(vector.UnpackFloats(out, 0, 8, 0, -1));
    EXPECT_TRUE(vector.UnpackFloats(out, 2, 8, 2, 1));

    // The stored vectors below claim more than their bytes hold, or a bit
    // size no item has: every unpacking answers false and writes nothing.
    PackedBitVector shortData = vector;
    // Four items of 8 bits need 4 bytes, so cutting one off makes the stored count too large for
    // the data.
    shortData.m_Data.resize(3);
    PackedBitVector wide = vector;
    wide.m_BitSize = 33;
    for (const PackedBitVector* bad : {&shortData, &wide})
    {
        // The 7s are markers: if they are still there after the refusals, the check came before
        // the first write.
        float floats[4] = {7, 7, 7, 7};
        uint32_t ints[4] = {7, 7, 7, 7};
        uint16_t shorts[4] = {7, 7, 7, 7};
        EXPECT_FALSE(bad->UnpackFloats(floats, 4, 16, 0));
        EXPECT_FALSE(bad->UnpackUInts(ints));
        EXPECT_FALSE(bad->UnpackInts16(shorts));
        EXPECT_EQ(7.0f, floats[0]);
        EXPECT_EQ(7u, ints[0]);
        EXPECT_EQ(7, shorts[0]);
    }
}
