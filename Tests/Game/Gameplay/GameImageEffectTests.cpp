/*
 * Checks the arithmetic and settings behind the bloom and colour boost effects, without rendering
 * an image. The buffer size and tap offset are static calculations and need no world; the settings
 * tests create the components to read their defaults.
 */
#include <gtest/gtest.h>

#include "Game/Gameplay/GameImageEffects.h"
#include "Tests/Game/Gameplay/RunWorldFixture.h"

namespace gameplay
{
using GameImageEffectTest = RunWorldTest;

TEST(BloomBufferTests, TheBuffersAreAQuarterOfTheSourceAndNeverEmpty)
{
    const struct
    {
        // Division drops the remainder, so 1023 gives 255, and results below 1 are raised to 1 so
        // a buffer always has a size.
        int32_t source;
        int32_t quarter;
    } rows[] = {{1024, 256}, {768, 192}, {1023, 255}, {4, 1}, {3, 1}, {2, 1}, {0, 1}};
    for (const auto& row : rows)
        EXPECT_EQ(row.quarter, BloomThresholdEffect::QuarterOf(row.source)) << row.source;
}

TEST(BloomBufferTests, TheConesOffsetGrowsWithItsIteration)
{
    EXPECT_FLOAT_EQ(0.5f / 256.0f, BloomThresholdEffect::TapOffset(0.5f, 0, 256));
    // Half a texel plus the iteration times the spread, divided by the size: 0.5 + 2 * 0.5 = 1.5
    // over 256.
    EXPECT_FLOAT_EQ(1.5f / 256.0f, BloomThresholdEffect::TapOffset(0.5f, 2, 256));
    EXPECT_FLOAT_EQ(3.5f / 192.0f, BloomThresholdEffect::TapOffset(1.0f, 3, 192));
}

TEST_F(GameImageEffectTest, TheSettingsAreClampedAndKeptAndTheAlphasFollowTheGlow)
{
    BloomThresholdEffect* bloom = MakeWith<BloomThresholdEffect>("Bloom");
    EXPECT_FLOAT_EQ(0.6f, bloom->glowIntensity);
    EXPECT_EQ(3, bloom->blurIterations);
    // The values fit a quarter of the glow held between 1 and 5: 0.6 counts as 1 and gives 0.25, 3
    // gives 0.75, and 10 counts as 5 and gives 1.25. The composite alpha is the glow itself,
    // capped at 1.
    EXPECT_FLOAT_EQ(0.25f, bloom->BlurAlpha());
    EXPECT_FLOAT_EQ(0.6f, bloom->CompositeAlpha());

    bloom->blurIterations = 40;
    bloom->bloomThreshold = 2.0f;
    bloom->blurSpread = 0.1f;
    bloom->glowIntensity = 3.0f;
    bloom->ClampSettings();
    EXPECT_EQ(30, bloom->blurIterations);
    EXPECT_FLOAT_EQ(1.0f, bloom->bloomThreshold);
    EXPECT_FLOAT_EQ(0.5f, bloom->blurSpread);
    EXPECT_FLOAT_EQ(0.75f, bloom->BlurAlpha());
    EXPECT_FLOAT_EQ(1.0f, bloom->CompositeAlpha());

    bloom->glowIntensity = 25.0f;
    bloom->blurIterations = -2;
    bloom->ClampSettings();
    EXPECT_FLOAT_EQ(10.0f, bloom->glowIntensity);
    EXPECT_EQ(0, bloom->blurIterations);
    EXPECT_FLOAT_EQ(1.25f, bloom->BlurAlpha());
}

TEST_F(GameImageEffectTest, TheBoostStartsAtItsDefaultIntensity)
{
    ColorBoostQuad* boost = MakeWith<ColorBoostQuad>("Boost");
    EXPECT_FLOAT_EQ(0.15f, boost->boostIntensity);
}
}
