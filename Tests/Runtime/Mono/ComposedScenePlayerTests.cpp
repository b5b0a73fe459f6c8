// A scene the content kit composes from two screen prefabs that each hold
// "Panel/Title" and name it, built by the player-data builder and played:
// each screen's reference binds its own title.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "Tests/Runtime/Player/PlayerProcessSupport.h"
#include "Tools/ContentKit/SceneComposer.h"

namespace
{
// A screen whose title label says `title`, with a probe that prints the
// text of the label its "target" names by the prefab's own path.
std::string ScreenPrefab(const std::string& title)
{
    return R"({"gameObject": {"name": "Panel", "components": [
        {"class": "Transform"},
        {"class": "MonoBehaviour", "script": "KemraTests.TextProbe", "fields": {"target": {"ref": "Panel/Title", "class": "UILabel"}}}],
        "children": [{"name": "Title", "components": [{"class": "Transform"},
            {"class": "MonoBehaviour", "script": "UILabel", "fields": {"text": ")" + title + R"("}}]}]}})";
}

// Plays the scene composed from the two screens and answers the player's log.
std::string PlayComposed(const TemporaryFolder& folder, const ContentReader& read)
{
    ComposedScene scene;
    std::string error;
    EXPECT_TRUE(ComposeScene(R"({"output": "Scenes/two.json", "parts": [
        {"objects": [{"name": "Screens", "components": [{"class": "Transform"}]}]},
        {"prefab": "Prefabs/Menu.json"},
        {"prefab": "Prefabs/Results.json", "parent": "Screens"}]})",
        read, scene, error))
        << error;
    const std::string described = folder.Path() + "/two.json";
    std::ofstream(described) << scene.text;
    const ProcessResult built =
        RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder.Path() + "/bundle' --scene '" + described + "'");
    EXPECT_EQ(0, built.exitCode) << built.output;
    const ProcessResult ran = RunProgram(std::string(KEMRA_TEST_PLAYER) + " -bundle '" + folder.Path() + "/bundle' -frames 3");
    EXPECT_EQ(0, ran.exitCode) << ran.output;
    return ran.output;
}
} // namespace

TEST(ComposedScenePlayerTests, EachCopiedScreenBindsItsOwnTitleInThePlayer)
{
    const std::map<std::string, std::string> files = {
        {"Prefabs/Menu.json", ScreenPrefab("Menu title")}, {"Prefabs/Results.json", ScreenPrefab("Results title")}};
    const ContentReader read = [&files](const std::string& path, std::string& bytes) {
        const auto found = files.find(path);
        if (found != files.end())
            bytes = found->second;
        return found != files.end();
    };
    TemporaryFolder folder;
    const std::string log = PlayComposed(folder, read);
    EXPECT_NE(std::string::npos, log.find("TextProbe Title: Menu title\n")) << log;
    EXPECT_NE(std::string::npos, log.find("TextProbe Title: Results title\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
}
