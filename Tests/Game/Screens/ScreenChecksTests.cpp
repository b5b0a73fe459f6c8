// The screens' check scenes drawn by the built player, each picture checked
// against its hand-computed expectation by ui-reference.
#include <string>

#include "Tests/Runtime/Player/PlayerProcessSupport.h"

namespace
{
struct Drawn
{
    ProcessResult play;
    ProcessResult check;
};

// Builds the check scene `name`, plays it for `frames` and checks the last
// frame's picture against Checks/<name>.480x320.expect.json.
Drawn DrawAndCheck(const std::string& name, int frames, const std::string& extra = "")
{
    TemporaryFolder folder;
    const std::string data = KEMRA_DATA_FOLDER;
    const ProcessResult build = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder.Path() +
        "' --scene '" + data + "/Checks/" + name + ".json' --data '" + data + "'");
    EXPECT_EQ(0, build.exitCode) << build.output;
    const std::string shot = folder.Path() + "/" + name + ".png";
    Drawn drawn;
    drawn.play = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME='" + folder.Path() + "/home' " +
        KEMRA_PLAYER_BINARY + " -bundle '" + folder.Path() + "' -frames " + std::to_string(frames) +
        " -frame-time 0.02 -screen-size 480x320 -screenshot '" + shot + "' " + extra);
    drawn.check = RunProgram(std::string(KEMRA_UI_REFERENCE) + " '" + data + "/Checks/" + name +
        ".480x320.expect.json' '" + shot + "'");
    return drawn;
}
}

// The menu's picture at home, then Quit and its second answer at tick 72:
// the player ends by itself six frames later, with the preferences saved.
TEST(ScreenChecksTest, TheMainMenuShowsItsButtonsAndQuitsSixFramesAfterTheConfirmation)
{
    TemporaryFolder folder;
    const std::string data = KEMRA_DATA_FOLDER;
    const ProcessResult build = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder.Path() +
        "' --scene '" + data + "/Checks/MainMenu.json' --data '" + data + "'");
    ASSERT_EQ(0, build.exitCode) << build.output;
    const std::string shot = folder.Path() + "/menu-home.png";
    const std::string events = folder.Path() + "/menu-quit.events";
    ASSERT_EQ(0, RunProgram("sed 's|build/menu-home.png|" + shot + "|' '" + data + "/Checks/menu-quit.events' > '" +
        events + "'").exitCode);
    const std::string home = folder.Path() + "/home";
    const ProcessResult play = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME='" + home + "' " +
        KEMRA_PLAYER_BINARY + " -bundle '" + folder.Path() +
        "' -frames 600 -frame-time 0.02 -screen-size 480x320 -events '" + events + "'");
    ASSERT_EQ(0, play.exitCode) << play.output;
    EXPECT_EQ(std::string::npos, play.output.find("Exception")) << play.output;
    EXPECT_NE(std::string::npos, play.output.find("Player ran 79 frames")) << play.output;
    const ProcessResult check =
        RunProgram(std::string(KEMRA_UI_REFERENCE) + " '" + data + "/Checks/MainMenu.480x320.expect.json' '" + shot + "'");
    EXPECT_EQ(0, check.exitCode) << check.output;
    const ProcessResult prefs = RunProgram("cat '" + home + "'/kemra3d/*/Library/Preferences/*.plist");
    EXPECT_NE(std::string::npos, prefs.output.find("<key>RateLaunchCount</key>\n\t<integer>1</integer>")) << prefs.output;
}

TEST(ScreenChecksTest, TheObjectivesOfTheFirstLevelShowTheirRowsTwoFilledSlotsAndTheNextArrow)
{
    const Drawn drawn = DrawAndCheck("Objectives", 60);
    ASSERT_EQ(0, drawn.play.exitCode) << drawn.play.output;
    EXPECT_EQ(std::string::npos, drawn.play.output.find("Exception")) << drawn.play.output;
    EXPECT_NE(std::string::npos, drawn.play.output.find("ScreenCheck: frame 60 coins 0 items 3")) << drawn.play.output;
    EXPECT_EQ(0, drawn.check.exitCode) << drawn.check.output;
}

TEST(ScreenChecksTest, TheStaticPageRestsWithItsTextsAndBackButton)
{
    const Drawn drawn = DrawAndCheck("StaticPage", 60);
    ASSERT_EQ(0, drawn.play.exitCode) << drawn.play.output;
    EXPECT_EQ(std::string::npos, drawn.play.output.find("Exception")) << drawn.play.output;
    EXPECT_EQ(0, drawn.check.exitCode) << drawn.check.output;
}
