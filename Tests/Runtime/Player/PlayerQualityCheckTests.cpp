// A script's quality level is kept in the preferences: a first run of the
// player sets level 2 from a script, a second run with the same application
// home starts at it without any script asking.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Tests/Runtime/Player/PlayerProcessSupport.h"

namespace
{
// Builds `scene` (under Data/Checks) into `folder` and plays three frames
// headless with `home` as the application's home.
ProcessResult BuildAndPlay(const std::string& folder, const std::string& home, const char* scene)
{
    const ProcessResult build = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder + "' --scene '" +
        KEMRA_DATA_FOLDER + "/Checks/" + scene + "' --data '" + KEMRA_DATA_FOLDER + "'");
    if (build.exitCode != 0)
        return build;
    return RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY KEMRA_APP_ROOT='" + home + "' " +
        std::string(KEMRA_PLAYER_BINARY) + " -bundle '" + folder + "' -batchmode -frames 3");
}

// The text of the one preferences file under `home`, or empty.
std::string ReadPreferences(const std::string& home)
{
    const std::string folder = home + "/Library/Preferences";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return std::string();
    std::string text;
    while (dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".plist") == 0)
        {
            std::ifstream in(folder + "/" + name);
            std::stringstream content;
            content << in.rdbuf();
            text = content.str();
        }
    }
    closedir(dir);
    return text;
}
} // namespace

TEST(PlayerQualityCheckTests, AScriptsQualityLevelIsKeptForTheNextRun)
{
    TemporaryFolder first, second, home;
    const ProcessResult setting = BuildAndPlay(first.Path(), home.Path(), "QualityLevel.json");
    ASSERT_EQ(0, setting.exitCode) << setting.output;
    EXPECT_NE(std::string::npos, setting.output.find("quality-check: level 0 at start")) << setting.output;
    EXPECT_NE(std::string::npos, setting.output.find("quality-check: level 2 after SetQualityLevel")) << setting.output;
    const std::string preferences = ReadPreferences(home.Path());
    EXPECT_NE(std::string::npos, preferences.find("<key>KemraGraphicsQuality</key>")) << preferences;
    EXPECT_NE(std::string::npos, preferences.find("<key>KemraGraphicsQuality</key>\n\t<integer>2</integer>"))
        << preferences;

    const ProcessResult keeping = BuildAndPlay(second.Path(), home.Path(), "QualityLevelKept.json");
    ASSERT_EQ(0, keeping.exitCode) << keeping.output;
    EXPECT_NE(std::string::npos, keeping.output.find("quality-check: level 2 at start")) << keeping.output;
    EXPECT_EQ(std::string::npos, keeping.output.find("after SetQualityLevel")) << keeping.output;
}
