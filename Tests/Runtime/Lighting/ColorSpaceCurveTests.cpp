/*
 * Checks the conversions between gamma and linear colour values at sample points on each piece of
 * the curves, then on whole colours. The scalar tests cover both directions, and the colour test
 * sends one colour there and back to show that alpha is left alone.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Math/ColorSpace.h"

TEST(ColorSpaceCurveTests, GammaAndLinearCurvesFollowTheirSegments)
{
    const struct
    {
        float value;
        float linear;
    } toLinear[] = {
        {0.5f, 0.21404114f},
        {0.04f, 0.0030959751f},   // the straight segment below the knee
        {1.0f, 1.0f},
        {2.0f, 4.5947933f},       // above 1: the plain 2.2 power
        {0.0f, 0.0f},
    };
    for (const auto& row : toLinear)
        EXPECT_FLOAT_EQ(row.linear, GammaToLinearSpace(row.value)) << row.value;

    const struct
    {
        float value;
        float gamma;
    } toGamma[] = {
        {0.5f, 0.735357f},
        {0.001f, 0.01292f},
        {1.0f, 1.0f},
        {-0.5f, 0.0f},
        {4.5947933f, 2.0f},
    };
    for (const auto& row : toGamma)
        EXPECT_NEAR(row.gamma, LinearToGammaSpace(row.value), 2e-6f) << row.value;
}

TEST(ColorSpaceCurveTests, ColoursConvertTheirChannelsButNotAlpha)
{
    const ColorRGBAf linear = GammaToLinearSpace(ColorRGBAf(0.5f, 0.04f, 2.0f, 0.5f));
    EXPECT_FLOAT_EQ(0.21404114f, linear.r);
    EXPECT_FLOAT_EQ(0.0030959751f, linear.g);
    EXPECT_FLOAT_EQ(4.5947933f, linear.b);
    EXPECT_EQ(0.5f, linear.a);
    const ColorRGBAf gamma = LinearToGammaSpace(linear);
    EXPECT_NEAR(0.5f, gamma.r, 1e-6f);
    EXPECT_EQ(0.5f, gamma.a);
}
