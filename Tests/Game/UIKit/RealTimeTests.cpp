/*
 * Checks a clock component that hands out real time in whole milliseconds, whatever the time
 * scale. The platform's time function is replaced by the fixture's clock plus an offset, which
 * tests move between ticks. Each tick returns the time since the last one, and GetRealDelta
 * repeats that value. The replacement goes in before the component is made, so the component
 * measures on it from its first enable.
 */
#include <vector>

#include "Game/UIKit/IgnoreTimeScale.h"
#include "Tests/Game/UIKit/UIKitFixture.h"

namespace uikit
{
namespace
{
// The fixture's clock moved by the test between frames.
double s_Offset = 0.0;
double OffsetClock()
{
    return scriptloop::ScriptPlayerLoopFixture::Now() + s_Offset;
}

class RealTimeTest : public UIKitTest
{
protected:
    void SetUp() override
    {
        UIKitTest::SetUp();
        s_Offset = 0.0;
        SetPlatformTimeFunction(&OffsetClock);
        m_Clock = MakeWith<IgnoreTimeScale>("Clock");
    }
    // Moves real time by `seconds` and ticks.
    float TickAfter(double seconds)
    {
        s_Offset += seconds;
        return m_Clock->TickRealTime();
    }

    IgnoreTimeScale* m_Clock = nullptr;
};

TEST_F(RealTimeTest, TicksHandOutWholeMillisecondsAndCarryTheRest)
{
    // The first row fits rounding to the nearest millisecond: 16.4 gives 16 and carries 0.4, 16.8
    // gives 17 and carries -0.2, 16.2 gives 16. In the second, the 4 ms count from the lower
    // reading after the step back.
    const struct
    {
        const char* name;
        std::vector<double> steps;
        std::vector<float> deltas;
    } cases[] = {
        {"frames of 16.4 ms", {0.0164, 0.0164, 0.0164}, {0.016f, 0.017f, 0.016f}},
        {"a clock going back adds nothing", {0.010, -0.005, 0.004}, {0.010f, 0.0f, 0.004f}},
        {"a 5 s stall comes whole in one tick", {0.016, 5.0}, {0.016f, 5.0f}},
    };
    for (const auto& c : cases)
    {
        // Enabling again restarts the measuring, but the carry is cleared by hand so no fraction
        // leaks from one case into the next.
        m_Clock->set_enabled(false);
        m_Clock->carry = 0.0f;
        m_Clock->set_enabled(true);
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const float delta = TickAfter(c.steps[i]);
            EXPECT_NEAR(c.deltas[i], delta, 1e-6f) << c.name << " tick " << i;
            EXPECT_EQ(delta, m_Clock->GetRealDelta()) << c.name << " tick " << i;
            EXPECT_GE(delta, 0.0f) << c.name;
        }
    }
}

TEST_F(RealTimeTest, AReEnabledClockMeasuresFromTheEnable)
{
    TickAfter(0.016);
    m_Clock->set_enabled(false);
    // This second passes while the clock is disabled and must not show up in a later delta.
    s_Offset += 1.0;
    m_Clock->set_enabled(true);
    EXPECT_EQ(0.0f, m_Clock->GetRealDelta());
    EXPECT_NEAR(0.010f, TickAfter(0.010), 1e-6f);
}

TEST_F(RealTimeTest, AClockNotYetStartedStartsOnItsFirstTick)
{
    // The first tick then only takes its reference time, so the 3 s before it count as 0.
    m_Clock->clockStarted = false;
    EXPECT_EQ(0.0f, TickAfter(3.0));
    EXPECT_TRUE(m_Clock->clockStarted);
    EXPECT_NEAR(0.020f, TickAfter(0.020), 1e-6f);
}

TEST_F(RealTimeTest, TheClockIgnoresTheTimeScaleAndSkippedTicksComeWhole)
{
    m_Time->SetTimeScale(0.0f);
    RunFrames(3);
    // Three frames without a tick arrive as one delta, though game time is stopped.
    EXPECT_NEAR(0.047f, m_Clock->TickRealTime(), 1e-6f);
    m_Time->SetTimeScale(1.0f);
}
}
}
