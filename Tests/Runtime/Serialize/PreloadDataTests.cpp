/*
 * Checks that a preload object reports its asset list exactly as stored, both when filled in
 * memory and after a trip through a serialized file. The file tests write first, then look objects
 * up by path and file ID, which loads them anew. Instance IDs are issued by the manager at lookup,
 * so the expected values are asked from it and not written as constants.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialize/PreloadData.h"
#include "Tests/Runtime/Serialize/SerializeStartup.h"
#include "Tools/SerializedFileWriter/SerializedFileWriterFixtures.h"

namespace
{
PreloadData* NewPreloadData()
{
    return static_cast<PreloadData*>(CreateObjectFromClassID(PreloadData::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}

class PreloadDataFileTests : public PersistentManagerFixture
{
protected:
    // Fixtures written, then a fresh manager, so nothing read below is left
    // over from writing.
    void WriteFixtures()
    {
        ASSERT_TRUE(WriteSceneFixtures(m_Dir.c_str()));
        CleanupPersistentManager();
        CreateAsyncReadManager();
        CreatePersistentManager();
        // Set on the manager just created, and needed before SharedID looks a file up by its bare
        // name.
        Manager().SetPathRemap("level0", PathInDir("level0").c_str());
        Manager().SetPathRemap("sharedassets0.assets", PathInDir("sharedassets0.assets").c_str());
    }
    int32_t SharedID(int64_t pathID) { return Manager().GetInstanceIDFromPathAndFileID("sharedassets0.assets", pathID); }
};
}

TEST(PreloadDataTests, GetAssetsKeepsOrderDuplicatesAndNulls)
{
    const struct
    {
        const char* name;
        std::vector<int32_t> assets;
    } cases[] = {
        {"empty", {}},
        {"one", {8}},
        {"order and duplicates", {12, 4, 12, 12, 6}},
        {"null entries", {0, 10, 0}},
    };
    PreloadData* preload = NewPreloadData();
    ASSERT_NE(nullptr, preload);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One object serves all cases, so the list of the previous case has to go first.
        preload->m_Assets.clear();
        for (int32_t id : c.assets)
            preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(id));
        // Two stale values go in first, so the comparison holds only if GetAssets replaces the
        // contents; the empty case must give {}, not {99, 98}.
        dynamic_array<int32_t> out(kMemTempAlloc);
        out.push_back(99);
        out.push_back(98);
        preload->GetAssets(out);
        EXPECT_EQ(c.assets, std::vector<int32_t>(out.begin(), out.end()));
    }
    EXPECT_EQ(150, preload->GetClassID());
    EXPECT_EQ(1, preload->GetClassFlag());
    DeleteObject(preload);
}

TEST_F(PreloadDataFileTests, ReadsFromTheSharedAssetsFixture)
{
    WriteFixtures();
    Object* object = DereferenceInstanceID(SharedID(SceneFixture::kPreloadData));
    PreloadData* preload = dynamic_cast<PreloadData*>(object);
    ASSERT_NE(nullptr, preload);
    dynamic_array<int32_t> assets(kMemTempAlloc);
    preload->GetAssets(assets);
    const int32_t a = SharedID(SceneFixture::kSharedAssetA);
    const int32_t b = SharedID(SceneFixture::kSharedAssetB);
    // A is listed on both sides of B, so neither removing duplicates nor sorting would give this
    // result.
    EXPECT_EQ((std::vector<int32_t>{a, b, a}), std::vector<int32_t>(assets.begin(), assets.end()));
    EXPECT_TRUE(preload->m_Dependencies.empty());
    DeleteObject(preload);
}

TEST_F(PreloadDataFileTests, DependenciesAndNameSurviveAFile)
{
    PreloadData* preload = static_cast<PreloadData*>(CreateObjectForFile("preload.assets", PreloadData::kClassID, 1));
    SerializedFileTestObject* asset = MakeObject("preload.assets", 2);
    preload->SetName("list");
    preload->m_Assets.push_back(PPtr<Object>(asset));
    preload->m_Dependencies.push_back("bundle a");
    // An empty name between two others must keep its place when read back.
    preload->m_Dependencies.push_back("");
    preload->m_Dependencies.push_back("bundle b");
    ASSERT_TRUE(WriteAndForget("preload.assets", {{preload, 1, 0, -1}, {asset, 2, 0, -1}}));

    PreloadData* read = dynamic_cast<PreloadData*>(
        DereferenceInstanceID(Manager().GetInstanceIDFromPathAndFileID("preload.assets", 1)));
    ASSERT_NE(nullptr, read);
    EXPECT_STREQ("list", read->GetName());
    EXPECT_EQ((std::vector<EngineString>{"bundle a", "", "bundle b"}), read->m_Dependencies);
    ASSERT_EQ(1u, read->m_Assets.size());
    // The reference was written from a pointer and comes back as an instance ID, so it is compared
    // with the ID the manager gives file ID 2.
    EXPECT_EQ(Manager().GetInstanceIDFromPathAndFileID("preload.assets", 2), read->m_Assets[0].GetInstanceID());
    DeleteObject(read);
}
