// Script field values from a scene description, through the test build of
// the player-data builder, into the test player: the probe compares its
// fields with what they were built with once it is loaded. The same data
// also runs in this process, for clones and reads on the loading thread.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Graphics/RendererClasses.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/TransferScriptObject.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Objects/ScriptingEngineObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Player/Managers/ResourceManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/PreloadManager.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Runtime/Serialize/Transfer/StreamedWriter.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/PlayerFrame.h"
#include "artifacts/generated/common/runtime/KemraEngineAssetBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineSceneManagerBindings.h"
#include "Tests/Runtime/Mono/FieldProbe.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"

namespace
{
// Reads the whole file into a string. A file that cannot be opened gives an empty string and no
// error, so two missing files compare as equal; where that would hide a failed build, the tests
// also check that the bytes are not empty.
std::string FileBytes(const std::string& path)
{
    // Binary mode keeps the bytes as they are on disk. Text mode may translate line ends on some
    // platforms, and the tests compare built files byte for byte.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Runs the player-data builder as a process of its own and hands back its exit code and output.
// The folder and the scene are put in single quotes here, while the switches are appended as they
// are, so a caller that passes a path in them has to quote it itself, as SecondSceneSwitches does.
ProcessResult Build(const std::string& folder, const std::string& scene, const std::string& switches = "")
{
    return RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder + "' --scene '" + scene + "' " + switches);
}

// The content folder and a second scene after the probe scene.
std::string SecondSceneSwitches()
{
    // Build puts its own --scene in front of the switches, so the scene named here comes second in
    // the build list: the probe scene becomes level0 with index 0 and this one level1 with index
    // 1. The in-process tests rely on that numbering.
    return std::string("--data '") + KEMRA_TEST_CONTENT + "' --scene '" + KEMRA_TEST_CONTENT + "/Scenes/Second.json'";
}

// Writes a description and returns its path, ready to be passed to Build. The name matters to
// callers: the build settings hold it, so builds that are compared byte for byte need the same
// name, and the builder's error messages start with it.
std::string WriteScene(const TemporaryFolder& folder, const char* name, const std::string& text)
{
    const std::string path = folder.Path() + "/" + name;
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file, so the builder process started afterwards finds the complete text; a named stream
    // would still be open when the path is returned.
    std::ofstream(path) << text;
    return path;
}
}

// Covers the whole route in two processes: the builder turns the description into data files, and
// the player loads them for two frames. The comparison itself happens in the probe script inside
// the player; the test sees its result as a line of output.
TEST(ScriptFieldPlayerPathTests, ASceneWithFieldValuesLoadsWithThem)
{
    TemporaryFolder data;
    const ProcessResult built = Build(data.Path(), KEMRA_FIELD_PROBE_JSON_SCENE);
    // An assertion and not an expectation: without a finished build the player run below would
    // fail for a reason that has nothing to do with loading, and the builder's output is what
    // explains it.
    ASSERT_EQ(0, built.exitCode) << built.output;
    const ProcessResult ran = RunProgram(std::string(KEMRA_TEST_PLAYER) + " -bundle '" + data.Path() + "' -frames 2");
    EXPECT_EQ(0, ran.exitCode) << ran.output;
    // The exit code alone does not show that the fields arrived, since a player can end normally
    // with wrong values in a script. The probe's count has to appear in the output, and the search
    // after it makes sure that no complaint about unread data stands beside it.
    EXPECT_NE(std::string::npos, ran.output.find("FieldProbe: 13 of 13 fields as built")) << ran.output;
    EXPECT_EQ(std::string::npos, ran.output.find("were not read")) << ran.output;
}

// A script component the scene gives no values is stored with its class's
// constructed defaults, which the player reads back: the probe finds the
// fields its constructor sets and only those the scene would have given
// wrong, instead of a level that fails to load.
TEST(ScriptFieldPlayerPathTests, AScriptComponentWithoutValuesLoadsWithItsDefaults)
{
    TemporaryFolder data;
    // The description lies in the temporary folder itself and the build goes to "out" below it, so
    // one folder holds both and the player's bundle contains built files without the description
    // among them.
    const std::string scene = WriteScene(data, "scene.json", R"({"gameObjects": [
        {"name": "Probe", "components": [{"class": "MonoBehaviour", "script": "KemraTests.FieldProbe"}]},
        {"name": "Other", "components": [{"class": "MonoBehaviour", "script": "KemraTests.FieldTarget"}]}]})");
    const ProcessResult built = Build(data.Path() + "/out", scene);
    ASSERT_EQ(0, built.exitCode) << built.output;
    const ProcessResult ran = RunProgram(std::string(KEMRA_TEST_PLAYER) + " -bundle '" + data.Path() + "/out' -frames 2");
    EXPECT_EQ(0, ran.exitCode) << ran.output;
    EXPECT_EQ(std::string::npos, ran.output.find("is corrupted")) << ran.output;
    // The numbers belong together: the probe knows 13 fields, seven are named as wrong, and 13 - 7
    // leaves the 6 that its constructor sets. A field added to the probe or a changed default
    // moves the count, the list or both, and this text has to follow.
    EXPECT_NE(std::string::npos,
        ran.output.find("FieldProbe: 6 of 13 fields as built (wrong: count, label, target, ratio, flag, big, small)"))
        << ran.output;
}

// Compares builds in pairs: first with second for repeatability, plain with empty for the meaning
// of empty values. Each build has a folder of its own, so no file left by one build can stand in
// for a file that another failed to write.
TEST(ScriptFieldPlayerPathTests, EqualScenesGiveEqualBytesAndEmptyValuesChangeNothing)
{
    TemporaryFolder first;
    TemporaryFolder second;
    TemporaryFolder plain;
    TemporaryFolder empty;
    ASSERT_EQ(0, Build(first.Path(), KEMRA_FIELD_PROBE_JSON_SCENE).exitCode);
    ASSERT_EQ(0, Build(second.Path(), KEMRA_FIELD_PROBE_JSON_SCENE).exitCode);
    const std::string plainScene = WriteScene(plain, "scene.json", R"({"gameObjects": [
        {"name": "Probe", "components": [{"class": "MonoBehaviour", "script": "KemraTests.FieldProbe"}]},
        {"name": "Other", "components": [{"class": "MonoBehaviour", "script": "KemraTests.FieldTarget"}]}]})");
    // Two things differ from the plain scene: the probe has an empty "fields" object, and the
    // other game object lists a Transform without any values. Both have to build to the same bytes
    // as leaving them out, so a listed Transform must not become a second one or change the order
    // of the components.
    const std::string emptyScene = WriteScene(empty, "scene.json", R"({"gameObjects": [
        {"name": "Probe", "components": [{"class": "MonoBehaviour", "script": "KemraTests.FieldProbe", "fields": {}}]},
        {"name": "Other", "components": [{"class": "Transform"}, {"class": "MonoBehaviour", "script": "KemraTests.FieldTarget"}]}]})");
    // Named alike: the build settings list a scene by its file name.
    ASSERT_EQ(0, Build(plain.Path(), plainScene).exitCode);
    ASSERT_EQ(0, Build(empty.Path(), emptyScene).exitCode);
    // Walks the files of a build with one scene. The check for empty bytes comes with the
    // comparison because FileBytes gives an empty string for a missing file, and two builds that
    // both lack the file would otherwise pass as equal.
    for (const char* file : kPlayerDataFiles)
    {
        const std::string bytes = FileBytes(first.Path() + "/Data/" + file);
        EXPECT_FALSE(bytes.empty()) << file;
        EXPECT_EQ(bytes, FileBytes(second.Path() + "/Data/" + file)) << file;
        // Empty values build as no values: both store the constructed defaults.
        EXPECT_EQ(FileBytes(plain.Path() + "/Data/" + file), FileBytes(empty.Path() + "/Data/" + file)) << file;
    }
    // The counterpart to the equalities above: the scene with values has to differ from the one
    // without. If the builder dropped script values altogether, the pairs would still be equal and
    // this line alone would fail.
    EXPECT_NE(FileBytes(first.Path() + "/Data/level0"), FileBytes(plain.Path() + "/Data/level0"));

    // With assets, prefabs and resources from a content folder as well.
    TemporaryFolder assets;
    TemporaryFolder again;
    // Importing from a content folder brings in more sources of order, such as the files found and
    // the objects they become. Two builds of the same input must still number and write them
    // alike.
    ASSERT_EQ(0, Build(assets.Path(), KEMRA_FIELD_PROBE_PLAYER_SCENE, SecondSceneSwitches()).exitCode);
    ASSERT_EQ(0, Build(again.Path(), KEMRA_FIELD_PROBE_PLAYER_SCENE, SecondSceneSwitches()).exitCode);
    // The list is written out because this build has two scenes, and each brings a level file and
    // a shared assets file of its own: level0 with sharedassets0.assets and level1 with
    // sharedassets1.assets.
    for (const char* file : {"globalgamemanagers", "globalgamemanagers.assets", "level0", "sharedassets0.assets", "level1",
             "sharedassets1.assets"})
    {
        EXPECT_FALSE(FileBytes(assets.Path() + "/Data/" + file).empty()) << file;
        // The comparison sits inside EXPECT_TRUE so that a mismatch prints the file name alone.
        // EXPECT_EQ would print both operands, here the contents of whole binary files.
        EXPECT_TRUE(FileBytes(assets.Path() + "/Data/" + file) == FileBytes(again.Path() + "/Data/" + file)) << file;
    }
}

// Level managers listed without fields, or with fields at their start
// values, keep their start values: the scene builds as without them (the
// build settings list both by the same name). A stored field that differs
// changes level 0 alone.
TEST(ScriptFieldPlayerPathTests, LevelManagersLeftAsTheyStartBuildAsWithout)
{
    // The scene without any level managers is the reference for all rows. It is built once, and
    // each row's build is held against it file by file.
    TemporaryFolder plain;
    ASSERT_EQ(0, Build(plain.Path(), WriteScene(plain, "level0.json", R"({"gameObjects": [{"name": "Root"}]})")).exitCode);
    // A row pairs a "levelManagers" array with whether level0 should keep the reference's bytes.
    // The first row gives no fields, the second gives fields at their start values, and the third
    // turns fog on and colours it, which has to show in the level.
    const struct
    {
        const char* managers;
        bool sameLevel;
    } rows[] = {
        {R"([{"class": "RenderSettings"}, {"class": "LightmapSettings"}])", true},
        {R"([{"class": "RenderSettings", "m_FogDensity": 0.01, "m_LinearFogEnd": 300, "m_FogMode": 3}])", true},
        {R"([{"class": "RenderSettings", "m_Fog": true, "m_FogColor": [0.8, 0.4, 0.2, 1]}])", false},
    };
    for (const auto& row : rows)
    {
        TemporaryFolder listed;
        // The array from the row is spliced in as the last key of the scene, and the closing brace
        // added here ends the scene object. A row therefore holds the complete array with its
        // brackets and nothing after it.
        const std::string scene = WriteScene(listed, "level0.json",
            std::string(R"({"gameObjects": [{"name": "Root"}], "levelManagers": )") + row.managers + "}");
        const ProcessResult built = Build(listed.Path(), scene);
        ASSERT_EQ(0, built.exitCode) << built.output;
        for (const char* file : kPlayerDataFiles)
        {
            const bool level = std::string(file) == "level0";
            const bool same = FileBytes(plain.Path() + "/Data/" + file) == FileBytes(listed.Path() + "/Data/" + file);
            // The expected value covers both kinds of file. For a file other than level0 the first
            // half is true, so the bytes must be equal in any row. For level0 the row decides: in
            // the fog row it is !true || false, which is false, so there the test demands a
            // difference and would also fail if the fog were ignored.
            EXPECT_EQ(!level || row.sameLevel, same) << row.managers << ": " << file;
        }
    }
}

// The stored type trees describe the script fields, and a file of the other
// byte order is read swapped: the player finds every field as built.
TEST(ScriptFieldPlayerPathTests, FieldValuesLoadFromFilesWithTypeTreesAndOfTheOtherByteOrder)
{
    // Type trees and byte order are tried one at a time and then together, because with both
    // switches the tree itself also has to be read from a swapped file before it can describe the
    // fields.
    for (const char* switches : {"--typetrees", "--big-endian", "--typetrees --big-endian"})
    {
        TemporaryFolder data;
        const ProcessResult built = Build(data.Path(), KEMRA_FIELD_PROBE_JSON_SCENE, switches);
        ASSERT_EQ(0, built.exitCode) << switches << ": " << built.output;
        const ProcessResult ran = RunProgram(std::string(KEMRA_TEST_PLAYER) + " -bundle '" + data.Path() + "' -frames 2");
        EXPECT_EQ(0, ran.exitCode) << switches << ": " << ran.output;
        EXPECT_NE(std::string::npos, ran.output.find("FieldProbe: 13 of 13 fields as built")) << switches << ": "
                                                                                               << ran.output;
        EXPECT_EQ(std::string::npos, ran.output.find("were not read")) << switches << ": " << ran.output;
        // Searched for beside the probe's count because the count says what one script holds,
        // while a corruption message could concern any other object in the same files.
        EXPECT_EQ(std::string::npos, ran.output.find("is corrupted")) << switches << ": " << ran.output;
    }
}

// A script that clones its own game object gets a copy whose script fields
// name the copy's children and components, not the original's.
TEST(ScriptFieldPlayerPathTests, AClonedGameObjectsScriptFieldsNameTheCopies)
{
    TemporaryFolder data;
    const ProcessResult built = Build(data.Path(), KEMRA_CLONE_PROBE_SCENE);
    ASSERT_EQ(0, built.exitCode) << built.output;
    // The cloning is done by the script in the scene while the player runs, not by this test. The
    // probe looks at its copy, counts the references that name the copy's own objects and prints
    // the count that is checked below.
    const ProcessResult ran = RunProgram(std::string(KEMRA_TEST_PLAYER) + " -bundle '" + data.Path() + "' -frames 2");
    EXPECT_EQ(0, ran.exitCode) << ran.output;
    EXPECT_NE(std::string::npos, ran.output.find("CloneProbe: 3 of 3 references name the copies")) << ran.output;
}

// A description that is no JSON file is refused.
TEST(ScriptFieldPlayerPathTests, SceneDescriptionsAreJson)
{
    TemporaryFolder folder;
    // Neither the extension nor the text is JSON. The message looked for is the one about the kind
    // of file, so the refusal has to name what a description should be and not merely report a
    // parse error. Exit code 2 is also what the bad descriptions further down expect when the
    // description itself is at fault.
    const ProcessResult failed = Build(folder.Path() + "/out", WriteScene(folder, "scene.txt", "Probe: KemraTests.FieldProbe\n"));
    EXPECT_EQ(2, failed.exitCode);
    EXPECT_NE(std::string::npos, failed.output.find("a scene description is a JSON file (\".json\" or \".scene\")")) << failed.output;
}

// The project's build order lists its scenes, the first scene first: the
// order file builds what the scenes named one by one build, and the first
// scene is the game's own, not the builder's default "Root".
TEST(ScriptFieldPlayerPathTests, TheProjectsBuildOrderListsItsScenesFirstSceneFirst)
{
    TemporaryFolder described;
    TemporaryFolder ordered;
    TemporaryFolder plain;
    const std::string scene = KEMRA_DEFAULT_SCENE;
    // Cuts the file name off the path to get the folder of the game's scenes:
    // "a/scenes/level0.json" would give "a/scenes". The second scene and the order file are taken
    // from the same folder.
    const std::string scenes = scene.substr(0, scene.rfind('/'));
    // The first build names the two scenes on the command line, the second gives the order file in
    // their place, and the third names no scene at all. The first two must agree in all files, and
    // the third shows what the builder does by default.
    const ProcessResult built = Build(described.Path(), scene, "--scene '" + scenes + "/level1.json'");
    ASSERT_EQ(0, built.exitCode) << built.output;
    // Called without Build, since that helper always passes a --scene. Here the order file has to
    // be the sole source of the scene list.
    const ProcessResult orderBuilt =
        RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + ordered.Path() + "' --order '" + scenes + "/order.json'");
    ASSERT_EQ(0, orderBuilt.exitCode) << orderBuilt.output;
    const ProcessResult plainBuilt = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + plain.Path() + "'");
    ASSERT_EQ(0, plainBuilt.exitCode) << plainBuilt.output;
    for (const char* file : {"globalgamemanagers", "globalgamemanagers.assets", "level0", "sharedassets0.assets", "level1",
             "sharedassets1.assets"})
    {
        EXPECT_FALSE(FileBytes(ordered.Path() + "/Data/" + file).empty()) << file;
        EXPECT_TRUE(FileBytes(described.Path() + "/Data/" + file) == FileBytes(ordered.Path() + "/Data/" + file)) << file;
    }
    // Equality with the described build shows that the order was followed; this difference shows
    // in addition that the result is not the builder's default scene, which is what a silently
    // ignored order file might leave in level0.
    EXPECT_FALSE(FileBytes(plain.Path() + "/Data/level0") == FileBytes(ordered.Path() + "/Data/level0"));
}

namespace
{
// The localisation check scene with the two text probes spliced in front.
std::string ProbedLocalisationScene()
{
    // The scene is changed as text and not parsed. The search needs the key, colon, blank and
    // bracket exactly as the scene file writes them; if they are spaced differently, or the file
    // is missing, the result is an empty string, which the callers have to treat as a failure.
    std::string scene = FileBytes(KEMRA_LOCALIZATION_SCENE);
    const std::string list = "\"gameObjects\": [";
    const size_t at = scene.find(list);
    if (at == std::string::npos)
        return std::string();
    // Inserted directly behind the opening bracket, so the probes become the first game objects.
    // The text ends in a comma that joins it to the first object the scene already has; the
    // scene's own list therefore must not be empty, or the comma would have nothing after it.
    scene.insert(at + list.size(), R"(
        {"name": "TitleProbe", "components": [{"class": "Transform"}, {"class": "MonoBehaviour",
            "script": "KemraTests.TextProbe", "fields": {"target": {"ref": "Menu/Title", "class": "UILabel"}}}]},
        {"name": "PlayProbe", "components": [{"class": "Transform"}, {"class": "MonoBehaviour",
            "script": "KemraTests.TextProbe", "fields": {"target": {"ref": "Menu/PlayCaption", "class": "UILabel"}}}]},)");
    return scene;
}
}

// The game's localisation check scene in the player: its labels show the
// texts of the device's language (the host's LANGUAGE), and the starting
// language's when no language file matches. Text probes put before the
// scene's own objects print what the labels show.
TEST(ScriptFieldPlayerPathTests, TheLocalisationSceneShowsTheTextsOfTheDevicesLanguage)
{
    const std::string scene = ProbedLocalisationScene();
    // Catches a scene file whose list was not found. Without it an empty description would be
    // built, and the failure would point at the builder and not at the changed scene file.
    ASSERT_FALSE(scene.empty());
    TemporaryFolder data;
    const std::string described = data.Path() + "/localization-check.json";
    std::ofstream(described) << scene;
    // The content folder is the game's own data folder here, not the test content, because the
    // scene names the game's language files and fonts.
    const ProcessResult built = Build(data.Path() + "/bundle", described, std::string("--data '") + KEMRA_DATA_FOLDER + "'");
    ASSERT_EQ(0, built.exitCode) << built.output;
    // One build serves all rows, since the language is picked when the player starts. The expected
    // texts are those of the language files, and a language without a file has to give the same
    // texts as the starting language.
    const struct
    {
        const char* language;
        const char* title;
        const char* play;
    } rows[] = {
        {"fr_FR", "Course sans fin", "Jouer"},
        {"de", "Endloser Lauf", "Spielen"},
        {"ja", "Endless Run", "Play"},  // no Japanese file: the starting language
    };
    for (const auto& row : rows)
    {
        // The assignments in front of the program hold for this one run. LC_ALL is emptied so that
        // a value set on the machine running the tests does not reach the player and compete with
        // the language of the row.
        const ProcessResult ran = RunProgram(std::string("LANGUAGE=") + row.language + " LC_ALL= " + KEMRA_TEST_PLAYER +
            " -bundle '" + data.Path() + "/bundle' -frames 3");
        EXPECT_EQ(0, ran.exitCode) << ran.output;
        // The line end is part of the text searched for, which makes the match exact to the end of
        // the label. Without it the expected "Play" would also be found in a longer text that
        // begins with the same letters.
        EXPECT_NE(std::string::npos, ran.output.find(std::string("TextProbe Title: ") + row.title + "\n")) << ran.output;
        EXPECT_NE(std::string::npos, ran.output.find(std::string("TextProbe PlayCaption: ") + row.play + "\n")) << ran.output;
        EXPECT_EQ(std::string::npos, ran.output.find("Exception")) << ran.output;
    }
}

// Without a reference font a language load fails as a null reference, but
// only after the dictionary and the labels took the language.
TEST(ScriptFieldPlayerPathTests, ALocalisationWithoutAReferenceFontRaisesAfterTheTextsChanged)
{
    std::string scene = ProbedLocalisationScene();
    // The text to remove includes the comma and blank behind the reference, so the JSON around it
    // stays valid once it is gone. It has to match the scene file character by character.
    const std::string reference = "\"referenceFont\": {\"ref\": \"Fonts/Reference\"}, ";
    const size_t at = scene.find(reference);
    // Needed before the erase: with the position npos, std::string::erase throws out_of_range, and
    // the test would end in an exception in place of a clear failure.
    ASSERT_NE(std::string::npos, at);
    scene.erase(at, reference.size());
    TemporaryFolder data;
    const std::string described = data.Path() + "/localization-check.json";
    std::ofstream(described) << scene;
    const ProcessResult built = Build(data.Path() + "/bundle", described, std::string("--data '") + KEMRA_DATA_FOLDER + "'");
    ASSERT_EQ(0, built.exitCode) << built.output;
    const ProcessResult ran = RunProgram(
        std::string("LANGUAGE=fr_FR LC_ALL= ") + KEMRA_TEST_PLAYER + " -bundle '" + data.Path() + "/bundle' -frames 3");
    // The exception is raised inside a script and must not end the player, so the exit code stays
    // 0 while the output names the exception. The two text checks then show that the labels had
    // already changed when it was raised.
    EXPECT_EQ(0, ran.exitCode) << ran.output;
    EXPECT_NE(std::string::npos, ran.output.find("NullReferenceException")) << ran.output;
    EXPECT_NE(std::string::npos, ran.output.find("TextProbe Title: Course sans fin\n")) << ran.output;
    EXPECT_NE(std::string::npos, ran.output.find("TextProbe PlayCaption: Jouer\n")) << ran.output;
}

// Every fault of a JSON description fails the build with one line naming
// the file, the game object, the component and the key, and leaves the
// player data of an earlier build as it was.
TEST(ScriptFieldPlayerPathTests, BadJsonScenesFailNamingTheirPlace)
{
    // Both prefixes stop right after "fields": and leave the component, its list, the game object
    // and the scene open. A row adds the fields object and then closes them from the inside out:
    // for {"small": 256} the characters that follow are }]}]}, one for each open level.
    const char* const probe = R"({"class": "MonoBehaviour", "script": "KemraTests.FieldProbe", "fields": )";
    const char* const link = R"({"class": "MonoBehaviour", "script": "KemraTests.SceneLinkProbe", "fields": )";
    // Each row breaks one thing and leaves the rest valid, so the message can be tied to it.
    // Several values lie just past a limit: 32 and -1 for a layer, 256 for a byte; 1e39 is beyond
    // the largest finite single-precision number, about 3.4e38.
    const struct
    {
        // A std::string and not a plain pointer, because many rows put their description together
        // from a prefix and an ending, and the row has to own the result.
        std::string scene;
        int exitCode;  // 2: the description itself does not parse
        // Looked for as a part of the output, so a row may stop before the end of the builder's
        // sentence. What it does give should hold the place of the fault, since naming the place
        // is what the test is about.
        const char* message;
    } rows[] = {
        {"{\"gameObjects\": [", 2, "bad.json: not valid JSON"},
        {"[]", 2, "bad.json: a scene is an object"},
        {R"({"objects": []})", 2, "bad.json: \"objects\": unknown key"},
        {R"({"gameObjects": [{"components": []}]})", 2, "bad.json: \"gameObjects\": a game object is an object with"},
        {R"({"gameObjects": [{"name": "A", "tag": 5}]})", 2, "bad.json: A: \"tag\": a tag is a non-empty name"},
        {R"({"gameObjects": [{"name": "A", "layer": 32}]})", 2, "bad.json: A: \"layer\": a layer is a whole number"},
        {R"({"gameObjects": [{"name": "A", "layer": 1.5}]})", 2, "bad.json: A: \"layer\": a layer is a whole number"},
        {R"({"gameObjects": [{"name": "A", "active": 0}]})", 2, "bad.json: A: \"active\": the active flag is"},
        {R"({"gameObjects": [{"name": "A", "components": [{"class": "Nothing"}]}]})", 1,
            "bad.json: A: Nothing: \"class\": unknown or unsupported component class \"Nothing\""},
        {R"({"gameObjects": [{"name": "A", "components": [{"class": "TagManager"}]}]})", 1,
            "bad.json: A: TagManager: \"class\": unknown or unsupported component class \"TagManager\""},
        {R"({"gameObjects": [{"name": "A", "components": [{"class": "Transform"}, {"class": "Transform"}]}]})", 2,
            "bad.json: A: Transform: a game object has one transform"},
        {R"({"gameObjects": [{"name": "A", "components": [{"class": "MonoBehaviour"}]}]})", 2,
            "bad.json: A: MonoBehaviour: \"script\": a script component needs"},
        {R"({"gameObjects": [{"name": "A", "components": [{"class": "Transform", "m_Position": [0, 1, 0]}]}]})", 1,
            "bad.json: A: Transform: \"m_Position\": no stored field of this name in Transform"},
        {R"({"gameObjects": [{"name": "A", "components": [{"class": "Transform", "m_LocalPosition": [0, 1]}]}]})", 1,
            "bad.json: A: Transform: \"m_LocalPosition\": a Vector3f is 3 values in field order, not 2"},
        {R"({"gameObjects": [{"name": "A", "components": [{"class": "Transform", "m_LocalScale": {"x": "2"}}]}]})", 1,
            "bad.json: A: Transform: \"m_LocalScale.x\": a float is a number, not a JSON string"},
        {R"({"gameObjects": [{"name": "A", "components": [{"class": "Transform", "m_Father": null}]}]})", 1,
            "bad.json: A: Transform: \"m_Father\": the builder sets this field from the hierarchy"},
        {std::string(R"({"gameObjects": [{"name": "A", "components": [{"class": "MonoBehaviour", "script": "KemraTests.FieldProbe", "m_Enabled": 256}]}]})"),
            1, "bad.json: A: MonoBehaviour(KemraTests.FieldProbe): \"m_Enabled\": 256 is out of the range of a UInt8"},
        {std::string(R"({"gameObjects": [{"name": "A", "components": [)") + probe + R"({"count": [1]}}]}]})", 1,
            "bad.json: A: MonoBehaviour(KemraTests.FieldProbe): \"count\": [1] is not a value of System.Int32"},
        {std::string(R"({"gameObjects": [{"name": "A", "components": [)") + probe + R"({"counts": 1}}]}]})", 1,
            "bad.json: A: MonoBehaviour(KemraTests.FieldProbe): \"counts\": KemraTests.FieldProbe has no serialized field"},
        {std::string(R"({"gameObjects": [{"name": "A", "components": [)") + probe + R"({"small": 256}}]}]})", 1,
            "bad.json: A: MonoBehaviour(KemraTests.FieldProbe): \"small\": 256 is not a value of System.Byte"},
        {std::string(R"({"gameObjects": [{"name": "A", "components": [)") + probe + R"({"count": 1.5}}]}]})", 1,
            "bad.json: A: MonoBehaviour(KemraTests.FieldProbe): \"count\": 1.5 is not a value of System.Int32"},
        {std::string(R"({"gameObjects": [{"name": "A", "components": [)") + probe + R"({"ratio": 1e39}}]}]})", 1,
            "bad.json: A: MonoBehaviour(KemraTests.FieldProbe): \"ratio\": 1e+39 is not a value of System.Single"},
        {std::string(R"({"gameObjects": [{"name": "A", "components": [)") + probe + R"({"position": [1, 2]}}]}]})", 1,
            "bad.json: A: MonoBehaviour(KemraTests.FieldProbe): \"position\": a Vector3 is 3 values in field order, not 2"},
        {std::string(R"({"gameObjects": [{"name": "A", "components": [)") + probe + R"({"samples": [1, "x"]}}]}]})", 1,
            "bad.json: A: MonoBehaviour(KemraTests.FieldProbe): \"samples[1]\": \"x\" is not a value of System.Single"},
        {std::string(R"({"gameObjects": [{"name": "A", "components": [)") + probe + R"({"target": {"ref": "B"}}}]}]})",
            1, "bad.json: A: MonoBehaviour(KemraTests.FieldProbe): \"target\": the reference \"B\" names no game object"},
        {std::string(R"({"gameObjects": [{"name": "A", "components": [)") + probe +
                R"({"target": {"ref": "A/B"}}}]}, {"name": "B"}]})",
            1, "bad.json: A: MonoBehaviour(KemraTests.FieldProbe): \"target\": the reference \"A/B\" names no"},
        {std::string(R"({"gameObjects": [{"name": "A", "components": [)") + probe +
                R"({"target": {"ref": "B"}}}]}, {"name": "C", "children": [{"name": "B"}]}, {"name": "D", "children": [{"name": "B"}]}]})",
            1, "bad.json: A: MonoBehaviour(KemraTests.FieldProbe): \"target\": the reference \"B\" names two game objects"},
        {std::string(R"({"gameObjects": [{"name": "A", "components": [)") + probe +
                R"({"target": {"ref": "B"}}}]}, {"name": "B"}]})",
            1, "bad.json: A: MonoBehaviour(KemraTests.FieldProbe): \"target\": \"B\" has no component that fits this field"},
        {std::string(R"({"gameObjects": [{"name": "A", "components": [)") + link + R"({"text": {"asset": "../secret.txt"}}}]}]})",
            1, "bad.json: A: MonoBehaviour(KemraTests.SceneLinkProbe): \"text\": the asset path \"../secret.txt\" lies outside the content folder"},
        {std::string(R"({"gameObjects": [{"name": "A", "components": [)") + link + R"({"text": {"asset": "/etc/hostname"}}}]}]})",
            1, "\"text\": the asset path \"/etc/hostname\" lies outside the content folder"},
        {std::string(R"({"gameObjects": [{"name": "A", "components": [)") + link + R"({"text": {"asset": "Text/missing.txt"}}}]}]})",
            1, "\"text\": no file \"Text/missing.txt\" in the content folder"},
        {std::string(R"({"gameObjects": [{"name": "A", "components": [)") + link + R"({"text": {"asset": "Text/intro.psd"}}}]}]})",
            1, "\"text\": no importer takes \"Text/intro.psd\""},
        {std::string(R"({"gameObjects": [{"name": "A", "components": [)") + probe + R"({"target": {"asset": "Text/intro.txt"}}}]}]})",
            1, "\"target\": the asset \"Text/intro.txt\" does not fit this field"},
        {std::string(R"({"gameObjects": [{"name": "A", "components": [)") + link + R"({"prefab": {"asset": "Prefabs/UnknownScript.json"}}}]}]})",
            1, "\"prefab\": Prefabs/UnknownScript.json: UnknownScript.json: Odd: MonoBehaviour(KemraTests.Nothing): \"script\": "
               "\"KemraTests.Nothing\" is not a registered script component or scriptable object class"},
        {std::string(R"({"gameObjects": [{"name": "A", "components": [)") + link + R"({"prefab": {"asset": "Prefabs/BadField.json"}}}]}]})",
            1, "\"prefab\": Prefabs/BadField.json: BadField.json: Odd: MonoBehaviour(KemraTests.FieldTarget): \"id\": \"x\" is not a value of System.Int32"},
        // Assets that name assets: each is imported first, the names checked as a scene's are.
        {std::string(R"({"gameObjects": [{"name": "A", "components": [)") + link + R"({"described": {"asset": "Broken/CircleA.asset.json"}}}]}]})",
            1, "\"described\": Broken/CircleA.asset.json: Material: \"m_Shader\": Broken/CircleB.asset.json: Material: \"m_Shader\": "
               "\"Broken/CircleA.asset.json\" names \"Broken/CircleB.asset.json\" names \"Broken/CircleA.asset.json\": assets cannot name each other in a circle"},
        {std::string(R"({"gameObjects": [{"name": "A", "components": [)") + link + R"({"described": {"asset": "Broken/NamesAGameObject.asset.json"}}}]}]})",
            1, "\"described\": Broken/NamesAGameObject.asset.json: Material: \"m_Shader\": an asset description names other assets only"},
        {std::string(R"({"gameObjects": [{"name": "A", "components": [)") + link + R"({"described": {"asset": "Broken/Mismatched.asset.json"}}}]}]})",
            1, "\"described\": Broken/Mismatched.asset.json: Material: \"m_Shader\": the asset \"Text/intro.txt\" does not fit this field"},
        {std::string(R"({"gameObjects": [{"name": "A", "components": [)") + link + R"({"prefab": {"asset": "Prefabs/Lost.json"}}}]}]})",
            1, "\"prefab\": Prefabs/Lost.json: Lost.json: Lost: SphereCollider: \"m_Material\": no file \"Physics/None.asset.json\" in the content folder"},
        {R"({"gameObjects": [], "levelManagers": [{"class": "Camera"}]})", 1,
            "bad.json: Camera: \"class\": the scene has no level manager of this class"},
        {R"({"gameObjects": [], "levelManagers": [{"class": "RenderSettings", "m_Fogg": true}]})", 1,
            "bad.json: RenderSettings: \"m_Fogg\": no stored field of this name in RenderSettings"},
        {R"({"gameObjects": [], "levelManagers": {"class": "RenderSettings"}})", 2,
            "bad.json: \"levelManagers\": the level managers are an array"},
        // Found while the scene's own file is written, after the managers'
        // file (whose tag manager would hold "Gem") is.
        {R"({"gameObjects": [{"name": "A", "tag": "Gem", "components": [{"class": "Transform", "m_LocalScale": [1]}]}]})", 1,
            "bad.json: A: Transform: \"m_LocalScale\": a Vector3f is 3 values in field order, not 1"},
        {R"({"gameObjects": [{"name": "A", "children": {"name": "B"}}]})", 2,
            "bad.json: A: \"children\": the children are an array"},
        {R"({"gameObjects": [{"name": "A", "children": [{"name": "B", "layer": -1}]}]})", 2,
            "bad.json: A/B: \"layer\": a layer is a whole number"},
    };
    // A good build made once and used as the output folder of every failing build below. Its bytes
    // are kept in memory, in the order of kPlayerDataFiles, so that the same index finds a file
    // and its earlier contents.
    TemporaryFolder earlier;
    ASSERT_EQ(0, Build(earlier.Path(), KEMRA_FIELD_PROBE_JSON_SCENE).exitCode);
    std::vector<std::string> before;
    for (const char* file : kPlayerDataFiles)
        before.push_back(FileBytes(earlier.Path() + "/Data/" + file));
    for (const auto& row : rows)
    {
        TemporaryFolder folder;
        // The target is the folder of the good build, not a fresh one. A builder that wrote some
        // of its files before it met the fault would overwrite the earlier data here, and the
        // comparison below would show it. The description lies in a folder of its own under the
        // name the messages begin with.
        const ProcessResult failed = Build(earlier.Path(), WriteScene(folder, "bad.json", row.scene),
            std::string("--data '") + KEMRA_TEST_CONTENT + "'");
        EXPECT_EQ(row.exitCode, failed.exitCode) << row.scene;
        EXPECT_NE(std::string::npos, failed.output.find(row.message)) << row.scene << "\n" << failed.output;
        // Runs after each row, so the first row that touches the earlier data is the one reported.
        // If it were checked once at the end, the change could not be traced to its description.
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_TRUE(before[i] == FileBytes(earlier.Path() + "/Data/" + kPlayerDataFiles[i])) << row.scene;
    }
}

// ---- In this process ----

namespace
{

// The probe scene's data, started as the player starts it.
class FieldProbePlayerEnvironment : public testing::Environment
{
public:
    // Builds the two-scene data and starts the engine in this process. The calls depend on each
    // other in this order: the command line first, then the engine without graphics on the built
    // folder, then graphics, then the first level. A failed build returns at the assertion, before
    // any of them.
    void SetUp() override
    {
        const ProcessResult built = Build(s_Data.Path(), KEMRA_FIELD_PROBE_PLAYER_SCENE, SecondSceneSwitches());
        ASSERT_EQ(0, built.exitCode) << built.output;
        // The first entry takes the place of the program name, as in a normal argument list. The
        // count passed on the next line has to match the number of entries.
        const char* argv[] = {"test_mono_playerpath", "-batchmode"};
        KemraSetupCommandLine(2, argv);
        KemraInitEngineNoGraphics(s_Data.Path().c_str());
        KemraInitEngineGraphics();
        KemraLoadFirstLevel();
    }
    void TearDown() override { KemraCleanupEngine(); }

    // Static so that the folder exists for as long as the tests run and not just during SetUp:
    // some tests load the second scene much later, and its level and shared assets files still
    // have to be there.
    static TemporaryFolder s_Data;
};
TemporaryFolder FieldProbePlayerEnvironment::s_Data;
// Registered while the program's static objects are set up, before the tests start. GoogleTest
// takes ownership of the environment, so it is not deleted here. It is global: its SetUp runs once
// before the first test, including those that use nothing but the separate processes.
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new FieldProbePlayerEnvironment());

// Goes through the ids of the game objects and returns the first whose name matches, or null.
// Names need not be unique: once the second scene has been loaded more than once, there are
// several objects of one name, and which copy comes back depends on the order of the ids.
GameObject* SceneGameObject(const char* name)
{
    InstanceIDArray ids;
    Object::FindInstanceIDsOfClass(GameObject::kClassID, ids, true);
    for (int32_t id : ids)
    {
        // An id may have no object in memory, so the pointer is checked before its name is read.
        GameObject* gameObject = static_cast<GameObject*>(Object::IDToPointer(id));
        if (gameObject != nullptr && std::strcmp(gameObject->GetName(), name) == 0)
            return gameObject;
    }
    return nullptr;
}

// Returns the script object of the first script component, or null if there is none. The class is
// not checked: the cast through void* simply takes the object for a FieldProbe, so the game object
// passed in must have that script as its first.
kemratests::FieldProbe* ProbeOf(GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        if (component.GetClassID() == MonoBehaviour::kClassID)
            return static_cast<kemratests::FieldProbe*>(static_cast<void*>(static_cast<MonoBehaviour&>(component).GetInstance()));
    }
    return nullptr;
}

// Turns a script string into a std::string that the tests can compare and print. The length is
// passed along with the pointer, so a zero character inside the text does not cut it short.
std::string Text(covane::String* string)
{
    EngineString text;
    ScriptingStringToUTF8(text, string);
    return std::string(text.c_str(), text.size());
}

// Runs the probe's fields through the same transfer code that files use, but into memory. The
// result is a plain byte vector that can be read back several times; the temporary buffer it was
// written to ends with this function.
std::vector<uint8_t> WriteFields(kemratests::FieldProbe* probe)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer(kNoTransferInstructionFlags);
    writer.GetCachedWriter().InitWrite(sink);
    TransferScriptObject(writer, static_cast<ScriptingObjectPtr>(static_cast<void*>(probe)),
        ScriptingObjectGetClass(static_cast<ScriptingObjectPtr>(static_cast<void*>(probe))), nullptr);
    // Has to come before the buffer is copied: the cached writer collects its output, and until
    // the write is completed the buffer need not hold all of it.
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// A new probe object (no constructor) with the bytes read into it.
ScriptingObjectPtr ReadFields(const std::vector<uint8_t>& bytes, ScriptingClassPtr klass, TransferInstructionFlags flags)
{
    // Because no constructor runs, the object starts without the class's defaults. Whatever the
    // tests find in it later has come from the bytes, and a field that was skipped cannot look
    // right by virtue of its default.
    ScriptingObjectPtr object = ScriptingNewObject(klass);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    // The flags are the one thing in which the two reads differ: 0 on the main thread,
    // kThreadedSerialization on the loading thread. Bytes, class and transfer code are the same,
    // so a difference in the results comes from the way the read is done.
    StreamedReader reader(flags, kMemTempAlloc);
    // The range covers exactly the bytes that were written, from 0 to their count, and starts the
    // cached reader on them. The matching End follows once the transfer is done.
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    TransferScriptObject(reader, object, klass, nullptr);
    reader.GetCachedReader().End();
    return object;
}

// The same read on the loading thread, as the persistent manager's reads go.
class ReadOnTheLoadingThread : public PreloadManagerOperation
{
public:
    // Takes its own copy of the bytes, so the loading thread does not depend on a vector that
    // belongs to the test.
    ReadOnTheLoadingThread(const std::vector<uint8_t>& bytes, ScriptingClassPtr klass) : m_Bytes(bytes), m_Class(klass) {}
    // Runs on the loading thread. It does the complete read there and leaves behind nothing but a
    // handle, which the main thread picks up once the operation is done.
    void Perform() override
    {
        ScriptingObjectPtr object = ReadFields(m_Bytes, m_Class, kThreadedSerialization);
        // The new object is referred to by nothing but a local variable of this thread. The handle
        // keeps it from being collected between the end of this method and the moment the test
        // asks for it.
        handle = ScriptingGCHandleNew(object);
    }
    // Empty because the read leaves no work for the main thread; the test takes the result from
    // the handle itself.
    void IntegrateMainThread() override {}

    // Stays 0 until Perform has run. The operation does not free it, so whoever reads the result
    // has to free the handle before letting go of the operation.
    ScriptingGCHandle handle = 0;  // read once the operation is done

private:
    std::vector<uint8_t> m_Bytes;
    ScriptingClassPtr m_Class;
};

// Puts a probe's fields into a list of strings, so that one comparison covers them and a failure
// prints both lists. A missing samples array counts as length 0 and a missing inner record as -1.
// Floating-point values are written with six decimals, so smaller differences do not show. The
// target reference is not included; the tests compare it as a pointer.
std::vector<std::string> Describe(const kemratests::FieldProbe& probe)
{
    std::vector<std::string> out = {std::to_string(probe.count), Text(probe.label), std::to_string(probe.ratio),
        std::to_string(probe.flag), std::to_string(probe.big), std::to_string(probe.small),
        std::to_string(probe.position.z), std::to_string(probe.tint.b),
        std::to_string(probe.samples != nullptr ? covane::ArrayLength(probe.samples) : 0u),
        std::to_string(probe.inner != nullptr ? probe.inner->a : -1)};
    // The second word is added if the array has exactly two entries. A probe whose words were lost
    // thus gives a list of 10 strings against 11, and the comparison fails on the length without
    // reading past an array.
    if (probe.words != nullptr && covane::ArrayLength(probe.words) == 2)
        out.push_back(Text(static_cast<covane::String*>(covane::ArrayGetObject(probe.words, 1))));
    return out;
}
}

// Writes the loaded probe to bytes once and reads them back twice, on this thread and on the
// loading thread. The main-thread read is the yardstick: if it already differs from the loaded
// probe, the fault is in the transfer and not in the threading.
TEST(ScriptFieldInProcessTests, ALoadingThreadReadGivesTheFieldsOfAMainThreadRead)
{
    GameObject* gameObject = SceneGameObject("Probe");
    ASSERT_NE(nullptr, gameObject);
    kemratests::FieldProbe* loaded = ProbeOf(*gameObject);
    ASSERT_NE(nullptr, loaded);
    ScriptingClassPtr klass = ScriptingObjectGetClass(static_cast<ScriptingObjectPtr>(static_cast<void*>(loaded)));
    const std::vector<uint8_t> bytes = WriteFields(loaded);

    auto* main = static_cast<kemratests::FieldProbe*>(static_cast<void*>(ReadFields(bytes, klass, 0)));
    // Created with new because the preload manager works on it from another thread. The test keeps
    // using it after the queue is done with it and gives it up with Release at the very end.
    ReadOnTheLoadingThread* operation = new ReadOnTheLoadingThread(bytes, klass);
    GetPreloadManager().AddToQueue(operation);
    // Blocks until the queue is empty. Before that the handle may not be read, as the loading
    // thread could still be about to write it; the check for IsDone confirms it.
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    ASSERT_TRUE(operation->IsDone());
    auto* threaded = static_cast<kemratests::FieldProbe*>(static_cast<void*>(ScriptingGCHandleGetTarget(operation->handle)));
    ASSERT_NE(nullptr, threaded);
    EXPECT_EQ(Describe(*loaded), Describe(*main));
    EXPECT_EQ(Describe(*main), Describe(*threaded));
    // Checked first, because three null targets would pass the two comparisons that follow. With a
    // real target they show that both reads resolve the reference to the very same object and do
    // not create a new one.
    ASSERT_NE(nullptr, loaded->target);
    EXPECT_EQ(loaded->target, main->target);
    EXPECT_EQ(loaded->target, threaded->target);
    // The order counts: the handle is a member of the operation, so it is freed while the
    // operation still exists, and both come after the last use of the object that was read on the
    // loading thread.
    ScriptingGCHandleFree(operation->handle);
    operation->Release();
}

// Clones in this process, where both objects can be inspected directly. The tests separate three
// cases: plain values are copied, arrays and records are duplicated, and a reference to an object
// outside the clone stays as it is.
TEST(ScriptFieldInProcessTests, AClonedProbeCarriesItsFieldsAndItsReferenceNamesTheOriginal)
{
    GameObject* gameObject = SceneGameObject("Probe");
    ASSERT_NE(nullptr, gameObject);
    kemratests::FieldProbe* original = ProbeOf(*gameObject);
    ASSERT_NE(nullptr, original);
    // A value changed after loading. The copy has to show 42, so the clone is made from the live
    // object and not from the data the scene was loaded from.
    original->count = 42;
    Object* clone = CloneObject(*gameObject);
    ASSERT_NE(nullptr, clone);
    ASSERT_EQ(GameObject::kClassID, clone->GetClassID());
    kemratests::FieldProbe* copied = ProbeOf(*static_cast<GameObject*>(clone));
    ASSERT_NE(nullptr, copied);
    EXPECT_NE(original, copied);
    EXPECT_EQ(42, copied->count);
    EXPECT_EQ(Describe(*original), Describe(*copied));
    // Describe has already found equal contents, so different pointers here mean real copies. If
    // they were shared, a change made through one probe would appear in the other.
    EXPECT_NE(original->samples, copied->samples);
    EXPECT_NE(original->inner, copied->inner);
    // The target lies outside the cloned hierarchy: the copy names the original's.
    EXPECT_EQ(original->target, copied->target);
    // The probe belongs to the scene that the in-process tests share, so the 42 is not left behind
    // for the tests that come later.
    original->count = 3;
    // The copy is removed at once for the same reason: later tests look for objects by walking
    // those that are loaded.
    DestroyObjectImmediate(clone, false);
}

// A described game object's layer and active flag load as written; the
// others keep layer 0 and stay active.
TEST(ScriptFieldInProcessTests, GameObjectsLoadWithTheirDescribedLayerAndActiveFlag)
{
    // The search by name finds this object although it is inactive, so the flag can be read from
    // it. Probe, described without layer or flag, is the comparison.
    GameObject* hidden = SceneGameObject("Hidden");
    GameObject* probe = SceneGameObject("Probe");
    ASSERT_NE(nullptr, hidden);
    ASSERT_NE(nullptr, probe);
    EXPECT_EQ(5u, hidden->GetLayer());
    EXPECT_FALSE(hidden->IsSelfActive());
    EXPECT_EQ(0u, probe->GetLayer());
    EXPECT_TRUE(probe->IsSelfActive());
}

// Children load under their fathers, in description order, three levels
// deep.
TEST(ScriptFieldInProcessTests, DescribedChildrenLoadUnderTheirFathers)
{
    // The described tree is Hidden with the children Inner and Beside, and Inner with the child
    // Innermost. It is checked in both directions, since a father's list of children and a child's
    // link to its father are stored separately and have to agree.
    GameObject* hidden = SceneGameObject("Hidden");
    GameObject* inner = SceneGameObject("Inner");
    GameObject* innermost = SceneGameObject("Innermost");
    GameObject* beside = SceneGameObject("Beside");
    ASSERT_TRUE(hidden != nullptr && inner != nullptr && innermost != nullptr && beside != nullptr);
    Transform* root = hidden->QueryTransform();
    EXPECT_EQ(nullptr, root->GetParent());
    ASSERT_EQ(2, root->GetChildrenCount());
    EXPECT_EQ(inner->QueryTransform(), &root->GetChild(0));
    EXPECT_EQ(beside->QueryTransform(), &root->GetChild(1));
    EXPECT_EQ(root, inner->QueryTransform()->GetParent());
    ASSERT_EQ(1, inner->QueryTransform()->GetChildrenCount());
    EXPECT_EQ(innermost->QueryTransform(), &inner->QueryTransform()->GetChild(0));
    EXPECT_EQ(inner->QueryTransform(), innermost->QueryTransform()->GetParent());
    EXPECT_EQ(0, innermost->QueryTransform()->GetChildrenCount());
    // A game object described at the top level has no father, which also shows that the hierarchy
    // beside it did not take it in.
    EXPECT_EQ(nullptr, SceneGameObject("Probe")->QueryTransform()->GetParent());
}

namespace
{
// The engine object a script field holds, through its wrapper.
Object* NativeOf(KemraEngine::Object* object)
{
    // A script field holds the script-side wrapper, while the tests find engine objects. Going
    // through the wrapper's cached pointer lets the two be compared directly, and an empty field
    // gives null instead of being followed.
    return object != nullptr ? static_cast<Object*>(ScriptingObjectGetCachedPtr(static_cast<ScriptingObjectPtr>(
                                   static_cast<void*>(object))))
                             : nullptr;
}

// The general form of ProbeOf: the script object of the first script component, taken for a T.
// Nothing verifies that it is one, so the caller names the class that the scene gives this game
// object, and an object with several scripts yields the first.
template<class T>
T* ScriptOf(GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        if (component.GetClassID() == MonoBehaviour::kClassID)
            return static_cast<T*>(static_cast<void*>(static_cast<MonoBehaviour&>(component).GetInstance()));
    }
    return nullptr;
}

// Gives the engine-side component where ScriptOf gives the script object. It is needed for what
// the component itself stores, such as the enabled flag, and it finds the same first script
// component.
MonoBehaviour* BehaviourOf(GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (gameObject.GetComponentAtIndex(i).GetClassID() == MonoBehaviour::kClassID)
            return static_cast<MonoBehaviour*>(&gameObject.GetComponentAtIndex(i));
    return nullptr;
}
}

// The described transform pose, tags, enabled flag and script fields of
// every kind load as the description gives them: references to a game
// object, to a father's transform, to a sibling's script component, arrays
// of references and of value types, a record and scalars.
TEST(ScriptFieldInProcessTests, DescribedFieldsLoadAsDescribed)
{
    GameObject* rig = SceneGameObject("Rig");
    GameObject* body = SceneGameObject("Body");
    GameObject* hand = SceneGameObject("Hand");
    GameObject* arm = SceneGameObject("Arm");
    GameObject* other = SceneGameObject("Other");
    ASSERT_TRUE(rig != nullptr && body != nullptr && hand != nullptr && arm != nullptr && other != nullptr);

    // Kept for later as well: two of the script fields checked below refer to this very transform,
    // one typed as a transform and one as a general object.
    Transform* pose = rig->QueryTransform();
    EXPECT_EQ(Vector3f(1, 2, 3), pose->GetLocalPosition());
    // The described rotation has y 0.6 and w 0.8. As 0.36 + 0.64 = 1 it is already a unit
    // quaternion, so the stored components are expected back as they were written.
    EXPECT_EQ(0.6f, pose->GetLocalRotation().y);
    EXPECT_EQ(0.8f, pose->GetLocalRotation().w);
    EXPECT_EQ(Vector3f(1, 4, 1), pose->GetLocalScale());
    // Left out: Reset's pose.
    EXPECT_EQ(Vector3f(0, 0, 0), body->QueryTransform()->GetLocalPosition());

    EXPECT_EQ(6, rig->GetTag());  // "Player", built in
    // "Coin" is no built-in tag, so the build has to add it to the tag manager, where it takes the
    // first number for user tags. The number and the name are both checked, because the object
    // stores the number and the manager turns it back into the name.
    EXPECT_EQ(TagManager::kFirstUserTag, hand->GetTag());
    EXPECT_EQ("Coin", std::string(GetTagManager().TagToString(hand->GetTag()).c_str()));
    EXPECT_EQ(0, body->GetTag());
    EXPECT_EQ(9u, arm->GetLayer());

    MonoBehaviour* behaviour = BehaviourOf(*body);
    ASSERT_NE(nullptr, behaviour);
    EXPECT_FALSE(behaviour->GetEnabled());
    auto* probe = ScriptOf<kemratests::SceneLinkProbe>(*body);
    ASSERT_NE(nullptr, probe);
    // Fields that hold engine objects are compared through NativeOf, while the sibling field holds
    // a script object and is compared with the script object itself. Comparing addresses shows
    // that the reference leads to the scene's own object and not to a second one with equal
    // values.
    EXPECT_EQ(hand, NativeOf(probe->owner));
    EXPECT_EQ(pose, NativeOf(probe->parentPose));
    ASSERT_NE(nullptr, probe->sibling);
    EXPECT_EQ(ScriptOf<kemratests::FieldTarget>(*arm), probe->sibling);
    EXPECT_EQ(7, probe->sibling->id);
    EXPECT_EQ(pose, NativeOf(probe->anything));
    // The empty entry in the middle has to keep its place. If it were dropped, the array would
    // have two entries and Other would move from position 2 to 1.
    ASSERT_EQ(3u, covane::ArrayLength(probe->targets));
    EXPECT_EQ(ScriptOf<kemratests::FieldTarget>(*arm), covane::ArrayGetObject(probe->targets, 0));
    EXPECT_EQ(nullptr, covane::ArrayGetObject(probe->targets, 1));
    EXPECT_EQ(ScriptOf<kemratests::FieldTarget>(*other), covane::ArrayGetObject(probe->targets, 2));
    ASSERT_EQ(2u, covane::ArrayLength(probe->offsets));
    // An array of a value type holds its elements one after the other and not as references, so it
    // is read here as a plain run of Vector3 values. The length has been checked first, which
    // makes both positions valid.
    const auto* offsets = reinterpret_cast<const KemraEngine::Vector3*>(covane::ArrayElements(probe->offsets));
    EXPECT_EQ(3.0f, offsets[0].z);
    EXPECT_EQ(0.0f, offsets[1].x);
    EXPECT_EQ(5.0f, offsets[1].y);
    ASSERT_NE(nullptr, probe->record);
    EXPECT_EQ(42, probe->record->a);
    EXPECT_EQ(4, probe->tint.a);
    // 65535 is the largest value of 16 unsigned bits, so a signed or narrower step on the way
    // would change it. 0.125 is a power of two and exact in binary, which allows the double to be
    // compared without a tolerance.
    EXPECT_EQ(65535, probe->code);
    EXPECT_EQ(0.125, probe->precise);
}

namespace
{
// Returns a marker text for a null object or one of another class. The tests can therefore compare
// the text before they check the pointer, and a wrong import fails with a readable message, not a
// bad cast.
std::string ScriptText(Object* object)
{
    if (object == nullptr || object->GetClassID() != TextAsset::kClassID)
        return "(no text asset)";
    const EngineString& bytes = static_cast<TextAsset*>(object)->GetScript();
    return std::string(bytes.c_str(), bytes.size());
}
}

// Assets the scene names and what lies under Resources folders are imported
// through the importer table: a text file as a text asset, an asset
// description as its class with its fields.
TEST(ScriptFieldInProcessTests, NamedAndResourceAssetsAreImported)
{
    GameObject* body = SceneGameObject("Body");
    ASSERT_NE(nullptr, body);
    auto* probe = ScriptOf<kemratests::SceneLinkProbe>(*body);
    ASSERT_NE(nullptr, probe);
    Object* text = NativeOf(probe->text);
    EXPECT_EQ("Run, and pick up the coins.\n", ScriptText(text));
    ASSERT_NE(nullptr, text);
    // The asset is named after its file without folder and extension: "Text/intro.txt" becomes
    // "intro".
    EXPECT_EQ(std::string("intro"), text->GetName());
    Object* described = NativeOf(probe->described);
    EXPECT_EQ("made by the team", ScriptText(described));
    ASSERT_NE(nullptr, described);
    EXPECT_EQ(std::string("Credits"), described->GetName());

    ResourceManager::Range range = GetResourceManager()->FindResourcesByPath("Levels/First");
    // The lookup answers with a pair of iterators, and equal ends mean that nothing was found. It
    // has to be ruled out before the first entry is read, whose second member is the asset.
    ASSERT_TRUE(range.first != range.second);
    EXPECT_EQ("lane=3\n", ScriptText(range.first->second));
}

// A clone of a hierarchy remaps its script fields: references to objects
// inside the clone (a child, a sibling's component, the father's transform)
// name the copies, references to an asset and to objects outside stay.
TEST(ScriptFieldInProcessTests, ACloneOfAHierarchyNamesTheCopiesInItsScriptFields)
{
    GameObject* rig = SceneGameObject("Rig");
    GameObject* body = SceneGameObject("Body");
    ASSERT_TRUE(rig != nullptr && body != nullptr);
    auto* original = ScriptOf<kemratests::SceneLinkProbe>(*body);
    ASSERT_NE(nullptr, original);
    Object* clone = CloneObject(*rig);
    ASSERT_NE(nullptr, clone);
    // The copies are reached by walking down from the clone. A search by name could just as well
    // return the originals, which are still loaded under the same names.
    Transform* copiedRig = static_cast<GameObject*>(clone)->QueryTransform();
    ASSERT_NE(nullptr, copiedRig);
    GameObject* copiedBody = nullptr;
    GameObject* copiedArm = nullptr;
    GameObject* copiedHand = nullptr;
    for (int i = 0; i < copiedRig->GetChildrenCount(); ++i)
    {
        Transform& child = copiedRig->GetChild(i);
        GameObject& gameObject = child.GetGameObject();
        if (std::strcmp(gameObject.GetName(), "Body") == 0)
        {
            copiedBody = &gameObject;
            // Takes the first child of the copied body as the hand, which holds as long as the
            // scene describes Hand as its first child. The assertion after the loop stops the test
            // if one of the three was not found.
            if (child.GetChildrenCount() != 0)
                copiedHand = &child.GetChild(0).GetGameObject();
        }
        else if (std::strcmp(gameObject.GetName(), "Arm") == 0)
            copiedArm = &gameObject;
    }
    ASSERT_TRUE(copiedBody != nullptr && copiedArm != nullptr && copiedHand != nullptr);
    auto* copied = ScriptOf<kemratests::SceneLinkProbe>(*copiedBody);
    ASSERT_NE(nullptr, copied);
    EXPECT_NE(original, copied);
    EXPECT_EQ(copiedHand, NativeOf(copied->owner));
    EXPECT_EQ(copiedRig, NativeOf(copied->parentPose));
    EXPECT_EQ(ScriptOf<kemratests::FieldTarget>(*copiedArm), copied->sibling);
    // Position 0 refers to the arm, which is inside the clone, and position 2 to an object outside
    // it. One array therefore has to be remapped entry by entry, with the first changed and the
    // last left alone.
    ASSERT_EQ(3u, covane::ArrayLength(copied->targets));
    EXPECT_EQ(ScriptOf<kemratests::FieldTarget>(*copiedArm), covane::ArrayGetObject(copied->targets, 0));
    EXPECT_EQ(covane::ArrayGetObject(original->targets, 2), covane::ArrayGetObject(copied->targets, 2));
    EXPECT_EQ(original->text, copied->text);
    // Completes the line before it: equal pointers would also result if both fields were empty.
    EXPECT_NE(nullptr, copied->text);
    DestroyObjectImmediate(clone, false);
}

// A prefab named by a script field loads as its description, and a copy made
// at run time (as a script's Instantiate makes one) equals it: names, tags,
// layers, active flags, poses and the hierarchy.
TEST(ScriptFieldInProcessTests, AnInstantiatedPrefabEqualsItsDescription)
{
    GameObject* body = SceneGameObject("Body");
    ASSERT_NE(nullptr, body);
    auto* probe = ScriptOf<kemratests::SceneLinkProbe>(*body);
    ASSERT_NE(nullptr, probe);
    Object* prefab = NativeOf(probe->prefab);
    ASSERT_NE(nullptr, prefab);
    ASSERT_EQ(GameObject::kClassID, prefab->GetClassID());
    // The prefab comes from a file and is persistent, whereas the copy made from it exists in
    // memory alone; the end of the test checks the opposite for the copy.
    EXPECT_TRUE(prefab->IsPersistent());
    Object* clone = CloneObject(*prefab);
    ASSERT_NE(nullptr, clone);
    ASSERT_EQ(GameObject::kClassID, clone->GetClassID());
    // The same checks run on the prefab and on its copy. A fault in both points to the build or
    // the load, and a fault in the copy alone to the cloning.
    for (GameObject* coin : {static_cast<GameObject*>(prefab), static_cast<GameObject*>(clone)})
    {
        EXPECT_EQ("Gem", std::string(GetTagManager().TagToString(coin->GetTag()).c_str()));
        EXPECT_EQ(3u, coin->GetLayer());
        EXPECT_TRUE(coin->IsSelfActive());
        Transform* pose = coin->QueryTransform();
        ASSERT_NE(nullptr, pose);
        EXPECT_EQ(Vector3f(0, 0.5f, 0), pose->GetLocalPosition());
        EXPECT_EQ(Vector3f(2, 2, 2), pose->GetLocalScale());
        ASSERT_EQ(1, pose->GetChildrenCount());
        Transform& shine = pose->GetChild(0);
        EXPECT_EQ(pose, shine.GetParent());
        EXPECT_EQ(Vector3f(0, 1, 0), shine.GetLocalPosition());
        ASSERT_NE(nullptr, shine.GetGameObjectPtr());
        EXPECT_EQ(std::string("Shine"), shine.GetGameObjectPtr()->GetName());
        // The child is described as inactive under an active father. The flag read is the object's
        // own, so it has to survive the copy without being taken over from the father.
        EXPECT_FALSE(shine.GetGameObjectPtr()->IsSelfActive());
        EXPECT_EQ(0, shine.GetGameObjectPtr()->GetTag());
    }
    EXPECT_FALSE(clone->IsPersistent());
    DestroyObjectImmediate(clone, false);
}

// The build lists its scenes in order: the second is "level1" with
// "sharedassets1.assets", found by its name in the build settings and loaded
// beside the first through the scene manager, with its hierarchy, fields,
// references and its own copy of the assets it names.
TEST(ScriptFieldInProcessTests, TheSecondSceneLoadsFromTheBuildList)
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    SceneFileInfo info;
    // Index -1 leaves the choice to the name. The record filled in here holds what LoadScene needs
    // later: the path, the level file, the shared assets file and the index.
    ASSERT_TRUE(scenes.GetScenePathByBuildIndex("Second", -1, info));
    EXPECT_EQ("Scenes/Second.json", info.path);
    EXPECT_EQ("level1", info.levelFile);
    EXPECT_EQ("sharedassets1.assets", info.sharedAssetsFile);
    EXPECT_EQ(1, info.buildIndex);
    // The list has two scenes with the indexes 0 and 1, so 2 is the first index past its end. The
    // lookup answers false and does not fall back to another scene.
    EXPECT_FALSE(scenes.GetScenePathByBuildIndex("", 2, info));
    // Holds as long as the second scene has not been loaded in this process. The other tests that
    // load it are defined further down and do not unload it, so this one has to run before them.
    ASSERT_EQ(nullptr, SceneGameObject("Gate"));

    ASSERT_TRUE(scenes.GetScenePathByBuildIndex("", 1, info));
    // Tells the scene manager to load beside the scenes already there. The check for Probe after
    // the load shows that the first scene has stayed.
    const int kAdditive = 1;
    KemraScene* second = scenes.LoadScene(
        info.path.c_str(), info.levelFile.c_str(), info.sharedAssetsFile.c_str(), Hash128(), info.buildIndex, kAdditive);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(KemraScene::kLoaded, second->GetState());
    EXPECT_EQ("Second", second->GetName());
    EXPECT_NE(nullptr, SceneGameObject("Probe"));

    GameObject* gate = SceneGameObject("Gate");
    GameObject* sign = SceneGameObject("Sign");
    ASSERT_TRUE(gate != nullptr && sign != nullptr);
    EXPECT_EQ(Vector3f(4, 5, 6), gate->QueryTransform()->GetLocalPosition());
    EXPECT_EQ(gate->QueryTransform(), sign->QueryTransform()->GetParent());
    // A tag only the second scene uses is in the one tag manager.
    EXPECT_EQ("Gate", std::string(GetTagManager().TagToString(gate->GetTag()).c_str()));
    auto* target = ScriptOf<kemratests::FieldTarget>(*gate);
    auto* link = ScriptOf<kemratests::SceneLinkProbe>(*sign);
    ASSERT_TRUE(target != nullptr && link != nullptr);
    EXPECT_EQ(11, target->id);
    EXPECT_EQ(target, link->sibling);
    Object* text = NativeOf(link->text);
    EXPECT_EQ("Run, and pick up the coins.\n", ScriptText(text));
    GameObject* body = SceneGameObject("Body");
    ASSERT_NE(nullptr, body);
    auto* first = ScriptOf<kemratests::SceneLinkProbe>(*body);
    ASSERT_NE(nullptr, first);
    // Both scenes name the same text file, and each has its copy in its own shared assets file.
    // The texts are equal but the objects are two, so neither scene depends on the other's file
    // being loaded.
    EXPECT_NE(NativeOf(first->text), text);
}

// Assets name assets: an asset description's reference, and a prefab's
// components' references, load as the objects they name, each asset
// imported once however many name it.
TEST(ScriptFieldInProcessTests, AssetsAndPrefabsNameOtherAssets)
{
    SceneFileInfo info;
    // The test loads the second scene itself, although another test may have loaded it already. It
    // can therefore run alone, and finding a second copy of Sign does no harm because the copies
    // are built alike.
    ASSERT_TRUE(GetRuntimeSceneManager().GetScenePathByBuildIndex("Second", -1, info));
    ASSERT_NE(nullptr, GetRuntimeSceneManager().LoadScene(info.path.c_str(), info.levelFile.c_str(),
                           info.sharedAssetsFile.c_str(), Hash128(), info.buildIndex, 1));
    GameObject* sign = SceneGameObject("Sign");
    ASSERT_NE(nullptr, sign);
    auto* link = ScriptOf<kemratests::SceneLinkProbe>(*sign);
    ASSERT_NE(nullptr, link);

    Object* gold = NativeOf(link->described);
    // The class is checked together with the pointer, because the cast to Material further down
    // does not check it.
    ASSERT_TRUE(gold != nullptr && gold->GetClassID() == Material::kClassID);
    EXPECT_EQ(std::string("Gold"), gold->GetName());
    // The shader it names is a shader source of the content folder, imported with it.
    Object* shader = static_cast<Material*>(gold)->m_Shader;
    ASSERT_TRUE(shader != nullptr && shader->GetClassID() == Shader::kClassID);
    const EngineString& text = static_cast<Shader*>(shader)->GetScript();
    // A phrase from the shader's source is enough to show that the named file was imported and
    // that the reference did not end at some default shader.
    EXPECT_NE(std::string::npos, std::string(text.c_str(), text.size()).find("made by the team"));

    Object* bumper = NativeOf(link->prefab);
    ASSERT_TRUE(bumper != nullptr && bumper->GetClassID() == GameObject::kClassID);
    GameObject& prefab = *static_cast<GameObject*>(bumper);
    SphereCollider* collider = nullptr;
    MeshRenderer* renderer = nullptr;
    // One pass collects both components, whatever their order in the prefab. The assertion after
    // the loop covers the case that one of them is missing.
    for (int i = 0; i < prefab.GetComponentCount(); ++i)
    {
        Component& component = prefab.GetComponentAtIndex(i);
        if (component.GetClassID() == SphereCollider::kClassID)
            collider = static_cast<SphereCollider*>(&component);
        if (component.GetClassID() == MeshRenderer::kClassID)
            renderer = static_cast<MeshRenderer*>(&component);
    }
    ASSERT_TRUE(collider != nullptr && renderer != nullptr);
    const PhysicMaterial* bouncy = collider->GetMaterial();
    ASSERT_NE(nullptr, bouncy);
    EXPECT_EQ(std::string("Bouncy"), bouncy->GetName());
    EXPECT_EQ(0.75f, bouncy->GetBounciness());
    ASSERT_EQ(1u, renderer->m_Materials.size());
    // The material is reached on two ways, through the script's field and through the prefab's
    // renderer. The same address on both shows that it was imported once and that both references
    // lead to that one object.
    EXPECT_EQ(gold, static_cast<Object*>(renderer->m_Materials[0]));
}

// A prefab's script components are built with their script fields and
// references (to the prefab's own objects and to assets); the prefab and a
// copy made at run time carry them.
TEST(ScriptFieldInProcessTests, APrefabsScriptComponentsCarryTheirFields)
{
    SceneFileInfo info;
    ASSERT_TRUE(GetRuntimeSceneManager().GetScenePathByBuildIndex("Second", -1, info));
    ASSERT_NE(nullptr, GetRuntimeSceneManager().LoadScene(info.path.c_str(), info.levelFile.c_str(),
                           info.sharedAssetsFile.c_str(), Hash128(), info.buildIndex, 1));
    GameObject* spawner = SceneGameObject("Spawner");
    ASSERT_NE(nullptr, spawner);
    auto* link = ScriptOf<kemratests::SceneLinkProbe>(*spawner);
    ASSERT_NE(nullptr, link);
    Object* prefab = NativeOf(link->prefab);
    ASSERT_TRUE(prefab != nullptr && prefab->GetClassID() == GameObject::kClassID);
    EXPECT_TRUE(prefab->IsPersistent());
    Object* clone = CloneObject(*prefab);
    ASSERT_TRUE(clone != nullptr && clone->GetClassID() == GameObject::kClassID);
    // As with the other prefab, the checks run on the stored object and on its copy. The number 21
    // is read directly and once more through the child's reference, so the link has to lead to a
    // component with the right values in both.
    for (GameObject* scripted : {static_cast<GameObject*>(prefab), static_cast<GameObject*>(clone)})
    {
        auto* target = ScriptOf<kemratests::FieldTarget>(*scripted);
        ASSERT_NE(nullptr, target);
        EXPECT_EQ(21, target->id);
        Transform* root = scripted->QueryTransform();
        ASSERT_TRUE(root != nullptr && root->GetChildrenCount() == 1);
        GameObject* pointer = root->GetChild(0).GetGameObjectPtr();
        ASSERT_NE(nullptr, pointer);
        EXPECT_EQ(std::string("Pointer"), pointer->GetName());
        EXPECT_FALSE(BehaviourOf(*pointer)->GetEnabled());
        auto* probe = ScriptOf<kemratests::SceneLinkProbe>(*pointer);
        ASSERT_NE(nullptr, probe);
        EXPECT_EQ(7, probe->code);
        EXPECT_EQ("Run, and pick up the coins.\n", ScriptText(NativeOf(probe->text)));
        ASSERT_NE(nullptr, probe->sibling);
        EXPECT_EQ(21, probe->sibling->id);
    }
    // The prefab's own reference names its own component.
    GameObject& original = *static_cast<GameObject*>(prefab);
    auto* pointer = ScriptOf<kemratests::SceneLinkProbe>(*original.QueryTransform()->GetChild(0).GetGameObjectPtr());
    // The loop above compared values, which a reference to another component with the same 21
    // would also satisfy. Here the address settles it for the prefab.
    EXPECT_EQ(ScriptOf<kemratests::FieldTarget>(original), pointer->sibling);
}

// A described particle renderer loads with its stored settings; the ones
// left out keep their defaults.
TEST(ScriptFieldInProcessTests, ADescribedParticleRendererLoadsAsDescribed)
{
    GameObject* sparks = SceneGameObject("Sparks");
    ASSERT_NE(nullptr, sparks);
    ParticleSystemRenderer* renderer = nullptr;
    // The component is found by its class, as the particle renderer may stand anywhere among the
    // object's components.
    for (int i = 0; i < sparks->GetComponentCount(); ++i)
        if (sparks->GetComponentAtIndex(i).GetClassID() == ParticleSystemRenderer::kClassID)
            renderer = static_cast<ParticleSystemRenderer*>(&sparks->GetComponentAtIndex(i));
    ASSERT_NE(nullptr, renderer);
    EXPECT_EQ(kParticleRenderStretched, renderer->GetRenderMode());
    EXPECT_EQ(kParticleSortOldestLast, renderer->GetSortMode());
    // 0.25, 3.5 and 0.5 are exact in binary, so the float settings can be compared without a
    // tolerance.
    EXPECT_EQ(0.25f, renderer->GetMaxParticleSize());
    EXPECT_EQ(3.5f, renderer->GetLengthScale());
    EXPECT_EQ(0.5f, renderer->GetNormalDirection());
    EXPECT_EQ(Vector3f(0, 1, 0), renderer->GetPivot());
    EXPECT_EQ(0.0f, renderer->GetMinParticleSize());
    EXPECT_EQ(kParticleAlignView, renderer->GetRenderAlignment());
}

// The scripts' level load by build index: the build list's scene of that
// index loads in the frames that follow, and the script operation answered
// turns done; an index past the list loads nothing.
TEST(ScriptFieldInProcessTests, ALevelLoadByIndexLoadsTheBuildListsSceneOfThatIndex)
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    const size_t before = scenes.GetSceneCount();
    // The build list ends at index 1, so 7 names no scene. The answer is null and the number of
    // scenes stays the same, which shows that no half-made scene was added for the failed request.
    EXPECT_EQ(nullptr, SceneManager_CUSTOM_LoadSceneAsyncNameIndexInternal(nullptr, 7, true, true));
    EXPECT_EQ(before, scenes.GetSceneCount());
    ScriptingObjectPtr operation = SceneManager_CUSTOM_LoadSceneAsyncNameIndexInternal(nullptr, 1, true, true);
    ASSERT_NE(nullptr, operation);
    EXPECT_EQ(GetCommonScriptingClasses().asyncOperation, ScriptingObjectGetClass(operation));
    // The scene is in the manager's list as soon as the load has been asked for, at the end and
    // not yet loaded. That allows the test to pick it up there and follow its state.
    ASSERT_EQ(before + 1, scenes.GetSceneCount());
    KemraScene* loading = scenes.GetSceneAt(scenes.GetSceneCount() - 1);
    EXPECT_EQ(1, loading->GetBuildIndex());
    // The load moves forward in the player's frames, so the loop has to run them. It stops as soon
    // as the scene is loaded, and after three frames at the latest, so a load that hangs fails the
    // check below and does not block the test.
    for (int frame = 0; frame < 3 && loading->GetState() != KemraScene::kLoaded; ++frame)
        KemraPlayerLoop();
    EXPECT_EQ(KemraScene::kLoaded, loading->GetState());
    EXPECT_TRUE(AsyncOperation_Get_Custom_PropIsDone(operation));
    EXPECT_NE(nullptr, SceneGameObject("Sign"));
    // The script object held the load's one reference; it lets go once.
    AsyncOperation_CUSTOM_InternalDestroy(operation);
    // Asked after the destroy call: the script object still exists, but it no longer leads to an
    // engine operation. Whether the operation is done therefore has to be read before this point.
    EXPECT_EQ(nullptr, GetScriptAsyncOperationHandle(operation));
}

// A load by name names its scene as asked; names and indexes the build list
// lacks answer null with nothing queued, only an unknown name with a message.
TEST(ScriptFieldInProcessTests, ALevelLoadByNameNamesItsSceneAndUnknownScenesLoadNothing)
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    const size_t before = scenes.GetSceneCount();
    {
        // The capture lives inside its own block, so the count covers the messages of this one
        // call and nothing logged before or after it.
        LogCapture log;
        EXPECT_EQ(nullptr,
            SceneManager_CUSTOM_LoadSceneAsyncNameIndexInternal(covane::StringNew("Nowhere"), -1, true, false));
        EXPECT_EQ(1u, log.Count());
    }
    // 2 is the first index past the list's 0 and 1, and -2 is negative without being the -1 that
    // goes with a name. Both have to be turned down quietly, unlike the unknown name above.
    for (int index : {2, -2})
    {
        LogCapture log;
        EXPECT_EQ(nullptr, SceneManager_CUSTOM_LoadSceneAsyncNameIndexInternal(nullptr, index, true, false)) << index;
        EXPECT_EQ(0u, log.Count()) << index;
    }
    // Checked after all three refused requests, so it covers the name and both indexes at once.
    EXPECT_EQ(before, scenes.GetSceneCount());
    ScriptingObjectPtr operation =
        SceneManager_CUSTOM_LoadSceneAsyncNameIndexInternal(covane::StringNew("Second"), -1, true, true);
    ASSERT_NE(nullptr, operation);
    ASSERT_EQ(before + 1, scenes.GetSceneCount());
    KemraScene* loading = scenes.GetSceneAt(scenes.GetSceneCount() - 1);
    EXPECT_EQ("Second", loading->GetName());
    // Waits for the operation's own done flag, where the test by index waits for the scene's
    // state. The state is checked afterwards, so both ways of seeing the end of a load have to
    // agree.
    for (int frame = 0; frame < 3 && !AsyncOperation_Get_Custom_PropIsDone(operation); ++frame)
        KemraPlayerLoop();
    EXPECT_TRUE(AsyncOperation_Get_Custom_PropIsDone(operation));
    EXPECT_EQ(KemraScene::kLoaded, loading->GetState());
    AsyncOperation_CUSTOM_InternalDestroy(operation);
}

// An asset path is resolved before it is imported: a link inside the content
// folder that points outside it is refused like a path that climbs out, and a
// path that climbs back in is the file it names.
TEST(ScriptFieldPlayerPathTests, AssetPathsAreResolvedAndLinksOutOfTheContentFolderRefused)
{
    TemporaryFolder content;
    // A second folder that is not part of the content. Its one file has a text of its own, so the
    // two files can be told apart in whatever the builder writes.
    TemporaryFolder outside;
    std::filesystem::create_directories(content.Path() + "/Text");
    std::ofstream(content.Path() + "/Text/intro.txt") << "inside";
    std::ofstream(outside.Path() + "/secret.txt") << "outside";
    // One link points to a file and the other to a whole folder. In the second case the last part
    // of the asset path is an ordinary file, so checking just that part for a link would not be
    // enough; the path has to be resolved as a whole.
    std::filesystem::create_symlink(outside.Path() + "/secret.txt", content.Path() + "/Text/link.txt");
    std::filesystem::create_directory_symlink(outside.Path(), content.Path() + "/Elsewhere");
    // The prefix stops inside the open string of the asset path. A row's path is added behind it,
    // followed by the quote and the brackets that close the string, the reference, the fields, the
    // component, the game object and the scene.
    const char* const link = R"({"gameObjects": [{"name": "A", "components": [{"class": "MonoBehaviour", "script": "KemraTests.SceneLinkProbe", "fields": {"text": {"asset": ")";
    // The climbing rows work out as follows: in "Text/../../secret.txt" the first ".." leads back
    // to the content folder and the second one above it, so it is refused.
    // "Text/../Text/intro.txt" goes up once, comes back down and ends at Text/intro.txt, so it
    // builds. A null message marks the row that should succeed.
    const struct
    {
        const char* path;
        int exitCode;
        const char* message;
    } rows[] = {
        {"Text/link.txt", 1, "the asset path \"Text/link.txt\" lies outside the content folder"},
        {"Elsewhere/secret.txt", 1, "the asset path \"Elsewhere/secret.txt\" lies outside the content folder"},
        {"Text/../../secret.txt", 1, "the asset path \"Text/../../secret.txt\" lies outside the content folder"},
        {"Text/../Text/intro.txt", 0, nullptr},
    };
    for (const auto& row : rows)
    {
        // New folders for each row, so the data checked for the last row can have come from its
        // own build alone.
        TemporaryFolder scenes;
        TemporaryFolder out;
        const ProcessResult built = Build(out.Path(),
            WriteScene(scenes, "links.json", std::string(link) + row.path + "\"}}}]}]}"),
            "--data '" + content.Path() + "'");
        EXPECT_EQ(row.exitCode, built.exitCode) << row.path << "\n" << built.output;
        if (row.message != nullptr)
        {
            EXPECT_NE(std::string::npos, built.output.find(row.message)) << row.path << "\n" << built.output;
            // The refusal itself contains "lies outside the content folder". The line end in the
            // search keeps that sentence from being taken for a match.
            EXPECT_EQ(std::string::npos, built.output.find("outside\n")) << row.path;
        }
        else
        {
            // The text of the imported file is stored in the shared assets as it is, so a plain
            // search in the bytes is enough to show that the path led to the file inside the
            // content folder.
            EXPECT_NE(std::string::npos, FileBytes(out.Path() + "/Data/sharedassets0.assets").find("inside")) << row.path;
        }
    }
}
