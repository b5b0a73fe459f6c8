/*
 * Checks that sampling a clip gives exact, hand-computed values, first for the time arithmetic and
 * then for the three kinds of curves: keyed streams, evenly spaced dense frames and constants.
 * Small clips are built in memory, sampled whole or one curve at a time, and compared with the
 * polynomial or the line they encode. Stream sampling carries state from call to call in a memory
 * object, so the order of sample times within a test is part of what is tested. The later tests
 * cover who owns that memory, what happens when an allocation is refused, and which clips
 * validation turns down.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Animator/kinetra/Allocator.h"
#include "Runtime/Animator/kinetra/ClipSampling.h"
#include "Runtime/Animator/kinetra/WellKnownValueNames.h"
#include "Runtime/Core/MemoryLabels.h"
#include "ExerciseClip.h"
#include "TestClip.h"
#include "Tests/Support/LogCapture.h"

using namespace kinetra;
using kinetra::fixture::TestClip;
using kinetra::fixture::TestKey;

namespace
{
// One call of ComputeClipTime with its expected results. The clip's start and stop are fixed at 2
// and 4 in the loop, so x counts clip lengths, not seconds.
struct ClipTimeRow
{
    const char* name;
    float x;
    float cycleOffset;
    bool loop;
    // Its sign bit matters, not its size: -2 reverses just as -1 does, and so does -0.0f, which a
    // plain "less than zero" test would miss.
    float direction;
    bool negative;
    float fraction;
    float cycles;
};

TEST(ClipSampling, ComputeClipTimeRows)
{
    // When looping, x and the cycle offset are added and then split: 2.0 + 0.25 gives 2 cycles and
    // a fraction of 0.25. Reversing takes 1 minus the fraction, so 2.25 backwards gives 0.75. With
    // the negative flag set, one cycle is added even if the sum is already positive: -0.1 + 0.5 +
    // 1 = 1.4, a fraction above 1.
    const ClipTimeRow rows[] = {
        {"clamped below", -0.5f, 0.0f, false, 1.0f, false, 0.0f, -0.0f},
        {"clamped above", 1.5f, 0.0f, false, 1.0f, false, 1.0f, 1.0f},
        {"loop wraps a whole cycle", 0.75f, 0.25f, true, 1.0f, false, 0.0f, 1.0f},
        {"loop quarter of the third cycle", 2.0f, 0.25f, true, 1.0f, false, 0.25f, 2.0f},
        {"negative time adds a cycle", -0.25f, 0.0f, true, 1.0f, true, 0.75f, -0.0f},
        {"negative time, positive sum", -0.1f, 0.5f, true, 1.0f, true, 1.4f, 0.0f},
        {"reversed", 0.3f, 0.0f, false, -1.0f, false, 0.7f, 0.0f},
        {"negative zero reverses", 0.3f, 0.0f, false, -0.0f, false, 0.7f, 0.0f},
        {"reversed loop", 2.25f, 0.0f, true, -2.0f, false, 0.75f, 2.0f},
    };
    for (const ClipTimeRow& row : rows)
    {
        // No row expects -1, so an output the call leaves unwritten fails the row.
        float fraction = -1.0f;
        float cycles = -1.0f;
        const float time = ComputeClipTime(row.x, 2.0f, 4.0f, row.cycleOffset, row.loop, row.direction, fraction, cycles, row.negative);
        EXPECT_NEAR(row.fraction, fraction, 1e-6f) << row.name;
        // EXPECT_EQ takes -0.0f and 0.0f as equal, so the sign of a zero count is not compared
        // here; the modf test below compares bits.
        EXPECT_EQ(row.cycles, cycles) << row.name;
        // The time must come from the fraction after clamping and reversing: a fraction of 0.7
        // lies at 2 + 2 * 0.7 = 3.4.
        EXPECT_NEAR(2.0f + 2.0f * row.fraction, time, 1e-5f) << row.name;
    }
}

// The clip time takes the fraction of a cycle without the library's modf: it
// must give what modf gives, bit for bit, signed zeros and all, or a clip
// would sample a hair off the time it sampled at before.
TEST(ClipSampling, SplitWholeCyclesGivesWhatModfGives)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Edge values of the float format. 8388608 is 2 to the 23rd, from where a float has no
    // fraction bits left, and 8388607.5 is the last float below it; 1e-40f is subnormal;
    // 0.99999994f and 1.0000001f are the neighbours of 1.
    std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 2.0f, -3.0f, 0.5f, -0.5f, 1e-40f, -1e-40f, 8388607.5f, -8388607.5f, 8388608.0f,
        16777217.0f, 1e30f, -1e30f, inf, -inf, 0.99999994f, -0.99999994f, 1.0000001f};
    // A step of 1/16 is exact in binary, so this loop lands on the whole numbers themselves; the
    // 0.1 steps below gather rounding and land close beside them.
    for (float v = -4.0f; v <= 4.0f; v += 0.0625f)
        values.push_back(v);
    for (float v = -3.0f; v <= 3.0f; v += 0.1f)
        values.push_back(v);
    for (float v : values)
    {
        // The two start values differ, so a split that writes no whole part cannot match by
        // accident.
        float whole = -7.0f;
        float libraryWhole = 7.0f;
        const float fraction = SplitWholeCycles(v, whole);
        const float library = std::modf(v, &libraryWhole);
        // Comparing bits keeps the zeros apart: modf splits -1 into -1 and a fraction of -0.0f,
        // which == would take for 0.0f.
        EXPECT_EQ(std::bit_cast<uint32_t>(library), std::bit_cast<uint32_t>(fraction)) << v;
        EXPECT_EQ(std::bit_cast<uint32_t>(libraryWhole), std::bit_cast<uint32_t>(whole)) << v;
    }
    float whole = 0.0f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // For a NaN only its being a NaN is checked, not its bits. The whole part starts at 0, so the
    // second check shows that it was written.
    EXPECT_TRUE(std::isnan(SplitWholeCycles(nan, whole)));
    EXPECT_TRUE(std::isnan(whole));
}

// Curve 0 keyed at 0 (a 1, d 2) and again at 1 (d 3); curve 1 never keyed.
void TwoKeyStream(TestClip& clip)
{
    std::vector<uint32_t> words;
    // A key is a curve index and the coefficients a, b, c and d of a polynomial in the time since
    // the key; a weights the cube and d is the constant term.
    TestClip::AddFrame(words, 0.0f, {{0, 1.0f, 0.0f, 0.0f, 2.0f}});
    TestClip::AddFrame(words, 1.0f, {{0, 0.0f, 0.0f, 0.0f, 3.0f}});
    TestClip::AddEndFrame(words);
    clip.SetStream(words, 2);
}

TEST(ClipSampling, StreamEvaluatesTheLastKeyAndRewinds)
{
    TestClip clip;
    TwoKeyStream(clip);
    memory::KinetraAllocator allocator(kMemAnimation);
    StreamedClipMemory* memory = CreateStreamedClipMemory(2, allocator);
    // Minus infinity lies before any finite time, so the first sample counts as a move forward,
    // not as a rewind.
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), memory->cachedTime);
    float out[2] = {-1.0f, -1.0f};

    // Half a second after the key at 0: 1 * 0.5 cubed + 2 = 2.125.
    SampleStreamedClip(clip.GetClip().m_StreamedClip, *memory, 0.5f, out);
    EXPECT_FLOAT_EQ(2.125f, out[0]);
    EXPECT_EQ(0.0f, out[1]) << "a curve without a key samples as 0";
    SampleStreamedClip(clip.GetClip().m_StreamedClip, *memory, 1.5f, out);
    EXPECT_FLOAT_EQ(3.0f, out[0]);
    const int32_t offsetAfterBoth = memory->readOffset;
    // The offset counts bytes: 8 for a frame's time and key count, 20 for a key's index and four
    // coefficients. Two frames make 56, and the end frame is not consumed.
    EXPECT_EQ(2 * (8 + 20), offsetAfterBoth);

    SampleStreamedClip(clip.GetClip().m_StreamedClip, *memory, 1.5f, out);
    EXPECT_EQ(offsetAfterBoth, memory->readOffset) << "the same time reads no frame";
    // Going back from 1.5 to 0.5 must drop the key at 1 from the cache, or the curve would still
    // read 3. After the replay only the first frame is consumed.
    SampleStreamedClip(clip.GetClip().m_StreamedClip, *memory, 0.5f, out);
    EXPECT_FLOAT_EQ(2.125f, out[0]) << "an earlier time replays from the start";
    EXPECT_EQ(8 + 20, memory->readOffset);
    DestroyStreamedClipMemory(memory, allocator);
}

TEST(ClipSampling, StreamBeforeTheFirstFrameAndNaNKeepTheCache)
{
    TestClip clip;
    TwoKeyStream(clip);
    memory::KinetraAllocator allocator(kMemAnimation);
    StreamedClipMemory* memory = CreateStreamedClipMemory(2, allocator);
    // The first frame is at 0, so at -1 there is no key to evaluate: the curve reads 0 and the
    // offset does not move.
    EXPECT_EQ(0.0f, SampleStreamedCurve(clip.GetClip().m_StreamedClip, *memory, -1.0f, 0));
    EXPECT_EQ(0, memory->readOffset);
    SampleStreamedCurve(clip.GetClip().m_StreamedClip, *memory, 0.5f, 0);
    // A NaN is neither earlier nor later than a frame, so it must cause neither a rewind nor an
    // advance; the 28 bytes read for 0.5 stay read.
    SampleStreamedCurve(clip.GetClip().m_StreamedClip, *memory, std::nanf(""), 0);
    EXPECT_EQ(8 + 20, memory->readOffset) << "a NaN time keeps the read offset";
    DestroyStreamedClipMemory(memory, allocator);
}

// More than four curves: the vector step and the single-curve tail agree with
// the polynomial of each key.
TEST(ClipSampling, StreamVectorStepAndTail)
{
    TestClip clip;
    std::vector<uint32_t> words;
    std::vector<TestKey> keys;
    // Seven curves make one group of four and three left over. Each curve gets its own
    // coefficients, so a result written to the wrong lane shows.
    for (int32_t i = 0; i < 7; ++i)
        keys.push_back({i, 0.5f * i, -1.0f, 2.0f, (float)i});
    TestClip::AddFrame(words, 0.25f, keys);
    TestClip::AddEndFrame(words);
    clip.SetStream(words, 7);
    memory::KinetraAllocator allocator(kMemAnimation);
    StreamedClipMemory* memory = CreateStreamedClipMemory(7, allocator);
    float out[7];
    // The key is at 0.25, so the time since it is exactly 1 and the value is the plain sum of the
    // coefficients: curve 3 gives 1.5 - 1 + 2 + 3 = 5.5.
    SampleStreamedClip(clip.GetClip().m_StreamedClip, *memory, 1.25f, out);
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(0.5f * i - 1.0f + 2.0f + i, out[i]) << "curve " << i;
    DestroyStreamedClipMemory(memory, allocator);
}

// A stream that names a curve it does not have and then claims 1,000 keys in
// 40 bytes: the bad key is skipped and counted, the seek stops at the frame
// that does not fit, and nothing is read or written outside the records.
TEST(ClipSampling, DamagedStreamStopsAndSkips)
{
    TestClip clip;
    std::vector<uint32_t> words;
    // The bad key comes first, so curve 1 gets its 4 only if the reader steps over the bad key by
    // its full 20 bytes.
    TestClip::AddFrame(words, 0.0f, {{7, 0, 0, 0, 9.0f}, {1, 0, 0, 0, 4.0f}});
    clip.SetStream(words, 3);
    // The header announces 1000 keys, or 20000 bytes, but the ten words leave only 32 bytes after
    // it.
    std::vector<uint32_t> overlong = {TestClip::Word(0.0f), 1000u};
    overlong.resize(10, 0u);
    TestClip other;
    other.SetStream(overlong, 3);

    memory::KinetraAllocator allocator(kMemAnimation);
    StreamedClipMemory* memory = CreateStreamedClipMemory(3, allocator);
    float out[3] = {-1, -1, -1};
    LogCapture log;
    SampleStreamedClip(clip.GetClip().m_StreamedClip, *memory, 5.0f, out);
    // 1.0 is earlier than 5.0, so the stream is replayed and the bad key is met a second time: the
    // count goes to 2 while the log message stays at one.
    SampleStreamedClip(clip.GetClip().m_StreamedClip, *memory, 1.0f, out);
    EXPECT_EQ(2, memory->skippedKeyCount) << "counted again after the rewind";
    EXPECT_EQ(1u, log.CountContaining("names curves beyond its 3 stream curves")) << "logged once";
    EXPECT_EQ(4.0f, out[1]);
    EXPECT_EQ((int32_t)(words.size() * 4), memory->readOffset) << "the stream without an end frame stops at its end";
    DestroyStreamedClipMemory(memory, allocator);

    // The first memory holds the read offset of the other stream, so the second clip gets one of
    // its own.
    memory = CreateStreamedClipMemory(3, allocator);
    SampleStreamedClip(other.GetClip().m_StreamedClip, *memory, 5.0f, out);
    EXPECT_EQ(0, memory->readOffset) << "a frame whose keys do not fit is not read";
    EXPECT_EQ(0.0f, out[0]);
    DestroyStreamedClipMemory(memory, allocator);
}

struct DenseRow
{
    const char* name;
    float time;
    float expected;
};

TEST(ClipSampling, DenseRows)
{
    TestClip clip;
    // Three frames at 10 per second from 1 s: 1, 3, 4.
    clip.SetDense(3, 1, 10.0f, 1.0f, {1.0f, 3.0f, 4.0f});
    // The frames lie at 1.0, 1.1 and 1.2, so 1.15 is halfway between 3 and 4. Times before the
    // first frame are not simply clamped: 0.95 expects 0, which is where the first slope leads
    // half a frame early (1 - 0.5 * 2), while 0.8 expects the first frame's 1.
    const DenseRow rows[] = {
        {"first frame", 1.0f, 1.0f},
        {"between frames", 1.15f, 3.5f},
        {"half a frame before", 0.95f, 0.0f},
        {"two frames before", 0.8f, 1.0f},
        {"last frame", 1.2f, 4.0f},
        {"after the last frame", 9.0f, 4.0f},
        {"a NaN time holds the first frame", std::numeric_limits<float>::quiet_NaN(), 1.0f},
    };
    for (const DenseRow& row : rows)
        EXPECT_NEAR(row.expected, SampleDenseCurve(clip.GetClip().m_DenseClip, row.time, 0), 1e-5f) << row.name;
    TestClip nanRate;
    // With a usable rate 1.15 would read 3.5; a NaN rate gives no frame position, and the first
    // frame is expected instead.
    nanRate.SetDense(3, 1, std::numeric_limits<float>::quiet_NaN(), 1.0f, {1.0f, 3.0f, 4.0f});
    EXPECT_EQ(1.0f, SampleDenseCurve(nanRate.GetClip().m_DenseClip, 1.15f, 0)) << "a stored NaN rate";

    TestClip single;
    // With one frame there is no neighbour to interpolate with, so its two values hold at any
    // time, before and after it.
    single.SetDense(1, 2, 30.0f, 0.0f, {5.0f, 6.0f});
    for (float time : {-3.0f, 0.0f, 0.01f, 100.0f})
    {
        float out[2];
        SampleDenseClip(single.GetClip().m_DenseClip, time, out);
        EXPECT_EQ(5.0f, out[0]) << time;
        EXPECT_EQ(6.0f, out[1]) << time;
    }

    TestClip empty;
    // There are no samples to read, yet both outputs must be written: the -1 they start with may
    // not survive.
    empty.SetDense(0, 2, 30.0f, 0.0f, {});
    float out[2] = {-1.0f, -1.0f};
    SampleDenseClip(empty.GetClip().m_DenseClip, 0.5f, out);
    EXPECT_EQ(0.0f, out[0]) << "dense curves without frames sample as 0";
    EXPECT_EQ(0.0f, out[1]);
}

// Stream curve 0, dense curve 1, constant curves 2 and 3.
void MixedClip(TestClip& clip)
{
    std::vector<uint32_t> words;
    // Only c is set, so the curve's value equals the time.
    TestClip::AddFrame(words, 0.0f, {{0, 0.0f, 0.0f, 1.0f, 0.0f}});
    TestClip::AddEndFrame(words);
    clip.SetStream(words, 1);
    // Two frames a second apart give 10 + 10 * time, so 15 at 0.5.
    clip.SetDense(2, 1, 1.0f, 0.0f, {10.0f, 20.0f});
    clip.SetConstants({7.0f, 8.0f});
}

TEST(ClipSampling, WholeClipAndSingleCurves)
{
    TestClip clip;
    MixedClip(clip);
    memory::KinetraAllocator allocator(kMemAnimation);
    EXPECT_EQ(4u, GetClipCurveCount(clip.Constant()));

    // The third argument is the number of curves the binding stored; here it matches the clip's
    // four.
    ClipMemory* full = CreateClipMemory(clip.GetClip(), 4, allocator);
    ClipOutput* output = CreateClipOutput(clip.GetClip(), allocator);
    SampleClip(clip.GetClip(), 0.5f, *full, *output);
    const float expected[] = {0.5f, 15.0f, 7.0f, 8.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(expected[i], output->values[i]) << "curve " << i;
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(expected[i], SampleClipCurve(clip.GetClip(), 0.5f, *full, i)) << "curve " << i;
    DestroyClipOutput(output, allocator);

    // A binding that stored three curves copies only the first constant; the
    // single-curve read still answers the second.
    ClipMemory* shorter = CreateClipMemory(clip.GetClip(), 3, allocator);
    // Three stored curves less one stream and one dense curve leave room for one constant.
    EXPECT_EQ(1, shorter->constantCount);
    // The first output held 8 in its last value, so a new one is made before that value is checked
    // for 0.
    output = CreateClipOutput(clip.GetClip(), allocator);
    SampleClip(clip.GetClip(), 0.5f, *shorter, *output);
    EXPECT_EQ(7.0f, output->values[2]);
    EXPECT_EQ(0.0f, output->values[3]);
    EXPECT_EQ(8.0f, SampleClipCurve(clip.GetClip(), 0.5f, *shorter, 3));
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(shorter, allocator);
    DestroyClipMemory(full, allocator);
    DestroyClipMemory(nullptr, allocator);
    DestroyClipOutput(nullptr, allocator);
}

// Refuses every request from its `failAt`-th (from 0) on; counts the
// blocks still held.
class CountingAllocator : public memory::Allocator
{
public:
    explicit CountingAllocator(int failAt = 1 << 30) : m_FailAt(failAt) {}
    void* Allocate(size_t size, size_t alignment) override
    {
        // The count rises with refused requests too, and is compared before it rises: a failAt of
        // 0 refuses the very first request, 1 the second.
        if (m_Requests++ >= m_FailAt)
            return nullptr;
        ++m_Live;
        return m_Heap.Allocate(size, alignment);
    }
    void Deallocate(void* pointer) override
    {
        // A refused request returned null without raising m_Live, so giving null back must not
        // lower it.
        if (pointer == nullptr)
            return;
        --m_Live;
        m_Heap.Deallocate(pointer);
    }
    int m_Requests = 0;
    int m_Live = 0;

private:
    int m_FailAt;
    memory::KinetraAllocator m_Heap{kMemAnimation};
};

// Clip memory its owner holds in place samples as made memory does; only a
// key stream takes blocks of its own, and freeing gives them back and leaves
// the memory empty.
TEST(ClipSampling, ClipMemoryHeldInPlaceSamplesAsMadeMemory)
{
    TestClip mixed;
    MixedClip(mixed);
    CountingAllocator allocator;
    ClipMemory held;
    ASSERT_TRUE(InitClipMemory(held, mixed.GetClip(), 4, allocator));
    EXPECT_NE(nullptr, held.streamed);
    EXPECT_EQ(2, held.constantCount);
    EXPECT_TRUE(SamplesEveryCurve(mixed.GetClip(), held));
    ClipOutput* output = CreateClipOutput(mixed.GetClip(), allocator);
    // Counts the stream's blocks and the output together. Freeing the clip memory must lower the
    // count, and only destroying the output may bring it to 0.
    const int withOutput = allocator.m_Live;
    // The times go back and then forward, so the memory held in place also has to rewind its
    // stream.
    const float times[] = {0.5f, 0.25f, 0.75f};
    const float expected[][4] = {{0.5f, 15.0f, 7.0f, 8.0f}, {0.25f, 12.5f, 7.0f, 8.0f}, {0.75f, 17.5f, 7.0f, 8.0f}};
    for (int t = 0; t < 3; ++t)
    {
        SampleClip(mixed.GetClip(), times[t], held, *output);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(expected[t][i], output->values[i]) << "time " << times[t] << " curve " << i;
    }
    FreeClipMemory(held, allocator);
    EXPECT_EQ(nullptr, held.streamed);
    EXPECT_EQ(0, held.constantCount);
    EXPECT_LT(allocator.m_Live, withOutput);
    DestroyClipOutput(output, allocator);
    EXPECT_EQ(0, allocator.m_Live);

    // Dense and constant curves only: nothing allocated, every curve sampled.
    TestClip dense;
    // Samples are stored frame by frame: 1 and 2, then 3 and 6. Halfway the curves read 2 and 4.
    dense.SetDense(2, 2, 1.0f, 0.0f, {1.0f, 2.0f, 3.0f, 6.0f});
    dense.SetConstants({9.0f});
    ClipMemory plain;
    ASSERT_TRUE(InitClipMemory(plain, dense.GetClip(), 3, allocator));
    EXPECT_EQ(0, allocator.m_Live);
    EXPECT_EQ(nullptr, plain.streamed);
    EXPECT_TRUE(SamplesEveryCurve(dense.GetClip(), plain));
    output = CreateClipOutput(dense.GetClip(), allocator);
    SampleClip(dense.GetClip(), 0.5f, plain, *output);
    EXPECT_FLOAT_EQ(2.0f, output->values[0]);
    EXPECT_FLOAT_EQ(4.0f, output->values[1]);
    EXPECT_FLOAT_EQ(9.0f, output->values[2]);
    DestroyClipOutput(output, allocator);
    FreeClipMemory(plain, allocator);

    // A refused stream memory: false, the memory left empty, nothing held.
    CountingAllocator refusing(0);
    ClipMemory refused;
    // A value left over from before, so the check for 0 shows that a failed init resets the count.
    refused.constantCount = 5;
    EXPECT_FALSE(InitClipMemory(refused, mixed.GetClip(), 4, refusing));
    EXPECT_EQ(nullptr, refused.streamed);
    EXPECT_EQ(0, refused.constantCount);
    EXPECT_EQ(0, refusing.m_Live);
    EXPECT_EQ(nullptr, CreateClipMemory(mixed.GetClip(), 4, refusing));
    EXPECT_EQ(0, refusing.m_Live);
}

// The type index decides how many curves the record spans: index 0 takes one, as four such records
// fit the four curves of the mixed clip.
ValueConstant BindingRecord(int typeIndex)
{
    ValueConstant record;
    record.m_TypeID = ValueTypeIDFromIndex(typeIndex);
    record.m_Type = kFloatType;
    return record;
}

TEST(ClipSampling, ValidateClipRefusesWhatReadsPastTheClip)
{
    TestClip good;
    MixedClip(good);
    good.SetBinding({BindingRecord(0), BindingRecord(0), BindingRecord(0), BindingRecord(0)});
    // Curve 3 is the last of the four, the highest index a slot may hold; the bad slot further
    // down uses 4, one past it.
    good.Constant().m_IndexArray[42] = 3;
    const char* reason = nullptr;
    ASSERT_TRUE(ValidateClip(good.Constant(), &reason)) << reason;
    // A clip that passes goes through everything an evaluation does with it.
    fixture::ExerciseRuntimeClip(good.Constant());

    TestClip shortDense;
    MixedClip(shortDense);
    // Three frames of one curve need three samples, but only two are stored.
    shortDense.SetDense(3, 1, 1.0f, 0.0f, {10.0f, 20.0f});
    EXPECT_FALSE(ValidateClip(shortDense.Constant(), &reason));
    // Wrapping the expected text in std::string compares characters; two plain char pointers would
    // be compared by address.
    EXPECT_EQ(std::string("its dense sample array is shorter than its frames"), reason);

    TestClip badSlot;
    MixedClip(badSlot);
    badSlot.Constant().m_IndexArray[10] = 4;
    EXPECT_FALSE(ValidateClip(badSlot.Constant(), &reason));
    EXPECT_EQ(std::string("a human curve slot names a curve the clip does not have"), reason);

    // A rotation binding starting at the last curve spans four curves.
    TestClip wideBinding;
    MixedClip(wideBinding);
    // Three single curves and a rotation of four add up to seven, against the clip's four.
    wideBinding.SetBinding({BindingRecord(0), BindingRecord(0), BindingRecord(0), BindingRecord(kQuaternionXValueIndex)});
    EXPECT_FALSE(ValidateClip(wideBinding.Constant(), &reason));
    EXPECT_EQ(std::string("its curve binding does not match its curve count"), reason);

    TestClip shortDeltas;
    MixedClip(shortDeltas);
    // Two start and stop pairs for four curves. Only the refusal is checked here, not its text.
    shortDeltas.SetDeltas({{0, 0}, {0, 0}});
    EXPECT_FALSE(ValidateClip(shortDeltas.Constant(), &reason));
}
}
