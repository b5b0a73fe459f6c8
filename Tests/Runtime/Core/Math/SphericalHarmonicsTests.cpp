/*
 * Checks how lights accumulate into 27 coefficients, laid out as nine for red, then nine for green
 * and nine for blue. Every additive call needs a cleared or filled object to add to.
 */
#include "Runtime/Core/Math/SphericalHarmonics.h"

#include <gtest/gtest.h>

TEST(SphericalHarmonicsTests, RedLightAlongZ)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    sh.AddDirectionalLight(Vector3f(0, 0, 1), ColorRGBAf(1, 0, 0));
    for (int i = 0; i < 27; ++i)
    {
        // The three non-zero values are 4/17, 8/17 and 5/34, all in the red block.
        float expected = i == 0 ? 0.2352941f : i == 2 ? 0.4705882f : i == 6 ? 0.1470588f : 0.0f;
        EXPECT_NEAR(sh[i], expected, 1e-6) << i;
    }
}

TEST(SphericalHarmonicsTests, SixOpposedLightsProjectAConstant)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    const Vector3f directions[6] = { Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0),
        Vector3f(0, 0, 1), Vector3f(0, 0, -1) };
    for (const Vector3f& d : directions)
        sh.AddDirectionalLight(d, ColorRGBAf(1, 0.5f, 0.25f));
    for (int i = 0; i < 27; ++i)
    {
        // Opposed lights cancel the linear terms, and the three axis pairs cancel the quadratic
        // ones. What stays is 6 · 4/17 = 1.4117647, times 0.5 for green and 0.25 for blue.
        float expected = i == 0 ? 1.4117647f : i == 9 ? 0.7058824f : i == 18 ? 0.3529412f : 0.0f;
        EXPECT_NEAR(sh[i], expected, 1e-6) << i;
    }
}

TEST(SphericalHarmonicsTests, AmbientWeightedAndFirstOrder)
{
    SphericalHarmonicsL2 a, b;
    a.SetZero();
    for (int i = 0; i < 27; ++i)
        b[i] = static_cast<float>(i) * 0.5f - 3.0f;
    SphericalHarmonicsL2 copy = b;
    copy.AddWeighted(a, 3.0f);
    copy.AddWeighted(b, 0.0f);
    EXPECT_EQ(0, memcmp(&copy, &b, sizeof(b)));
    a += b;
    EXPECT_EQ(0, memcmp(&a, &b, sizeof(b)));

    SphericalHarmonicsL2 ambient;
    ambient.SetZero();
    ambient.AddAmbient(ColorRGBAf(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(ambient[0], 0.1f);
    EXPECT_EQ(ambient[9], 0.2f);
    EXPECT_EQ(ambient[18], 0.3f);

    SphericalHarmonicsL2 l1;
    l1.SetZero();
    const Vector4f v[3] = { Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8), Vector4f(9, 10, 11, 12) };
    // x goes to coefficient 0 with the plain weight. y, z and w go to 3, 1 and 2 with twice the
    // weight, so v[1].y = 6 gives 2·0.5·6 = 6 at 9 + 3 = 12.
    l1.AddWeightedL1(v, 0.5f);
    EXPECT_EQ(l1[0], 0.5f);
    EXPECT_EQ(l1[1], 3.0f);
    EXPECT_EQ(l1[2], 4.0f);
    EXPECT_EQ(l1[3], 2.0f);
    EXPECT_EQ(l1[4], 0.0f);
    EXPECT_EQ(l1[12], 6.0f);
    EXPECT_EQ(l1[21], 10.0f);
}
