/*
 * Checks what setting up a node's lightmaps leaves behind: the keywords in the pass context and
 * the textures among the device's built-in parameters. The settings first get their modes and
 * their lists of baked and realtime lightmaps; SetupForNode then takes a node's two indices into
 * those lists. The first test starts with every keyword of the groups on, so one that is not
 * cleared shows up. The second keeps one device throughout, so a slot that a call does not write
 * keeps its earlier value.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Lighting/LightmapSettings.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
std::vector<int> GroupBits(const ShaderKeywordSet& keywords)
{
    // Filled in rising keyword order, so it compares directly with a case's list.
    std::vector<int> bits;
    for (int keyword = LightmapSettings::kLightmapOff; keyword <= LightmapSettings::kDynamicLightmapOn; ++keyword)
        if (keywords.IsEnabled(keyword))
            bits.push_back(keyword);
    return bits;
}
}

// Each call leaves exactly one keyword of each group (13-14, 15-17, 18-19),
// whatever was set before, and binds the node's lightmaps.
TEST(LightmapSetupTests, EachGroupKeepsOneKeyword)
{
    const struct
    {
        const char* name;
        uint16_t baked;
        int16_t realtime;
        int lightmapsMode, directionalMode;
        std::vector<int> bits;
    } cases[] = {
        {"none", 0xFFFF, -1, 0, 1, {13, 15, 18}},
        {"probes only", 0xFFFE, -1, 0, 1, {13, 15, 18}},
        {"beyond the list", 9, -1, 0, 1, {14, 16, 18}},
        {"separate with realtime", 0, 0, 0, 2, {14, 17, 19}},
        {"dual lightmaps", 0, -1, 2, 2, {14, 15, 18}},
        {"realtime only, non-directional", 0xFFFF, 1, 0, 0, {13, 15, 19}},
        {"realtime only, combined", 0xFFFF, 0, 0, 1, {13, 16, 19}},
    };
    // Each list holds one entry, so baked index 9 is beyond it; the node still counts as
    // lightmapped and gets keyword 14.
    const LightmapSettings::LightmapPair pairs[] = {{7, 8}};
    const LightmapSettings::RealtimeLightmap realtime[] = {{21, 22, 23}};
    for (const auto& c : cases)
    {
        RecordingGfxDevice device;
        LightmapSettings settings(kMemTempAlloc);
        settings.SetLightmapsMode(c.lightmapsMode);
        settings.SetDirectionalMode(c.directionalMode);
        settings.SetLightmapTextureIDs(pairs, 1);
        settings.SetDynamicGITextures(realtime, 1);
        ShaderPassContext context;
        for (int keyword = 13; keyword <= 19; ++keyword)
            context.keywords.Enable(keyword);
        settings.SetupForNode(device, c.baked, c.realtime, context);
        EXPECT_EQ(c.bits, GroupBits(context.keywords)) << c.name;
    }
}

TEST(LightmapSetupTests, TheNodesLightmapsBecomeTheBuiltinTextures)
{
    const LightmapSettings::LightmapPair pairs[] = {{7, 8}};
    const LightmapSettings::RealtimeLightmap realtime[] = {{21, 22, 23}};
    LightmapSettings settings(kMemTempAlloc);
    settings.SetLightmapTextureIDs(pairs, 1);
    settings.SetDynamicGITextures(realtime, 1);
    ShaderPassContext context;
    RecordingGfxDevice device;
    BuiltinShaderParams& params = device.GetBuiltinParamValues();

    // Non-directional: the realtime direction and normal slots stay as they were.
    params.GetTextureParam(13).textureID = 99;
    settings.SetupForNode(device, 0, 0, context);
    // The baked pair lands in slots 10 and 11, the first realtime texture in slot 12.
    EXPECT_EQ(7, params.GetTextureParam(10).textureID);
    EXPECT_EQ(8, params.GetTextureParam(11).textureID);
    EXPECT_EQ(2, params.GetTextureParam(10).dimension);
    EXPECT_EQ(21, params.GetTextureParam(12).textureID);
    EXPECT_EQ(99, params.GetTextureParam(13).textureID);

    // With mode 2 the same node now replaces the 99 in slot 13 with 22 and fills slot 14 as well.
    settings.SetDirectionalMode(2);
    settings.SetupForNode(device, 0, 0, context);
    EXPECT_EQ(22, params.GetTextureParam(13).textureID);
    EXPECT_EQ(23, params.GetTextureParam(14).textureID);

    // An index beyond the lists binds the empty default entry.
    settings.SetupForNode(device, 3, 5, context);
    EXPECT_EQ(0, params.GetTextureParam(10).textureID);
    EXPECT_EQ(0, params.GetTextureParam(12).textureID);
}
