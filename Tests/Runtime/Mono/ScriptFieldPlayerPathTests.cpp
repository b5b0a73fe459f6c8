// Script field values from a scene description, through the test build of
// the player-data builder, into the test player: the probe compares its
// fields with what they were built with once it is loaded.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Tests/Runtime/Player/PlayerProcessSupport.h"
#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"

namespace
{
std::string FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

ProcessResult Build(const std::string& folder, const std::string& scene, const std::string& switches = "")
{
    return RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder + "' --scene '" + scene + "' " + switches);
}

std::string WriteScene(const TemporaryFolder& folder, const char* name, const std::string& text)
{
    const std::string path = folder.Path() + "/" + name;
    std::ofstream(path) << text;
    return path;
}
}

TEST(ScriptFieldPlayerPathTests, ASceneWithFieldValuesLoadsWithThem)
{
    TemporaryFolder data;
    const ProcessResult built = Build(data.Path(), KEMRA_FIELD_PROBE_SCENE);
    ASSERT_EQ(0, built.exitCode) << built.output;
    const ProcessResult ran = RunProgram(std::string(KEMRA_TEST_PLAYER) + " -bundle '" + data.Path() + "' -frames 2");
    EXPECT_EQ(0, ran.exitCode) << ran.output;
    EXPECT_NE(std::string::npos, ran.output.find("FieldProbe: 13 of 13 fields as built")) << ran.output;
    EXPECT_EQ(std::string::npos, ran.output.find("were not read")) << ran.output;
}

TEST(ScriptFieldPlayerPathTests, EqualScenesGiveEqualBytesAndEmptyValuesChangeNothing)
{
    TemporaryFolder first;
    TemporaryFolder second;
    TemporaryFolder plain;
    TemporaryFolder empty;
    ASSERT_EQ(0, Build(first.Path(), KEMRA_FIELD_PROBE_SCENE).exitCode);
    ASSERT_EQ(0, Build(second.Path(), KEMRA_FIELD_PROBE_SCENE).exitCode);
    const std::string plainScene = WriteScene(plain, "plain.txt", "Probe: KemraTests.FieldProbe\nOther: KemraTests.FieldTarget\n");
    const std::string emptyScene =
        WriteScene(empty, "empty.txt", "Probe: KemraTests.FieldProbe {}\nOther: KemraTests.FieldTarget { ; }\n");
    ASSERT_EQ(0, Build(plain.Path(), plainScene).exitCode);
    ASSERT_EQ(0, Build(empty.Path(), emptyScene).exitCode);
    for (const char* file : kPlayerDataFiles)
    {
        const std::string bytes = FileBytes(first.Path() + "/Data/" + file);
        EXPECT_FALSE(bytes.empty()) << file;
        EXPECT_EQ(bytes, FileBytes(second.Path() + "/Data/" + file)) << file;
        // No values: no instance is made and the components store no script fields.
        EXPECT_EQ(FileBytes(plain.Path() + "/Data/" + file), FileBytes(empty.Path() + "/Data/" + file)) << file;
    }
    EXPECT_NE(FileBytes(first.Path() + "/Data/level0"), FileBytes(plain.Path() + "/Data/level0"));
}

TEST(ScriptFieldPlayerPathTests, BadFieldValuesFailNamingTheirLine)
{
    const struct
    {
        const char* scene;
        const char* switches;
        int exitCode;  // 2: the description itself does not parse
        const char* message;
    } rows[] = {
        {"Root\nProbe: KemraTests.FieldProbe {counts=3}\n", "", 1,
            "scene line 2: KemraTests.FieldProbe has no serialized field \"counts\""},
        {"Probe: KemraTests.FieldProbe {count=three}\n", "", 1,
            "scene line 1: \"three\" is not a value of KemraTests.FieldProbe.count (System.Int32)"},
        {"Probe: KemraTests.FieldProbe {small=256}\n", "", 1, "scene line 1: \"256\" is not a value of"},
        {"Probe: KemraTests.FieldProbe {target=Nobody}\n", "", 1, "scene line 1: \"Nobody\" is not a value of"},
        {"Root\n\nProbe: KemraTests.FieldProbe {count=3}\n", "--typetrees", 1,
            "scene line 3: script field values cannot be stored with --typetrees"},
        {"Probe: KemraTests.FieldProbe {count=3\n", "", 2, "scene line 1: the field values of KemraTests.FieldProbe"},
    };
    for (const auto& row : rows)
    {
        TemporaryFolder folder;
        const ProcessResult failed =
            Build(folder.Path() + "/out", WriteScene(folder, "scene.txt", row.scene), row.switches);
        EXPECT_EQ(row.exitCode, failed.exitCode) << row.scene;
        EXPECT_NE(std::string::npos, failed.output.find(row.message)) << row.scene << failed.output;
    }
}
