// The application check in the test player, run twice over one application
// home: each run counts itself in the preferences, hears its own log
// message, waits in a coroutine and loads the second scene by name.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>

#include "Platform/Foundation/PlayerPrefs.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"

namespace
{
// The one preferences file under `home`, or empty.
std::string PreferencesFile(const std::string& home)
{
    const std::string folder = home + "/Library/Preferences";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return std::string();
    std::string found;
    while (dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".plist") == 0)
            found = folder + "/" + name;
    }
    closedir(dir);
    return found;
}
}

TEST(AppProbePlayerTests, TwoRunsCountThemselvesHearTheirLogAndLoadTheSecondSceneByName)
{
    TemporaryFolder data, home;
    const ProcessResult built = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + data.Path() +
        "' --scene '" + KEMRA_APP_PROBE_SCENE + "' --scene '" + KEMRA_APP_PROBE2_SCENE + "'");
    ASSERT_EQ(0, built.exitCode) << built.output;
    for (int run = 1; run <= 2; ++run)
    {
        const ProcessResult ran = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY KEMRA_APP_ROOT='" + home.Path() + "' " +
            std::string(KEMRA_TEST_PLAYER) + " -bundle '" + data.Path() + "' -batchmode -frames 40");
        EXPECT_EQ(0, ran.exitCode) << ran.output;
        const std::string line = "AppProbe: run " + std::to_string(run) + ", scene AppProbe2 loaded";
        EXPECT_NE(std::string::npos, ran.output.find(line)) << ran.output;
    }
    const std::string file = PreferencesFile(home.Path());
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(kPlayerPrefsFileLoaded, PlayerPrefsOpenFile(file));
    EXPECT_EQ(2, PlayerPrefsGetInt("probe_runs", -1));
    PlayerPrefsOpenFile("");
}
