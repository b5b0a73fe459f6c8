#include <gtest/gtest.h>

#include <ctime>

#include "Runtime/Core/RandomState.h"

TEST(RandomStateTests, SeedAndFirstOutputs)
{
    RandomState state;
    state.SetSeed(1);
    EXPECT_EQ(1u, state.x);
    EXPECT_EQ(1812433254u, state.y);
    EXPECT_EQ(1900727103u, state.z);
    EXPECT_EQ(3690981084u, state.w);
    EXPECT_EQ(3690984874u, state.Next());
    EXPECT_EQ(2346916618u, state.Next());
    EXPECT_EQ(2899782266u, state.Next());
}

// Nothing in this program advances the global state, so it still holds what
// the static initialiser put there: a seed from the clock at load.
TEST(RandomStateTests, GlobalStateWasSeededFromTheClockAtLoad)
{
    RandomState loaded = *GetGlobalRandom();
    uint32_t now = uint32_t(time(nullptr));
    EXPECT_LE(now - loaded.x, 600u) << "seeded " << now - loaded.x << " s ago";
    RandomState expected;
    expected.SetSeed(loaded.x);
    EXPECT_EQ(expected.y, loaded.y);
    EXPECT_EQ(expected.z, loaded.z);
    EXPECT_EQ(expected.w, loaded.w);
}

TEST(RandomStateTests, SeedingTwiceInOneSecondGivesTheSameState)
{
    const RandomState saved = *GetGlobalRandom();
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        time_t before = time(nullptr);
        SeedGlobalRandom();
        RandomState first = *GetGlobalRandom();
        SeedGlobalRandom();
        RandomState second = *GetGlobalRandom();
        if (time(nullptr) != before)
            continue;  // crossed a second boundary; try again
        EXPECT_EQ(uint32_t(before), first.x);
        EXPECT_EQ(first.x, second.x);
        EXPECT_EQ(first.w, second.w);
        break;
    }
    *GetGlobalRandom() = saved;
}
