#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Lighting/SkyboxRenderer.h"
#include "Tests/Runtime/Lighting/LightingTestSupport.h"

TEST(SkyboxRenderer, TheCubeHasSixFacesOfTwoTrianglesFacingInward)
{
    const SkyboxVertex* cube = GetSkyboxCubeVertices();
    // Each face lies on its axis plane, in the order +z, -z, +x, -x, +y, -y.
    const float axes[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int face = 0; face < 6; ++face)
        for (int k = 0; k < 6; ++k)
        {
            const SkyboxVertex& v = cube[face * 6 + k];
            const float along = v.x * axes[face][0] + v.y * axes[face][1] + v.z * axes[face][2];
            EXPECT_EQ(1.0f, along) << face << " " << k;
        }
    // Face 0's first corner is its top-left at uv (0, 1).
    EXPECT_EQ(-1.0f, cube[0].x);
    EXPECT_EQ(1.0f, cube[0].y);
    EXPECT_EQ(1.0f, cube[0].v);
}

TEST(SkyboxRenderer, TheDomeIsOnTheUnitSphereAndDenserAboveTheHorizon)
{
    const int count = GetSkyboxDomeVertexCount();
    ASSERT_GT(count, 512 * 3);
    ASSERT_EQ(0, count % 3);
    const float* v = GetSkyboxDomeVertices();
    int above = 0, below = 0;
    for (int i = 0; i < count; ++i)
    {
        EXPECT_NEAR(1.0f, std::sqrt(v[i * 3] * v[i * 3] + v[i * 3 + 1] * v[i * 3 + 1] + v[i * 3 + 2] * v[i * 3 + 2]), 1e-5f);
        (v[i * 3 + 1] > 0.0f ? above : below)++;
    }
    EXPECT_GT(above, below);
    ReleaseSkyboxMeshes();
    EXPECT_EQ(count, GetSkyboxDomeVertexCount());
    ReleaseSkyboxMeshes();
}

TEST(SkyboxRenderer, WithoutASunTheSkyHasNoLightColourAndLooksDownZ)
{
    SetupSkyboxLighting(GetGfxDevice());
    lightingtests::ExpectVector(Vector4f(0, 0, 0, 0), lightingtests::BuiltinVector("_LightColor0"));
    lightingtests::ExpectVector(Vector4f(0, 0, -1, 0), lightingtests::BuiltinVector("_WorldSpaceLightPos0"));
    lightingtests::ExpectVector(Vector4f(0, 0, 0, 0), lightingtests::BuiltinVector("kemra_SHAr"));
}
