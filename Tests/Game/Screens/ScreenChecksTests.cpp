// The screens' check scenes drawn by the built player, each picture checked
// against its hand-computed expectation by ui-reference.
#include <string>
#include <utility>
#include <vector>

#include "Tests/Runtime/Player/PlayerProcessSupport.h"

namespace
{
// Builds Checks/`scene`.json into `folder` as the player's bundle.
void BuildCheckScene(const TemporaryFolder& folder, const std::string& scene)
{
    const std::string data = KEMRA_DATA_FOLDER;
    // Each path stands in single quotes because the command goes through a shell, where a space
    // would split it.
    const ProcessResult build = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder.Path() +
        "' --scene '" + data + "/Checks/" + scene + ".json' --data '" + data + "'");
    // A fatal failure leaves only this function. A caller that must stop as well wraps the call in
    // ASSERT_NO_FATAL_FAILURE, as the main menu's test does.
    ASSERT_EQ(0, build.exitCode) << build.output;
}

// ui-reference's verdict on `shot` against Checks/`expect`.
ProcessResult CheckPicture(const std::string& expect, const std::string& shot)
{
    return RunProgram(std::string(KEMRA_UI_REFERENCE) + " '" + KEMRA_DATA_FOLDER + "/Checks/" + expect + "' '" + shot + "'");
}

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
    BuildCheckScene(folder, name);
    const std::string shot = folder.Path() + "/" + name + ".png";
    Drawn drawn;
    // Without the two display variables the player cannot pick up a desktop session, and
    // XDG_DATA_HOME keeps its saved data inside the temporary folder, so a run starts without
    // earlier preferences. With 60 frames of 0.02 s a scene plays 1.2 s of game time.
    drawn.play = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME='" + folder.Path() + "/home' " +
        KEMRA_PLAYER_BINARY + " -bundle '" + folder.Path() + "' -frames " + std::to_string(frames) +
        " -frame-time 0.02 -screen-size 480x320 -screenshot '" + shot + "' " + extra);
    // The check runs even when the player failed; the tests assert on `play` first, so that its
    // error is reported before a picture that may not exist.
    drawn.check = CheckPicture(name + ".480x320.expect.json", shot);
    return drawn;
}

struct Played
{
    int exitCode;
    std::string output;
};

// Builds Checks/`scene`.json, plays it with `arguments` from the bundle's
// folder and checks each picture (a path under that folder) against its
// expectation.
Played PlayAndCheck(const std::string& scene, const std::string& arguments,
    const std::vector<std::pair<std::string, std::string>>& pictures)
{
    TemporaryFolder folder;
    BuildCheckScene(folder, scene);
    // The player starts in the bundle's folder because pictures are named by relative paths such
    // as results.png or build/screens-pause.png; build has to exist before one is written there.
    const ProcessResult play = RunProgram("cd '" + folder.Path() + "' && mkdir -p build && env -u DISPLAY -u WAYLAND_DISPLAY " +
        std::string(KEMRA_PLAYER_BINARY) + " -bundle '" + folder.Path() + "' -screen-size 480x320 " + arguments);
    // ASSERT_EQ cannot stand in a function that returns a value, so a failed player is recorded
    // and the pictures are still checked.
    EXPECT_EQ(0, play.exitCode) << play.output;
    EXPECT_EQ(std::string::npos, play.output.find("Exception")) << play.output;
    for (const auto& [shot, expect] : pictures)
    {
        const ProcessResult check = CheckPicture(expect, folder.Path() + "/" + shot);
        EXPECT_EQ(0, check.exitCode) << shot << "\n" << check.output;
    }
    return {play.exitCode, play.output};
}
}

// The menu's picture at home, then Quit and its second answer at tick 72:
// the player ends by itself six frames later, with the preferences saved.
TEST(ScreenChecksTest, TheMainMenuShowsItsButtonsAndQuitsSixFramesAfterTheConfirmation)
{
    TemporaryFolder folder;
    ASSERT_NO_FATAL_FAILURE(BuildCheckScene(folder, "MainMenu"));
    const std::string data = KEMRA_DATA_FOLDER;
    const std::string shot = folder.Path() + "/menu-home.png";
    const std::string events = folder.Path() + "/menu-quit.events";
    // The event script names its picture by the relative path build/menu-home.png, and this player
    // is not started in the temporary folder, so a copy of the script gets the full path. The bar
    // separates sed's parts because the paths hold slashes.
    ASSERT_EQ(0, RunProgram("sed 's|build/menu-home.png|" + shot + "|' '" + data + "/Checks/menu-quit.events' > '" +
        events + "'").exitCode);
    const std::string home = folder.Path() + "/home";
    const ProcessResult play = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME='" + home + "' " +
        KEMRA_PLAYER_BINARY + " -bundle '" + folder.Path() +
        "' -frames 600 -frame-time 0.02 -screen-size 480x320 -events '" + events + "'");
    ASSERT_EQ(0, play.exitCode) << play.output;
    EXPECT_EQ(std::string::npos, play.output.find("Exception")) << play.output;
    // 79 frames out of the 600 allowed show that the player quit by itself and did not run out of
    // frames.
    EXPECT_NE(std::string::npos, play.output.find("Player ran 79 frames")) << play.output;
    const ProcessResult check = CheckPicture("MainMenu.480x320.expect.json", shot);
    EXPECT_EQ(0, check.exitCode) << check.output;
    // The quotes close before the wildcards, since the shell expands them only outside quotes.
    const ProcessResult prefs = RunProgram("cat '" + home + "'/kemra3d/*/Library/Preferences/*.plist");
    // The home folder is new, so this launch is the first one counted. The match includes the
    // newline and tab between key and value.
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

TEST(ScreenChecksTest, TheResultsShowTheHeaderTheCountedBalanceAndThePictureWithTheSidePanelsOutOfView)
{
    // 320 frames of 0.02 s give 6.4 s for the counting to finish, and the fixed seed makes random
    // choices repeat from run to run.
    PlayAndCheck("Results", "-frames 320 -frame-time 0.02 -random-seed 7 -screenshot results.png",
        {{"results.png", "Results.480x320.expect.json"}});
}

TEST(ScreenChecksTest, TwoTapsOnThePowerupRowBuyItsThirdLevelForTwoThousandFiveHundredCoins)
{
    const std::string data = KEMRA_DATA_FOLDER;
    const Played played = PlayAndCheck("Store",
        "-frames 150 -frame-time 0.02 -events '" + data + "/Checks/store-buy.events' -screenshot store.png",
        {{"store.png", "Store.480x320.expect.json"}});
    // 500 coins are left after the 2500 spent, and the count of item 5 is its level, now 3.
    EXPECT_NE(std::string::npos, played.output.find("ScreenCheck: frame 120 coins 500 items 0 item 5 count 3"))
        << played.output;
}

TEST(ScreenChecksTest, ThePauseInformationLinkOptionsAndExternalLinkScreensShowTheirPanelsWhereThePrefabsPutThem)
{
    const std::string data = KEMRA_DATA_FOLDER;
    // No -screenshot is passed: the five pictures come from the event script, at different moments
    // of one run of 7.6 s.
    PlayAndCheck("Screens", "-frames 380 -frame-time 0.02 -events '" + data + "/Checks/Screens.events'",
        {{"build/screens-pause.png", "Screens.pause.expect.json"}, {"build/screens-info.png", "Screens.info.expect.json"},
            {"build/screens-link.png", "Screens.link.expect.json"},
            {"build/screens-options.png", "Screens.options.expect.json"},
            {"build/screens-links.png", "Screens.links.expect.json"}});
}
