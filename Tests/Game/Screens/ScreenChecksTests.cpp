// The screens' check scenes drawn by the built player, each picture checked
// against its hand-computed expectation by ui-reference.
#include <string>
#include <utility>
#include <vector>

#include "Tests/Runtime/Player/PlayerProcessSupport.h"

namespace
{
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
    const std::string data = KEMRA_DATA_FOLDER;
    const ProcessResult build = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder.Path() +
        "' --scene '" + data + "/Checks/" + scene + ".json' --data '" + data + "'");
    EXPECT_EQ(0, build.exitCode) << build.output;
    const ProcessResult play = RunProgram("cd '" + folder.Path() + "' && mkdir -p build && env -u DISPLAY -u WAYLAND_DISPLAY " +
        std::string(KEMRA_PLAYER_BINARY) + " -bundle '" + folder.Path() + "' -screen-size 480x320 " + arguments);
    EXPECT_EQ(0, play.exitCode) << play.output;
    EXPECT_EQ(std::string::npos, play.output.find("Exception")) << play.output;
    for (const auto& [shot, expect] : pictures)
    {
        const ProcessResult check = RunProgram(std::string(KEMRA_UI_REFERENCE) + " '" + data + "/Checks/" + expect +
            "' '" + folder.Path() + "/" + shot + "'");
        EXPECT_EQ(0, check.exitCode) << shot << "\n" << check.output;
    }
    return {play.exitCode, play.output};
}
}

TEST(ScreenChecksTest, TheResultsShowTheHeaderTheCountedBalanceAndThePictureWithTheSidePanelsOutOfView)
{
    PlayAndCheck("Results", "-frames 320 -frame-time 0.02 -random-seed 7 -screenshot results.png",
        {{"results.png", "Results.480x320.expect.json"}});
}

TEST(ScreenChecksTest, TwoTapsOnThePowerupRowBuyItsThirdLevelForTwoThousandFiveHundredCoins)
{
    const std::string data = KEMRA_DATA_FOLDER;
    const Played played = PlayAndCheck("Store",
        "-frames 150 -frame-time 0.02 -events '" + data + "/Checks/store-buy.events' -screenshot store.png",
        {{"store.png", "Store.480x320.expect.json"}});
    EXPECT_NE(std::string::npos, played.output.find("ScreenCheck frame 120: 500 coins, item 5 count 3"))
        << played.output;
}

TEST(ScreenChecksTest, ThePauseInformationLinkAndOptionsScreensShowTheirPanelsWhereThePrefabsPutThem)
{
    const std::string data = KEMRA_DATA_FOLDER;
    PlayAndCheck("Screens", "-frames 290 -frame-time 0.02 -events '" + data + "/Checks/Screens.events'",
        {{"build/screens-pause.png", "Screens.pause.expect.json"}, {"build/screens-info.png", "Screens.info.expect.json"},
            {"build/screens-link.png", "Screens.link.expect.json"},
            {"build/screens-options.png", "Screens.options.expect.json"}});
}
