/*
 * Follows quality levels from their built-in values through clamping, selection and storage to the
 * places they act on. A test fills a QualitySettings object by Reset, SetLevels or SetLevelNames,
 * then selects, applies or loads a level and looks at the results: the stored preference, the
 * global texture state, the recorded LOD calls and the screen's resolution count. Much of that
 * state outlives a test, so the fixture clears the preference, the records and the hooks on both
 * sides. The last tests write data in older layouts with small structs and read it back through a
 * type tree, which lets the real Transfer convert it.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Platform/Foundation/PlayerPrefs.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Runtime/Serialize/Transfer/StreamedWriter.h"
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"
#include "Tests/Runtime/Graphics/TextureFixture.h"

namespace
{
// The screen's re-applied resolutions, counted.
class CountingScreen : public HeadlessScreenManager
{
public:
    // Counts without calling the base class, so a test can see a request while no resolution is
    // changed.
    void ReapplyResolution() override { ++reapplied; }
    int reapplied = 0;
};

struct LODCall
{
    float bias;
    int maximum;
};
// The hook is a plain function without a context argument, so its records go into a global list.
// SetUp empties it before each test.
std::vector<LODCall> s_LODCalls;
void RecordLOD(float bias, int maximum)
{
    s_LODCalls.push_back({bias, maximum});
}
// Its address is handed to the settings code, so it has static lifetime and outlasts the tests
// that install it.
const QualitySettingsHooks kRecordingHooks = {&RecordLOD};

class QualitySettingsTests : public TextureFixture
{
protected:
    // The preference is deleted because a value left by an earlier run would choose the level in
    // AwakeFromLoad. The new object has no levels until a test resets or fills it.
    void SetUp() override
    {
        TextureFixture::SetUp();
        m_Quality = static_cast<QualitySettings*>(
            CreateObjectFromClassID(QualitySettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        PlayerPrefsDeleteKey(QualitySettings::kPlayerPrefsKey);
        s_LODCalls.clear();
        SetQualitySettingsHooks(&kRecordingHooks);
    }
    // The hooks are removed first, so deleting the object cannot add further records. The
    // preference goes too, because selecting a level writes it.
    void TearDown() override
    {
        SetQualitySettingsHooks(nullptr);
        PlayerPrefsDeleteKey(QualitySettings::kPlayerPrefsKey);
        DeleteObject(m_Quality);
        TextureFixture::TearDown();
    }

    QualitySettings* m_Quality = nullptr;
};

// One level's fields that differ from a new record's.
struct LevelRow
{
    const char* name;
    int pixelLights, shadows, shadowResolution, cascades;
    float shadowDistance;
    int blendWeights, textureQuality, aniso, antiAliasing, vSync;
    bool softParticles, softVegetation, probes, billboards;
    float lodBias;
    int raycastBudget;
};

// Runs the object's own Transfer with a writer, so the bytes follow exactly its current field
// order. The write is completed before the buffer is copied out.
std::vector<uint8_t> WriteSettings(QualitySettings& quality)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer;
    writer.GetCachedWriter().InitWrite(sink);
    quality.Transfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// No type tree is passed, so the bytes must come from the same Transfer layout, as WriteSettings
// produces them. Older layouts need ReadWithTree.
void ReadSettings(const std::vector<uint8_t>& bytes, QualitySettings& quality)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    StreamedReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    quality.Transfer(reader);
    reader.GetCachedReader().End();
}

// A record in an older stored form: its tree and its bytes, as a file of
// that version holds them.
template<class T>
void StoreOld(T& value, TypeTree& tree, std::vector<uint8_t>& bytes)
{
    // The same Transfer runs twice, first into the generator for the layout and then into the
    // writer for the data. Both passes must visit the same fields in the same order, or the tree
    // would not describe the bytes.
    tree.Reset();
    TypeTreeGenerator generator(tree, 0, &value, sizeof(T));
    // The root carries the type name QualitySettings although T is a test struct, because
    // ReadWithTree opens its root under the same name and type.
    generator.BeginTransfer("Base", "QualitySettings", &value, kNoTransferFlags);
    value.Transfer(generator);
    generator.EndTransfer();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer;
    writer.GetCachedWriter().InitWrite(sink);
    value.Transfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    bytes.assign(buffer.begin(), buffer.end());
}

// The tree describes how the bytes are laid out, so the object's Transfer can find stored fields
// by name and convert those of an older version. BeginTransfer and EndTransfer frame the root just
// as StoreOld did.
void ReadWithTree(const TypeTree& tree, const std::vector<uint8_t>& bytes, QualitySettings& quality)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    TypeTreeReader reader;
    reader.SetupRead(TypeTreeIterator(tree), 0, bytes.size(), 0, kMemTempAlloc).InitRead(source, 0, bytes.size());
    reader.BeginTransfer("Base", "QualitySettings", nullptr, true);
    quality.Transfer(reader);
    reader.EndTransfer();
}

// A level of version 1: one vertical-sync switch in place of the count.
struct LevelVersion1
{
    // Borrows the current record for the fields that both forms share; Transfer below decides
    // which of them are stored.
    QualitySetting level;
    bool syncToVBL = false;

    // Reports the real record's type name, so the tree nodes look like stored levels and not like
    // this helper.
    static const char* GetTypeString() { return "QualitySetting"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(level.name, "name");
        transfer.Transfer(level.pixelLightCount, "pixelLightCount");
        transfer.Transfer(level.shadowProjection, "shadowProjection");
        transfer.Transfer(syncToVBL, "syncToVBL");
        // The switch takes a single byte, so padding follows it before the next level begins.
        transfer.Align();
    }
};

// Version 2 and 3 kept the six levels by name, version 4 the list with the
// per-platform defaults.
template<class TLevel>
struct SettingsByName
{
    // A variable rather than a constant, so one struct can write version 2 as well as version 3.
    int version = 3;
    TLevel levels[6];
    // Differs from the index 0 of a fresh object, so a test can tell whether the value was taken
    // over.
    int32_t mobile = 1;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // These are field names in the stored data, in index order: "Good" holds level 3. A
        // level's own name is a separate field inside it.
        static const char* const kNames[6] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
        transfer.SetVersion(version);
        for (int i = 0; i < 6; ++i)
            transfer.Transfer(levels[i], kNames[i]);
        transfer.Transfer(mobile, "m_DefaultMobileQuality");
    }
};

struct SettingsVersion4
{
    // Kept apart from the mobile default, so a test can tell which of the two indices the
    // conversion picks.
    int32_t current = 0;
    std::vector<QualitySetting> levels;
    int32_t mobile = 2;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(current, "m_CurrentQuality");
        transfer.Transfer(levels, "m_QualitySettings");
        transfer.Transfer(mobile, "m_DefaultMobileQuality");
    }
};
} // namespace

TEST_F(QualitySettingsTests, TheResetMakesTheSixBuiltInLevels)
{
    // Rows follow the field order of LevelRow. "Good", for example, has 2 pixel lights, shadow
    // mode 2, resolution 1, 2 cascades and a distance of 40.
    const LevelRow rows[] = {
        {"Fastest", 0, 0, 0, 1, 15.0f, 1, 1, 0, 0, 0, false, false, false, false, 0.3f, 4},
        {"Fast", 0, 0, 0, 1, 20.0f, 2, 0, 0, 0, 0, false, false, false, false, 0.4f, 16},
        {"Simple", 1, 1, 0, 1, 20.0f, 2, 0, 1, 0, 0, false, false, false, false, 0.7f, 64},
        {"Good", 2, 2, 1, 2, 40.0f, 2, 0, 1, 0, 1, false, true, true, true, 1.0f, 256},
        {"Beautiful", 3, 2, 2, 2, 70.0f, 4, 0, 2, 2, 1, true, true, true, true, 1.5f, 1024},
        {"Fantastic", 4, 2, 2, 4, 150.0f, 4, 0, 2, 2, 1, true, true, true, true, 2.0f, 4096},
    };
    EXPECT_EQ(0, m_Quality->GetLevelCount());
    m_Quality->Reset();
    // An assertion that stops the test, because the loop below indexes the list without checking
    // its length.
    ASSERT_EQ(6, m_Quality->GetLevelCount());
    // A reset selects the last and highest level, index 5.
    EXPECT_EQ(5, m_Quality->GetCurrentIndex());
    for (int i = 0; i < 6; ++i)
    {
        const QualitySetting& level = m_Quality->GetLevels()[i];
        const LevelRow& row = rows[i];
        EXPECT_EQ(row.name, std::string(level.name.c_str()));
        EXPECT_EQ(row.pixelLights, level.pixelLightCount) << row.name;
        EXPECT_EQ(row.shadows, level.shadows) << row.name;
        EXPECT_EQ(row.shadowResolution, level.shadowResolution) << row.name;
        // The projection has no column in the rows because all six levels share it; the same holds
        // for the near plane offset, the splits, the maximum LOD level and the upload settings.
        EXPECT_EQ(1, level.shadowProjection) << row.name;
        EXPECT_EQ(row.cascades, level.shadowCascades) << row.name;
        EXPECT_EQ(row.shadowDistance, level.shadowDistance) << row.name;
        EXPECT_EQ(2.0f, level.shadowNearPlaneOffset) << row.name;
        EXPECT_EQ(0.33333334f, level.shadowCascade2Split) << row.name;
        EXPECT_EQ(0.2f, level.shadowCascade4Split.y) << row.name;
        EXPECT_EQ(row.blendWeights, level.blendWeights) << row.name;
        EXPECT_EQ(row.textureQuality, level.textureQuality) << row.name;
        EXPECT_EQ(row.aniso, level.anisotropicTextures) << row.name;
        EXPECT_EQ(row.antiAliasing, level.antiAliasing) << row.name;
        EXPECT_EQ(row.vSync, level.vSyncCount) << row.name;
        EXPECT_EQ(row.softParticles, level.softParticles) << row.name;
        EXPECT_EQ(row.softVegetation, level.softVegetation) << row.name;
        EXPECT_EQ(row.probes, level.realtimeReflectionProbes) << row.name;
        EXPECT_EQ(row.billboards, level.billboardsFaceCameraPosition) << row.name;
        EXPECT_EQ(row.lodBias, level.lodBias) << row.name;
        EXPECT_EQ(0, level.maximumLODLevel) << row.name;
        EXPECT_EQ(row.raycastBudget, level.particleRaycastBudget) << row.name;
        EXPECT_EQ(2, level.asyncUploadTimeSlice) << row.name;
        EXPECT_EQ(4, level.asyncUploadBufferSize) << row.name;
    }
}

TEST_F(QualitySettingsTests, TheConsistencyCheckClampsEveryField)
{
    struct Case
    {
        int antiAliasing, antiAliasingRead;
        int cascades, cascadesRead;
    };
    // Anti-aliasing is rounded down to one of 0, 2, 4 or 8, so 6 becomes 4 and 3 becomes 2;
    // cascades go down to 1, 2 or 4, so 3 becomes 2. Values beyond the ends take the nearest end:
    // 100 gives 8, -3 gives 0, and 0 cascades give 1.
    const Case cases[] = {{6, 4, 3, 2}, {1, 0, 0, 1}, {3, 2, 9, 4}, {8, 8, 2, 2}, {100, 8, 4, 4}, {-3, 0, 1, 1}};
    for (const Case& row : cases)
    {
        QualitySetting level;
        level.antiAliasing = row.antiAliasing;
        level.shadowCascades = row.cascades;
        // Blend weights get the same input as the cascades because they allow the same three
        // values, 1, 2 and 4.
        level.blendWeights = row.cascades;
        level.pixelLightCount = -2;
        level.shadows = 5;
        level.shadowResolution = -1;
        level.shadowProjection = 4;
        level.shadowDistance = -5.0f;
        // One past the limit of 10, which catches a bound that is off by one. The anisotropic
        // mode, the sync count and the LOD level below are also one too high.
        level.textureQuality = 11;
        level.anisotropicTextures = 3;
        level.vSyncCount = 3;
        level.lodBias = -1.0f;
        level.maximumLODLevel = 8;
        m_Quality->SetLevels({level});
        m_Quality->CheckConsistency();
        const QualitySetting& read = m_Quality->GetLevels()[0];
        EXPECT_EQ(row.antiAliasingRead, read.antiAliasing) << row.antiAliasing;
        EXPECT_EQ(row.cascadesRead, read.shadowCascades) << row.cascades;
        EXPECT_EQ(row.cascadesRead, read.blendWeights) << row.cascades;
        EXPECT_EQ(0, read.pixelLightCount);
        EXPECT_EQ(2, read.shadows);
        EXPECT_EQ(0, read.shadowResolution);
        EXPECT_EQ(1, read.shadowProjection);
        EXPECT_EQ(0.0f, read.shadowDistance);
        EXPECT_EQ(10, read.textureQuality);
        EXPECT_EQ(2, read.anisotropicTextures);
        EXPECT_EQ(2, read.vSyncCount);
        EXPECT_EQ(0.0f, read.lodBias);
        EXPECT_EQ(7, read.maximumLODLevel);
    }
}

TEST_F(QualitySettingsTests, AnEmptyListBecomesTheSingleGoodLevel)
{
    // A new object has no levels. The check adds one so that index 0 refers to an existing level.
    m_Quality->CheckConsistency();
    ASSERT_EQ(1, m_Quality->GetLevelCount());
    EXPECT_STREQ("Good", m_Quality->GetLevels()[0].name.c_str());
    // 256 is the budget of the built-in "Good" level, so the values come with the name.
    EXPECT_EQ(256, m_Quality->GetLevels()[0].particleRaycastBudget);
    EXPECT_EQ(0, m_Quality->GetCurrentIndex());
}

TEST_F(QualitySettingsTests, TheStoredPreferenceChoosesTheLevelAfterLoad)
{
    struct Case
    {
        int stored;
        int chosen;
    };
    // With four levels the highest index is 3: a stored 9 is cut to 3 and -1 is raised to 0, while
    // 2 is taken as it is.
    const Case cases[] = {{9, 3}, {-1, 0}, {2, 2}};
    for (const Case& row : cases)
    {
        m_Quality->SetLevelNames({"A", "B", "C", "D"});
        PlayerPrefsSetInt(QualitySettings::kPlayerPrefsKey, row.stored);
        m_Quality->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(row.chosen, m_Quality->GetCurrentIndex()) << row.stored;
    }
    // Without a preference the stored index stays.
    PlayerPrefsDeleteKey(QualitySettings::kPlayerPrefsKey);
    m_Quality->SetLevelNames({"A", "B", "C", "D"});
    m_Quality->SetCurrentIndex(1, false);
    // SetCurrentIndex has just written the preference itself, so it must be deleted again.
    // Otherwise the load would pick level 1 from the preference and prove nothing about the stored
    // index.
    PlayerPrefsDeleteKey(QualitySettings::kPlayerPrefsKey);
    m_Quality->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(1, m_Quality->GetCurrentIndex());
}

TEST_F(QualitySettingsTests, ALoadedLevelIsClampedBeforeItIsApplied)
{
    // A damaged file's texture limit: applied as read, every reload skipped
    // millions of mip levels.
    m_Quality->Reset();
    std::vector<QualitySetting> levels = m_Quality->GetLevels();
    // Every level gets the same bad limit, so the result does not depend on which one is current.
    for (QualitySetting& level : levels)
        level.textureQuality = -16777215;
    m_Quality->SetLevels(levels);
    PlayerPrefsDeleteKey(QualitySettings::kPlayerPrefsKey);
    m_Quality->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The negative limit is raised to 0 in the record, and the global limit below shows the same
    // 0. The consistency check therefore has to run before the level is applied.
    EXPECT_EQ(0, m_Quality->GetCurrent()->textureQuality);
    EXPECT_EQ(0, Texture::GetMasterTextureLimit());
}

TEST_F(QualitySettingsTests, SelectingClampsAndStoresThePreference)
{
    m_Quality->Reset();
    m_Quality->SetCurrentIndex(7, false);
    EXPECT_EQ(5, m_Quality->GetCurrentIndex());
    // The preference holds the clamped index 5, not the requested 7. The default of -1 would
    // reveal a missing key, which a default of 0 would hide in the second half.
    EXPECT_EQ(5, PlayerPrefsGetInt(QualitySettings::kPlayerPrefsKey, -1));
    m_Quality->SetCurrentIndex(-4, false);
    EXPECT_EQ(0, m_Quality->GetCurrentIndex());
    EXPECT_EQ(0, PlayerPrefsGetInt(QualitySettings::kPlayerPrefsKey, -1));
}

TEST_F(QualitySettingsTests, ApplyingReachesTexturesAndTheLODGroups)
{
    m_Quality->Reset();
    std::vector<QualitySetting> levels = m_Quality->GetLevels();
    levels[2].textureQuality = 1;
    levels[2].maximumLODLevel = 1;
    m_Quality->SetLevels(levels);
    m_Quality->SetStrippedMaximumLODLevel(3);
    // The texture has to be uploaded before the level changes, since the reload concerns textures
    // the device already has. Clearing the record then leaves just the uploads caused by the
    // selection.
    Make(16, 16, kTexFormatRGBA32, Texture2D::kMipmapMask)->UploadTexture(false);
    m_Device.textureUploads.clear();

    SetWorldPlaying(true);
    m_Quality->SetCurrentIndex(2, false);
    // Level 2 is "Simple", whose built-in anisotropic mode is 1 and LOD bias 0.7.
    EXPECT_EQ(1, Texture::GetGlobalAnisotropicMode());
    EXPECT_EQ(1, Texture::GetMasterTextureLimit());
    // The loaded texture uploaded again, from its next mip down.
    ASSERT_EQ(1u, m_Device.textureUploads.size());
    // A limit of 1 skips the top mip: 16 >> 1 = 8.
    EXPECT_EQ(8, m_Device.textureUploads.back().width);
    ASSERT_EQ(1u, s_LODCalls.size());
    EXPECT_EQ(0.7f, s_LODCalls[0].bias);
    // Playing: raised to the build's stripped level.
    EXPECT_EQ(3, s_LODCalls[0].maximum);

    SetWorldPlaying(false);
    // Applies the current level again with no previous one. Outside play mode the stripped level
    // is ignored, so the level's own 1 arrives.
    m_Quality->ApplySettings(-1, false);
    ASSERT_EQ(2u, s_LODCalls.size());
    EXPECT_EQ(1, s_LODCalls[1].maximum);
    // Leaves the world in the playing state rather than the stopped one that the last check
    // needed.
    SetWorldPlaying(true);
}

TEST_F(QualitySettingsTests, ExpensiveChangesReapplyTheResolutionOnlyWhenTheDisplayChanges)
{
    // The screen manager is a single global, so the existing one is released before the counting
    // one takes its place.
    ReleaseScreenManager();
    CountingScreen* screen = nullptr;
    InitScreenManager([]() -> ScreenManager* { return KEMRA_NEW(CountingScreen, kMemManager)(); });
    screen = static_cast<CountingScreen*>(GetScreenManagerPtr());
    m_Quality->Reset();
    // Fastest (0 samples) to Beautiful (2 samples).
    m_Quality->SetCurrentIndex(0, false);
    m_Quality->SetCurrentIndex(4, false);
    // Anti-aliasing and vertical sync both differ between levels 0 and 4, but without the
    // expensive flag the screen is left alone.
    EXPECT_EQ(0, screen->reapplied);
    // Goes back without the flag, so the count stays at 0 and the next call alone is measured.
    m_Quality->SetCurrentIndex(0, false);
    m_Quality->SetCurrentIndex(4, true);
    EXPECT_EQ(1, screen->reapplied);
    // Beautiful to Fantastic: the same anti-aliasing and vertical sync.
    m_Quality->SetCurrentIndex(5, true);
    // Both levels use 2 samples and a sync count of 1, so even an expensive change asks nothing of
    // the screen.
    EXPECT_EQ(1, screen->reapplied);
    // No previous level (or one outside the list) counts as a change.
    m_Quality->ApplySettings(-1, true);
    EXPECT_EQ(2, screen->reapplied);
    m_Quality->ApplySettings(99, true);
    EXPECT_EQ(3, screen->reapplied);
    // The counting manager is gone after this, so its count must be read before. A default manager
    // then takes over for later tests.
    ReleaseScreenManager();
    InitScreenManager();
}

TEST_F(QualitySettingsTests, TheReadersAnswerTheCurrentLevel)
{
    m_Quality->Reset();
    std::vector<QualitySetting> levels = m_Quality->GetLevels();
    // 7 and 16 differ from the 2 and 4 that all built-in levels share, so the getters must really
    // read level 3.
    levels[3].asyncUploadTimeSlice = 7;
    levels[3].asyncUploadBufferSize = 16;
    m_Quality->SetLevels(levels);
    m_Quality->SetCurrentIndex(3, false);
    EXPECT_EQ(1, m_Quality->GetVSyncCount());
    EXPECT_EQ(2, m_Quality->GetBlendWeights());
    EXPECT_TRUE(m_Quality->GetBillboardsFaceCameraPosition());
    EXPECT_EQ(7, m_Quality->GetAsyncUploadTimeSlice());
    EXPECT_EQ(16, m_Quality->GetAsyncUploadBufferSize());
    EXPECT_EQ(0, m_Quality->GetCurrentAntiAliasing());
    // The setter clamps the distance to 0. The round trip below expects that 0 as well, not the 40
    // of the built-in level.
    m_Quality->SetShadowDistance(-5.0f);
    EXPECT_EQ(0.0f, m_Quality->GetShadowDistance());

    // Round trip through the stored form.
    const std::vector<uint8_t> bytes = WriteSettings(*m_Quality);
    QualitySettings* read = static_cast<QualitySettings*>(
        CreateObjectFromClassID(QualitySettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ReadSettings(bytes, *read);
    ASSERT_EQ(6, read->GetLevelCount());
    // ReadSettings calls Transfer and not AwakeFromLoad, so the index is the one held in the
    // bytes.
    EXPECT_EQ(3, read->GetCurrentIndex());
    EXPECT_EQ(7, read->GetAsyncUploadTimeSlice());
    EXPECT_EQ(16, read->GetAsyncUploadBufferSize());
    EXPECT_EQ(0.0f, read->GetShadowDistance());
    EXPECT_STREQ("Fantastic", read->GetLevels()[5].name.c_str());
    EXPECT_EQ(0.46666667f, read->GetLevels()[5].shadowCascade4Split.z);
    // The second object belongs to this test; the fixture deletes just m_Quality.
    DeleteObject(read);
}

TEST_F(QualitySettingsTests, TheTreeCarriesTheVersionsAndMetaFlags)
{
    TypeTree tree;
    TypeTreeGenerator generator(tree, 0, m_Quality, sizeof(QualitySettings));
    generator.BeginTransfer("Base", "QualitySettings", m_Quality, kNoTransferFlags);
    m_Quality->Transfer(generator);
    generator.EndTransfer();
    // Name -> (position, version, meta flags) of each node's first occurrence.
    struct Seen
    {
        size_t position;
        int version;
        uint32_t flags;
    };
    std::map<std::string, Seen> nodes;
    for (size_t i = 0; i < tree.Nodes().size(); ++i)
    {
        const TypeTreeNode& node = tree.Nodes()[i];
        // emplace keeps an existing entry, so a name that occurs several times stays at its first
        // position.
        nodes.emplace(tree.GetString(node.m_NameStrOffset), Seen{i, node.m_Version, node.m_MetaFlag});
    }
    EXPECT_EQ(5, nodes.at("Base").version);
    // "data" is the element node of the level list, so its version is that of a single level, not
    // of the settings.
    EXPECT_EQ(2, nodes.at("data").version);
    // Positions in the tree are the order of the stored fields, which plain reads rely on. Moving
    // a field in Transfer would break data already written.
    EXPECT_LT(nodes.at("m_CurrentQuality").position, nodes.at("m_QualitySettings").position);
    EXPECT_LT(nodes.at("m_QualitySettings").position, nodes.at("m_StrippedMaximumLODLevel").position);
    // The mask tests one bit, so other flags on the node do not matter; for the stripped level
    // below the same bit must be clear.
    EXPECT_EQ(0x800u, nodes.at("m_CurrentQuality").flags & 0x800u);
    EXPECT_EQ(0x800u, nodes.at("lodBias").flags & 0x800u);
    EXPECT_EQ(0u, nodes.at("m_StrippedMaximumLODLevel").flags & 0x800u);
    EXPECT_EQ(0x801u, nodes.at("softVegetation").flags & 0x801u);
    EXPECT_EQ(0x200800u, nodes.at("shadowCascade4Split").flags & 0x200800u);
    EXPECT_LT(nodes.at("name").position, nodes.at("pixelLightCount").position);
    EXPECT_LT(nodes.at("billboardsFaceCameraPosition").position, nodes.at("vSyncCount").position);
    EXPECT_LT(nodes.at("asyncUploadTimeSlice").position, nodes.at("asyncUploadBufferSize").position);
}

TEST_F(QualitySettingsTests, Version4TakesTheMobileDefaultAndTheBuiltInNames)
{
    SettingsVersion4 old;
    for (int i = 0; i < 6; ++i)
    {
        QualitySetting level;
        level.name = "custom";
        // A different count per level shows that the list keeps its order through the conversion.
        level.pixelLightCount = i;
        old.levels.push_back(level);
    }
    old.mobile = 1;
    TypeTree tree;
    std::vector<uint8_t> bytes;
    StoreOld(old, tree, bytes);
    ReadWithTree(tree, bytes, *m_Quality);
    ASSERT_EQ(6, m_Quality->GetLevelCount());
    // The stored current index is 0 and the mobile default 1, so the 1 can only come from the
    // mobile default.
    EXPECT_EQ(1, m_Quality->GetCurrentIndex());
    // The stored name "custom" gives way to the built-in name for that index, while the level's
    // other values, such as the pixel light count, are kept.
    EXPECT_STREQ("Fast", m_Quality->GetLevels()[1].name.c_str());
    EXPECT_STREQ("Fantastic", m_Quality->GetLevels()[5].name.c_str());
    EXPECT_EQ(4, m_Quality->GetLevels()[4].pixelLightCount);
}

TEST_F(QualitySettingsTests, Version3ReadsTheSixLevelsByName)
{
    SettingsByName<QualitySetting> old;
    old.version = 3;
    for (QualitySetting& level : old.levels)
        level.name = "stored";
    // The built-in "Good" level has 2 pixel lights, so a 7 after reading must come from the stored
    // data.
    old.levels[3].pixelLightCount = 7;
    TypeTree tree;
    std::vector<uint8_t> bytes;
    StoreOld(old, tree, bytes);
    ReadWithTree(tree, bytes, *m_Quality);
    ASSERT_EQ(6, m_Quality->GetLevelCount());
    EXPECT_EQ(7, m_Quality->GetLevels()[3].pixelLightCount);
    // The level's stored name was "stored"; the conversion names it after its position instead.
    EXPECT_STREQ("Good", m_Quality->GetLevels()[3].name.c_str());
    // Version 3 keeps the stored projection.
    EXPECT_EQ(1, m_Quality->GetLevels()[3].shadowProjection);
    // The mobile default was left at the struct's 1, and it becomes the current index here as in
    // version 4.
    EXPECT_EQ(1, m_Quality->GetCurrentIndex());
}

TEST_F(QualitySettingsTests, Version1LevelsTurnTheSyncSwitchIntoACount)
{
    SettingsByName<LevelVersion1> old;
    // Two old versions are combined: settings of version 2 that contain levels of version 1.
    old.version = 2;
    old.levels[1].syncToVBL = true;
    old.levels[1].level.pixelLightCount = 3;
    old.mobile = 2;
    TypeTree tree;
    std::vector<uint8_t> bytes;
    StoreOld(old, tree, bytes);
    ReadWithTree(tree, bytes, *m_Quality);
    ASSERT_EQ(6, m_Quality->GetLevelCount());
    // The switch becomes a count of 1 when on and 0 when off. Checking both rules out a fixed
    // value.
    EXPECT_EQ(1, m_Quality->GetLevels()[1].vSyncCount);
    EXPECT_EQ(0, m_Quality->GetLevels()[0].vSyncCount);
    EXPECT_EQ(3, m_Quality->GetLevels()[1].pixelLightCount);
    // Version 2 and older project no shadows the new way.
    EXPECT_EQ(0, m_Quality->GetLevels()[1].shadowProjection);
    EXPECT_EQ(2, m_Quality->GetCurrentIndex());
}
