// The build order file: which scene descriptions the build lists, in which
// order, and the files they become.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"
#include "Tools/PlayerDataBuilder/SceneGIData.h"

namespace
{
// A folder of this test's own with an order file and the scenes it may name.
class SceneOrderTests : public testing::Test
{
protected:
    // Four scenes cover the cases: a single root, a father with a child and a level manager in a
    // subfolder, a scene without game objects, and one with an unknown key that fails to parse.
    void SetUp() override
    {
        m_Folder = std::filesystem::temp_directory_path() / ("kemra-scene-order-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_Folder / "Scenes" / "Menus");
        Write("Scenes/level0.json", R"({"gameObjects": [{"name": "Root"}]})");
        Write("Scenes/Menus/title.json",
            R"({"gameObjects": [{"name": "Title", "children": [{"name": "Play"}]}], "levelManagers": [{"class": "RenderSettings"}]})");
        Write("Scenes/empty.json", R"({"gameObjects": []})");
        Write("Scenes/broken.json", R"({"gameObjects": [{"name": "A", "colour": 1}]})");
    }
    void TearDown() override { std::filesystem::remove_all(m_Folder); }

    void Write(const std::string& path, const std::string& text) { std::ofstream(m_Folder / path) << text; }
    // Writes the order file beside the scenes, replacing that of an earlier call, and returns its
    // path. Scene names in it are relative to its own folder, so "level0.json" means
    // Scenes/level0.json.
    std::string Order(const std::string& text)
    {
        Write("Scenes/order.json", text);
        return (m_Folder / "Scenes" / "order.json").string();
    }

    std::filesystem::path m_Folder;
};
}

TEST_F(SceneOrderTests, TheScenesAreListedInOrderAsLevelFilesWithTheirSharedAssets)
{
    PlayerDataBuildOptions options;
    std::string error;
    ASSERT_TRUE(ReadSceneOrder(Order(R"({"scenes": ["level0.json", "Menus/title.json", "empty.json"]})"), options, error))
        << error;
    ASSERT_EQ(3u, options.scenes.size());
    // The listed name is given the "Scenes/" prefix, and a subfolder such as Menus stays part of
    // the path.
    EXPECT_EQ("Scenes/level0.json", options.scenes[0].path);
    EXPECT_EQ("Scenes/Menus/title.json", options.scenes[1].path);
    // Title and its child Play are two entries, since the hierarchy is flattened.
    ASSERT_EQ(2u, options.scenes[1].gameObjects.size());
    EXPECT_EQ("Title/Play", options.scenes[1].gameObjects[1].path);
    EXPECT_EQ(1u, options.scenes[1].levelManagers.size());
    // A scene without game objects keeps the default scene's root.
    ASSERT_EQ(1u, options.scenes[2].gameObjects.size());
    EXPECT_EQ("Root", options.scenes[2].gameObjects[0].name);

    // Two global files come first, then a level and its shared assets for each scene, numbered by
    // place in the order and not by file name: title.json becomes level1. Three scenes give 2 + 2
    // * 3 = 8 files.
    const std::vector<std::string> expected = {"globalgamemanagers", "globalgamemanagers.assets", "level0",
        "sharedassets0.assets", "level1", "sharedassets1.assets", "level2", "sharedassets2.assets"};
    EXPECT_EQ(expected, PlayerDataFileNames(options));
    // Options without any scene still name the files of one level, 2 + 2 * 1 = 4.
    EXPECT_EQ(4u, PlayerDataFileNames(PlayerDataBuildOptions{}).size());
}

TEST_F(SceneOrderTests, AFaultyOrderNamesItsFileAndLeavesTheOptionsAsTheyWere)
{
    struct Row
    {
        const char* order;
        const char* message;
    };
    // Most rows are faults of the order itself: its shape, a path that leaves the folder or is
    // absolute, another extension, a repeated scene. The last two have a well-formed order and
    // fail while a listed scene is read.
    const Row rows[] = {
        {"{", "order.json: not valid JSON at line 1, column 2: syntax error while parsing object key"},
        {R"(["level0.json"])", "order.json: the scene order is an object with its one \"scenes\" array"},
        {R"({"scenes": []})", "order.json: the scene order is an object with its one \"scenes\" array"},
        {R"({"scenes": ["level0.json"], "first": 0})", "order.json: the scene order is an object"},
        {R"({"scenes": [0]})", "order.json: \"scenes\": 0 is no scene description (\".json\")"},
        {R"({"scenes": ["../level0.json"]})", "order.json: \"scenes\": \"../level0.json\" is no scene description"},
        {R"({"scenes": ["/etc/passwd.json"]})", "order.json: \"scenes\": \"/etc/passwd.json\" is no scene description"},
        {R"({"scenes": ["level0.txt"]})", "order.json: \"scenes\": \"level0.txt\" is no scene description"},
        {R"({"scenes": ["level0.json", "level0.json"]})", "order.json: \"scenes\": \"level0.json\" is listed twice"},
        {R"({"scenes": ["missing.json"]})", "cannot read the scene description"},
        {R"({"scenes": ["level0.json", "broken.json"]})", "broken.json: A: \"colour\""},
    };
    for (const Row& row : rows)
    {
        PlayerDataBuildOptions options;
        // One scene is already in the options, so the size check below catches a failed read that
        // clears the list as well as one that adds to it. The row with broken.json matters most
        // here, as its first scene reads well before the second fails.
        options.scenes.push_back(SceneBuildDescription{"Scenes/earlier.json", {}, {}, {}});
        std::string error;
        EXPECT_FALSE(ReadSceneOrder(Order(row.order), options, error)) << row.order;
        // The text may stand anywhere in the error, so the rows need not spell out the temporary
        // folder.
        EXPECT_NE(std::string::npos, error.find(row.message)) << row.order << "\n" << error;
        EXPECT_EQ(1u, options.scenes.size()) << row.order;
    }
    PlayerDataBuildOptions options;
    std::string error;
    EXPECT_FALSE(ReadSceneOrder((m_Folder / "Scenes" / "none.json").string(), options, error));
    EXPECT_NE(std::string::npos, error.find("cannot read the scene order")) << error;
}

namespace
{
TEST_F(SceneOrderTests, EachSceneTakesTheGIDataBesideItsDescription)
{
    // The GI data of a scene lies in a GI folder beside its description, in a subfolder with the
    // description's name without its extension: Menus/title.json has Menus/GI/title.
    std::filesystem::create_directories(m_Folder / "Scenes" / "Menus" / "GI" / "title");
    Write("Scenes/Menus/GI/title/0102.iws.neo", "chunk");
    PlayerDataBuildOptions options;
    std::string error;
    // Reading the order comes before the copy, because the options it fills are all that tells
    // CopySceneGIData which scenes there are and where they lie.
    ASSERT_TRUE(ReadSceneOrder(Order(R"({"scenes": ["level0.json", "Menus/title.json"]})"), options, error)) << error;
    const std::filesystem::path data = m_Folder / "out" / "Data";
    // Left by an earlier build of a scene that has no GI data now.
    std::filesystem::create_directories(data / "Scenes" / "GI" / "level0");
    std::ofstream(data / "Scenes" / "GI" / "level0" / "old.iws.neo") << "old";
    ASSERT_TRUE(CopySceneGIData(data.string(), options));
    std::ifstream copied(data / "Scenes" / "Menus" / "GI" / "title" / "0102.iws.neo");
    std::string text;
    copied >> text;
    // If the file had not been copied, the stream would fail to open and the text would stay
    // empty, so this also checks that the file exists.
    EXPECT_EQ("chunk", text);
    EXPECT_FALSE(std::filesystem::exists(data / "Scenes" / "GI" / "level0"));
}
}
