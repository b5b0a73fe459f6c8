// The load-time methods in a whole player: the test build of the
// player-data builder names the probe's methods in the four lists and puts
// a probe component into the first scene; the player starts in this process
// and loads that scene.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Runtime/iOS/KemraEngineEntries.h"
#include "Tests/Runtime/Mono/InitializeOnLoadProbes.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"

TEST(PlayerInitializeOnLoad, TheFirstSceneRunsTheListsAroundItsAwakening)
{
    TemporaryFolder data;
    const std::string scene = data.Path() + "/scene.txt";
    std::ofstream(scene) << "Probe: Probe.InitOnLoadProbe\n";
    const std::string probe = "KemraTests.dll:Probe.InitOnLoadProbe.";
    BuildPlayerDataFixture(data.Path(), "--scene '" + scene + "' --init-on-load game-after=" + probe + "GameAfter" +
                                            " --init-on-load game-before=" + probe + "GameBefore" +
                                            " --init-on-load engine-after=" + probe + "EngineAfter" +
                                            " --init-on-load engine-before=" + probe + "EngineBefore");
    initonloadprobes::Calls().clear();
    const char* argv[] = {"test_player_initonload", "-batchmode"};
    KemraSetupCommandLine(2, argv);
    KemraInitEngineNoGraphics(data.Path().c_str());
    KemraInitEngineGraphics();
    KemraLoadFirstLevel();
    KemraCleanupEngine();
    EXPECT_EQ((std::vector<std::string>{"engine before", "game before", "awake", "engine after", "game after"}),
        initonloadprobes::Calls());
}
