/*
 * Checks how a quaternion curve is packed by Encode, unpacked by Decode and carried through
 * serialization. The tests read the packed record's own fields as well as the decoded keys, so
 * they pin the stored layout and not just the round trip. Times become bit-packed differences, a
 * value takes four bytes, and slopes are quantized over a shared start and range. Decode must cope
 * with records that Encode would not produce, leaving no keys and logging one error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Tests/Runtime/Animation/AnimationTransferSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
typedef KeyframeTpl<Quaternionf> QuaternionKey;

// The two infinity modes are given different values, 1 and 0, so a test that reads them back would
// notice if they were swapped. An empty key list passes two equal pointers, which is an empty
// range.
QuaternionCurve MakeCurve(const std::vector<QuaternionKey>& keys, const char* path = "Body/Arm")
{
    QuaternionCurve curve;
    curve.path = path;
    curve.curve.Assign(keys.data(), keys.data() + keys.size());
    curve.curve.SetPreInfinity(1);
    curve.curve.SetPostInfinity(0);
    return curve;
}

// Slopes default to zero, so a key made from a time alone adds nothing to the slope range, and its
// in and out slopes count as equal.
QuaternionKey Key(float time, const Quaternionf& value = Quaternionf::identity(),
    const Quaternionf& in = Quaternionf(0, 0, 0, 0), const Quaternionf& out = Quaternionf(0, 0, 0, 0))
{
    return QuaternionKey(time, value, in, out);
}

// Goes through the packed form in memory, with no serialization. The result therefore shows what
// quantization and time truncation alone do to a curve.
QuaternionCurve RoundTrip(const QuaternionCurve& source)
{
    CompressedAnimationCurve compressed;
    compressed.Encode(source);
    QuaternionCurve back;
    compressed.Decode(back);
    return back;
}
}

TEST(CompressedAnimationCurveTests, TimesAreStoredInTruncatedHundredthsAsDifferences)
{
    // Times 0, 0.015 and 1.0 truncate to 0, 1 and 100 hundredths, giving the differences 0, 1 and
    // 99. The largest, 99, needs 7 bits.
    const QuaternionCurve curve = MakeCurve({Key(0.0f), Key(0.015f), Key(1.0f)});
    CompressedAnimationCurve compressed;
    compressed.Encode(curve);
    EXPECT_EQ(3u, compressed.m_Times.m_NumItems);
    EXPECT_EQ(7, compressed.m_Times.m_BitSize);
    // Items are packed from the low bit up. The 1 starts at bit 7, giving 0x80. The 99 starts at
    // bit 14, so its two low bits give 0xC0 and the remaining 99 >> 2 = 24 gives 0x18. Together 21
    // bits fill three bytes.
    EXPECT_EQ((std::vector<uint8_t>{0x80, 0xC0, 0x18}),
        std::vector<uint8_t>(compressed.m_Times.m_Data.begin(), compressed.m_Times.m_Data.end()));
    QuaternionCurve back;
    compressed.Decode(back);
    ASSERT_EQ(3, back.curve.GetKeyCount());
    EXPECT_EQ(0.0f, back.curve.GetKey(0).time);
    // The original 0.015 comes back as 0.01, because the half hundredth was cut off before
    // packing.
    EXPECT_EQ(0.01f, back.curve.GetKey(1).time);
    EXPECT_EQ(1.0f, back.curve.GetKey(2).time);
    EXPECT_EQ("Body/Arm", back.path);
    EXPECT_EQ(1, back.curve.GetPreInfinity());
    EXPECT_EQ(0, back.curve.GetPostInfinity());
}

TEST(CompressedAnimationCurveTests, OneKeyAtZeroStoresNoTimeBits)
{
    CompressedAnimationCurve compressed;
    compressed.Encode(MakeCurve({Key(0.0f, Quaternionf(0, 0, 0, -1))}));
    // The item count must be kept even though there are no bits: with a bit size of 0 it is the
    // one trace in the time data that a key exists.
    EXPECT_EQ(1u, compressed.m_Times.m_NumItems);
    EXPECT_EQ(0, compressed.m_Times.m_BitSize);
    EXPECT_TRUE(compressed.m_Times.m_Data.empty());
    ASSERT_EQ(4u, compressed.m_Values.m_Data.size());
    EXPECT_EQ(0xFF, compressed.m_Values.m_Data[0]);
    EXPECT_EQ(0x7F, compressed.m_Values.m_Data[3]);
    QuaternionCurve back;
    compressed.Decode(back);
    ASSERT_EQ(1, back.curve.GetKeyCount());
    EXPECT_EQ(0.0f, back.curve.GetKey(0).time);
    // The sign of w survives. Although q and -q describe the same rotation, the decoded value is
    // not flipped to the positive form.
    EXPECT_NEAR(-1.0f, back.curve.GetKey(0).value.w, 1e-5);
}

TEST(CompressedAnimationCurveTests, ZeroSlopesTakeNoBits)
{
    CompressedAnimationCurve compressed;
    compressed.Encode(MakeCurve({Key(0.0f), Key(0.5f)}));
    // Two keys with four components make 8 items, since equal in and out slopes are stored once. A
    // range of 0 lets the start value alone stand for every item.
    EXPECT_EQ(8u, compressed.m_Slopes.m_NumItems);
    EXPECT_EQ(0, compressed.m_Slopes.m_BitSize);
    EXPECT_EQ(0.0f, compressed.m_Slopes.m_Range);
    EXPECT_EQ(0.0f, compressed.m_Slopes.m_Start);
    EXPECT_TRUE(compressed.m_Slopes.m_Data.empty());
    QuaternionCurve back;
    compressed.Decode(back);
    EXPECT_EQ(Quaternionf(0, 0, 0, 0), back.curve.GetKey(1).inSlope);
    EXPECT_EQ(Quaternionf(0, 0, 0, 0), back.curve.GetKey(1).outSlope);
}

TEST(CompressedAnimationCurveTests, DifferingOutSlopesAreKeptApart)
{
    const Quaternionf in(1.0f, 0.0f, 0.0f, 0.0f);
    const Quaternionf out(0.0f, -1.0f, 0.0f, 0.5f);
    CompressedAnimationCurve compressed;
    compressed.Encode(MakeCurve({Key(0.0f, Quaternionf::identity(), in, in), Key(1.0f, Quaternionf::identity(), in, out)}));
    // One key whose out slope differs makes the whole curve store both sets: 2 keys x 4 components
    // x 2 = 16 items.
    EXPECT_EQ(16u, compressed.m_Slopes.m_NumItems);
    EXPECT_EQ(6, compressed.m_Slopes.m_BitSize);
    QuaternionCurve back;
    compressed.Decode(back);
    ASSERT_EQ(2, back.curve.GetKeyCount());
    for (int c = 0; c < 4; ++c)
    {
        // The slopes span -1 to 1, and 6 bits give 63 steps over that range of 2, so the tolerance
        // is one step, about 0.032. For example 0.5 lies at step 47.25 and can't be hit exactly.
        EXPECT_NEAR(in[c], back.curve.GetKey(0).outSlope[c], 2.0 / 63.0) << c;
        EXPECT_NEAR(in[c], back.curve.GetKey(1).inSlope[c], 2.0 / 63.0) << c;
        EXPECT_NEAR(out[c], back.curve.GetKey(1).outSlope[c], 2.0 / 63.0) << c;
    }
}

TEST(CompressedAnimationCurveTests, EqualSlopesStoreOnlyTheInSlopes)
{
    const Quaternionf slope(0.25f, 0.0f, 0.0f, -0.25f);
    CompressedAnimationCurve compressed;
    compressed.Encode(MakeCurve({Key(0.0f, Quaternionf::identity(), slope, slope)}));
    EXPECT_EQ(4u, compressed.m_Slopes.m_NumItems);
    const QuaternionCurve back = RoundTrip(MakeCurve({Key(0.0f, Quaternionf::identity(), slope, slope)}));
    EXPECT_EQ(back.curve.GetKey(0).inSlope, back.curve.GetKey(0).outSlope);
    // The tolerance can be tight because 0.25 is the upper end of the range -0.25 to 0.25, which
    // falls on the last step.
    EXPECT_NEAR(0.25f, back.curve.GetKey(0).inSlope.x, 1e-6);
}

TEST(CompressedAnimationCurveTests, AnEmptyCurveSpansNothing)
{
    CompressedAnimationCurve compressed;
    compressed.Encode(MakeCurve({}));
    EXPECT_EQ(0u, compressed.m_Times.m_NumItems);
    EXPECT_EQ(0u, compressed.m_Values.m_NumItems);
    EXPECT_EQ(0u, compressed.m_Slopes.m_NumItems);
    // These are the bounds of a search that met no slope: a minimum of +infinity and a maximum of
    // -infinity, whose difference is -infinity. As that range isn't 0, the bit size stays 6.
    // Decode must accept this record silently.
    EXPECT_EQ(std::numeric_limits<float>::infinity(), compressed.m_Slopes.m_Start);
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), compressed.m_Slopes.m_Range);
    EXPECT_EQ(6, compressed.m_Slopes.m_BitSize);
    LogCapture log;
    QuaternionCurve back;
    compressed.Decode(back);
    EXPECT_EQ(0, back.curve.GetKeyCount());
    EXPECT_EQ(0u, log.Count());
}

TEST(CompressedAnimationCurveTests, NegativeTimesAreShiftedToStartAtZero)
{
    // The gaps of 0.5 and 0.25 survive, but the start of -0.5 does not, so each key lands half a
    // second later than in the source.
    const QuaternionCurve back = RoundTrip(MakeCurve({Key(-0.5f), Key(0.0f), Key(0.25f)}));
    ASSERT_EQ(3, back.curve.GetKeyCount());
    EXPECT_EQ(0.0f, back.curve.GetKey(0).time);
    EXPECT_EQ(0.5f, back.curve.GetKey(1).time);
    EXPECT_EQ(0.75f, back.curve.GetKey(2).time);
}

TEST(CompressedAnimationCurveTests, MalformedRecordsDecodeWithoutKeysAndOneError)
{
    CompressedAnimationCurve good;
    // The last key's in and out slopes differ, so this record holds 24 slopes of 6 bits, or 18
    // bytes, beside 3 bytes of times and 12 of values. The cases below damage one aspect of it at
    // a time.
    good.Encode(MakeCurve({Key(0.0f), Key(0.015f), Key(1.0f, Quaternionf(0, 0.6f, 0, 0.8f), Quaternionf(1, 0, 0, 0))}));
    ASSERT_TRUE(good.IsWellFormed());
    struct Case
    {
        const char* what;
        void (*damage)(CompressedAnimationCurve&);
    };
    const Case cases[] = {
        {"time bit size above 32", [](CompressedAnimationCurve& c) { c.m_Times.m_BitSize = 33; }},
        {"slope bit size above 32", [](CompressedAnimationCurve& c) { c.m_Slopes.m_BitSize = 40; }},
        {"short time data", [](CompressedAnimationCurve& c) { c.m_Times.m_Data.pop_back(); }},
        {"short value data", [](CompressedAnimationCurve& c) { c.m_Values.m_Data.pop_back(); }},
        {"short slope data", [](CompressedAnimationCurve& c) { c.m_Slopes.m_Data.resize(2); }},
        {"more values than times", [](CompressedAnimationCurve& c) { c.m_Values.m_NumItems = 4; }},
        {"huge counts without data", [](CompressedAnimationCurve& c) {
             // At four bytes a value, 0x40000000 values need 2^32 bytes, which wraps to 0 in
             // 32-bit arithmetic. Four slopes per key wrap to 0 as well, matching the slope count
             // set here, and zero-bit times need no data. Size checks must therefore not be
             // computed in 32 bits.
             c.m_Times.m_NumItems = c.m_Values.m_NumItems = 0x40000000u;
             c.m_Times.m_BitSize = 0;
             c.m_Slopes.m_NumItems = 0;
         }},
        {"slopes neither 4n nor 8n", [](CompressedAnimationCurve& c) { c.m_Slopes.m_NumItems = 13; }},
    };
    for (const Case& c : cases)
    {
        CompressedAnimationCurve damaged = good;
        c.damage(damaged);
        LogCapture log;
        // The target starts with a key, so a count of 0 afterwards shows that Decode cleared it.
        QuaternionCurve back = MakeCurve({Key(0.0f)});
        damaged.Decode(back);
        EXPECT_EQ(0, back.curve.GetKeyCount()) << c.what;
        EXPECT_EQ(1u, log.CountContaining("is damaged")) << c.what;
        EXPECT_EQ("Body/Arm", back.path) << c.what;
    }
}

TEST(CompressedAnimationCurveTests, RoundTripsThroughTheStreamAndTheTypeTree)
{
    CompressedAnimationCurve compressed;
    compressed.Encode(MakeCurve({Key(0.0f), Key(0.5f, Quaternionf(0.6f, 0, 0, 0.8f), Quaternionf(0.5f, 0, 0, 0), Quaternionf(0.5f, 0, 0, 0))}));
    std::vector<uint8_t> bytes = WriteBytes(compressed);

    CompressedAnimationCurve streamed;
    // Both readers must consume exactly the bytes written. A missed padding or field would show up
    // as a different count, even if the compared fields happened to match.
    EXPECT_EQ(bytes.size(), ReadBytes<StreamedReader>(bytes, streamed));
    TypeTree tree;
    GenerateTree(compressed, tree);
    CompressedAnimationCurve typed;
    EXPECT_EQ(bytes.size(), ReadRecordWithTree(tree, bytes, typed));
    for (const CompressedAnimationCurve* back : {&streamed, &typed})
    {
        EXPECT_EQ(compressed.m_Path, back->m_Path);
        EXPECT_EQ(compressed.m_Times.m_Data, back->m_Times.m_Data);
        EXPECT_EQ(compressed.m_Times.m_BitSize, back->m_Times.m_BitSize);
        EXPECT_EQ(compressed.m_Values.m_Data, back->m_Values.m_Data);
        EXPECT_EQ(compressed.m_Slopes.m_Start, back->m_Slopes.m_Start);
        EXPECT_EQ(compressed.m_Slopes.m_Range, back->m_Slopes.m_Range);
        EXPECT_EQ(compressed.m_Slopes.m_Data, back->m_Slopes.m_Data);
        EXPECT_EQ(compressed.m_PreInfinity, back->m_PreInfinity);
    }
    // m_Path (4 + 8), m_Times (4, 4 + 1 + 3, 1 + 3), m_Values (4, 4 + 8),
    // m_Slopes (4, 4, 4, 4 + 6 + 2, 1 + 3), the two wrap modes.
    EXPECT_EQ(12u + 16 + 16 + 28 + 8, bytes.size());
}
