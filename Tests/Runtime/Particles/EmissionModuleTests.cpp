/*
 * Checks how many particles an emission module owes for a time step, from its rate, its bursts or
 * the distance travelled, and how its stored data is read and repaired. Count gathers the results
 * of one ComputeEmissionCount call in a Step, and Bursts builds modules whose rate is zero so that
 * bursts alone contribute. The fraction of a particle left over by one step has to be handed to
 * the next by the caller. Random use is checked against a second generator with the same seed, so
 * the number and order of draws are part of what is fixed here.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "Runtime/Particles/EmissionModule.h"
#include "Runtime/Particles/Rand.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"

namespace
{
// Results of one ComputeEmissionCount call. `count` is the total and `rateCount` the share owed to
// the rate, so the two are equal when no burst fires. `fraction` is both input and output.
struct Step
{
    int count;
    int rateCount;
    float interval;
    float fraction;
};

Step Count(const EmissionModule& emission, Rand& random, float t0, float t1, float dt, float fraction = 0.0f,
    Vector3f velocity = Vector3f(0.0f, 0.0f, 0.0f), float duration = 1.0f)
{
    // The incoming fraction is placed in the result first, because the call below reads and
    // rewrites it through the same reference.
    Step step{0, 0, 0.0f, fraction};
    step.count = emission.ComputeEmissionCount(step.interval, step.fraction, step.rateCount, random, t0, t1, dt,
        velocity, duration);
    return step;
}

// Takes at most four times, one for each burst slot. Equal `lo` and `hi` give a fixed count
// without a random draw.
EmissionModule Bursts(std::initializer_list<float> times, uint16_t lo = 10, uint16_t hi = 10)
{
    EmissionModule emission;
    // The default rate of one per second would otherwise add to the burst counts.
    emission.GetRate().SetConstant(0.0f);
    int i = 0;
    for (float t : times)
        emission.SetBurst(i++, t, lo, hi);
    emission.SetBurstCount(i);
    return emission;
}

// Version-1 emission data: minimum counts only.
struct Version1Emission
{
    // The name of the present class, so that the generated type tree describes an EmissionModule
    // record.
    static const char* GetTypeString() { return "EmissionModule"; }
    bool enabled = true;
    int m_Type = 0;
    MinMaxCurve rate;
    // Four different values, so that a mixed-up slot shows in the test.
    uint16_t cnt[4] = {5, 6, 7, 8};
    float time[4] = {0.0f, 0.1f, 0.2f, 0.3f};
    uint8_t m_BurstCount = 2;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(enabled, "enabled");
        // Pads the single byte of the bool, so that the int after it starts on a four-byte
        // boundary.
        transfer.Align();
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(rate, "rate");
        transfer.Transfer(cnt[0], "cnt0");
        transfer.Transfer(cnt[1], "cnt1");
        transfer.Transfer(cnt[2], "cnt2");
        transfer.Transfer(cnt[3], "cnt3");
        transfer.Transfer(time[0], "time0");
        transfer.Transfer(time[1], "time1");
        transfer.Transfer(time[2], "time2");
        transfer.Transfer(time[3], "time3");
        transfer.Transfer(m_BurstCount, "m_BurstCount");
        transfer.Align();
    }
};

}

TEST(EmissionModuleTests, TheDefaultsAreOnePerSecondAndFourUnusedBurstsOfThirty)
{
    EmissionModule emission;
    EXPECT_TRUE(emission.GetEnabled());
    EXPECT_EQ(0, emission.GetType());
    EXPECT_EQ(1.0f, emission.GetRate().Evaluate(0.5f, 0.5f));
    EXPECT_EQ(0, emission.GetBurstCount());
    // The slots hold their defaults although the burst count is 0.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(30, emission.GetBurstMin(i));
        EXPECT_EQ(30, emission.GetBurstMax(i));
        EXPECT_EQ(0.0f, emission.GetBurstTime(i));
    }
}

TEST(EmissionModuleTests, OneRandomIsDrawnFirstEvenWhenNothingIsEmitted)
{
    EmissionModule emission = Bursts({});
    Rand random(7);
    Rand expected(7);
    expected.Random01();
    // An empty step without bursts. The generator must still end up one draw further, which keeps
    // later draws independent of whether a step emitted anything.
    Count(emission, random, 0.2f, 0.2f, 0.0f);
    EXPECT_EQ(expected.w, random.w);
    EXPECT_EQ(expected.x, random.x);
}

TEST(EmissionModuleTests, ARateOfZeroOrBelowEmitsNothingWithIntervalOne)
{
    // The interval is normally one over the particles owed in the step, which has no usable value
    // when nothing is owed; 1 is reported in its place.
    for (float rate : {0.0f, -3.0f})
    {
        EmissionModule emission;
        emission.GetRate().SetConstant(rate);
        Rand random;
        const Step step = Count(emission, random, 0.0f, 0.5f, 0.5f);
        EXPECT_EQ(0, step.count) << rate;
        EXPECT_EQ(1.0f, step.interval) << rate;
    }
}

TEST(EmissionModuleTests, TheFractionCarriesSoTwoAndAHalfAlternates)
{
    EmissionModule emission;
    emission.GetRate().SetConstant(25.0f);
    Rand random;
    float fraction = 0.0f;
    std::vector<int> counts;
    float t = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        const Step step = Count(emission, random, t, t + 0.1f, 0.1f, fraction);
        // Without this hand-over the half particle would be lost in each step. A rate of 25 over
        // 0.1 s owes 2.5, so two steps together give 5 and four give 10.
        fraction = step.fraction;
        counts.push_back(step.count);
        EXPECT_EQ(step.count, step.rateCount);
        EXPECT_FLOAT_EQ(1.0f / 2.5f, step.interval);
        t += 0.1f;
    }
    EXPECT_EQ(10, counts[0] + counts[1] + counts[2] + counts[3]);
    // Either order passes, 2 then 3 or 3 then 2.
    EXPECT_EQ(2, std::min(counts[0], counts[1]));
    EXPECT_EQ(3, std::max(counts[0], counts[1]));
}

TEST(EmissionModuleTests, BurstsFireOnTheirIntervalAndOnTheWrap)
{
    struct Row
    {
        std::vector<float> times;
        // A `t0` above `t1` means the cycle of length 1 wrapped during the step, so 0.9 to 0.1
        // covers the end of one cycle and the start of the next.
        float t0, t1;
        int count;
    } rows[] = {
        // A wrap from 0.9 to 0.1 fires 0.95 and 0.05.
        {{0.95f, 0.05f}, 0.9f, 0.1f, 20},
        // A burst at the very end of the cycle fires on the wrap.
        {{1.0f}, 0.9f, 0.1f, 10},
        // The end of the interval is excluded.
        {{0.1f}, 0.0f, 0.1f, 0},
        {{0.1f}, 0.1f, 0.2f, 10},
        // An empty step fires nothing.
        {{0.3f}, 0.3f, 0.3f, 0},
    };
    for (const Row& row : rows)
    {
        // Filled by hand because Bursts takes an initializer list, which a vector cannot supply.
        EmissionModule emission;
        emission.GetRate().SetConstant(0.0f);
        for (size_t i = 0; i < row.times.size(); ++i)
            emission.SetBurst((int)i, row.times[i], 10, 10);
        emission.SetBurstCount((int)row.times.size());
        Rand random;
        EXPECT_EQ(row.count, Count(emission, random, row.t0, row.t1, 0.2f).count) << row.t0 << ".." << row.t1;
    }
}

TEST(EmissionModuleTests, BurstRangesDrawTheWholeWordModuloTheSpan)
{
    // Equal counts draw nothing.
    {
        EmissionModule emission = Bursts({0.0f}, 10, 10);
        Rand random(3), untouched(3);
        // CountBursts is called directly, since ComputeEmissionCount makes a draw of its own first
        // and would shift the comparison.
        EXPECT_EQ(10, emission.CountBursts(0.0f, 1.0f, random));
        EXPECT_EQ(untouched.w, random.w);
    }
    for (uint32_t seed = 0; seed < 50; ++seed)
    {
        // The span of 2 gives 10 or 11, so the upper count itself is not drawn.
        EmissionModule up = Bursts({0.0f}, 10, 12);
        Rand random(seed), reference(seed);
        EXPECT_EQ((int)(10 + reference.Get() % 2), up.CountBursts(0.0f, 1.0f, random));
        // With the counts reversed the draw is subtracted from the first one, giving 12 or 11.
        EmissionModule down = Bursts({0.0f}, 12, 10);
        Rand random2(seed), reference2(seed);
        EXPECT_EQ((int)(12 - reference2.Get() % 2), down.CountBursts(0.0f, 1.0f, random2));
    }
}

TEST(EmissionModuleTests, DistanceModeCountsTravelAndNoBursts)
{
    EmissionModule emission = Bursts({0.0f, 0.5f});
    emission.SetType(EmissionModule::kEmissionTypeDistance);
    emission.GetRate().SetConstant(4.0f);
    Rand random;
    // At rest nothing is owed, though both bursts lie inside the interval and would give 20 in the
    // time mode.
    EXPECT_EQ(0, Count(emission, random, 0.0f, 1.0f, 1.0f).count);
    // Speed 5 for 0.5 s is 2.5 units of travel, and at 4 per unit that makes 10.
    const Step moving = Count(emission, random, 0.0f, 1.0f, 0.5f, 0.0f, Vector3f(3.0f, 4.0f, 0.0f));
    EXPECT_EQ(10, moving.count);
}

// Fault: an unbounded rate overflowed the conversion to int.
TEST(EmissionModuleTests, HugeAndInvalidRatesSaturate)
{
    EmissionModule emission;
    emission.GetRate().SetConstant(1e12f);
    Rand random;
    // 1e12 per second over 0.5 s is 5e11, far above INT_MAX. The count stops there and no
    // remainder is carried over.
    const Step huge = Count(emission, random, 0.0f, 0.5f, 0.5f, 0.0f, Vector3f(0.0f, 0.0f, 0.0f), 5.0f);
    EXPECT_EQ(INT_MAX, huge.count);
    EXPECT_EQ(0.0f, huge.fraction);
    // The incoming fraction is not a number. It has to come back as 0, or it would spoil the steps
    // that follow.
    const Step nan = Count(emission, random, 0.0f, 0.5f, 0.5f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(0, nan.count);
    EXPECT_EQ(0.0f, nan.fraction);
}

// Fault: a stored burst count above four read past the burst arrays.
TEST(EmissionModuleTests, AStoredBurstCountAboveFourReadsAsFour)
{
    EmissionModule stored = Bursts({0.0f, 0.1f, 0.2f, 0.3f}, 5, 5);
    std::vector<uint8_t> bytes = WriteBytes(stored);
    // The burst count is the byte before the final alignment padding.
    bytes[bytes.size() - 4] = 9;
    EmissionModule read;
    ReadBytes<StreamedReader>(bytes, read);
    // Reading alone keeps the stored 9; the limit of four is applied by CheckConsistency, which
    // therefore has to run before bursts are counted.
    EXPECT_EQ(9, read.GetBurstCount());
    read.CheckConsistency();
    EXPECT_EQ(4, read.GetBurstCount());
    Rand random;
    EXPECT_EQ(20, read.CountBursts(0.0f, 1.0f, random));
}

TEST(EmissionModuleTests, CheckConsistencyClampsRateTimesAndMaxima)
{
    EmissionModule emission;
    emission.GetRate().SetConstant(-2.0f);
    // A minimum above the maximum: the maximum is raised to 12 and the minimum stays.
    emission.SetBurst(0, -1.0f, 12, 10);
    emission.SetBurstCount(1);
    emission.CheckConsistency();
    EXPECT_EQ(0.0f, emission.GetRate().GetScalar());
    EXPECT_EQ(0.0f, emission.GetBurstTime(0));
    EXPECT_EQ(12, emission.GetBurstMax(0));
}

TEST(EmissionModuleTests, VersionOneDataTakesItsMinimaAsMaxima)
{
    Version1Emission stored;
    TypeTree tree;
    GenerateRecordTree(stored, tree);
    const std::vector<uint8_t> bytes = WriteBytes(stored);
    EmissionModule read;
    ReadWithTypeTree(tree, bytes, read);
    EXPECT_EQ(2, read.GetBurstCount());
    // All four slots are converted, also the two beyond the stored burst count.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(stored.cnt[i], read.GetBurstMin(i));
        EXPECT_EQ(stored.cnt[i], read.GetBurstMax(i));
    }
    EXPECT_FLOAT_EQ(0.1f, read.GetBurstTime(1));
}

TEST(EmissionModuleTests, ResetSeedUsesTheSystemSeedOrTheNextCounterValue)
{
    ParticleSystemReadOnlySettings settings;
    settings.randomSeed = 1234;
    EmissionModule emission;
    emission.ResetSeed(settings);
    EXPECT_EQ(1234u, emission.GetRandom().x);
    settings.randomSeed = 0;
    // This call takes a counter value itself, so the module must receive the one after it. No
    // other seed may be drawn in between.
    const uint32_t next = NextParticleModuleSeed() + 1;
    emission.ResetSeed(settings);
    EXPECT_EQ(next, emission.GetRandom().x);
}
