// Mixer descriptions: groups in order with their mixer, the definition's
// values and snapshots; faulty descriptions are refused with their reason.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioMixerDefinition.h"
#include "Tests/Tools/PlayerDataBuilder/ImporterFixture.h"

// Runs mixer descriptions, written inline as JSON, through the importer that is registered for
// their path. Import passes on the importer's verdict and reason, while the objects made gather in
// the fixture's m_Made. One test reads those objects and then the packed definition inside the
// mixer; the other expects a refusal that leaves m_Made empty.
class AudioMixerJsonTests : public ImporterFixture
{
protected:
    bool Import(const std::string& json, std::string& error)
    {
        const AssetImporter* importer = FindAssetImporter("Checks/Test.mixer.json");
        EXPECT_NE(nullptr, importer);
        // The expectation above does not end the function, so a missing importer is tested again
        // here and counts as a failed import.
        return importer != nullptr && importer->import(Source("Checks/Test.mixer.json", json), error);
    }
};

TEST_F(AudioMixerJsonTests, GroupsComeFirstAndNameTheirMixer)
{
    std::string error;
    ASSERT_TRUE(Import(R"({"groups": [{"name": "Master", "volume": -6}, {"name": "Music", "parent": "Master"}],
        "snapshots": [{"name": "Loud"}, {"name": "Quiet", "volumes": {"Music": -20}}], "startSnapshot": 1})",
        error))
        << error;
    // The casts below rely on this order: the two groups as described, then the mixer that owns
    // them.
    ASSERT_EQ(3u, m_Made.size());
    auto* top = static_cast<AudioMixerGroup*>(m_Made[0]);
    auto* music = static_cast<AudioMixerGroup*>(m_Made[1]);
    auto* mixer = static_cast<AudioMixer*>(m_Made[2]);
    EXPECT_EQ(AudioMixerGroup::kClassID, top->GetClassID());
    EXPECT_STREQ("Master", top->GetName());
    EXPECT_EQ(1, music->GetGroupIndex());
    EXPECT_EQ(mixer, music->GetAudioMixer());
    // The JSON gives the mixer no name, so it comes from the file name without ".mixer.json".
    EXPECT_STREQ("Test", mixer->GetName());

    const dynamic_array<uint32_t>& block = mixer->GetDefinition();
    // The block is counted in 32-bit words but validated by its size in bytes, hence the factor of
    // 4. An empty string means no complaint, and the definition is laid over the block only after
    // that.
    ASSERT_EQ("", ValidateMixerDefinition(block.data(), block.size() * 4));
    const MixerDefinition definition(block.data());
    EXPECT_EQ(0, definition.Group(1).parent);
    ASSERT_EQ(2u, definition.SnapshotCount());
    const float* loud = definition.Snapshot(0).values.Get();
    const float* quiet = definition.Snapshot(1).values.Get();
    // A snapshot starts from the groups' own values and replaces just what it lists: Loud keeps
    // Master's -6 and Music's default 0, Quiet sets Music to -20 and leaves its pitch at 1.
    EXPECT_EQ(-6.0f, loud[definition.Group(0).volumeParameter]);
    EXPECT_EQ(0.0f, loud[definition.Group(1).volumeParameter]);
    EXPECT_EQ(-20.0f, quiet[definition.Group(1).volumeParameter]);
    EXPECT_EQ(1.0f, quiet[definition.Group(1).pitchParameter]);
}

TEST_F(AudioMixerJsonTests, FaultyDescriptionsAreRefused)
{
    const struct
    {
        const char* json;
        const char* reason;
    } rows[] = {
        {R"({"groups": []})", "\"groups\""},
        {R"({"groups": [{"name": "A"}], "tempo": 3})", "\"tempo\""},
        {R"({"groups": [{"name": "A", "parent": "B"}]})", "group 0"},
        {R"({"groups": [{"name": "A"}, {"name": "B", "parent": "C"}]})", "group 1"},
        {R"({"groups": [{"name": "A"}, {"name": "A", "parent": "A"}]})", "a name of its own"},
        {R"({"groups": [{"name": "A", "volume": "loud"}]})", "\"volume\""},
        {R"({"groups": [{"name": "A"}], "snapshots": [{"volumes": {"B": 0}}]})", "\"B\""},
        {R"({"groups": [{"name": "A"}], "snapshots": []})", "\"snapshots\""},
    };
    for (const auto& row : rows)
    {
        std::string error;
        EXPECT_FALSE(Import(row.json, error)) << row.json;
        EXPECT_NE(std::string::npos, error.find(row.reason)) << row.json << ": " << error;
        EXPECT_TRUE(m_Made.empty()) << row.json;
        // Should a row wrongly leave objects behind, removing them here keeps the next row's
        // emptiness check meaningful.
        DeleteMade();
    }
}
