// The controls scene operated by scripted fingers and keyboard lines in the
// built player: its frame-80 picture checked by ui-reference, and the name
// typed on the keyboard found in the preferences the player saved at quit.
#include <string>

#include "Platform/Foundation/PropertyList.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"

TEST(UIKitControlsTest, ScriptedTouchesAndKeysOperateTheControlsAndTheTypedNameIsSaved)
{
    TemporaryFolder folder;
    const std::string data = KEMRA_DATA_FOLDER;
    const ProcessResult build = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder.Path() +
        "/bundle' --scene '" + data + "/Scenes/UIKitControls.json' --data '" + data + "'");
    ASSERT_EQ(0, build.exitCode) << build.output;
    const std::string shot = folder.Path() + "/controls.png";
    const ProcessResult play = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY KEMRA_APP_ROOT='" + folder.Path() +
        "/app' " + std::string(KEMRA_PLAYER_BINARY) + " -bundle '" + folder.Path() +
        "/bundle' -frames 80 -screen-size 480x320 -events '" + data + "/Checks/UIKitControls.events' -screenshot '" +
        shot + "'");
    ASSERT_EQ(0, play.exitCode) << play.output;
    EXPECT_EQ(std::string::npos, play.output.find("Exception")) << play.output;
    // The kit's own complaints: a font that cannot print, a button without a colour.
    for (const char* complaint : {"invalid font", "has no glyph", "glyph table", "has nothing for UIButtonColor"})
        EXPECT_EQ(std::string::npos, play.output.find(complaint)) << complaint;
    const ProcessResult check =
        RunProgram(std::string(KEMRA_UI_REFERENCE) + " '" + data + "/Checks/UIKitControls.expect.json' '" + shot + "'");
    EXPECT_EQ(0, check.exitCode) << check.output;

    PropertyListValue preferences;
    ASSERT_TRUE(ReadPropertyListFile(
        folder.Path() + "/app/Library/Preferences/com.Company.ProductName.plist", preferences));
    const PropertyListValue* name = preferences.Find("kit.name");
    ASSERT_NE(nullptr, name);
    EXPECT_EQ(PropertyListValue::kString, name->kind);
    EXPECT_EQ("Ana", name->text);
}
