/*
 * Checks how lists of renderers, systems, atlases and terrain chunks, which refer to each other by
 * index, are accepted, searched, merged and split. MappingLists builds the lists by hand and hands
 * them over through Into, which answers whether they were consistent. The lookup tests then query
 * by index, instance ID or hash. The merge and removal tests follow the indices as rows are
 * appended or taken out, since each stored index has to shift by the number of rows added or
 * removed before it. The last test breaks one index at a time and expects an emptied mapping.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "Tests/Support/LogCapture.h"

namespace
{
Hash128 HashOf(uint8_t value)
{
    Hash128 hash;
    hash.bytes[0] = value;
    // The same non-zero byte in each hash, so that none is all zeros, even for value 0.
    hash.bytes[15] = 0x5A;
    return hash;
}

// Lists as a scene stores them, each record's indices given by hand.
struct MappingLists
{
    std::vector<EnlightenRendererInformation> renderers;
    std::vector<EnlightenSystemInformation> systems;
    std::vector<EnlightenSystemAtlasInformation> atlases;
    std::vector<EnlightenTerrainChunksInformation> chunks;

    void AddRenderer(int32_t instanceID, int systemId, float scale = 1.0f)
    {
        EnlightenRendererInformation record;
        record.renderer = PPtr<Object>::FromInstanceID(instanceID);
        // Only the renderer's side of the link. The range given to AddSystem must cover this row
        // for the two to agree.
        record.systemId = systemId;
        record.dynamicLightmapSTInSystem = Vector4f(scale, scale, 0.0f, 0.0f);
        renderers.push_back(record);
    }
    void AddSystem(uint32_t first, uint32_t size, int atlas, uint8_t hash)
    {
        EnlightenSystemInformation system;
        // The system owns rendererSize rows of the renderer list, starting at rendererIndex.
        system.rendererIndex = first;
        system.rendererSize = size;
        system.atlasIndex = atlas;
        system.inputSystemHash = HashOf(hash);
        // Kept 100 above the input hash so a test can tell the two apart. The sum wraps at 256, so
        // distinct values need distinct inputs.
        system.radiositySystemHash = HashOf(uint8_t(hash + 100));
        systems.push_back(system);
    }
    void AddAtlas(int firstSystem, int size = 64)
    {
        EnlightenSystemAtlasInformation atlas;
        atlas.firstSystemId = firstSystem;
        atlas.atlasSize = size;
        atlases.push_back(atlas);
    }
    bool Into(EnlightenSceneMapping& mapping) const
    {
        return mapping.SetLists(renderers.data(), renderers.size(), systems.data(), systems.size(), atlases.data(),
            atlases.size(), chunks.data(), chunks.size());
    }
};

// Two systems in one atlas; renderers 10 and 11 in the first, 12 in the second.
MappingLists TwoSystems(uint8_t hashBase)
{
    MappingLists lists;
    lists.AddRenderer(10, 0);
    lists.AddRenderer(11, 0);
    lists.AddRenderer(12, 1);
    lists.AddSystem(0, 2, 0, hashBase);
    // This range starts where the first ends: row 2, one renderer. Its hash is one above hashBase.
    lists.AddSystem(2, 1, 0, uint8_t(hashBase + 1));
    lists.AddAtlas(0);
    return lists;
}
}

TEST(GIMappingTests, LookupsOutsideTheListsAnswerNullAndZero)
{
    EnlightenSceneMapping mapping;
    ASSERT_TRUE(TwoSystems(1).Into(mapping));
    // With two systems, 2 is the first index past the end.
    for (int index : {-1, 2, 99})
    {
        EXPECT_EQ(nullptr, mapping.GetSystemRenderer(index)) << index;
        EXPECT_EQ(0, mapping.GetSystemRendererCount(index)) << index;
    }
    EXPECT_EQ(2, mapping.GetSystemRendererCount(0));
    // The answer is the first renderer of the system's range: system 1 starts at row 2, which
    // holds ID 12.
    EXPECT_EQ(12, mapping.GetSystemRenderer(1)->renderer.GetInstanceID());
    EXPECT_EQ(nullptr, mapping.FindRenderer(13));
    // An unknown renderer gives a default hash. Renderer 12 is in system 1, whose hash is 1 + 1 =
    // 2.
    EXPECT_TRUE(mapping.GetRendererInputSystemHash(13) == Hash128());
    EXPECT_TRUE(mapping.GetRendererInputSystemHash(12) == HashOf(2));
    EXPECT_EQ(-1, mapping.FindSystemIndex(HashOf(9)));
    EXPECT_EQ(nullptr, mapping.FindSystem(HashOf(9)));
    EXPECT_EQ(nullptr, mapping.GetSystemAtlas(nullptr));
    EXPECT_EQ(nullptr, mapping.FindSystemAtlas(HashOf(9)));
    EXPECT_EQ(&mapping.GetSystemAtlases()[0], mapping.FindSystemAtlas(HashOf(2)));
    dynamic_array<Hash128> radiosity(kMemTempAlloc);
    mapping.CollectRadiositySystemHashes(radiosity);
    ASSERT_EQ(2u, radiosity.size());
    // Input hash 2 plus 100, in system order.
    EXPECT_TRUE(radiosity[1] == HashOf(102));
}

TEST(GIMappingTests, DuplicateRendererIDsFindTheLowerIndex)
{
    MappingLists lists;
    // ID 30 stands at rows 0 and 2 with 20 between them, so the list isn't sorted by ID. The test
    // compares addresses to see which of the two rows is found.
    lists.AddRenderer(30, 0, 0.5f);
    lists.AddRenderer(20, 0);
    lists.AddRenderer(30, 0, 0.25f);
    lists.AddSystem(0, 3, 0, 1);
    lists.AddAtlas(0);
    EnlightenSceneMapping mapping;
    ASSERT_TRUE(lists.Into(mapping));
    const EnlightenRendererInformation* found = mapping.FindRenderer(30);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(&mapping.GetRenderers()[0], found);
}

TEST(GIMappingTests, TerrainChunksGetTheirShareOfTheLightmap)
{
    MappingLists lists;
    lists.AddRenderer(77, 0);
    // One system per chunk of the 4 x 2 terrain, with hashes 1 to 8, all sharing the single
    // renderer row.
    for (int j = 0; j < 8; ++j)
        lists.AddSystem(0, 1, 0, uint8_t(j + 1));
    lists.AddAtlas(0);
    lists.chunks.push_back(EnlightenTerrainChunksInformation{});
    lists.chunks[0].numChunksInX = 4;
    lists.chunks[0].numChunksInY = 2;
    EnlightenSceneMapping mapping;
    ASSERT_TRUE(lists.Into(mapping));
    Vector4f st;
    ASSERT_TRUE(mapping.GetTerrainChunkLightmapST(77, HashOf(6), st));
    // Hash 6 is the sixth system, index 5: column 5 % 4 = 1, row 5 / 4 = 1. Each chunk covers 1/4
    // by 1/2 of the lightmap, so the offset is (0.25, 0.5).
    EXPECT_EQ(Vector4f(0.25f, 0.5f, 0.25f, 0.5f), st);
    EXPECT_FALSE(mapping.GetTerrainChunkLightmapST(78, HashOf(6), st));
    EXPECT_FALSE(mapping.GetTerrainChunkLightmapST(77, HashOf(60), st));
    int first = -1, x = 0, y = 0;
    ASSERT_TRUE(mapping.FindTerrainChunks(77, first, x, y));
    EXPECT_EQ(0, first);
    EXPECT_EQ(4, x);
    EXPECT_EQ(2, y);
    // The counts are found through the terrain's first system; the second system's hash answers
    // false.
    EXPECT_TRUE(mapping.GetTerrainChunkCounts(HashOf(1), x, y));
    EXPECT_FALSE(mapping.GetTerrainChunkCounts(HashOf(2), x, y));
}

TEST(GIMappingTests, TheRenderersOwnScaleAndOffsetCorrectTheRecord)
{
    EnlightenRendererInformation record;
    record.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.25f, 0.1f, 0.2f);
    // Without a scale and offset of its own, the renderer gets the record's unchanged.
    EXPECT_EQ(record.dynamicLightmapSTInSystem, EnlightenSceneMapping::GetRendererDynamicLightmapST(nullptr, record));
    const Vector4f own(2.0f, 0.5f, 0.5f, 1.0f);
    const Vector4f st = EnlightenSceneMapping::GetRendererDynamicLightmapST(&own, record);
    // The record's scale is divided by the renderer's own, 0.5 / 2 = 0.25, and the offset loses
    // the own offset times the new scale. Applying both in turn gives the record back: (u * 2 +
    // 0.5) * 0.25 - 0.025 = u * 0.5 + 0.1.
    EXPECT_FLOAT_EQ(0.25f, st.x);
    EXPECT_FLOAT_EQ(0.5f, st.y);
    EXPECT_FLOAT_EQ(0.1f - 0.5f * 0.25f, st.z);
    EXPECT_FLOAT_EQ(0.2f - 1.0f * 0.5f, st.w);
}

TEST(GIMappingTests, MergingRebasesTheAppendedRows)
{
    EnlightenSceneMapping mapping;
    ASSERT_TRUE(TwoSystems(1).Into(mapping));
    // Gives the systems already present to scene 1, so that they have a range before others are
    // appended.
    mapping.SetSingleSceneOwner(1);
    EnlightenSceneMapping empty;
    mapping.MergeScene(2, empty);
    ASSERT_EQ(2u, mapping.GetSceneSystemRanges().size());
    // A scene without systems still gets a range, with count 0.
    EXPECT_EQ(0, mapping.GetSceneSystemRanges()[1].count);
    EXPECT_EQ(2u, mapping.GetSystems().size());

    EnlightenSceneMapping loaded;
    MappingLists lists = TwoSystems(11);
    lists.AddAtlas(1);
    // The added atlas names system 1 as its first, so that system must point back to atlas 1.
    lists.systems[1].atlasIndex = 1;
    lists.chunks.push_back(EnlightenTerrainChunksInformation{1, 1, 1});
    ASSERT_TRUE(lists.Into(loaded));
    loaded.SetProbesets(&lists.systems[0].inputSystemHash, 1);
    mapping.MergeScene(3, loaded);
    ASSERT_EQ(4u, mapping.GetSystems().size());
    // Three renderers, two systems and one atlas came before, so the loaded indices shift by 3, 2
    // and 1: renderer row 2 becomes 5, atlas 1 becomes 2, and system 1 becomes 3.
    EXPECT_EQ(5u, mapping.GetSystems()[3].rendererIndex);
    EXPECT_EQ(2, mapping.GetSystems()[3].atlasIndex);
    EXPECT_EQ(3, mapping.GetRenderers()[5].systemId);
    EXPECT_EQ(2, mapping.GetSystemAtlases()[1].firstSystemId);
    EXPECT_EQ(3, mapping.GetTerrainChunks()[0].firstSystemId);
    // The loaded mapping's probeset isn't carried over by the merge.
    EXPECT_TRUE(mapping.GetProbesets().empty());
    EXPECT_EQ(2, mapping.GetSceneSystemRanges()[2].firstIndex);
    // The lookup covers the appended renderers; the lower index wins for the repeated IDs.
    EXPECT_EQ(&mapping.GetRenderers()[2], mapping.FindRenderer(12));
}

TEST(GIMappingTests, RemovingAScenesSystemsRebasesWhatFollows)
{
    EnlightenSceneMapping mapping;
    ASSERT_TRUE(TwoSystems(1).Into(mapping));
    mapping.SetSingleSceneOwner(1);
    EnlightenSceneMapping second;
    ASSERT_TRUE(TwoSystems(11).Into(second));
    mapping.MergeScene(2, second);
    EnlightenSceneMapping third;
    ASSERT_TRUE(TwoSystems(21).Into(third));
    mapping.MergeScene(3, third);

    // Scene 3's rows still follow scene 2's here, and the answer is (2, -1). Below, where nothing
    // follows the removed scene, it is (-1, 0).
    EXPECT_EQ((std::pair<int, int>(2, -1)), mapping.RemoveScene(mapping.FindSceneRange(2)));
    ASSERT_EQ(4u, mapping.GetSystems().size());
    EXPECT_EQ(6u, mapping.GetRenderers().size());
    EXPECT_EQ(2u, mapping.GetSystemAtlases().size());
    // Scene 3's first system loses the three renderers, two systems and one atlas of scene 2: its
    // renderer row goes from 6 to 3, its atlas from 2 to 1, and its own index from 4 to 2.
    EXPECT_EQ(3u, mapping.GetSystems()[2].rendererIndex);
    EXPECT_EQ(1, mapping.GetSystems()[2].atlasIndex);
    EXPECT_EQ(2, mapping.GetRenderers()[3].systemId);
    EXPECT_EQ(2, mapping.GetSystemAtlases()[1].firstSystemId);
    EXPECT_EQ(2, mapping.GetSceneSystemRanges()[1].firstIndex);
    EXPECT_EQ(2, mapping.FindSystemIndex(HashOf(21)));
    EXPECT_EQ(nullptr, mapping.FindRenderer(99));

    EXPECT_EQ((std::pair<int, int>(-1, 0)), mapping.RemoveScene(mapping.FindSceneRange(3)));
    EXPECT_EQ((std::pair<int, int>(-1, 0)), mapping.RemoveScene(mapping.FindSceneRange(1)));
    EXPECT_TRUE(mapping.GetSystems().empty());
    EXPECT_TRUE(mapping.GetRenderers().empty());
    EXPECT_TRUE(mapping.GetSystemAtlases().empty());
    EXPECT_TRUE(mapping.GetSceneSystemRanges().empty());
    EXPECT_EQ(nullptr, mapping.FindRenderer(10));
}

TEST(GIMappingTests, AnInconsistentMappingIsLoggedAndEmptied)
{
    // Each row takes the valid two-system lists, damages one thing and names the text the log must
    // contain. The lambdas capture nothing, so they convert to plain function pointers.
    const struct
    {
        const char* name;
        void (*damage)(MappingLists&);
        const char* list;
    } rows[] = {
        {"renderer range past the list", [](MappingLists& l) { l.systems[1].rendererSize = 5; }, "m_Systems[1].rendererIndex"},
        {"atlas -1", [](MappingLists& l) { l.systems[0].atlasIndex = -1; }, "m_Systems[0].atlasIndex -1"},
        {"system id past the list", [](MappingLists& l) { l.renderers[2].systemId = 7; }, "m_Renderers[2].systemId 7"},
        {"atlas's first system", [](MappingLists& l) { l.atlases[0].firstSystemId = 2; }, "m_SystemAtlases[0]"},
        {"terrain of 0 chunks", [](MappingLists& l) { l.chunks.push_back(EnlightenTerrainChunksInformation{0, 0, 2}); },
            "m_TerrainChunks[0] of 0 x 2"},
        {"terrain past the systems", [](MappingLists& l) { l.chunks.push_back(EnlightenTerrainChunksInformation{1, 2, 1}); },
            "m_TerrainChunks[0].firstSystemId 1"},
    };
    // The lists are built afresh for each row, so one row's damage can't reach the next. In the
    // last row a terrain of 2 x 1 chunks from system 1 would need system 2, but the list ends at
    // 1.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        MappingLists lists = TwoSystems(1);
        row.damage(lists);
        EnlightenSceneMapping mapping;
        // Started before the lists are handed over, so that the message is caught.
        LogCapture log;
        EXPECT_FALSE(lists.Into(mapping));
        EXPECT_EQ(1u, log.CountContaining(row.list));
        // Nothing of the rejected lists is kept: even entries that were valid, such as renderer
        // 10, can't be found afterwards.
        EXPECT_TRUE(mapping.GetSystems().empty());
        EXPECT_TRUE(mapping.GetRenderers().empty());
        EXPECT_EQ(nullptr, mapping.GetSystemRenderer(1));
        EXPECT_EQ(nullptr, mapping.FindRenderer(10));
        Vector4f st;
        EXPECT_FALSE(mapping.GetTerrainChunkLightmapST(10, HashOf(1), st));
    }
}
