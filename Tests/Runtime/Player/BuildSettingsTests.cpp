/*
 * Checks the build settings object: its exact stream layout, what is derived after loading, and
 * its lookups by scene name, level index and hash key. Most tests fill the public fields, then
 * query the object directly or write it to bytes and read these into a second object. Reading
 * already sorts the stored hash pairs. The tests call AwakeFromLoad before they ask for level file
 * names, or for the numeric version of settings that were read. Version parsing, key order and the
 * mapping to rendering APIs are checked too.
 */
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Player/Managers/BuildSettings.h"
#include "Runtime/iOS/RenderingAPIs.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"

namespace
{
class BuildSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        settings = static_cast<BuildSettings*>(
            CreateObjectFromClassID(BuildSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, settings);
    }
    void TearDown() override { DeleteObject(settings); }

    // Sets the leading bytes and leaves the others as Hash128 constructs them. The list may hold
    // at most the 16 bytes of a hash, as the index is not checked.
    static Hash128 Hash(std::initializer_list<int> bytes)
    {
        Hash128 hash;
        int i = 0;
        for (int b : bytes)
            hash.bytes[i++] = (uint8_t)b;
        return hash;
    }

    BuildSettings* settings = nullptr;
};
}

// The 52 bytes are 8 for the two list counts, 16 for flags and padding, 12 for the version (length
// 4, text 5, padding 3) and 16 zero bytes at the end. A new, removed or moved field changes this
// list, and with it the format of stored data.
TEST_F(BuildSettingsTest, ConstructedSettingsStreamAsTheirKnownBytes)
{
    const std::vector<uint8_t> bytes = WriteBytes(*settings);
    ASSERT_EQ(52u, bytes.size());
    const std::vector<uint8_t> expected = Bytes({0, 0, 0, 0, 0, 0, 0, 0, // two empty lists
        0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0,                 // flags and padding
        5, 0, 0, 0, '1', '.', '6', '.', '0', 0, 0, 0,                   // "m_Version"
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(expected, bytes);
    EXPECT_EQ(ParseVersionNumbers("1.6.0"), settings->GetNumericVersion());
}

TEST_F(BuildSettingsTest, RoundTripsThroughBothStreamedReaders)
{
    settings->m_Scenes = {"Assets/Menu.scene", "Assets/Levels/Run.scene"};
    settings->m_Version = "5.3.4f1";
    settings->hasShadows = false;
    settings->m_RuntimeClassHashes.insert({4, Hash({1, 2, 3})});
    settings->m_ScriptHashes.insert({Hash({9}), Hash({7, 7})});
    settings->m_GraphicsAPIs = {16, 8};
    const std::vector<uint8_t> bytes = WriteBytes(*settings);

    BuildSettings* read = static_cast<BuildSettings*>(
        CreateObjectFromClassID(BuildSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The reader must consume exactly what was written; a smaller or larger count means that the
    // two sides disagree on a field.
    EXPECT_EQ(bytes.size(), ReadBytes<StreamedReader>(bytes, *read));
    read->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(bytes, WriteBytes(*read));
    EXPECT_FALSE(read->hasShadows);
    EXPECT_EQ("level1", read->GetLevelFileName(1));
    EXPECT_EQ(ParseVersionNumbers("5.3.4f1"), read->GetNumericVersion());
    EXPECT_EQ(Hash({1, 2, 3}), read->GetRuntimeClassHash(4));
    EXPECT_EQ(Hash({7, 7}), read->GetScriptClassHash(Hash({9})));
    ASSERT_EQ(2u, read->GetGraphicsAPIs().size());
    EXPECT_EQ(16, read->GetGraphicsAPIs()[0]);
    DeleteObject(read);
}

// A name matches without regard to case and without extension, either as the bare file name or as
// the path after the first folder. "run" fits scenes 1 and 2, and the lower index wins. The full
// path and a name with its extension find nothing, nor does the empty name.
TEST_F(BuildSettingsTest, SceneNamesMatchByFileNameOrPathWithoutTheFirstFolder)
{
    settings->m_Scenes = {"Assets/Menu.scene", "Assets/Levels/Run.scene", "Assets/Other/Run.scene"};
    struct Case
    {
        const char* name;
        int32_t index;
    };
    const Case cases[] = {{"run", 1}, {"Levels/Run", 1}, {"LEVELS/RUN", 1}, {"Assets/Levels/Run", -1},
        {"Run.scene", -1}, {"Menu", 0}, {"Other/Run", 2}, {"", -1}, {"Missing", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.index, settings->GetSceneIndexByName(c.name)) << c.name;
}

TEST_F(BuildSettingsTest, LevelFileNamesAreCheckedByRange)
{
    settings->m_Scenes = {"Assets/Menu.scene"};
    settings->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ("level0", settings->GetLevelFileName(0));
    // One scene makes 0 the sole valid index; one past it and -1 both give an empty name, not an
    // error.
    EXPECT_EQ("", settings->GetLevelFileName(1));
    EXPECT_EQ("", settings->GetLevelFileName(-1));
}

// The lookup is tried on an empty map and then with a smaller key stored, where a search for 4
// runs past the last entry. Both must give an invalid hash.
TEST_F(BuildSettingsTest, AbsentHashesAreZero)
{
    EXPECT_FALSE(settings->GetRuntimeClassHash(4).IsValid());
    settings->m_RuntimeClassHashes.insert({1, Hash({1})});
    EXPECT_FALSE(settings->GetRuntimeClassHash(4).IsValid());
    EXPECT_FALSE(settings->GetScriptClassHash(Hash({1})).IsValid());
}

// A key is compared as two 64-bit numbers, each with its lowest byte first: {1, 0} is 1 and {0, 1}
// is 256.
TEST_F(BuildSettingsTest, ScriptKeysOrderAsLittleEndianHalves)
{
    const Hash128 one = Hash({1, 0});
    const Hash128 twoFiftySix = Hash({0, 1});
    // Byte by byte the second would come first; as numbers 1 < 256.
    EXPECT_TRUE(ScriptHashKeyLess()(one, twoFiftySix));
    EXPECT_FALSE(ScriptHashKeyLess()(twoFiftySix, one));
    // Byte 8 belongs to the second half, so the first halves are 0 and 1. They are compared first,
    // and the key with the 1 in its second half is the smaller.
    const Hash128 highHalf = Hash({0, 0, 0, 0, 0, 0, 0, 0, 1});
    EXPECT_TRUE(ScriptHashKeyLess()(highHalf, one));
}

TEST_F(BuildSettingsTest, UnsortedStoredPairsAreSortedKeepingTheFirstOfEqualKeys)
{
    // Written in the wrong order, with a repeated key.
    settings->m_RuntimeClassHashes.insert({200, Hash({2})});
    settings->m_RuntimeClassHashes.insert({-5, Hash({1})});
    settings->m_RuntimeClassHashes.insert({200, Hash({3})});
    settings->m_RuntimeClassHashes.insert({7, Hash({4})});
    settings->m_ScriptHashes.insert({Hash({0, 1}), Hash({5})});
    settings->m_ScriptHashes.insert({Hash({1, 0}), Hash({6})});
    const std::vector<uint8_t> bytes = WriteBytes(*settings);

    BuildSettings* read = static_cast<BuildSettings*>(
        CreateObjectFromClassID(BuildSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // AwakeFromLoad is not called, so the read itself has to leave the pairs sorted. Four class
    // pairs become three: 200 keeps hash {2}, which was written before {3}.
    ReadBytes<StreamedReader>(bytes, *read);
    EXPECT_EQ(Hash({1}), read->GetRuntimeClassHash(-5));
    EXPECT_EQ(Hash({4}), read->GetRuntimeClassHash(7));
    EXPECT_EQ(Hash({2}), read->GetRuntimeClassHash(200));
    EXPECT_EQ(3u, read->m_RuntimeClassHashes.size());
    EXPECT_EQ(Hash({5}), read->GetScriptClassHash(Hash({0, 1})));
    EXPECT_EQ(Hash({6}), read->GetScriptClassHash(Hash({1, 0})));
    // In sorted order {1, 0} comes before {0, 1}, though it was written second, so the first key
    // starts with byte 1.
    EXPECT_EQ(1, read->m_ScriptHashes.begin()->first.bytes[0]);
    DeleteObject(read);
}

// Neighbours are compared, which fixes the whole order. Within 5.3.4 the suffixes rise from a
// through b and f to p. No suffix equals f0, so the plain version stands between b1 and f2. A null
// string counts as the empty one, below every numbered version here.
TEST(ParseVersionNumbersTests, FollowsVersionOrder)
{
    const char* const ordered[] = {"", "1.0.0", "1.6.0", "1.6.1", "1.7.0", "2.0.0", "5.3.4a2", "5.3.4b1", "5.3.4",
        "5.3.4f2", "5.3.4p1", "5.4.0"};
    for (size_t i = 1; i < sizeof(ordered) / sizeof(ordered[0]); ++i)
        EXPECT_LT(ParseVersionNumbers(ordered[i - 1]), ParseVersionNumbers(ordered[i])) << ordered[i];
    EXPECT_EQ(ParseVersionNumbers("5.3.4f0"), ParseVersionNumbers("5.3.4"));
    EXPECT_EQ(ParseVersionNumbers(nullptr), ParseVersionNumbers(""));
}

// The stored numbers go to the mapping as they are: 16 gives Metal and 8 OpenGL ES 2, in list
// order. The first argument matches the size of the output array.
TEST_F(BuildSettingsTest, TheGraphicsListFeedsTheRenderingAPIChoice)
{
    settings->m_GraphicsAPIs = {16, 8};
    int apis[4] = {};
    const int count = KemraMapRenderingAPIs(4, apis, settings->GetGraphicsAPIs().data(),
        (int)settings->GetGraphicsAPIs().size());
    ASSERT_EQ(2, count);
    EXPECT_EQ(kKemraRenderingAPIMetal, apis[0]);
    EXPECT_EQ(kKemraRenderingAPIOpenGLES2, apis[1]);
}

// Turns the written bytes into data of the opposite byte order and expects the swapping reader to
// restore the same settings.
TEST_F(BuildSettingsTest, ByteSwappedDataReadsTheSame)
{
    settings->m_Scenes = {"ab"};
    settings->m_RuntimeClassHashes.insert({4, Hash({1, 2, 3})});
    settings->m_GraphicsAPIs = {16, 8};
    std::vector<uint8_t> bytes = WriteBytes(*settings);
    // The 52 bytes of fresh settings grow by 8 for the string "ab" (length 4, text 2, padding 2),
    // 20 for a class key with its hash and 8 for two API numbers. The offsets below hold for
    // exactly this content: the class count is at 48, its key at 52 and the unswapped hash at 56
    // to 71. Other strings or pairs move them.
    ASSERT_EQ(88u, bytes.size());
    // Every 32-bit number of this layout; strings, flags and hashes are bytes.
    for (size_t offset : {0, 4, 12, 32, 44, 48, 52, 72, 76, 80, 84})
    {
        std::swap(bytes[offset], bytes[offset + 3]);
        std::swap(bytes[offset + 1], bytes[offset + 2]);
    }
    BuildSettings* read = static_cast<BuildSettings*>(
        CreateObjectFromClassID(BuildSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(88u, ReadBytes<StreamedSwapReader>(bytes, *read));
    read->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(WriteBytes(*settings), WriteBytes(*read));
    EXPECT_EQ("level0", read->GetLevelFileName(0));
    EXPECT_EQ(Hash({1, 2, 3}), read->GetRuntimeClassHash(4));
    DeleteObject(read);
}
