/*
 * Tests the rules for drawing materials into albedo and emission images. The mode selects the
 * control vectors handed to the vertex and fragment stages, and together with a material's flags
 * it decides whether that material is drawn. The last test runs without a graphics device, where
 * rendering must fail cleanly and report it once.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GI/GIMetaPass.h"
#include "Tests/Support/LogCapture.h"

namespace
{
struct ControlCase
{
    int mode;
    bool albedoRender;
    Vector4f vertex;
    Vector4f fragment;
};

TEST(GIMetaPassTests, ControlVectorsFollowTheMetaMode)
{
    // The vertex vector sets x for the first UV layout and y otherwise. The fragment vector sets x
    // for albedo and y for emission. The extra bit 4 changes neither.
    const ControlCase cases[] = {
        {kGIMetaAlbedo, true, {0, 1, 0, 0}, {1, 0, 0, 0}},
        {kGIMetaRealtimeEmission, false, {0, 1, 0, 0}, {0, 1, 0, 0}},
        {kGIMetaRealtimeEmission | 4, false, {0, 1, 0, 0}, {0, 1, 0, 0}},
        {kGIMetaBakedEmission | kGIMetaFirstUVLayout, false, {1, 0, 0, 0}, {0, 1, 0, 0}},
        // The albedo render writes albedo whatever its mode says.
        {kGIMetaFirstUVLayout, true, {1, 0, 0, 0}, {1, 0, 0, 0}},
    };
    for (const ControlCase& c : cases)
    {
        const Vector4f vertex = GIMetaVertexControl(c.mode);
        const Vector4f fragment = GIMetaFragmentControl(c.mode, c.albedoRender);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(c.vertex[i], vertex[i]) << "mode " << c.mode << " component " << i;
            EXPECT_EQ(c.fragment[i], fragment[i]) << "mode " << c.mode << " component " << i;
        }
    }
}

TEST(GIMetaPassTests, OnlyEmittingMaterialsDrawInTheEmissionRender)
{
    struct Case
    {
        uint32_t flags;
        int mode;
        bool albedoRender;
        bool takesPart;
    };
    // In the emission render the material's real-time or baked flag must match the mode, and the
    // black flag overrules a match. The albedo render ignores the flags.
    const Case cases[] = {
        {kGIEmissiveIsBlack | kGIRealtimeEmissive, kGIMetaAlbedo, true, true},
        {0, kGIMetaAlbedo, true, true},
        {kGIRealtimeEmissive, kGIMetaRealtimeEmission, false, true},
        // The default flags: real-time emissive, but black.
        {kGIRealtimeEmissive | kGIEmissiveIsBlack, kGIMetaRealtimeEmission, false, false},
        {kGIBakedEmissive, kGIMetaRealtimeEmission, false, false},
        {kGIBakedEmissive, kGIMetaBakedEmission, false, true},
        {kGIRealtimeEmissive, kGIMetaBakedEmission, false, false},
        {kGIBakedEmissive | kGIEmissiveIsBlack, kGIMetaBakedEmission, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.takesPart, GIMaterialTakesPart(c.flags, c.mode, c.albedoRender))
            << "flags " << c.flags << " mode " << c.mode;
}

TEST(GIMetaPassTests, NoShaderHasNoMetaPass)
{
    EXPECT_EQ(-1, FindGIMetaPass(nullptr));
}

TEST(GIMetaPassTests, WithoutAGraphicsDeviceTheAlbedoRenderFailsWithItsError)
{
    // Filled with 7 so that a failed render which still wrote to the buffer would show.
    std::vector<uint8_t> pixels(4 * 4 * 4, 7);
    LogCapture log;
    EXPECT_FALSE(RenderGIMetaImage(Hash128(), 4, 4, kGIMetaAlbedo, pixels.data()));
    EXPECT_EQ(1u, log.CountContaining("Error: Global Illumination requires a graphics device to render albedo."));
    // The emission render relies on the albedo one having reported it.
    EXPECT_FALSE(RenderGIMetaImage(Hash128(), 4, 4, kGIMetaRealtimeEmission, pixels.data()));
    // Counts the messages of both calls: the second adds none.
    EXPECT_EQ(1u, log.Count());
    EXPECT_EQ(7, pixels[0]);
}
}  // namespace
