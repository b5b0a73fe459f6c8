// The builder program lets the build empty each game object's description
// once its objects have their fields: the files must come out as a build
// that keeps them writes them, references (to game objects made before and
// after the one that names them) included.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "Tools/PlayerDataBuilder/BuilderEngine.h"
#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"
#include "Tools/PlayerDataBuilder/SceneJson.h"

namespace
{
// The second scene's user tag "Boss" is numbered after the first scene's
// "Enemy": emptying the first scene must leave its tags.
const char* const kScenes[] = {
    R"({"gameObjects": [{"name": "Guard", "tag": "Enemy", "layer": 3, "components": [
        {"class": "Transform", "m_LocalPosition": [1, 2, 3]}, {"class": "MeshFilter"},
        {"class": "MeshRenderer", "m_ProbeAnchor": {"ref": "Hat"}}],
        "children": [{"name": "Hat", "components": [{"class": "Transform", "m_LocalScale": [2, 2, 2]}]}]},
        {"name": "Scout", "tag": "Enemy"}]})",
    R"({"gameObjects": [{"name": "Chief", "tag": "Boss"}, {"name": "Minion", "tag": "Enemy",
        "components": [{"class": "Transform", "m_LocalPosition": [0, 5, 0]},
            {"class": "MeshRenderer", "m_ProbeAnchor": {"ref": "Chief"}}]}]})",
};

PlayerDataBuildOptions TwoScenes()
{
    PlayerDataBuildOptions options;
    for (size_t i = 0; i < std::size(kScenes); ++i)
    {
        SceneBuildDescription scene;
        scene.path = "Scenes/level" + std::to_string(i) + ".json";
        std::string error;
        EXPECT_TRUE(ParseSceneJson(kScenes[i], "level.json", scene.gameObjects, error, &scene.levelManagers)) << error;
        options.scenes.push_back(std::move(scene));
    }
    return options;
}

std::string Bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ReleasingScenesTests : public testing::Test
{
protected:
    static void SetUpTestSuite() { StartPlayerDataBuilderEngine(); }
    static void TearDownTestSuite() { StopPlayerDataBuilderEngine(); }
    void SetUp() override
    {
        m_Folder = std::filesystem::temp_directory_path() / ("kemra-releasing-scenes-" + std::to_string(getpid()));
    }
    void TearDown() override { std::filesystem::remove_all(m_Folder); }

    std::filesystem::path m_Folder;
};
}

TEST_F(ReleasingScenesTests, TheFilesMatchABuildThatKeepsTheDescriptions)
{
    const PlayerDataBuildOptions kept = TwoScenes();
    ASSERT_TRUE(BuildPlayerData((m_Folder / "kept").c_str(), kept));
    PlayerDataBuildOptions released = TwoScenes();
    ASSERT_TRUE(BuildPlayerDataReleasingScenes((m_Folder / "released").c_str(), released));

    for (const std::string& file : PlayerDataFileNames(kept))
    {
        const std::string keptBytes = Bytes(m_Folder / "kept" / "Data" / file);
        EXPECT_FALSE(keptBytes.empty()) << file;
        EXPECT_TRUE(keptBytes == Bytes(m_Folder / "released" / "Data" / file)) << file;
    }
    EXPECT_EQ("Guard", kept.scenes[0].gameObjects[0].name);
    // Each scene keeps the first game object of each of its tags.
    ASSERT_EQ(1u, released.scenes[0].gameObjects.size());
    ASSERT_EQ(2u, released.scenes[1].gameObjects.size());
    EXPECT_EQ("Boss", released.scenes[1].gameObjects[0].tag);
    EXPECT_EQ("Enemy", released.scenes[1].gameObjects[1].tag);
    for (const SceneBuildDescription& scene : released.scenes)
    {
        for (const SceneGameObjectDescription& gameObject : scene.gameObjects)
        {
            EXPECT_TRUE(gameObject.name.empty());
            EXPECT_TRUE(gameObject.transformFields.empty());
            EXPECT_TRUE(gameObject.components.empty());
        }
    }
    EXPECT_EQ("Enemy", released.scenes[0].gameObjects[0].tag);
}
