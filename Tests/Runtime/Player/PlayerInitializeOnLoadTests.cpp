// The load-time methods in a whole player: the test build of the
// player-data builder names the probe's methods in the four lists and puts
// a probe component into the first scene; the player starts in this process
// and loads that scene.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Player/Managers/ResourceManager.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Tests/Runtime/Mono/InitializeOnLoadProbes.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"

TEST(PlayerInitializeOnLoad, TheFirstSceneRunsTheListsAroundItsAwakening)
{
    TemporaryFolder data;
    const std::string scene = data.Path() + "/scene.json";
    std::ofstream(scene) << R"({"gameObjects": [{"name": "Probe", "components": [
        {"class": "MonoBehaviour", "script": "Probe.InitOnLoadProbe"}]}]})";
    const std::string probe = "KemraTests.dll:Probe.InitOnLoadProbe.";
    BuildPlayerDataFixture(data.Path(), "--scene '" + scene + "' --init-on-load game-after=" + probe + "GameAfter" +
                                            " --init-on-load game-before=" + probe + "GameBefore" +
                                            " --init-on-load engine-after=" + probe + "EngineAfter" +
                                            " --init-on-load engine-before=" + probe + "EngineBefore" +
                                            " --resource UI/Button=sharedassets0.assets:1");
    initonloadprobes::Calls().clear();
    const char* argv[] = {"test_player_initonload", "-batchmode"};
    KemraSetupCommandLine(2, argv);
    KemraInitEngineNoGraphics(data.Path().c_str());
    KemraInitEngineGraphics();
    KemraLoadFirstLevel();
    // The builder's resource entry: stored lower-cased, found by any case.
    ResourceManager* resources = GetResourceManager();
    ASSERT_NE(nullptr, resources);
    ResourceManager::Range range = resources->FindResourcesByPath("UI/Button");
    ASSERT_TRUE(range.first != range.second);
    EXPECT_EQ("ui/button", std::string(range.first->first.c_str()));
    Object* preload = range.first->second;
    ASSERT_NE(nullptr, preload);
    EXPECT_EQ(150, preload->GetClassID());
    KemraCleanupEngine();
    EXPECT_EQ((std::vector<std::string>{"engine before", "game before", "awake", "engine after", "game after"}),
        initonloadprobes::Calls());
}

TEST(PlayerInitializeOnLoad, TheBuilderRefusesMalformedContentSwitches)
{
    TemporaryFolder data;
    for (const char* bad : {"--init-on-load before=KemraTests.dll:Probe.InitOnLoadProbe.GameBefore",
             "--init-on-load game-before=KemraTests.dll:InitOnLoadProbe", "--resource ui/button",
             "--resource ui/button=level0"})
    {
        const ProcessResult built = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + data.Path() + "' " + bad);
        EXPECT_NE(0, built.exitCode) << bad;
    }
}
