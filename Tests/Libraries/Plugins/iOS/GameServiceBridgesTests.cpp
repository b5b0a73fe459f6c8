/*
 * Runs the game service bridges twice, with the in-process service switched on through an
 * environment variable and with it off, and checks that requests are answered only when it is
 * there. The work finishes on the service's worker, so the tests wait until it is idle before they
 * count queued answers or read reported values. The service, the platform state and the message
 * queue are shared by the process, so the fixture resets the first two around each test and counts
 * messages from a baseline.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Libraries/Plugins/iOS/GameService/GameServiceBridges.h"
#include "Platform/GameKit/GKService.h"
#include "Runtime/iOS/GameCenterPlatform.h"
#include "Runtime/iOS/PluginMessageQueue.h"

namespace
{
// The bridges hand out text that the caller must free, so it is copied first. A null becomes a
// visible marker, which fails a comparison with the empty text instead of crashing.
std::string Taken(char* text)
{
    std::string copy = text != nullptr ? text : "<null>";
    std::free(text);
    return copy;
}

// The bridges with the in-process service there or not; the answers they
// queue for the scripts are counted (their texts reach the scripts in the
// game's service tests).
class GameServiceBridgesTest : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (GetParam())
            setenv("KEMRA_GAMESERVICE", "local", 1);
        else
            unsetenv("KEMRA_GAMESERVICE");
        ResetGameCenterForTests();
        GKService::Shared().Reset();
        GKLocalPlayer player;
        player.playerID = GKText("G:3");
        GKService::Shared().SetLocalPlayer(player);
        GKService::Shared().SetLeaderboardTitle("best", "Best");
        // The queue may still hold messages from earlier tests, so answers are counted as the
        // growth since this point.
        m_Queued = GetPluginMessageQueue().GetQueuedCount();
    }
    void TearDown() override
    {
        // The worker has to finish before the resets, or a late job could touch state that is
        // being cleared.
        GKService::Shared().WaitUntilIdle();
        ResetGameCenterForTests();
        GKService::Shared().Reset();
        unsetenv("KEMRA_GAMESERVICE");
    }
    // The count is cumulative since SetUp: 1 after signing in, then 4 after three more loads.
    size_t Answers()
    {
        GKService::Shared().WaitUntilIdle();
        return GetPluginMessageQueue().GetQueuedCount() - m_Queued;
    }

    size_t m_Queued = 0;
};

TEST_P(GameServiceBridgesTest, EachRequestIsAnsweredOnceOnlyWhereTheServiceIs)
{
    const bool present = GetParam();
    EXPECT_EQ(present ? 1 : 0, _GameServiceIsAvailable());
    EXPECT_EQ(0, _GameServiceIsAuthenticated());
    // SetUp has already given the service its player, but the id stays empty until authentication.
    EXPECT_EQ("", Taken(_GameServiceGetLocalPlayerId())) << "nobody signed in";
    _GameServiceAuthenticate("GameServiceEvents");
    EXPECT_EQ(present ? 1u : 0u, Answers());
    EXPECT_EQ(present ? 1 : 0, _GameServiceIsAuthenticated());
    EXPECT_EQ(present ? "G:3" : "", Taken(_GameServiceGetLocalPlayerId()));
    _GameServiceLoadCategoryTitles("GameServiceEvents");
    _GameServiceLoadScores("GameServiceEvents", "best");
    _GameServiceLoadAchievements("GameServiceEvents");
    EXPECT_EQ(present ? 4u : 0u, Answers());
}

TEST_P(GameServiceBridgesTest, ReportsReachTheServiceWithTheirValues)
{
    _GameServiceAuthenticate("GameServiceEvents");
    // This is 2^53 + 1, the first whole number a double cannot hold; a detour through floating
    // point would turn it into 9007199254740992.
    _GameServiceReportScore("best", 9007199254740993LL);
    _GameServiceReportAchievement("first", 62.5f);
    GKService::Shared().WaitUntilIdle();
    const auto scores = GKService::Shared().GetReportedScores();
    const auto achievements = GKService::Shared().GetReportedAchievements();
    if (!GetParam())
    {
        EXPECT_TRUE(scores.empty());
        EXPECT_TRUE(achievements.empty());
        return;
    }
    ASSERT_EQ(1u, scores.size());
    EXPECT_EQ("best", scores[0].leaderboardIdentifier.value);
    EXPECT_EQ(9007199254740993LL, scores[0].value) << "64 bits";
    EXPECT_EQ("G:3", scores[0].playerID.value);
    ASSERT_EQ(1u, achievements.size());
    EXPECT_EQ("first", achievements[0].identifier.value);
    EXPECT_DOUBLE_EQ(62.5, achievements[0].percentComplete);
}

// An identifier that is no UTF-8 still gets its list answered (a JSON
// writer that stopped on it would end the service's worker).
TEST_P(GameServiceBridgesTest, AnIdentifierThatIsNoUtf8StillGetsAnAnswer)
{
    _GameServiceReportAchievement("bad\xff", 10.0f);
    GKService::Shared().WaitUntilIdle();
    // Counted after the report, so that only the load's answer can make the difference. Nobody has
    // signed in here, and the load is answered all the same.
    const size_t before = Answers();
    _GameServiceLoadAchievements("GameServiceEvents");
    EXPECT_EQ(before + (GetParam() ? 1u : 0u), Answers());
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutTheService, GameServiceBridgesTest, testing::Bool());
}
