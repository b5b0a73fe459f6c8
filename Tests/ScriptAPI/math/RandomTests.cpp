/*
 * Pins the engine's global random generator to exact outputs, so that a change in how a word is
 * drawn or scaled fails a test. The fixture copies the global state, seeds it with 1 before each
 * test and puts the copy back afterwards. Tests that compare several draws rewind to the seeded
 * state between them, so each draw starts from the same word.
 */
#include <gtest/gtest.h>

#include <climits>

#include "Runtime/Core/RandomState.h"
#include "ScriptAPI/math/Mathf.h"
#include "Tests/ScriptAPI/math/MathTestWorld.h"

using namespace KemraEngine;
using namespace mathtests;

namespace
{
// Seed 1 gives the state (1, 1812433254, 1900727103, 3690981084); its first
// output word is 3690984874. These rows were worked out by hand.
class RandomTests : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = *GetGlobalRandom();
        GetGlobalRandom()->SetSeed(1);
    }
    void TearDown() override { *GetGlobalRandom() = m_Saved; }

    static void ExpectState(const RandomState& expected)
    {
        const RandomState& state = *GetGlobalRandom();
        EXPECT_EQ(state.x, expected.x);
        EXPECT_EQ(state.y, expected.y);
        EXPECT_EQ(state.z, expected.z);
        EXPECT_EQ(state.w, expected.w);
    }

private:
    RandomState m_Saved{};
};
}

TEST_F(RandomTests, SeedOneGivesTheKnownState)
{
    ExpectState(RandomState{1u, 1812433254u, 1900727103u, 3690981084u});
}

TEST_F(RandomTests, ValueTakesTheLow23BitsOfTheNextWord)
{
    // The low 23 bits of 3690984874 are 8385962, and 8385962 / 8388607 is 0.99968469.
    EXPECT_FLOAT_EQ(Random::get_value(), 0.99968469f);
    EXPECT_EQ(GetGlobalRandom()->w, 3690984874u);
}

TEST_F(RandomTests, EachDrawFromTheSeededState)
{
    const RandomState seeded = *GetGlobalRandom();
    // The remainder of the word by the distance is added to min, or subtracted when the bounds
    // descend: 3690984874 % 10 = 4 gives 0 + 4 and 10 - 4. Over the full range it is 3690984874 -
    // 2147483648 = 1543501226.
    const struct { int32_t min; int32_t max; int32_t expected; } cases[] = {
        {0, 10, 4},
        {10, 0, 6},
        {INT_MIN, INT_MAX, 1543501226},  // the distance wraps as unsigned
    };
    for (const auto& c : cases)
    {
        *GetGlobalRandom() = seeded;
        EXPECT_EQ(Random::RandomRangeInt(c.min, c.max), c.expected) << c.min << " " << c.max;
        EXPECT_EQ(GetGlobalRandom()->w, 3690984874u) << "one step";
    }
    *GetGlobalRandom() = seeded;
    EXPECT_EQ(Random::Range(0, 10), 4);
    *GetGlobalRandom() = seeded;
    // The value weights min and the rest weights max, so a value near 1 lands near min: (1 -
    // 0.99968469) * 10 is about 0.00315.
    EXPECT_FLOAT_EQ(Random::Range(0.0f, 10.0f), 0.0031530857f);
}

TEST_F(RandomTests, EqualBoundsTakeNoStep)
{
    const RandomState seeded = *GetGlobalRandom();
    EXPECT_EQ(Random::RandomRangeInt(3, 3), 3);
    ExpectState(seeded);
}

// With x = 0 the next word is w ^ (w >> 19); for w = 0x007FFFF0 that is
// 0x007FFFFF, all 23 low bits set, and for w = 0 it is 0.
TEST_F(RandomTests, ValueReachesBothEnds)
{
    *GetGlobalRandom() = RandomState{0u, 5u, 6u, 0x007FFFF0u};
    EXPECT_EQ(Random::get_value(), 1.0f);
    *GetGlobalRandom() = RandomState{0u, 5u, 6u, 0u};
    EXPECT_EQ(Random::get_value(), 0.0f);
}

TEST_F(RandomTests, IntegerRangesStayInsideTheirBounds)
{
    for (int i = 0; i < 2000; ++i)
    {
        int32_t up = Random::Range(0, 10);
        EXPECT_TRUE(up >= 0 && up < 10) << up;
        // A remainder of 0 to 9 is taken from 10, so 10 can come out and 0 cannot.
        int32_t down = Random::Range(10, 0);
        EXPECT_TRUE(down > 0 && down <= 10) << down;
        float f = Random::Range(10.0f, -10.0f);
        EXPECT_TRUE(f >= -10.0f && f <= 10.0f) << f;
    }
}
