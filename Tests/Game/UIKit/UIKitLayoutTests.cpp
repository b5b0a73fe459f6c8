// The layout scene drawn by the built player at two screen sizes, each
// picture checked against its hand-computed expectation by ui-reference.
#include <string>

#include "Tests/Runtime/Player/PlayerProcessSupport.h"

namespace
{
// Builds the scene's player data into a temporary folder, runs the player on it and hands the
// screenshot to ui-reference. The size string is both the player's screen size and part of the
// expectation's name, so a new size such as "1024x768" also needs
// Checks/UIKitLayout.1024x768.expect.json.
void DrawAndCheck(const std::string& size)
{
    TemporaryFolder folder;
    const std::string data = KEMRA_DATA_FOLDER;
    const ProcessResult build = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder.Path() +
        "' --scene '" + data + "/Scenes/UIKitLayout.json' --data '" + data + "'");
    // Each step reads what the one before wrote, so a failed build or run ends the check with that
    // program's output.
    ASSERT_EQ(0, build.exitCode) << build.output;
    const std::string shot = folder.Path() + "/layout.png";
    // Both display variables are removed from the player's environment, so the run does not depend
    // on a desktop session.
    const ProcessResult play = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(KEMRA_PLAYER_BINARY) +
        " -bundle '" + folder.Path() + "' -frames 4 -screen-size " + size + " -screenshot '" + shot + "'");
    ASSERT_EQ(0, play.exitCode) << play.output;
    // An exception in the player's output fails the test even when the exit code is 0.
    EXPECT_EQ(std::string::npos, play.output.find("Exception")) << play.output;
    // No font folder is passed, so an expectation with a printed "string" would have its font
    // looked up from the working directory.
    const ProcessResult check = RunProgram(std::string(KEMRA_UI_REFERENCE) + " '" + data + "/Checks/UIKitLayout." +
        size + ".expect.json' '" + shot + "'");
    EXPECT_EQ(0, check.exitCode) << check.output;
}
}

// The scrolling list dragged by a scripted finger: the list scrolled one
// view, the scroll bar's thumb in step, the colour tween at its end.
TEST(UIKitScrollTest, TheScriptedDragScrollsTheListAndTheBarFollows)
{
    TemporaryFolder folder;
    const std::string data = KEMRA_DATA_FOLDER;
    const ProcessResult build = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder.Path() +
        "' --scene '" + data + "/Scenes/UIKitScroll.json' --data '" + data + "'");
    ASSERT_EQ(0, build.exitCode) << build.output;
    const std::string shot = folder.Path() + "/scroll.png";
    // The 90 frames have to outlast both the scripted drag and the colour tween, because the
    // picture is checked in its end state.
    const ProcessResult play = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(KEMRA_PLAYER_BINARY) +
        " -bundle '" + folder.Path() + "' -frames 90 -screen-size 480x320 -events '" + data +
        "/Checks/UIKitScroll.events' -screenshot '" + shot + "'");
    ASSERT_EQ(0, play.exitCode) << play.output;
    EXPECT_EQ(std::string::npos, play.output.find("Exception")) << play.output;
    const ProcessResult check =
        RunProgram(std::string(KEMRA_UI_REFERENCE) + " '" + data + "/Checks/UIKitScroll.expect.json' '" + shot + "'");
    EXPECT_EQ(0, check.exitCode) << check.output;
}

TEST(UIKitLayoutTest, At480x320EveryWidgetShowsWhereItsRulesPutIt)
{
    DrawAndCheck("480x320");
}

TEST(UIKitLayoutTest, At800x600TheAnchoredWidgetsFollowTheCornersAndPixelSizesStay)
{
    DrawAndCheck("800x600");
}
