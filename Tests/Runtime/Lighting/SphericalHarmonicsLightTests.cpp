/*
 * Checks how lights are summed into spherical harmonics and how the 27 coefficients are stored.
 * The lighting tests build the expected sum from a single directional light and compare it with
 * what AddLightToSH adds, so attenuation, weight and direction come down to one intensity and one
 * vector. The storage tests write a known set and read it back, once as a plain stream and once
 * through a type tree.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Lighting/SphericalHarmonicsLight.h"
#include "Runtime/Serialize/Transfer/SphericalHarmonicsTraits.h"
#include "Tests/Runtime/Animation/AnimationTransferSupport.h"

namespace
{
SphericalHarmonicsL2 Directional(const Vector3f& direction, float intensity)
{
    SphericalHarmonicsL2 sh;
    // AddDirectionalLight adds to what is already there, so the sum has to start at zero.
    sh.SetZero();
    sh.AddDirectionalLight(direction, ColorRGBAf(intensity, intensity, intensity, intensity));
    return sh;
}

void ExpectSH(const SphericalHarmonicsL2& expected, const SphericalHarmonicsL2& actual)
{
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        EXPECT_NEAR(expected.sh[i], actual.sh[i], 1e-7f) << i;
}

LightSHRecord PointLight(const Vector3f& position, float range)
{
    LightSHRecord light;
    // The colour keeps its default, which the expected intensities below count as 1.
    light.type = 2;
    light.position = position;
    light.range = range;
    return light;
}
}

TEST(SphericalHarmonicsLightTests, LightsAreAttenuatedByTheirDistanceButNoLessThanTheBoundsHalfDiagonal)
{
    const Vector3f center(1.0f, 2.0f, 3.0f);
    const Vector3f extent(2.0f, 0.0f, 0.0f);
    // The extent's length, 2, is the half-diagonal; its square is the 4 in the first two rows. The
    // far light lies beyond it, at distance 10, so its own distance counts: 25 × 100 / 400 = 6.25
    // and 0.5 / 7.25 is about 0.069.
    const struct
    {
        const char* name;
        LightSHRecord light;
        float weight;
        Vector3f direction;
        float intensity;
    } rows[] = {
        // At the centre: no direction, attenuated as if at the half-diagonal.
        {"at the centre", PointLight(center, 10.0f), 1.0f, Vector3f(0, 0, 0), 1.0f / (1.0f + 25.0f * 4.0f / 100.0f)},
        // Range 1 within a half-diagonal of 2: 1 / (1 + 25 × 4), then × 1/4.
        {"range below the bounds", PointLight(center + Vector3f(1, 0, 0), 1.0f), 1.0f, Vector3f(1, 0, 0), 1.0f / 404.0f},
        {"far away", PointLight(center + Vector3f(0, 10, 0), 20.0f), 0.5f, Vector3f(0, 1, 0),
            0.5f / (1.0f + 25.0f * 100.0f / 400.0f)},
    };
    for (const auto& row : rows)
    {
        SphericalHarmonicsL2 sh;
        sh.SetZero();
        AddLightToSH(center, extent, row.light, sh, row.weight);
        SCOPED_TRACE(row.name);
        ExpectSH(Directional(row.direction, row.intensity), sh);
    }
}

TEST(SphericalHarmonicsLightTests, ADirectionalLightShinesFromBehindItsForwardAxisUnattenuated)
{
    LightSHRecord light;
    light.forward = Vector3f(0.0f, -1.0f, 0.0f);
    // Colour 2 times the weight 0.25 gives the expected 0.5.
    light.linearColor = ColorRGBAf(2.0f, 2.0f, 2.0f, 2.0f);
    RenderNodeQueueEntry node{};
    // Bounds 100 units off would make a fall-off with distance show in the result.
    node.worldBounds = AABB(Vector3f(100, 0, 0), Vector3f(1, 1, 1));
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    AddLightToSH(node, light, sh, 0.25f);
    ExpectSH(Directional(Vector3f(0, 1, 0), 0.5f), sh);
}

TEST(SphericalHarmonicsLightTests, CoefficientsAreNamedWithTwoCharacterIndices)
{
    SphericalHarmonicsL2 sh;
    TypeTree tree;
    GenerateTree(sh, tree);
    // The root, then one float per coefficient.
    ASSERT_EQ(28u, tree.Nodes().size());
    // Node 0 is the root, so coefficient i is node i + 1. One-digit indices are padded with a
    // space.
    EXPECT_STREQ("sh[ 0]", tree.GetString(tree.Nodes()[1].m_NameStrOffset));
    EXPECT_STREQ("sh[ 9]", tree.GetString(tree.Nodes()[10].m_NameStrOffset));
    EXPECT_STREQ("sh[10]", tree.GetString(tree.Nodes()[11].m_NameStrOffset));
    EXPECT_STREQ("sh[26]", tree.GetString(tree.Nodes()[27].m_NameStrOffset));
    EXPECT_STREQ("float", tree.GetString(tree.Nodes()[27].m_TypeStrOffset));
    EXPECT_EQ(0u, tree.Nodes()[27].m_MetaFlag);
}

TEST(SphericalHarmonicsLightTests, EveryReaderBringsTheCoefficientsBackAndATreeWithoutOneKeepsIt)
{
    SphericalHarmonicsL2 written;
    // Quarter steps from -1 to 5.5 are exact as floats and all differ, so the bytes can be
    // compared and a swapped pair would show.
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        written.sh[i] = 0.25f * (float)i - 1.0f;
    const std::vector<uint8_t> bytes = WriteBytes(written);
    ASSERT_EQ(108u, bytes.size());
    SphericalHarmonicsL2 streamed;
    ReadBytes<StreamedReader>(bytes, streamed);
    EXPECT_EQ(0, std::memcmp(&written, &streamed, sizeof(written)));

    // A stored tree without "sh[26]": that coefficient keeps its value.
    TypeTree tree;
    GenerateTree(written, tree);
    // The last node is sh[26]; the data below loses the matching four bytes.
    tree.Nodes().resize_uninitialized(tree.Nodes().size() - 1);
    SphericalHarmonicsL2 partial;
    partial.SetZero();
    // 7 is not among the written values, so it cannot have come from the data.
    partial.sh[26] = 7.0f;
    const std::vector<uint8_t> shorter(bytes.begin(), bytes.end() - 4);
    ReadRecordWithTree(tree, shorter, partial);
    EXPECT_EQ(written.sh[25], partial.sh[25]);
    EXPECT_EQ(7.0f, partial.sh[26]);
}
