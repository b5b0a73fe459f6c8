#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Game/Gameplay/MilestoneBanner.h"
#include "Game/Gameplay/MiniGameController.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/SectionGenerator.h"
#include "Game/Gameplay/WorldPiece.h"
#include "Game/Screens/HudIndicator.h"
#include "Game/Screens/HudScreen.h"
#include "Game/Screens/UiHelper.h"
#include "Game/Services/ConnectivityCheck.h"
#include "Tests/Support/SourceTree.h"

// The prefabs the run's scripts load by path at run time: each must be a
// prefab under one of the content folder's Resources folders.
namespace
{
namespace fs = std::filesystem;

// The Resources folders of the content folder, found once.
const std::vector<fs::path>& ResourcesFolders()
{
    static const std::vector<fs::path> folders = [] {
        std::vector<fs::path> found;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(FindSourceTreeFolder("Data")))
            if (entry.is_directory() && entry.path().filename() == "Resources")
                found.push_back(entry.path());
        return found;
    }();
    return folders;
}

// Whether `path` (as Resources.Load takes it, without the suffix) is a
// prefab: a ".json" file holding one "gameObject".
bool LoadsAPrefab(const std::string& path)
{
    for (const fs::path& folder : ResourcesFolders())
    {
        std::ifstream file(folder / (path + ".json"), std::ios::binary);
        if (!file)
            continue;
        const nlohmann::json description = nlohmann::json::parse(
            std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()), nullptr, false);
        if (description.is_object() && description.contains("gameObject"))
            return true;
    }
    return false;
}

std::string WorldPath(const std::string& name)
{
    std::string path = WorldPiece::kPathFormat;
    path.replace(path.find("{0}"), 3, name);
    return path;
}
} // namespace

// Every content name the section generator's kind table can ask for, in
// every theme, has its world piece.
TEST(ContentResourcesTests, EveryContentNameOfTheKindTableHasItsWorldPiece)
{
    ASSERT_GT(SectionGenerator::kContentNameCount, 0);
    for (int32_t i = 0; i < SectionGenerator::kContentNameCount; ++i)
    {
        const std::string path = WorldPath(SectionGenerator::kContentNames[i]);
        EXPECT_TRUE(LoadsAPrefab(path)) << "the section generator's content name \"" << SectionGenerator::kContentNames[i]
                                        << "\" has no prefab \"" << path << "\" under a Resources folder";
    }
}

// The section prefab and the mini-game's target, loaded by fixed paths.
TEST(ContentResourcesTests, TheSectionAndTheTargetPrefabsLoad)
{
    const struct
    {
        const char* path;
        const char* askedBy;
    } kCases[] = {
        {SectionGenerator::kSectionPrefabPath, "SectionGenerator"},
        {MiniGameController::kTargetPrefabPath, "MiniGameController"},
    };
    for (const auto& entry : kCases)
        EXPECT_TRUE(LoadsAPrefab(entry.path)) << entry.askedBy << " loads \"" << entry.path << "\", which is no prefab";
    EXPECT_FALSE(LoadsAPrefab("World/NoSuchPiece"));
}

// Every costume the game scene's player character can put on loads.
TEST(ContentResourcesTests, EveryCostumeOfTheGameSceneLoads)
{
    std::ifstream file(FindSourceTreeFolder("Data") / "Scenes/level1.json", std::ios::binary);
    const nlohmann::json scene = nlohmann::json::parse(file, nullptr, false);
    ASSERT_TRUE(scene.is_object());
    size_t costumes = 0;
    for (const nlohmann::json& object : scene["gameObjects"])
        for (const nlohmann::json& component : object.value("components", nlohmann::json::array()))
            if (component.value("script", "") == "PlayerCharacter")
                for (const nlohmann::json& name : component["fields"].value("costumeResourceNames", nlohmann::json::array()))
                {
                    ++costumes;
                    EXPECT_TRUE(LoadsAPrefab(name.get<std::string>()))
                        << "Scenes/level1.json: " << object.value("name", "") << ": the costume \"" << name.get<std::string>()
                        << "\" is no prefab under a Resources folder";
                }
    EXPECT_GT(costumes, 0u);
}

// Every sprite name the HUD's scripts set is in the game atlas, the atlas
// of the game scene's HUD.
TEST(ContentResourcesTests, EverySpriteTheHudScriptsNameIsInTheGameAtlas)
{
    std::ifstream file(FindSourceTreeFolder("Data") / "Prefabs/UI/GameAtlas.json", std::ios::binary);
    const nlohmann::json atlas = nlohmann::json::parse(file, nullptr, false);
    ASSERT_TRUE(atlas.is_object());
    std::vector<std::string> sprites;
    for (const nlohmann::json& component : atlas["gameObject"]["components"])
        if (component.value("script", "") == "UIAtlas")
            for (const nlohmann::json& sprite : component["fields"]["spriteList"])
                sprites.push_back(sprite.value("name", ""));
    const struct
    {
        const char* name;
        const char* askedBy;
    } kCases[] = {
        {HudIndicator::kFirstBadge, "HudIndicator"},
        {HudIndicator::kFirstIcon, "HudIndicator"},
        {HudIndicator::kSecondBadge, "HudIndicator"},
        {HudIndicator::kSecondIcon, "HudIndicator"},
        {HudScreen::kFirstPickupSprite, "HudScreen"},
        {HudScreen::kSecondPickupSprite, "HudScreen"},
        {HudScreen::kThirdPickupSprite, "HudScreen"},
    };
    for (const auto& entry : kCases)
        EXPECT_NE(sprites.end(), std::find(sprites.begin(), sprites.end(), entry.name))
            << entry.askedBy << " names the sprite \"" << entry.name << "\", which the game atlas lacks";
}

// The texts the scripts look up by key (through the configuration table,
// which asks the localisation while there is one) have a line in each
// language file and in the configuration file.
TEST(ContentResourcesTests, EveryTextKeyTheScriptsNameHasALineInEachFile)
{
    const char* const kKeys[] = {MilestoneBanner::kMilestoneTextKey, ProfileStore::kObjectiveTextKey,
        UiHelper::kInputCancelKey, UiHelper::kInputConfirmKey, ConnectivityCheck::NoConnectionTitle,
        ConnectivityCheck::NoConnectionMessage, ConnectivityCheck::NoConnectionButton};
    for (const char* file : {"Localization/English.txt", "Localization/French.txt", "Localization/German.txt",
             "Config/config.txt"})
    {
        std::ifstream in(FindSourceTreeFolder("Data") / file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(text.empty()) << file;
        for (const char* key : kKeys)
            EXPECT_TRUE(text.rfind(std::string(key) + " = ", 0) == 0 || text.find("\n" + std::string(key) + " = ") != std::string::npos)
                << file << " has no line for the key \"" << key << "\" the scripts name";
    }
}
