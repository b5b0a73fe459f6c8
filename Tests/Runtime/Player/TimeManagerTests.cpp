/*
 * Drives the time manager with a hand-moved clock, so that frame, fixed-step and real-time results
 * can be compared with exact numbers. Frame advances the clock, updates the manager and drains its
 * fixed steps, as a main loop would. After a reset the first update holds time still and the
 * second moves it by a nominal 0.02 s whatever the clock says. Many tests therefore open with
 * Frame(0.0) and Frame(0.016) to get past both before they measure. The later tests feed raw
 * setting bytes to the manager and check what it makes of them.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"

namespace
{
// Shared by all tests in the process, hence set again in each SetUp.
double s_FakeNow = 0.0;
double FakeClock()
{
    return s_FakeNow;
}

// The fake clock is installed before the manager is created and reset, so its starting point is
// 100.0 and not the machine's time. TearDown deletes the manager first and takes the clock away
// afterwards.
class TimeManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_FakeNow = 100.0;
        SetPlatformTimeFunction(&FakeClock);
        time = static_cast<TimeManager*>(
            CreateObjectFromClassID(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, time);
        time->Reset();
        time->AwakeFromLoad(kDefaultAwakeFromLoad);
        time->ResetTime(true);
    }
    void TearDown() override
    {
        // Null when creation failed, or when a test deleted the manager itself.
        if (time != nullptr)
            DeleteObject(time);
        SetPlatformTimeFunction(nullptr);
    }

    // Advances the clock by `seconds`, runs one frame and counts its fixed steps.
    int Frame(double seconds)
    {
        s_FakeNow += seconds;
        time->Update();
        int steps = 0;
        // StepFixedTime answers true once per due step and false when the frame has no more. A
        // step size that never catches up with the frame time would keep this loop running, which
        // is what the tests of damaged timesteps guard against.
        while (time->StepFixedTime())
            ++steps;
        return steps;
    }

    TimeManager* time = nullptr;
};
}

TEST_F(TimeManagerTest, FirstFramesAfterAResetHoldThenAdvanceByTheNominalStep)
{
    const double fixedBefore = time->GetFixedTime();
    s_FakeNow += 0.5;
    time->Update();
    EXPECT_EQ(0.0, time->GetFrameTime());
    EXPECT_EQ(1, time->GetFrameCount());
    // The held frame still gets one fixed step, and that step leaves the fixed time where it was.
    // The call that answers false also ends the in-step state.
    ASSERT_TRUE(time->StepFixedTime());
    EXPECT_TRUE(time->IsInFixedStep());
    EXPECT_EQ(fixedBefore, time->GetFixedTime());
    EXPECT_FALSE(time->StepFixedTime());
    EXPECT_FALSE(time->IsInFixedStep());

    EXPECT_EQ(1, Frame(0.5));
    EXPECT_NEAR(0.02, time->GetFrameTime(), 1e-7);
    EXPECT_FLOAT_EQ(0.02f, time->GetTime());
}

TEST_F(TimeManagerTest, AStallAdvancesByTheMaximumTimestepAndIsNeverCaughtUp)
{
    Frame(0.0);
    Frame(0.016);
    // The frame goes from 0.02 to 0.02 + 1/3 = 0.35333, not to 2.02. Fixed steps at 0.04, 0.06 and
    // so on up to 0.34 make 16.
    EXPECT_EQ(16, Frame(2.0));
    EXPECT_FLOAT_EQ(0.35333334f, time->GetTime());
    // The next frame moves by its own 16 ms only.
    Frame(0.016);
    EXPECT_NEAR(0.35333334 + 0.016, time->GetFrameTime(), 1e-6);
}

TEST_F(TimeManagerTest, ScaleOneFollowsTheClockExactly)
{
    Frame(0.0);
    Frame(0.016);
    // Taken after the nominal step, because by now the frame time stands at 0.02 while the clock
    // has moved only 0.016. From here on both must advance alike.
    const double base = time->GetFrameTime();
    const double start = s_FakeNow;
    for (int i = 0; i < 1000; ++i)
        Frame(0.016);
    // Summed float deltas would be off by about 1e-5 by now.
    EXPECT_NEAR(base + (s_FakeNow - start), time->GetFrameTime(), 1e-9);
    EXPECT_FLOAT_EQ(0.016f, time->GetDeltaTime());
}

TEST_F(TimeManagerTest, HalfScaleHalvesTheFrame)
{
    Frame(0.0);
    Frame(0.016);
    time->SetTimeScale(0.5f);
    const double before = time->GetFrameTime();
    Frame(0.020);
    EXPECT_NEAR(0.010, time->GetFrameTime() - before, 1e-6);
    EXPECT_NEAR(0.010f, time->GetDeltaTime(), 1e-6);
}

TEST_F(TimeManagerTest, SmoothDeltaTimeFollowsItsWeights)
{
    Frame(0.0);
    Frame(0.016);
    // The first measured frame sets the average by itself; the nominal step does not count. Each
    // older frame then weighs 0.8 times the next newer one: (0.8 * 0.010 + 0.020) / 1.8 =
    // 0.015556, and (0.64 * 0.010 + 0.8 * 0.020 + 0.030) / 2.44 = 0.021475.
    Frame(0.010);
    EXPECT_NEAR(0.010f, time->GetSmoothDeltaTime(), 1e-6);
    Frame(0.020);
    EXPECT_NEAR(0.015556f, time->GetSmoothDeltaTime(), 1e-6);
    Frame(0.030);
    EXPECT_NEAR(0.021475f, time->GetSmoothDeltaTime(), 1e-6);
}

TEST_F(TimeManagerTest, ResumeAfterPauseAdvancesTheNominalStepTimesTheScale)
{
    Frame(0.0);
    Frame(0.016);
    time->SetTimeScale(2.0f);
    time->SetPauseFlag();
    const double before = time->GetFrameTime();
    // The 30 seconds spent paused are dropped: 0.02 * 2 = 0.04.
    Frame(30.0);
    EXPECT_NEAR(0.04, time->GetFrameTime() - before, 1e-6);
}

TEST_F(TimeManagerTest, LevelLoadTimeRestartsAtTheLoad)
{
    Frame(0.0);
    Frame(0.016);
    Frame(0.1);
    const double loadedAt = time->GetFrameTime();
    time->ResetLevelLoadTime();
    // The first frame after the load is held like one after a reset, and the next moves by 0.02
    // rather than 0.1.
    Frame(0.1);
    EXPECT_EQ(loadedAt, time->GetFrameTime());
    EXPECT_FLOAT_EQ(0.0f, time->GetTimeSinceLevelLoad());
    Frame(0.1);
    EXPECT_NEAR(0.02f, time->GetTimeSinceLevelLoad(), 1e-6);
}

TEST_F(TimeManagerTest, RealTimeCountsFromTheLastFullReset)
{
    // The clock reads 101.5, so the result is measured from the reset at 100.0. It grows without
    // an Update, while the real delta needs one.
    s_FakeNow += 1.5;
    EXPECT_DOUBLE_EQ(1.5, time->GetRealtimeSinceStartup());
    time->Update();
    EXPECT_DOUBLE_EQ(1.5, time->GetRealDeltaTime());
}

TEST_F(TimeManagerTest, StoredSettingsAreClampedAndNonFiniteOnesTakeTheirDefaults)
{
    struct Case
    {
        float fixed, maximum, scale;
        float expectFixed, expectMaximum, expectScale;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A fixed step outside 0.0001 to 10 is clamped, and the maximum is then raised to at least
    // that step: 20 becomes 10 and lifts 0.3 to 10. Infinities are not clamped but replaced like
    // NaN, even the negative one.
    const Case cases[] = {
        {0.0f, 0.3f, 1.0f, 0.0001f, 0.3f, 1.0f},
        {20.0f, 0.3f, 1.0f, 10.0f, 10.0f, 1.0f},
        {0.05f, 0.01f, 1.0f, 0.05f, 0.05f, 1.0f},
        {nan, nan, nan, 0.02f, 1.0f / 3.0f, 1.0f},
        {inf, -inf, inf, 0.02f, 1.0f / 3.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        // The stream is three floats in this order: fixed step, maximum step, scale.
        float values[3] = {c.fixed, c.maximum, c.scale};
        std::vector<uint8_t> bytes(12);
        std::memcpy(bytes.data(), values, 12);
        ReadBytes<StreamedReader>(bytes, *time);
        time->CheckConsistency();
        EXPECT_EQ(c.expectFixed, time->GetFixedDeltaTime()) << c.fixed;
        EXPECT_EQ(c.expectMaximum, time->GetMaximumDeltaTime()) << c.maximum;
        EXPECT_EQ(c.expectScale, time->GetTimeScale()) << c.scale;
    }
}

TEST_F(TimeManagerTest, ANaNFixedTimestepFromDataNoLongerStepsForEver)
{
    const float values[3] = {std::numeric_limits<float>::quiet_NaN(), 1.0f / 3.0f, 1.0f};
    std::vector<uint8_t> bytes(12);
    std::memcpy(bytes.data(), values, 12);
    ReadBytes<StreamedReader>(bytes, *time);
    time->CheckConsistency();
    time->AwakeFromLoad(kDidLoadFromDisk);
    time->ResetTime(true);
    Frame(0.0);
    Frame(0.016);
    // About five steps of the default 0.02 are due; the bound only has to tell that from a runaway
    // loop.
    EXPECT_LT(Frame(0.1), 100);
}

TEST_F(TimeManagerTest, ADamagedFixedTimestepLoadedWithoutAConsistencyPassNoLongerStepsForEver)
{
    // As the player reads its managers: no consistency pass before the wake.
    // Not a number takes the default step; a step below the smallest is
    // raised to it.
    const std::pair<float, float> cases[] = {{std::numeric_limits<float>::quiet_NaN(), 0.02f},
        {-0.02f, TimeManager::kMinimumFixedTimestep}, {1e-38f, TimeManager::kMinimumFixedTimestep}};
    for (const auto& [stored, used] : cases)
    {
        const float values[3] = {stored, 1.0f / 3.0f, 1.0f};
        std::vector<uint8_t> bytes(12);
        std::memcpy(bytes.data(), values, 12);
        ReadBytes<StreamedReader>(bytes, *time);
        // The wake alone has to repair the step, since CheckConsistency is not called here.
        time->AwakeFromLoad(kDidLoadFromDisk);
        EXPECT_EQ(used, time->GetFixedDeltaTime()) << stored;
    }
    // The last case leaves the smallest step in force, which gives the most steps per frame. The
    // one extra allows for a step falling on the frame's edge.
    time->ResetTime(true);
    Frame(0.0);
    Frame(0.016);
    EXPECT_LE(Frame(0.1), static_cast<int>(0.1 / TimeManager::kMinimumFixedTimestep) + 1);
}

TEST_F(TimeManagerTest, MaximumDeltaTimeIsNeverBelowTheFixedTimestep)
{
    time->SetMaximumDeltaTime(0.01f);
    EXPECT_EQ(0.02f, time->GetMaximumDeltaTime());
    time->SetMaximumDeltaTime(0.5f);
    EXPECT_EQ(0.5f, time->GetMaximumDeltaTime());
    // NaN ends at the fixed step, 0.02, and not at the default maximum of 1/3 that loading would
    // give.
    time->SetMaximumDeltaTime(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(0.02f, time->GetMaximumDeltaTime());
}

TEST_F(TimeManagerTest, SafeReciprocal)
{
    // Zero, negative and very small inputs give 1 instead of a huge or infinite result.
    EXPECT_EQ(1.0f, SafeReciprocal(0.0f));
    EXPECT_EQ(1.0f, SafeReciprocal(-2.0f));
    EXPECT_EQ(1.0f, SafeReciprocal(0.00001f));
    EXPECT_EQ(50.0f, SafeReciprocal(0.02f));
}

TEST_F(TimeManagerTest, DefaultsStreamAsTheirKnownBytesAndRoundTrip)
{
    const std::vector<uint8_t> expected = Bytes({0x0a, 0xd7, 0xa3, 0x3c, 0xab, 0xaa, 0xaa, 0x3e, 0x00, 0x00, 0x80, 0x3f});
    EXPECT_EQ(expected, WriteBytes(*time));

    time->SetTimeScale(0.25f);
    time->SetMaximumDeltaTime(0.5f);
    const std::vector<uint8_t> changed = WriteBytes(*time);
    // Back to the defaults before each read, so that the changed values can only come from the
    // bytes.
    time->Reset();
    EXPECT_EQ(12u, ReadBytes<StreamedReader>(changed, *time));
    EXPECT_EQ(0.25f, time->GetTimeScale());
    EXPECT_EQ(0.5f, time->GetMaximumDeltaTime());

    std::vector<uint8_t> swapped = changed;
    // Reverses each four-byte float in place, bytes 0 and 3 and bytes 1 and 2, to imitate data of
    // the other byte order.
    for (size_t i = 0; i < swapped.size(); i += 4)
        std::swap(swapped[i], swapped[i + 3]), std::swap(swapped[i + 1], swapped[i + 2]);
    time->Reset();
    ReadBytes<StreamedSwapReader>(swapped, *time);
    EXPECT_EQ(0.25f, time->GetTimeScale());
    EXPECT_EQ(0.5f, time->GetMaximumDeltaTime());
    EXPECT_EQ(0.02f, time->GetFixedDeltaTime());
}

TEST_F(TimeManagerTest, ItIsTheObjectModelsTimeSourceWhileItLives)
{
    EXPECT_EQ(static_cast<ITimeSource*>(time), &GetTimeSource());
    Frame(0.0);
    Frame(0.016);
    EXPECT_EQ(time->GetFrameTime(), GetTimeSource().GetFrameTime());
    EXPECT_EQ(2, GetTimeSource().GetFrameCount());
    DeleteObject(time);
    // Keeps TearDown from deleting it again. The source that answers from here on reports zero
    // time and zero frames.
    time = nullptr;
    EXPECT_EQ(0.0, GetTimeSource().GetFrameTime());
    EXPECT_EQ(0, GetTimeSource().GetFrameCount());
}
