// The player program run on builder fixtures, as scripts/play runs it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "Runtime/Serialize/SerializedFile.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"

namespace
{
// Runs the player for a single frame and returns its exit code with its output. The quotes keep a
// path with spaces as one argument.
ProcessResult RunPlayer(const std::string& bundle)
{
    return RunProgram(std::string(KEMRA_PLAYER_BINARY) + " -bundle '" + bundle + "' -frames 1");
}

// Reads in binary mode so that the comparison is byte for byte. A file that cannot be opened gives
// an empty string, which callers have to rule out themselves.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}

// Each row builds its own data, damages it through builder switches, runs the player and compares
// the exit code and parts of the output.
TEST(PlayerRunTests, StartsOnBuiltDataOrFailsWithTheStartupTexts)
{
    // In "--put file:object:class" the object id is one above the slot index in the messages:
    // globalgamemanagers:12:5 puts class 5 where slot 11 belongs, so the player reports internal
    // index #11. "--omit-slot" takes the slot index itself, so 10 leads to the message for index
    // #10. In level0, object 3 already has class 104, so putting 104 at object 5 makes the
    // duplicate.
    const struct
    {
        const char* switches;
        int exitCode;
        // Every text here must occur somewhere in the output; their order is not checked.
        std::vector<std::string> expected;
        std::vector<std::string> absent;
    } cases[] = {
        {"", 0, {std::string("Initialize engine version: ") + kKemraVersion + "\n", "First scene loaded: 1 game object(s): Root\n"},
            {"failed"}},
        {"--typetrees", 0, {"First scene loaded: 1 game object(s): Root\n"}, {"failed"}},
        {"--omit-file globalgamemanagers", 1,
            {"No GlobalGameManagers file was found, quitting player!\n   engine intialization failed\n"},
            {"Initialize engine version"}},
        {"--put globalgamemanagers:12:5", 1,
            {"PlayerInitEngineNoGraphics settings: Failed to load QualitySettings (internal index #11).\r\n"
             "Most likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.\n"
             "   engine intialization failed\n"}, {}},
        {"--put globalgamemanagers:8:78", 1,
            {"PlayerInitEngineGraphics: Failed to load TimeManager (internal index #7).\r\n",
                "   gfx intialization failed\n"}, {"First scene loaded"}},
        {"--drop-preload globalgamemanagers.assets", 1,
            {"PlayerInitEngineGraphics: PreloadData is missing. It should always be there.\n   gfx intialization failed\n"},
            {}},
        // A slot whose manager is missing is no error: the player starts without it.
        {"--omit-slot 7", 0, {"First scene loaded: 1 game object(s): Root\n"}, {}},
        // Level managers: the first of a kind stays, a missing kind is made.
        {"", 0, {"Level managers: RenderSettings (stored), LightmapSettings (stored)\n"}, {"Multiple managers"}},
        {"--put level0:5:104", 0, {"Multiple managers are loaded of type: RenderSettings",
                                       "Level managers: RenderSettings (stored), LightmapSettings (stored)\n"}, {}},
        {"--omit-object level0:4", 0, {"Level managers: RenderSettings (stored), LightmapSettings (made)\n"}, {}},
        // A missing start-up manager is.
        {"--omit-slot 10", 1, {"Failed to load BuildSettings (internal index #10).", "   engine intialization failed\n"}, {}},
    };
    for (const auto& c : cases)
    {
        // A new folder per row keeps files changed or left out for one case from reaching the
        // next.
        TemporaryFolder folder;
        BuildPlayerDataFixture(folder.Path(), c.switches);
        const ProcessResult run = RunPlayer(folder.Path());
        // The switches and the full output go into the message, since all rows share this line and
        // would otherwise look alike on failure.
        EXPECT_EQ(c.exitCode, run.exitCode) << c.switches << "\n" << run.output;
        for (const std::string& text : c.expected)
            EXPECT_NE(std::string::npos, run.output.find(text)) << c.switches << " lacks: " << text << "\n" << run.output;
        // Reported once, however many managers follow.
        const size_t multiple = run.output.find("Multiple managers are loaded of type");
        if (multiple != std::string::npos)
        {
            // The second search starts one character past the first hit, so it cannot find the
            // same message again.
            EXPECT_EQ(std::string::npos, run.output.find("Multiple managers are loaded of type", multiple + 1)) << run.output;
        }
        for (const std::string& text : c.absent)
            EXPECT_EQ(std::string::npos, run.output.find(text)) << c.switches << " has: " << text << "\n" << run.output;
    }
}

TEST(PlayerRunTests, TheBundleComesFromTheEnvironmentWithoutTheSwitch)
{
    TemporaryFolder folder;
    BuildPlayerDataFixture(folder.Path());
    // The variable is set in front of the command, for this one process, so the test's own
    // environment stays unchanged. No -bundle switch is given, so the path has to come from the
    // variable.
    const ProcessResult run = RunProgram("KEMRA_BUNDLE_PATH='" + folder.Path() + "' " + KEMRA_PLAYER_BINARY + " -frames 1");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Root")) << run.output;
}

// A run that shows no movie never loads the codec libraries (with what they
// pull in, some eighty libraries): the dynamic loader names every object it
// loads, at start and later.
TEST(PlayerRunTests, ARunWithoutMoviesLoadsNoCodecLibrary)
{
    TemporaryFolder folder;
    BuildPlayerDataFixture(folder.Path());
    // LD_DEBUG=files makes the glibc loader print a "file=" line for the objects it handles, and
    // the checks below read that trace from the captured output.
    const ProcessResult run = RunProgram("LD_DEBUG=files " + std::string(KEMRA_PLAYER_BINARY) + " -bundle '" +
                                         folder.Path() + "' -batchmode -frames 3");
    EXPECT_EQ(0, run.exitCode) << run.output;
    // This is the control: the C library has to show up in the trace. Without it, a run whose
    // trace was not captured would pass the absence checks below for the wrong reason.
    EXPECT_NE(std::string::npos, run.output.find("file=libc.so")) << run.output;
    // The names carry no version suffix, so any version of a library matches, and the "file="
    // prefix keeps an ordinary mention in the log from counting.
    for (const char* library : {"libavformat", "libavcodec", "libswscale", "libavutil"})
        EXPECT_EQ(std::string::npos, run.output.find(std::string("file=") + library)) << library;
}

// Builds twice with equal options and compares the files byte for byte, then has the writer tool
// dump each file of the first build and compares its list of objects. Anything that varies between
// builds, such as a time or a folder path written into a file, would break the first part.
TEST(PlayerDataBuilderTests, EqualOptionsGiveEqualBytesAndTheFilesHoldTheirObjects)
{
    TemporaryFolder first;
    TemporaryFolder second;
    BuildPlayerDataFixture(first.Path());
    BuildPlayerDataFixture(second.Path());
    // "Game.dll" has 302 script component classes, each with its script asset.
    constexpr int kGameScriptComponentClasses = 304;
    // Object 1 is the class 150 entry, so the script assets start at id 2 and end at
    // kGameScriptComponentClasses + 1; with 304 classes the last id is 305.
    std::string scriptAssets = "  object 1: class 150\n";
    for (int object = 2; object <= kGameScriptComponentClasses + 1; ++object)
        scriptAssets += "  object " + std::to_string(object) + ": class 115\n";
    // The ids show the slot order: an id is the slot index plus one, and an unregistered slot
    // leaves a gap instead of moving later objects down. Slots 15 to 18 would be objects 16 to 19,
    // so object 20 follows object 15 directly.
    const struct
    {
        const char* file;
        const char* objects;
    } files[] = {
        // Slots whose classes are not registered (15-18, 20-22) never appear.
        {"globalgamemanagers",
            "  object 1: class 129\n  object 2: class 13\n  object 3: class 78\n  object 4: class 11\n"
            "  object 5: class 94\n  object 6: class 116\n  object 7: class 30\n  object 8: class 5\n"
            "  object 9: class 98\n  object 10: class 55\n  object 11: class 141\n  object 12: class 47\n"
            "  object 13: class 147\n  object 14: class 149\n  object 15: class 155\n  object 20: class 300\n"},
        // The preload data, then a script asset per script component class of "Game.dll".
        {"globalgamemanagers.assets", scriptAssets.c_str()},
        {"level0", "  object 1: class 1\n  object 2: class 4\n  object 3: class 104\n  object 4: class 157\n"},
        {"sharedassets0.assets", "  object 1: class 150\n"},
    };
    for (const auto& f : files)
    {
        const std::string path = first.Path() + "/Data/" + f.file;
        const std::string bytes = ReadFile(path);
        // Has to come before the comparison, because two missing files would both read as empty
        // and count as equal.
        ASSERT_FALSE(bytes.empty()) << f.file;
        EXPECT_EQ(bytes, ReadFile(second.Path() + "/Data/" + f.file)) << f.file;

        const ProcessResult dump = RunProgram(std::string(KEMRA_SERIALIZED_FILE_WRITER) + " dump '" + path + "'");
        ASSERT_EQ(0, dump.exitCode) << dump.output;
        EXPECT_NE(std::string::npos,
            dump.output.find(std::string(": format 15, little-endian, target 9, engine \"") + kKemraVersion + "\", type trees off\n"))
            << dump.output;
        // Only the class of each object line: the rest is layout.
        std::istringstream lines(dump.output);
        std::string line;
        std::string objects;
        while (std::getline(lines, line))
        {
            // Searching backwards from position 0 can match only at the start, so this tests for
            // the prefix. The line is then cut at its first comma, which leaves for example "
            // object 1: class 129"; a line without a comma is kept whole.
            if (line.rfind("  object ", 0) == 0)
                objects += line.substr(0, line.find(',')) + "\n";
        }
        EXPECT_EQ(f.objects, objects) << f.file;
    }
    // access returns 0 when the path exists, so this requires the Managed entry beside the data
    // files.
    EXPECT_EQ(0, access((first.Path() + "/Data/Managed").c_str(), F_OK));

    // Type trees only when asked for.
    TemporaryFolder trees;
    BuildPlayerDataFixture(trees.Path(), "--typetrees");
    const ProcessResult dump =
        RunProgram(std::string(KEMRA_SERIALIZED_FILE_WRITER) + " dump '" + trees.Path() + "/Data/globalgamemanagers'");
    EXPECT_NE(std::string::npos, dump.output.find("type trees on")) << dump.output;
}

// The rows cover an unknown switch, slot 23 when the last slot is 22, a --put without its class, a
// file the builder does not write and a class id it does not accept.
TEST(PlayerDataBuilderTests, RefusesUnknownSwitchesAndFiles)
{
    TemporaryFolder folder;
    const char* bad[] = {"--frobnicate x", "--omit-slot 23", "--put level0:3", "--omit-file level9", "--put level0:5:9999"};
    for (const char* switches : bad)
    {
        // The builder is started directly because its exit code is the subject here; any non-zero
        // code counts as a refusal.
        const ProcessResult built =
            RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder.Path() + "' " + switches);
        EXPECT_NE(0, built.exitCode) << switches << "\n" << built.output;
    }
}

TEST(PlayerDataBuilderTests, TheBundleCarriesThePublisherSettings)
{
    TemporaryFolder folder;
    BuildPlayerDataFixture(folder.Path());
    // Checks that the key names and both endpoint addresses are present; the values of the other
    // keys are not compared.
    const std::string settings = ReadFile(folder.Path() + "/PublisherServices.plist");
    for (const char* key : {"AnalyticsEndpoint", "AnalyticsClientId", "AnalyticsClientSecret", "IdentifierKeyTable",
             "https://127.0.0.1:8443/zerdo/bi/v1", "PushEndpoint", "PushAppKey", "PushAppSecret",
             "https://127.0.0.1:8444/misc/notifications/save_notification"})
        EXPECT_NE(std::string::npos, settings.find(key)) << key;
}

TEST(PlayerRunTests, ASceneLineNamingAGameScriptLoadsWithItsScript)
{
    TemporaryFolder folder;
    // The scene lies beside the bundle folder, not in it, so the builder's input and output stay
    // apart.
    const std::string scene = folder.Path() + "/ui.json";
    std::ofstream(scene) << R"({"gameObjects": [{"name": "Ui", "components": [{"class": "Transform"}, {"class": "Camera"},
        {"class": "MonoBehaviour", "script": "UICamera", "fields": {"tooltipDelay": 0.5}}]}]})";
    const ProcessResult built =
        RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder.Path() + "/bundle' --scene '" + scene + "'");
    ASSERT_EQ(0, built.exitCode) << built.output;
    // Three frames let an exception from the script's first updates reach the output, where the
    // checks below look for it.
    const ProcessResult run = RunProgram(std::string(KEMRA_PLAYER_BINARY) + " -bundle '" + folder.Path() + "/bundle' -frames 3");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("First scene loaded: 1 game object(s): Ui\n")) << run.output;
    // The exit code alone is not relied on: these two texts would show a script that threw or was
    // not found even in a run that ended with 0.
    EXPECT_EQ(std::string::npos, run.output.find("Exception")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("not a registered script")) << run.output;
}

TEST(PlayerRunTests, TheFirstSceneLineNamesTenGameObjectsAndCountsTheRest)
{
    TemporaryFolder folder;
    const std::string scene = folder.Path() + "/many.json";
    {
        // The enclosing block ends the stream's life, which flushes and closes the file before the
        // builder opens it.
        std::ofstream out(scene);
        out << R"({"gameObjects": [)";
        // The comma goes before each entry except the first, since JSON allows none after the
        // last. For i = 7 this writes , {"name": "Object7"}.
        for (int i = 0; i < 1000; ++i)
            out << (i > 0 ? ", " : "") << R"({"name": "Object)" << i << R"("})";
        out << "]}";
    }
    const ProcessResult built =
        RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder.Path() + "/bundle' --scene '" + scene + "'");
    ASSERT_EQ(0, built.exitCode) << built.output;
    const ProcessResult run =
        RunProgram(std::string(KEMRA_PLAYER_BINARY) + " -bundle '" + folder.Path() + "/bundle' -batchmode -frames 1");
    // The message is cut to 4000 characters, as a failing run with 1000 objects could print far
    // more than is readable.
    EXPECT_EQ(0, run.exitCode) << run.output.substr(0, 4000);
    const size_t start = run.output.find("First scene loaded: ");
    ASSERT_NE(std::string::npos, start) << run.output.substr(0, 4000);
    // Takes the text from the start of the line up to its newline, so the comparison below covers
    // the whole line and would notice an eleventh name or anything after the count. With 1000
    // objects and ten named, 990 remain.
    const std::string line = run.output.substr(start, run.output.find('\n', start) - start);
    EXPECT_EQ("First scene loaded: 1000 game object(s): Object0, Object1, Object2, Object3, Object4, Object5, "
              "Object6, Object7, Object8, Object9 and 990 more",
        line);
}

TEST(PlayerRunTests, TheHelpSwitchesPrintTheUsageAndStartNothing)
{
    for (const char* help : {"-help", "--help", "-h"})
    {
        // No bundle: an engine start would fail; the usage comes first.
        const ProcessResult run = RunProgram("env -u KEMRA_BUNDLE_PATH " + std::string(KEMRA_PLAYER_BINARY) + " " + help);
        EXPECT_EQ(0, run.exitCode) << help << "\n" << run.output;
        // Position 0 means that nothing is printed before the usage, not merely that the usage
        // appears somewhere.
        EXPECT_EQ(0u, run.output.find("Usage: kemra-player")) << run.output;
        for (const char* named : {"-frames <N>", "-screenshot <file>", "-events <file>", "KEMRA_BUNDLE_PATH", "Exit codes"})
            EXPECT_NE(std::string::npos, run.output.find(named)) << help << ": " << named;
        // These two texts belong to an engine start, so their absence shows that the switch was
        // handled before it.
        EXPECT_EQ(std::string::npos, run.output.find("Initialize engine version")) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("registered mono modules")) << run.output;
    }
}

TEST(PlayerDataBuilderTests, ABuildErrorIsOneLineWithoutTheBuildersSourcePlace)
{
    TemporaryFolder folder;
    const std::string scene = folder.Path() + "/key.json";
    // "m_Depthh" is misspelled on purpose: the builder has to reject a key that matches no stored
    // field instead of ignoring it.
    std::ofstream(scene) << R"({"gameObjects": [{"name": "A", "components": [{"class": "Camera", "m_Depthh": 1}]}]})";
    const ProcessResult built =
        RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder.Path() + "/bundle' --scene '" + scene + "'");
    EXPECT_EQ(1, built.exitCode);
    // Comparing the complete output, not a part of it, makes any extra text fail. The message
    // leads from the scene's file name, without its folder, through the game object and the
    // component to the key.
    EXPECT_EQ("player-data-builder: key.json: A: Camera: \"m_Depthh\": no stored field of this name in Camera\n"
              "player-data-builder: the player data was not written\n",
        built.output);
}
