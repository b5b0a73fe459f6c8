/*
 * Checks a timer that counts down from a total and remembers what remained before its latest tick.
 * That pair of values lets a caller ask whether a mark was crossed in the tick, and Restart and
 * Set must keep the two in step.
 */
#include <gtest/gtest.h>

#include "Game/Gameplay/CountdownTimer.h"
#include "Tests/Game/Gameplay/GameplayFixture.h"

namespace gameplay
{
namespace
{
using CountdownTimerTest = GameplayTest;

TEST_F(CountdownTimerTest, ATickFromOneByPointFourPassesTheMarksFromWhatRemainsToWhatWas)
{
    CountdownTimer* timer = CountdownTimer::Create(1.0f);
    timer->Tick(0.4f);
    EXPECT_EQ(0.6f, timer->Remaining());
    // A mark equal to what now remains counts as passed.
    const struct
    {
        // The tick spans 1.0 down to 0.6. The lower end belongs to it and the upper end does not,
        // so successive ticks never report one mark twice.
        float mark;
        bool passed;
    } rows[] = {{0.8f, true}, {0.6f, true}, {0.5f, false}, {1.0f, false}};
    for (const auto& row : rows)
        EXPECT_EQ(row.passed, timer->PassedDuringLastTick(row.mark)) << row.mark;
}

TEST_F(CountdownTimerTest, TicksStopAtZeroAndRestartGoesBackToTheTotal)
{
    CountdownTimer* timer = CountdownTimer::Create(0.5f);
    EXPECT_FALSE(timer->IsDone());
    timer->Tick(0.3f);
    // 0.2 of 0.5 remains, which is 0.4 of the total.
    EXPECT_FLOAT_EQ(0.4f, timer->Fraction());
    timer->Tick(1.0f);
    EXPECT_EQ(0.0f, timer->Remaining());
    EXPECT_TRUE(timer->IsDone());
    timer->Restart();
    EXPECT_EQ(0.5f, timer->Remaining());
    // Restart also moves the previous value, so no mark counts as passed before the next tick.
    EXPECT_EQ(0.5f, timer->previous);
    timer->Clear();
    EXPECT_TRUE(timer->IsDone());
    timer->Set(2.0f);
    EXPECT_EQ(2.0f, timer->total);
    EXPECT_EQ(1.0f, timer->Fraction());
}

TEST_F(CountdownTimerTest, ATimerWithoutATotalHasNoFractionLeft)
{
    CountdownTimer* timer = CountdownTimer::Create(0.0f);
    // The fraction is answered as zero instead of dividing by the zero total.
    EXPECT_EQ(0.0f, timer->Fraction());
}
}
}
