/*
 * Pins the stored form of RenderSettings: its bytes after a reset, its type tree, how data of
 * older versions converts on reading, and the limits CheckConsistency applies. The reader test
 * fills an object with unusual values, writes it to bytes, reads those into a second object and
 * compares what that one writes, which covers the stored fields without listing them. The version
 * test stores current data and then edits the generated tree, so that the reader takes the data
 * for an older file.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/ObjectTransfer.h"
#include "Tests/Runtime/Lighting/LightingTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tools/SerializedFileWriter/TypeTreeWriter.h"

using lightingtests::RenderSettingsFixture;

namespace
{
std::vector<uint8_t> Expected(std::initializer_list<int> values)
{
    return std::vector<uint8_t>(values.begin(), values.end());
}

// `from + count` must not pass the end of `bytes`, as the iterators are not checked. The reset
// test first asserts 300 bytes; its furthest slice ends at 140 + 16 = 156.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count)
{
    return std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + from + count);
}

// The node named `name` in the tree.
TypeTreeNode* FindNode(TypeTree& tree, const char* name)
{
    for (TypeTreeNode& node : tree.Nodes())
        if (std::strcmp(tree.GetString(node.m_NameStrOffset), name) == 0)
            return &node;
    return nullptr;
}

class RenderSettingsTransferTests : public RenderSettingsFixture
{
protected:
    // Settings far from the defaults in every field kind.
    void Fill(RenderSettings& target)
    {
        target.m_Fog = true;
        target.m_FogColor = ColorRGBAf(0.8f, 0.4f, 0.2f, 1.0f);
        target.m_FogMode = 1;
        target.m_FogDensity = 0.25f;
        target.m_LinearFogStart = 5.0f;
        target.m_LinearFogEnd = 55.0f;
        target.m_AmbientSkyColor = ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f);
        target.m_AmbientEquatorColor = ColorRGBAf(0.4f, 0.5f, 0.6f, 1.0f);
        target.m_AmbientGroundColor = ColorRGBAf(0.7f, 0.8f, 0.9f, 1.0f);
        target.m_AmbientIntensity = 0.5f;
        target.m_AmbientMode = 1;
        target.m_HaloStrength = 0.75f;
        target.m_FlareStrength = 2.0f;
        target.m_FlareFadeSpeed = 4.0f;
        target.m_ReflectionIntensity = 0.5f;
        target.m_DefaultReflectionMode = 1;
        target.m_DefaultReflectionResolution = 256;
        target.m_ReflectionBounces = 3;
        // Gives each coefficient its own value, 0.00, 0.01, 0.02 and so on, so that a reader which
        // shifts or swaps two of them produces different bytes when the object is written again.
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            target.m_AmbientProbe.sh[i] = 0.01f * (float)i;
    }
};
}

TEST_F(RenderSettingsTransferTests, TheStoredFormAfterResetIsThreeHundredBytesInFieldOrder)
{
    const std::vector<uint8_t> bytes = WriteObjectBytes(*settings);
    ASSERT_EQ(300u, bytes.size());
    // Little-endian: four bytes for the fog switch, then 0.5 three times and 1.0 for the colour,
    // mode 3, density 0.01 (0x3c23d70a), start 0 and end 300 (0x43960000). That is 4 + 16 + 4 x 4
    // = 36 bytes.
    EXPECT_EQ(Expected({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x00, 0x3f,
                  0x00, 0x00, 0x80, 0x3f, 0x03, 0x00, 0x00, 0x00, 0x0a, 0xd7, 0x23, 0x3c, 0x00, 0x00, 0x00, 0x00,
                  0x00, 0x00, 0x96, 0x43}),
        Slice(bytes, 0, 36));
    EXPECT_EQ(Expected({0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x40, 0x40}), Slice(bytes, 104, 12));
    EXPECT_EQ(Expected({0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f}),
        Slice(bytes, 140, 16));
}

TEST_F(RenderSettingsTransferTests, EveryReaderBringsTheSettingsBack)
{
    Fill(*settings);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*settings);

    RenderSettings* streamed = Make();
    ReadObjectBytes<StreamedReader>(*streamed, bytes);
    EXPECT_EQ(bytes, WriteObjectBytes(*streamed)) << "streamed";

    TypeTree tree;
    GenerateTypeTree(*settings, tree, 0);
    RenderSettings* viaTree = Make();
    ReadObjectWithTypeTree(tree, bytes, *viaTree);
    EXPECT_EQ(bytes, WriteObjectBytes(*viaTree)) << "type tree";

    std::vector<uint8_t> swapped = bytes;
    // Swapping needs the tree to know where each value starts and how wide it is. It works in
    // place on a copy, so `bytes` stays as the reference for the last comparison.
    ASSERT_TRUE(ByteSwapObjectData(TypeTreeIterator(tree), swapped.data(), swapped.size(), false));
    RenderSettings* viaSwap = Make();
    ReadObjectBytes<StreamedSwapReader>(*viaSwap, swapped);
    EXPECT_EQ(bytes, WriteObjectBytes(*viaSwap)) << "swapped";
}

TEST_F(RenderSettingsTransferTests, TheTreeIsVersionSixWithTheSceneSettingsFlagOnItsFields)
{
    TypeTree tree;
    GenerateTypeTree(*settings, tree, 0);
    EXPECT_STREQ("Base", tree.GetString(tree.Nodes()[0].m_NameStrOffset));
    EXPECT_STREQ("RenderSettings", tree.GetString(tree.Nodes()[0].m_TypeStrOffset));
    EXPECT_EQ(6, tree.Nodes()[0].m_Version);
    const struct
    {
        const char* name;
        bool flagged;
    } rows[] = {
        {"m_Fog", true}, {"m_FogColor", true}, {"m_FogMode", true}, {"m_FogDensity", true},
        {"m_LinearFogStart", true}, {"m_LinearFogEnd", true}, {"m_AmbientSkyColor", false},
        {"m_AmbientMode", false}, {"m_SkyboxMaterial", true}, {"m_HaloTexture", false}, {"m_SpotCookie", false},
        {"m_CustomReflection", true}, {"m_AmbientProbe", false}, {"m_GeneratedSkyboxReflection", true},
        {"m_Sun", false},
    };
    for (const auto& row : rows)
    {
        TypeTreeNode* node = FindNode(tree, row.name);
        ASSERT_NE(nullptr, node) << row.name;
        // Tests this one bit and ignores the others in the mask. The rows mix fields with and
        // without it, so setting it on the whole tree would fail as well as leaving it out.
        EXPECT_EQ(row.flagged, (node->m_MetaFlag & 0x800) != 0) << row.name;
    }
}

TEST_F(RenderSettingsTransferTests, OlderVersionsConvertInOrderAfterATreeRead)
{
    Fill(*settings);
    // 0.735357 is the sRGB curve applied to the filled 0.5: 1.055 x 0.5^(1/2.4) - 0.055. Up to
    // version 5 the reflection intensity takes it in either colour space, while the ambient
    // intensity takes it just in the flat, linear row. Version 6 leaves both at 0.5 though it is
    // flat and linear too.
    const struct
    {
        const char* name;
        int version;
        int mode;
        bool linear;
        bool renameSky;
        ColorRGBAf sky, equator, ground;
        int expectedMode;
        float ambientIntensity;
        float reflectionIntensity;
    } rows[] = {
        // Version 1 kept one colour under its old name: flat ambient of it, then
        // versions up to 5 store the reflection intensity linear.
        {"version 1", 1, 1, false, true, ColorRGBAf(0.1f, 0.2f, 0.3f, 1), ColorRGBAf(0.1f, 0.2f, 0.3f, 1),
            ColorRGBAf(0.1f, 0.2f, 0.3f, 1), 3, 0.5f, 0.735357f},
        // Flat ambient up to version 4 took the equator colour.
        {"version 4 flat", 4, 3, false, false, ColorRGBAf(0.4f, 0.5f, 0.6f, 1), ColorRGBAf(0.4f, 0.5f, 0.6f, 1),
            ColorRGBAf(0.7f, 0.8f, 0.9f, 1), 3, 0.5f, 0.735357f},
        // Linear space, trilight: only the reflection intensity converts.
        {"version 5 trilight linear", 5, 1, true, false, ColorRGBAf(0.1f, 0.2f, 0.3f, 1),
            ColorRGBAf(0.4f, 0.5f, 0.6f, 1), ColorRGBAf(0.7f, 0.8f, 0.9f, 1), 1, 0.5f, 0.735357f},
        {"version 5 flat linear", 5, 3, true, false, ColorRGBAf(0.1f, 0.2f, 0.3f, 1), ColorRGBAf(0.4f, 0.5f, 0.6f, 1),
            ColorRGBAf(0.7f, 0.8f, 0.9f, 1), 3, 0.735357f, 0.735357f},
        {"version 6", 6, 3, true, false, ColorRGBAf(0.1f, 0.2f, 0.3f, 1), ColorRGBAf(0.4f, 0.5f, 0.6f, 1),
            ColorRGBAf(0.7f, 0.8f, 0.9f, 1), 3, 0.5f, 0.5f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        settings->m_AmbientMode = row.mode;
        const std::vector<uint8_t> stored = WriteObjectBytes(*settings);
        TypeTree tree;
        GenerateTypeTree(*settings, tree, 0);
        // The bytes are in the current layout; lowering the root's version is what starts the
        // conversions. Tree and data are made anew for each row because this edit and the renaming
        // below would otherwise carry over.
        tree.Nodes()[0].m_Version = (int16_t)row.version;
        if (row.renameSky)
        {
            TypeTreeNode* sky = FindNode(tree, "m_AmbientSkyColor");
            ASSERT_NE(nullptr, sky);
            tree.InternString(sky->m_NameStrOffset, "m_AmbientLight");
        }
        // Has to be set before the read, since the conversion happens inside it, and goes back to
        // gamma right after so that the next row starts from there.
        SetActiveColorSpaceHook(row.linear ? &lightingtests::LinearSpace : &lightingtests::GammaSpace);
        RenderSettings* read = Make();
        ReadObjectWithTypeTree(tree, stored, *read);
        SetActiveColorSpaceHook(&lightingtests::GammaSpace);
        EXPECT_TRUE(row.sky == read->m_AmbientSkyColor);
        EXPECT_TRUE(row.equator == read->m_AmbientEquatorColor);
        EXPECT_TRUE(row.ground == read->m_AmbientGroundColor);
        EXPECT_EQ(row.expectedMode, read->m_AmbientMode);
        EXPECT_NEAR(row.ambientIntensity, read->m_AmbientIntensity, 1e-6f);
        EXPECT_NEAR(row.reflectionIntensity, read->m_ReflectionIntensity, 1e-6f);
    }
}

TEST_F(RenderSettingsTransferTests, CheckConsistencyClampsTheListedFields)
{
    // Bounces are held to 1 to 5, the resolution to at least 2, density and halo to 0 to 1. The
    // fog end is moved to start + 0.01 when it lies below the start, as 10 and 5 give 10.01; equal
    // values, as 7 and 7, stay.
    const struct
    {
        int bounces, resolution;
        float density, halo, start, end;
        int expectedBounces, expectedResolution;
        float expectedDensity, expectedHalo, expectedEnd;
    } rows[] = {
        {0, 1, -1.0f, 2.0f, 10.0f, 5.0f, 1, 2, 0.0f, 1.0f, 10.01f},
        {9, 128, 2.0f, -0.5f, 0.0f, 300.0f, 5, 128, 1.0f, 0.0f, 300.0f},
        {3, 2, 0.5f, 0.5f, 7.0f, 7.0f, 3, 2, 0.5f, 0.5f, 7.0f},
    };
    for (const auto& row : rows)
    {
        settings->m_ReflectionBounces = row.bounces;
        settings->m_DefaultReflectionResolution = row.resolution;
        settings->m_FogDensity = row.density;
        settings->m_HaloStrength = row.halo;
        settings->m_LinearFogStart = row.start;
        settings->m_LinearFogEnd = row.end;
        settings->CheckConsistency();
        EXPECT_EQ(row.expectedBounces, settings->m_ReflectionBounces);
        EXPECT_EQ(row.expectedResolution, settings->m_DefaultReflectionResolution);
        EXPECT_EQ(row.expectedDensity, settings->m_FogDensity);
        EXPECT_EQ(row.expectedHalo, settings->m_HaloStrength);
        EXPECT_FLOAT_EQ(row.expectedEnd, settings->m_LinearFogEnd);
    }
}
