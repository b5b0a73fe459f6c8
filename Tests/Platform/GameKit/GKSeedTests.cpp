/*
 * Feeds JSON text to the process-wide game service and checks what its ordinary load calls then
 * return. The fixture resets that shared service on both sides of a test, so no seeded state leaks
 * between tests. Loads answer through callbacks, so the helpers queue a request, wait for the
 * service to go idle and then hand back plain values to compare. The last test takes the other
 * route in, where environment variables name a seed file that is read while the framework loads.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Foundation/NSLog.h"
#include "Platform/GameKit/GKFramework.h"
#include "Platform/GameKit/GKService.h"

namespace
{
class GKSeedTest : public testing::Test
{
protected:
    void SetUp() override { GKService::Shared().Reset(); }
    void TearDown() override { GKService::Shared().Reset(); }
    GKService& Service() { return GKService::Shared(); }

    // Joins each identifier to its title by position, as in "coins:Coins". The callback writes
    // into a local by reference, so the wait has to come before the return.
    std::vector<std::string> Categories()
    {
        std::vector<std::string> named;
        Service().LoadCategories([&](std::vector<std::string> ids, std::vector<std::string> titles, GKErrorPtr error) {
            EXPECT_EQ(nullptr, error);
            for (size_t i = 0; i < ids.size(); ++i)
                named.push_back(ids[i] + ":" + titles[i]);
        });
        Service().WaitUntilIdle();
        return named;
    }
    // Narrows the request to the local player's identifier, so the player must be seeded before
    // this is called.
    std::vector<int64_t> LocalScores(const char* board)
    {
        GKLeaderboardPtr leaderboard = std::make_shared<GKLeaderboard>();
        leaderboard->identifier = GKText(board);
        leaderboard->playerIDs = {Service().GetLocalPlayer().playerID.value};
        std::vector<int64_t> values;
        Service().LoadScores(leaderboard, [&](std::vector<GKScorePtr> scores, GKErrorPtr) {
            for (const GKScorePtr& score : scores)
                values.push_back(score->value);
        });
        Service().WaitUntilIdle();
        return values;
    }
};

// The distance score is 2^53 + 1, the first whole number a double cannot hold. The coins board
// leaves out localScores, and the percentages appear once as an integer and once as a decimal.
constexpr const char* kSeed = R"({
    "localPlayer": {"playerID": "G:1", "alias": "Runner"},
    "leaderboards": [
        {"identifier": "score", "title": "Best score", "localScores": [10, 30]},
        {"identifier": "coins", "title": "Coins"},
        {"identifier": "distance", "title": "Distance", "localScores": [9007199254740993]}
    ],
    "achievements": [{"identifier": "first", "percentComplete": 50}, {"identifier": "done", "percentComplete": 100.0}]
})";

TEST_F(GKSeedTest, ASeedSetsUpThePlayerTheLeaderboardsInOrderTheirScoresAndTheAchievements)
{
    std::string error;
    ASSERT_TRUE(Service().ApplySeed(kSeed, error)) << error;
    const GKLocalPlayer player = Service().GetLocalPlayer();
    EXPECT_EQ("G:1", player.playerID.value);
    EXPECT_EQ("Runner", player.alias.value);
    EXPECT_FALSE(player.authenticated) << "the player still signs in";
    EXPECT_EQ((std::vector<std::string>{"score:Best score", "coins:Coins", "distance:Distance"}), Categories());
    // Seeded as 10, 30 but returned best first.
    EXPECT_EQ((std::vector<int64_t>{30, 10}), LocalScores("score"));
    // A parser that went through double would give 9007199254740992 here.
    EXPECT_EQ((std::vector<int64_t>{9007199254740993LL}), LocalScores("distance"));
    EXPECT_TRUE(LocalScores("coins").empty());
    std::vector<std::string> achievements;
    Service().LoadAchievements([&](std::vector<GKAchievementPtr> loaded, GKErrorPtr) {
        for (const GKAchievementPtr& a : loaded)
            achievements.push_back(a->identifier.value + (a->completed ? " done" : " open"));
    });
    Service().WaitUntilIdle();
    EXPECT_EQ((std::vector<std::string>{"first open", "done done"}), achievements);
}

TEST_F(GKSeedTest, ATextThatIsNoSeedChangesNothing)
{
    // Each row breaks a different rule. The G:2 row has a valid player ahead of a bad achievement,
    // so it shows that nothing is applied before the whole text has been accepted.
    const char* const rows[] = {
        "",
        "{",
        "[]",
        R"({"localPlayer": "G:1"})",
        R"({"leaderboards": [{"title": "no identifier"}]})",
        R"({"leaderboards": [{"identifier": "a", "localScores": ["ten"]}]})",
        R"({"localPlayer": {"playerID": "G:2"}, "achievements": [3]})",
        R"({"achievements": [{"identifier": "a", "percentComplete": "half"}]})",
    };
    for (const char* row : rows)
    {
        std::string error;
        EXPECT_FALSE(Service().ApplySeed(row, error)) << row;
        EXPECT_FALSE(error.empty()) << row;
        EXPECT_TRUE(Categories().empty()) << row;
        EXPECT_FALSE(Service().GetLocalPlayer().playerID.present) << row;
    }
}

// Read when the framework loads with the setting; a bad file logs one line.
TEST_F(GKSeedTest, TheSeedFileIsReadWhenTheFrameworkLoads)
{
    const std::string path = testing::TempDir() + "gk-seed-bad.json";
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, file);
    // Well-formed JSON whose identifier is a number instead of a string, so the file opens and
    // parses but is refused as a seed.
    std::fputs(R"({"leaderboards": [{"identifier": 7}]})", file);
    std::fclose(file);
    std::vector<std::string> lines;
    // The observer holds a reference to a local vector, so it must be removed before the test
    // returns.
    NSLogSetObserver([&](const std::string& message) { lines.push_back(message); });
    setenv("KEMRA_GAMESERVICE", "local", 1);
    setenv("KEMRA_GAMESERVICE_SEED", path.c_str(), 1);
    ASSERT_TRUE(GKBundleOpen(kGameKitFrameworkPath) && GKBundleLoad());
    // A second load with the same settings must not read the file again, which the single logged
    // line below confirms.
    GKBundleLoad();
    NSLogSetObserver(nullptr);
    unsetenv("KEMRA_GAMESERVICE_SEED");
    unsetenv("KEMRA_GAMESERVICE");
    GKBundleLoad();  // unloaded again for the tests after this one
    std::remove(path.c_str());
    ASSERT_EQ(1u, lines.size()) << "read once";
    EXPECT_NE(std::string::npos, lines[0].find("KEMRA_GAMESERVICE_SEED: " + path + " is no seed")) << lines[0];
    EXPECT_TRUE(Categories().empty());
}
}
