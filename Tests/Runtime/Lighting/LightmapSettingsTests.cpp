/*
 * Checks how lightmap settings keep one combined list for several scenes: appending and removing
 * ranges, shifting the renderers' baked and realtime indices to match, and choosing textures and
 * decode values for the shader. The fixture puts fresh settings in the global manager slot,
 * because the load and unload steps are static and work on whatever settings stand there. Tests of
 * single rules call the settings directly, while the later ones go through AfterSceneLoad and
 * SceneWillUnload. The last test writes the settings to bytes and brings them back through several
 * readers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/CullingScene.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Tests/Runtime/Lighting/LightingTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/SerializedFileWriter/TypeTreeWriter.h"

namespace
{
constexpr int kMeshRendererClassID = 23;

// Owns what its Make functions create and deletes it at tear-down, so tests never delete these
// objects themselves. Gamma space is the starting point; a test that changes the hook need not put
// it back.
class LightmapSettingsTests : public testing::Test
{
protected:
    void SetUp() override
    {
        SetActiveColorSpaceHook(&lightingtests::GammaSpace);
        m_Saved = GetManagerFromContext(kLightmapSettings);
        current = MakeSettings();
        SetManagerInContext(kLightmapSettings, current);
    }
    void TearDown() override
    {
        // The slot gets its former manager before anything is deleted, since `current` is among
        // the objects made.
        SetManagerInContext(kLightmapSettings, m_Saved);
        for (Object* made : m_Made)
            DeleteObject(made);
        SetActiveColorSpaceHook(nullptr);
    }
    // The class ID decides what is created and T only how it is seen, so the two have to agree: a
    // mesh renderer's ID goes with the base type Renderer.
    template<class T>
    T* Make(int classID)
    {
        T* made = static_cast<T*>(CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault));
        made->Reset();
        // Put at the front so that tear-down deletes the newest first, such as a texture before
        // the settings made earlier.
        m_Made.insert(m_Made.begin(), made);
        return made;
    }
    LightmapSettings* MakeSettings() { return Make<LightmapSettings>(LightmapSettings::kClassID); }
    Renderer* MakeRenderer(uint16_t baked, uint16_t realtime)
    {
        Renderer* renderer = Make<Renderer>(kMeshRendererClassID);
        renderer->SetLightmapIndex(baked);
        renderer->SetRealtimeLightmapIndex(realtime);
        return renderer;
    }
    // The entries name no textures; they serve where only the number of lightmaps matters.
    std::vector<LightmapData> Lightmaps(int count)
    {
        return std::vector<LightmapData>(static_cast<size_t>(count));
    }
    // A scene mapping of `systems` systems, one renderer and one atlas each.
    static void FillMapping(EnlightenSceneMapping& mapping, int systems)
    {
        const size_t count = static_cast<size_t>(systems);
        std::vector<EnlightenRendererInformation> renderers(count);
        std::vector<EnlightenSystemInformation> records(count);
        std::vector<EnlightenSystemAtlasInformation> atlases(count);
        for (int i = 0; i < systems; ++i)
        {
            // The lists point at one another by position. With two systems, renderer 1 names
            // system 1, whose record starts at renderer 1 with a length of 1 and names atlas 1,
            // which names system 1 in turn.
            renderers[size_t(i)].systemId = i;
            records[size_t(i)].rendererIndex = uint32_t(i);
            records[size_t(i)].rendererSize = 1;
            records[size_t(i)].atlasIndex = i;
            atlases[size_t(i)].firstSystemId = i;
        }
        // A failed assertion leaves this helper only; the calling test goes on.
        ASSERT_TRUE(mapping.SetLists(renderers.data(), renderers.size(), records.data(), records.size(),
            atlases.data(), atlases.size(), nullptr, 0));
    }

    LightmapSettings* current = nullptr;

private:
    Object* m_Saved = nullptr;
    std::vector<Object*> m_Made;
};
}

TEST_F(LightmapSettingsTests, ResetGivesTheDefaults)
{
    EXPECT_EQ(1, current->GetLightmapsMode());
    EXPECT_EQ(25, current->GetRuntimeCPUUsage());
    const GISettings& gi = current->GetGISettings();
    EXPECT_EQ(1.0f, gi.m_BounceScale);
    EXPECT_EQ(1.0f, gi.m_IndirectOutputScale);
    EXPECT_TRUE(gi.m_EnableBakedLightmaps);
    EXPECT_TRUE(gi.m_EnableRealtimeLightmaps);
    // The global accessors hand out the settings in the manager slot and the very GI settings
    // inside them, not a copy.
    EXPECT_EQ(&gi, GetGISettings());
    EXPECT_EQ(current, GetLightmapSettings());
    EXPECT_EQ(current, GetLightmapSettingsPtr());
}

// The rows show that realtime lightmaps have to be on in either mode, and that mode 1 also needs
// baked lightmaps off. Mode 0 gives true with both switches on, where mode 1 gives false.
TEST_F(LightmapSettingsTests, RealtimeEnvironmentLightingFollowsTheModesAndSwitches)
{
    const struct
    {
        uint32_t mode;
        bool baked, realtime, expected;
    } rows[] = {
        {0, true, true, true}, {0, true, false, false}, {1, true, true, false}, {1, false, true, true},
        {1, false, false, false},
    };
    for (const auto& row : rows)
    {
        GISettings gi;
        gi.m_EnvironmentLightingMode = row.mode;
        gi.m_EnableBakedLightmaps = row.baked;
        gi.m_EnableRealtimeLightmaps = row.realtime;
        EXPECT_EQ(row.expected, gi.UsesRealtimeEnvironmentLighting()) << row.mode << row.baked << row.realtime;
    }
}

// Scale and exponent depend on the texture's format, its stored color space and the active space.
// Format 1 stored in space 1 scales by 2 in gamma and by 4.59479, which is 2 to the power 2.2, in
// linear. Format 2 in linear scales by 5 to the power 2.2, 34.493244. Format 7 stored in space 0
// keeps 2 even in linear, and format 4 is told apart by -1 in z.
TEST_F(LightmapSettingsTests, DecodeValuesFollowTheFirstLightmapsFormat)
{
    // No lightmaps are set yet, so this is the fallback: scale 1, the same as for format 0.
    lightingtests::ExpectVector(Vector4f(1.0f, 0.01f, 0.0f, 0.0f), current->GetLightmapDecodeValues());
    const struct
    {
        int format;
        int colorSpace;
        bool linear;
        Vector4f expected;
    } rows[] = {
        {0, 1, true, Vector4f(1.0f, 0.01f, 0.0f, 0.0f)},
        {1, 1, true, Vector4f(4.59479f, 0.01f, 0.0f, 0.0f)},
        {1, 1, false, Vector4f(2.0f, 0.01f, 0.0f, 0.0f)},
        {7, 0, true, Vector4f(2.0f, 0.01f, 0.0f, 0.0f)},
        {2, 1, true, Vector4f(34.493244f, 2.2f, 0.0f, 0.0f)},
        {5, 1, false, Vector4f(5.0f, 1.0f, 0.0f, 0.0f)},
        {4, 1, true, Vector4f(2.0f, 0.01f, -1.0f, 0.0f)},
    };
    for (const auto& row : rows)
    {
        Texture2D* texture = Make<Texture2D>(Texture2D::kClassID);
        texture->SetUsageMode(row.format);
        texture->SetStoredColorSpaceNoDirtyNoApply(row.colorSpace);
        std::vector<LightmapData> lightmaps(1);
        lightmaps[0].m_Lightmap = PPtr<Texture2D>(texture);
        current->SetLightmaps(lightmaps);
        // Switched after the lightmaps are set, so the values have to follow the space in force
        // when they are asked for, not the one at the time of setting.
        SetActiveColorSpaceHook(row.linear ? &lightingtests::LinearSpace : &lightingtests::GammaSpace);
        lightingtests::ExpectVector(row.expected, current->GetLightmapDecodeValues(), 1e-4f);
        // The realtime values take no account of the texture: the scale stays 5 and the exponent
        // is 1 in linear and 1 / 2.2 = 0.4545454 in gamma.
        lightingtests::ExpectVector(row.linear ? Vector4f(5.0f, 1.0f, 0.0f, 0.0f) : Vector4f(5.0f, 0.4545454f, 0.0f, 0.0f),
            LightmapSettings::GetDynamicLightmapDecodeValues());
    }
}

TEST_F(LightmapSettingsTests, UnresolvedLightmapsBindTheBlackTexture)
{
    Texture2D* texture = Make<Texture2D>(Texture2D::kClassID);
    std::vector<LightmapData> lightmaps(2);
    lightmaps[0].m_Lightmap = PPtr<Texture2D>(texture);
    // An instance ID no object here was given, so the reference is set but does not resolve. The
    // other two missing textures are plain null references; both kinds have to end at the black
    // texture.
    lightmaps[1].m_IndirectLightmap = PPtr<Texture2D>::FromInstanceID(987654);
    current->SetLightmaps(lightmaps);
    const std::vector<LightmapSettings::LightmapPair>& ids = current->GetLightmapTextureIDs();
    ASSERT_EQ(2u, ids.size());
    EXPECT_EQ(texture->GetTextureID(), ids[0].color);
    EXPECT_EQ(GetBuiltinBlackTextureID(), ids[0].direction);
    EXPECT_EQ(GetBuiltinBlackTextureID(), ids[1].color);
    EXPECT_EQ(GetBuiltinBlackTextureID(), ids[1].direction);
}

// 65533 lightmaps take the indices 0 to 0xFFFC and so stay below the reserved 0xFFFE and 0xFFFF.
// 65523 + 10 just fits; 65523 + 11 = 65534 is refused as a whole and the list keeps its 65523.
TEST_F(LightmapSettingsTests, AppendStopsShortOfTheReservedIndices)
{
    const struct
    {
        int added;
        bool accepted;
        size_t total;
    } rows[] = {{10, true, 65533}, {11, false, 65523}};
    for (const auto& row : rows)
    {
        LightmapSettings* settings = MakeSettings();
        ASSERT_TRUE(settings->AppendLightmaps(1, Lightmaps(65523)));
        // Starts after the first append, so only messages of the append under test are counted.
        LogCapture log;
        EXPECT_EQ(row.accepted, settings->AppendLightmaps(2, Lightmaps(row.added)));
        EXPECT_EQ(row.total, settings->GetLightmaps().size());
        EXPECT_EQ(row.accepted ? 0u : 1u,
            log.CountContaining("Can't append " + std::to_string(row.added) +
                " lightmaps, since that would exceed the 65533 lightmaps limit."));
    }
}

// The ranges begin as scene 1 at 0 to 1, scene 2 at 2 to 4 and scene 3 at 5 to 8. The result tells
// the caller how to shift renderers: the first old index behind the removed range and the change
// to add.
TEST_F(LightmapSettingsTests, RemovingAScenesLightmapsRebasesTheLaterRanges)
{
    ASSERT_TRUE(current->AppendLightmaps(1, Lightmaps(2)));
    ASSERT_TRUE(current->AppendLightmaps(2, Lightmaps(3)));
    ASSERT_TRUE(current->AppendLightmaps(3, Lightmaps(4)));
    // An unknown scene removes nothing; -1 with a change of 0 means no renderer has to move.
    EXPECT_EQ((std::pair<int, int>(-1, 0)), current->RemoveSceneLightmaps(9));
    // Indices from 5 on lose 3, so scene 3 now begins at 2 and six lightmaps are left.
    EXPECT_EQ((std::pair<int, int>(5, -3)), current->RemoveSceneLightmaps(2));
    ASSERT_EQ(2u, current->GetSceneLightmapRanges().size());
    EXPECT_EQ(2, current->GetSceneLightmapRanges()[1].firstIndex);
    EXPECT_EQ(6u, current->GetLightmaps().size());
    EXPECT_EQ(6u, current->GetLightmapTextureIDs().size());
    // The last range has nothing behind it, so the answer is again -1 and 0 although four
    // lightmaps were removed.
    EXPECT_EQ((std::pair<int, int>(-1, 0)), current->RemoveSceneLightmaps(3));
    EXPECT_EQ(2u, current->GetLightmaps().size());
}

// Only indices from `first` on move: with first 3 and change -2, index 5 becomes 3 and index 2
// stays. The reserved values 0xFFFF and 0xFFFE stay whatever the change. 0xFFF0 + 0x0D = 0xFFFD is
// still allowed, while + 0x0E gives the reserved 0xFFFE and + 0x20 passes 16 bits; both become
// 0xFFFF and count as an overflow.
TEST_F(LightmapSettingsTests, EachHalfShiftsOnItsOwnAndNeverLandsOnTheReservedValues)
{
    const struct
    {
        uint16_t index;
        int first, delta;
        uint16_t expected;
        int overflows;
    } rows[] = {
        {3, 0, 4, 7, 0},
        {0xFFFF, 0, 4, 0xFFFF, 0},
        {0xFFFE, 0, 4, 0xFFFE, 0},
        {0xFFF0, 0, 0x20, 0xFFFF, 1},
        {0xFFF0, 0, 0x0E, 0xFFFF, 1},
        {0xFFF0, 0, 0x0D, 0xFFFD, 0},
        {2, 3, -2, 2, 0},
        {5, 3, -2, 3, 0},
    };
    for (const auto& row : rows)
    {
        int overflows = 0;
        EXPECT_EQ(row.expected, LightmapSettings::ShiftLightmapIndex(row.index, row.first, row.delta, overflows))
            << row.index << " + " << row.delta;
        EXPECT_EQ(row.overflows, overflows) << row.index;
    }
}

// The baked and realtime halves move by different amounts: 0x20 lightmaps and two systems are
// already there. So baked 1 becomes 0x21 and realtime 0 becomes 2, and the two reserved values
// stay.
TEST_F(LightmapSettingsTests, AnAdditiveLoadShiftsItsRenderersAndAppends)
{
    ASSERT_TRUE(current->AppendLightmaps(1, Lightmaps(0x20)));
    FillMapping(current->GetEnlightenSceneMapping(), 2);
    // Scene 1 has its lightmap range from the append already. The two ranges counted at the end
    // show that this call leaves it with one.
    current->TakeSceneOwnership(1);

    LightmapSettings* loaded = MakeSettings();
    loaded->SetLightmaps(Lightmaps(3));
    FillMapping(loaded->GetEnlightenSceneMapping(), 1);
    Renderer* plain = MakeRenderer(1, 0);
    Renderer* unlit = MakeRenderer(0xFFFF, 0xFFFE);
    // The baked half overflows, 0xFFF0 + 0x20, and falls back to 0xFFFF with one warning, while
    // the realtime half still moves from 7 to 9.
    Renderer* overflowing = MakeRenderer(0xFFF0, 7);
    // Stands for what the load brought in. The loaded settings and the renderers to shift are
    // found through this queue, so renderers outside it are not part of the load.
    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (Object* object : std::initializer_list<Object*>{loaded, plain, unlit, overflowing})
        queue.Add(*object);

    LogCapture log;
    LightmapSettings::AfterSceneLoad(2, queue, 1);
    EXPECT_EQ(0x21, plain->GetLightmapIndex());
    EXPECT_EQ(2, plain->GetRealtimeLightmapIndex());
    EXPECT_EQ(0xFFFF, unlit->GetLightmapIndex());
    EXPECT_EQ(0xFFFE, unlit->GetRealtimeLightmapIndex());
    EXPECT_EQ(0xFFFF, overflowing->GetLightmapIndex());
    EXPECT_EQ(9, overflowing->GetRealtimeLightmapIndex());
    EXPECT_EQ(1u, log.CountContaining("would reach the reserved values"));
    // 0x20 + 3 lightmaps and 2 + 1 systems: the loaded settings' content now belongs to the
    // current ones.
    EXPECT_EQ(0x23u, current->GetLightmaps().size());
    EXPECT_EQ(3u, current->GetEnlightenSceneMapping().GetSystems().size());
    ASSERT_EQ(2u, current->GetSceneLightmapRanges().size());
    EXPECT_EQ(0x20, current->GetSceneLightmapRanges()[1].firstIndex);
}

// A different mode does not stop the load: the lightmap is appended all the same, giving a size of
// 1, and only the mode of the loaded settings is dropped.
TEST_F(LightmapSettingsTests, AModeMismatchWarnsOnceAndKeepsTheCurrentMode)
{
    current->SetLightmapsMode(1);
    LightmapSettings* loaded = MakeSettings();
    loaded->SetLightmapsMode(2);
    loaded->SetLightmaps(Lightmaps(1));
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*loaded);
    LogCapture log;
    LightmapSettings::AfterSceneLoad(2, queue, 5);
    EXPECT_EQ(1u, log.CountContaining("The loaded level has a different lightmaps mode than the current one. Current: 1. "
                                      "Loaded: 2. Will use: 1."));
    EXPECT_EQ(1, current->GetLightmapsMode());
    EXPECT_EQ(1u, current->GetLightmaps().size());
}

// Here the settings in the slot are the scene's own, so nothing is appended or shifted. The four
// lightmaps and two systems already there are recorded as the range of scene 7, which a later
// unload needs to find them.
TEST_F(LightmapSettingsTests, ASingleLoadMakesTheSceneTheOwner)
{
    current->SetLightmaps(Lightmaps(4));
    FillMapping(current->GetEnlightenSceneMapping(), 2);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    LightmapSettings::AfterSceneLoad(7, queue, 0);
    ASSERT_EQ(1u, current->GetSceneLightmapRanges().size());
    EXPECT_EQ(7, current->GetSceneLightmapRanges()[0].sceneHandle);
    EXPECT_EQ(4, current->GetSceneLightmapRanges()[0].count);
    ASSERT_EQ(1u, current->GetEnlightenSceneMapping().GetSceneSystemRanges().size());
    EXPECT_EQ(2, current->GetEnlightenSceneMapping().GetSceneSystemRanges()[0].count);

    // Settings without lightmaps or systems get no range, so no entry with a count of 0 has to be
    // handled later. Replacing the manager is undone by the tear-down.
    LightmapSettings* empty = MakeSettings();
    SetManagerInContext(kLightmapSettings, empty);
    LightmapSettings::AfterSceneLoad(8, queue, 2);
    EXPECT_TRUE(empty->GetSceneLightmapRanges().empty());
    EXPECT_TRUE(empty->GetEnlightenSceneMapping().GetSceneSystemRanges().empty());
}

// The ranges are 0 to 1, 2 to 4 and 5. Unloading scene 2 takes out three, so index 5 becomes 2,
// while index 1 lies before the gap and 0xFFFF means no lightmap.
TEST_F(LightmapSettingsTests, UnloadingShiftsTheLaterRenderersBack)
{
    ASSERT_TRUE(current->AppendLightmaps(1, Lightmaps(2)));
    ASSERT_TRUE(current->AppendLightmaps(2, Lightmaps(3)));
    ASSERT_TRUE(current->AppendLightmaps(3, Lightmaps(1)));
    Renderer* first = MakeRenderer(1, 0xFFFF);
    Renderer* later = MakeRenderer(5, 0xFFFF);
    Renderer* none = MakeRenderer(0xFFFF, 0xFFFF);
    CullingScene& scene = GetCullingScene();
    // The unload reaches the renderers through the culling scene, so they have to be added by hand
    // here. The braces run from left to right, so the handles come in the order of adding.
    const int handles[] = {scene.AddRenderer(*first), scene.AddRenderer(*later), scene.AddRenderer(*none)};
    LightmapSettings::SceneWillUnload(2);
    EXPECT_EQ(1, first->GetLightmapIndex());
    EXPECT_EQ(2, later->GetLightmapIndex());
    EXPECT_EQ(0xFFFF, none->GetLightmapIndex());
    // The last range leaves every other index as it was.
    LightmapSettings::SceneWillUnload(3);
    EXPECT_EQ(1, first->GetLightmapIndex());
    EXPECT_EQ(2, later->GetLightmapIndex());
    // Removal moves the last node into the gap: last first.
    for (int i = 2; i >= 0; --i)
        scene.RemoveRenderer(handles[i]);
}

// The bytes of the first settings are the measure: whatever a reader brings back has to write the
// same bytes again, which also covers fields with no check of their own.
TEST_F(LightmapSettingsTests, EveryReaderBringsTheSettingsBackAndVersionThreeReadsModeOne)
{
    current->SetLightmapsMode(3);
    GISettings gi;
    gi.m_BounceScale = 2.0f;
    gi.m_EnableRealtimeLightmaps = true;
    current->SetGISettings(gi);
    std::vector<LightmapData> lightmaps(2);
    // Instance ID 0 is a null reference, so the bytes need no texture object to be read back.
    lightmaps[1].m_Lightmap = PPtr<Texture2D>::FromInstanceID(0);
    current->SetLightmaps(lightmaps);
    FillMapping(current->GetEnlightenSceneMapping(), 2);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*current);

    LightmapSettings* streamed = MakeSettings();
    ReadObjectBytes<StreamedReader>(*streamed, bytes);
    EXPECT_EQ(bytes, WriteObjectBytes(*streamed));
    EXPECT_EQ(3, streamed->GetLightmapsMode());
    EXPECT_EQ(2u, streamed->GetEnlightenSceneMapping().GetSystems().size());

    TypeTree tree;
    GenerateTypeTree(*current, tree, 0);
    std::vector<uint8_t> swapped = bytes;
    // The tree gives the size of each field, which the swap needs to turn the right groups of
    // bytes around. Swapped data read by the swapping reader has to come out as the original.
    ASSERT_TRUE(ByteSwapObjectData(TypeTreeIterator(tree), swapped.data(), swapped.size(), false));
    LightmapSettings* viaSwap = MakeSettings();
    ReadObjectBytes<StreamedSwapReader>(*viaSwap, swapped);
    EXPECT_EQ(bytes, WriteObjectBytes(*viaSwap));
    EXPECT_STREQ("LightmapSettings", tree.GetString(tree.Nodes()[0].m_TypeStrOffset));
    EXPECT_EQ(6, tree.Nodes()[0].m_Version);
    const struct
    {
        int version;
        int mode;
        bool baked, realtime;
    } rows[] = {{6, 3, true, true}, {4, 3, true, true}, {3, 1, true, true}, {1, 1, true, false}};
    // The bytes stay those written above; only the version claimed by the root node changes. So
    // the stored mode 3 is taken for versions 6 and 4 but read as 1 for 3 and 1, and version 1
    // also turns realtime lightmaps off although the data says on.
    for (const auto& row : rows)
    {
        // Changes the shared tree in place, so this loop has to come after the checks of the
        // current version.
        tree.Nodes()[0].m_Version = int16_t(row.version);
        LightmapSettings* read = MakeSettings();
        ReadObjectWithTypeTree(tree, bytes, *read);
        EXPECT_EQ(row.mode, read->GetLightmapsMode()) << row.version;
        EXPECT_EQ(row.baked, read->GetGISettings().m_EnableBakedLightmaps) << row.version;
        EXPECT_EQ(row.realtime, read->GetGISettings().m_EnableRealtimeLightmaps) << row.version;
        EXPECT_EQ(2.0f, read->GetGISettings().m_BounceScale);
        EXPECT_EQ(2u, read->GetEnlightenSceneMapping().GetSystems().size());
    }
}
