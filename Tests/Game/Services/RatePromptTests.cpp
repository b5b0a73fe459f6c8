/*
 * Checks when the rating prompt falls due, by launch count or by days since a stored date, and
 * what each answer does to the stored state. The wall clock is replaced by a function that returns
 * s_WallClock, so a case lets days pass by adding seconds to it. The prompt keeps its state in
 * PlayerPrefs, which is why SetUp deletes its three keys before each case.
 */
#include <gtest/gtest.h>

#include "Game/Services/RatePrompt.h"
#include "Platform/ScriptRuntime/DateTime.h"
#include "ScriptAPI/core/PlayerPrefs.h"
#include "Tests/Game/Services/ServicesFixture.h"
#include "Tests/Support/LogCapture.h"

namespace services
{
namespace
{
using KemraEngine::PlayerPrefs;

// In seconds. Cases move it forward, so SetUp puts it back.
double s_WallClock = 1.8e9;
double FixedNow()
{
    return s_WallClock;
}

class RatePromptTests : public ServicesTest
{
public:
    void SetUp() override
    {
        ServicesTest::SetUp();
        covane::SetWallClockFunction(&FixedNow);
        s_WallClock = 1.8e9;
        RatePrompt::answerCodes = nullptr;
        m_Prompt = AddComponent<RatePrompt>("Rate", "RatePrompt");
        // The key names are fields of the component, so it has to exist before they can be
        // deleted.
        for (covane::String* key : {m_Prompt->launchCountKey, m_Prompt->dateKey, m_Prompt->ratedKey})
            PlayerPrefs::DeleteKey(key);
    }
    void TearDown() override
    {
        covane::SetWallClockFunction(nullptr);
        ServicesTest::TearDown();
    }

    void Launches(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Prompt->CountLaunch();
    }
    void Show()
    {
        m_Prompt->Show(Text("Rate"), Text("Like it?"), Text("Rate now"), Text("No"), Text("Later"));
    }

    RatePrompt* m_Prompt = nullptr;
};

TEST_F(RatePromptTests, TheFifthLaunchMakesThePromptDue)
{
    Launches(4);
    EXPECT_FALSE(m_Prompt->ShouldShow());
    Launches(1);
    EXPECT_TRUE(m_Prompt->ShouldShow());
}

TEST_F(RatePromptTests, WithoutTheLaunchRuleAndNoDateItIsNeverDue)
{
    m_Prompt->useLaunchCount = false;
    Launches(50);
    // Fifty launches and thirty days would satisfy either rule, but one is off and the other has
    // no stored date to count from.
    s_WallClock += 30 * RatePrompt::kSecondsPerDay;
    EXPECT_FALSE(m_Prompt->ShouldShow());
}

TEST_F(RatePromptTests, RemindMeMakesItDueAgainSevenDaysLaterAndNoNeverAgain)
{
    Launches(5);
    Show();
    EXPECT_TRUE(m_Prompt->HasRated()) << "shown counts as answered";
    // The default of -1 tells a stored zero from a missing key: showing the prompt restarts the
    // launch count.
    EXPECT_EQ(0, PlayerPrefs::GetInt(m_Prompt->launchCountKey, -1));
    m_Prompt->OnRateAnswer(Text("RemindMe"));
    EXPECT_FALSE(m_Prompt->HasRated());
    Launches(2);
    // Two launches since the restart stay below five, so only the date can make it due. One minute
    // short of seven days is not enough, and exactly seven days is.
    s_WallClock += 7 * RatePrompt::kSecondsPerDay - 60.0;
    EXPECT_FALSE(m_Prompt->ShouldShow());
    s_WallClock += 60.0;
    EXPECT_TRUE(m_Prompt->ShouldShow());

    m_Prompt->OnRateAnswer(Text("No"));
    // Seventy days and ten launches meet both rules, yet the rated flag overrides them.
    s_WallClock += 70 * RatePrompt::kSecondsPerDay;
    Launches(10);
    EXPECT_TRUE(m_Prompt->HasRated());
    EXPECT_FALSE(m_Prompt->ShouldShow());
    m_Prompt->OnRateAnswer(Text("Maybe"));
    EXPECT_TRUE(m_Prompt->HasRated()) << "an unknown answer changes nothing";
    m_Prompt->OnRateAnswer(nullptr);
    EXPECT_TRUE(m_Prompt->HasRated());
}

TEST_F(RatePromptTests, AStoredDateThatDoesNotParseCountsAsNotElapsed)
{
    PlayerPrefs::SetString(m_Prompt->dateKey, Text("garbage"));
    Launches(3);
    m_Prompt->useDays = false;
    {
        LogCapture log;
        EXPECT_FALSE(m_Prompt->ShouldShow());
        EXPECT_EQ(0u, log.CountContaining("is no date")) << "not read with the day rule off";
    }
    m_Prompt->useDays = true;
    LogCapture log;
    EXPECT_FALSE(m_Prompt->ShouldShow()) << "below 5 launches";
    EXPECT_EQ(1u, log.CountContaining("the stored date 'garbage' is no date"));
    // Three launches and two more make five, so the unreadable date does not block the launch
    // rule.
    Launches(2);
    EXPECT_TRUE(m_Prompt->ShouldShow()) << "the launch rule still holds";
}

TEST_F(RatePromptTests, StartingCountsALaunch)
{
    RunFrames(1);
    EXPECT_EQ(1, PlayerPrefs::GetInt(m_Prompt->launchCountKey, 0));
}
}
}
