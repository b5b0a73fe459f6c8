// The kit's example components operated by a scripted finger in the built
// player: its frame-90 picture checked by ui-reference, and the quality
// chosen on the saved option found in the preferences the player saved.
#include <string>

#include "Platform/Foundation/PropertyList.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"

TEST(UIKitExamplesTest, TheFlipBookInventoryCursorAndSavedOptionWorkInThePlayer)
{
    TemporaryFolder folder;
    const std::string data = KEMRA_DATA_FOLDER;
    const ProcessResult build = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder.Path() +
        "/bundle' --scene '" + data + "/Scenes/UIKitExamples.json' --data '" + data + "'");
    ASSERT_EQ(0, build.exitCode) << build.output;
    const std::string shot = folder.Path() + "/examples.png";
    const ProcessResult play = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY KEMRA_APP_ROOT='" + folder.Path() +
        "/app' " + std::string(KEMRA_PLAYER_BINARY) + " -bundle '" + folder.Path() +
        "/bundle' -frames 90 -screen-size 480x320 -events '" + data + "/Checks/UIKitExamples.events' -screenshot '" +
        shot + "'");
    ASSERT_EQ(0, play.exitCode) << play.output;
    EXPECT_EQ(std::string::npos, play.output.find("Exception")) << play.output;
    const ProcessResult check =
        RunProgram(std::string(KEMRA_UI_REFERENCE) + " '" + data + "/Checks/UIKitExamples.expect.json' '" + shot + "'");
    EXPECT_EQ(0, check.exitCode) << check.output;

    PropertyListValue preferences;
    ASSERT_TRUE(ReadPropertyListFile(
        folder.Path() + "/app/Library/Preferences/com.Company.ProductName.plist", preferences));
    const PropertyListValue* quality = preferences.Find("UIOption.Quality");
    ASSERT_NE(nullptr, quality);
    EXPECT_EQ(PropertyListValue::kString, quality->kind);
    EXPECT_EQ("High", quality->text);
}
