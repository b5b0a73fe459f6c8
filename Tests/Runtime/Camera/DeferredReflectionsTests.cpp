// The deferred reflections' drawing order of probes and how each probe's
// box is drawn for where it lies along the camera's view.
#include <gtest/gtest.h>

#include "Runtime/Camera/DeferredReflections.h"
#include "Runtime/Camera/LightVolumeShapes.h"

namespace
{
DeferredReflectionProbe Probe(int importance, float halfSize, int32_t texture)
{
    DeferredReflectionProbe probe;
    probe.importance = importance;
    probe.entry.extent = Vector3f(halfSize, halfSize, halfSize);
    probe.entry.textureID = texture;
    return probe;
}
}

TEST(DeferredReflectionsTests, LowerImportanceFirstThenTheLargerBoxSoSmallerOnesBlendOver)
{
    dynamic_array<DeferredReflectionProbe> probes(kMemTempAlloc);
    // Textures name the probes; 4 and 5 are equal in both keys and keep their order.
    probes.push_back(Probe(2, 1.0f, 1));
    probes.push_back(Probe(1, 1.0f, 2));
    probes.push_back(Probe(1, 8.0f, 3));
    probes.push_back(Probe(0, 0.5f, 4));
    probes.push_back(Probe(0, 0.5f, 5));
    probes.push_back(Probe(1, 3.0f, 6));
    SortReflectionProbesForDeferred(probes);
    const int32_t expected[] = {4, 5, 3, 6, 2, 1};
    ASSERT_EQ(6u, probes.size());
    for (size_t i = 0; i < probes.size(); ++i)
        EXPECT_EQ(expected[i], probes[i].entry.textureID) << i;
}

TEST(DeferredReflectionsTests, ABoxIsAQuadMarkedOrSeenFromInsideByTheLimitsItsDepthRangeCrosses)
{
    // The camera at the origin looking along +z; limits 0.3 and 100. A box's
    // depth range is its centre's depth plus and minus its half diagonal.
    struct Case
    {
        const char* what;
        Vector3f center;
        float half;
        bool quad, mark, backFaces;
    };
    const float diagonal = std::sqrt(3.0f);
    const Case cases[] = {
        {"between the limits", {0, 0, 10}, 1.0f, false, true, false},
        {"holding the near limit", {0, 0, 1}, 1.0f, false, false, true},
        {"spanning both limits", {0, 0, 50}, 60.0f, true, false, false},
        {"reaching past the far limit only", {0, 0, 99}, 1.0f, false, false, false},
        // Depth is along the view axis only: off to the side still counts its depth.
        {"beside the camera", {20, 0, 0}, 1.0f, false, false, true},
        {"just before the near limit", {0, 0, 0.3f + diagonal + 0.01f}, 1.0f, false, true, false},
    };
    for (const Case& c : cases)
    {
        const ReflectionBoxDraw draw = ClassifyReflectionBox(Vector3f(0, 0, 1), Vector3f(0, 0, 0), 0.3f, 100.0f,
            c.center, Vector3f(c.half, c.half, c.half));
        EXPECT_EQ(c.quad, draw.quad) << c.what;
        EXPECT_EQ(c.mark, draw.mark) << c.what;
        EXPECT_EQ(c.backFaces, draw.backFaces) << c.what;
    }
}

TEST(DeferredReflectionsTests, TheBoxIsTheUnitCubeFacingOutward)
{
    const dynamic_array<Vector3f>& box = GetLightVolumeTriangles(kLightVolumeBox);
    ASSERT_EQ(36u, box.size());
    for (size_t i = 0; i < box.size(); i += 3)
    {
        for (int k = 0; k < 3; ++k)
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_FLOAT_EQ(0.5f, std::fabs(box[i + k][axis]));
        const Vector3f normal = Cross(box[i + 1] - box[i], box[i + 2] - box[i]);
        EXPECT_GT(Dot(normal, box[i]), 0.0f) << i;
    }
    EXPECT_FLOAT_EQ(0.5f, LightVolumeInradius(box));
}
