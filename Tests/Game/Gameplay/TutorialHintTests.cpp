/*
 * Checks how a run shows, fades and ends its tutorial hints, announces a feature with arrows, and
 * spaces out its zone sections. The fixture brings the run past its intro and swaps in its own
 * hint arrays, so a test can read a step's alpha straight from the widget it made. The tests then
 * call the run's update methods by hand and follow hintClock from one phase to the next. Stored
 * preferences outlive a test, so they are wiped both before and after it.
 */
#include <algorithm>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "Game/Gameplay/FrameTime.h"
#include "Game/UIKit/UISprite.h"
#include "Platform/Foundation/PlayerPrefs.h"
#include "ScriptAPI/core/PlayerPrefs.h"
#include "Tests/Game/Gameplay/RunFixture.h"

namespace gameplay
{
// A tutorial run past its intro with one hint widget per step (0-8).
class TutorialHintTest : public RunTest
{
public:
    static constexpr int32_t kSteps = 9;

    void SetUp() override
    {
        // The base fixture has to come first, since the lines below already use m_Run. The
        // tutorial flag and the hint arrays are set after the intro is cleared, so they replace
        // whatever starting the run put there.
        RunTest::SetUp();
        PlayerPrefsDeleteAll();
        m_Run->StartRun();
        RunFrames(1);
        m_Run->ClearIntro();
        m_Run->tutorial = true;
        covane::Class* widgets = covane::ClassFromFullName("UIWidget[]");
        m_Run->tutorialHints = covane::ArrayNew(covane::ClassFromFullName("UIWidget[][]"), kSteps);
        m_Run->hintDisplayTimes = covane::ArrayNew(covane::ClassFromFullName("System.Int32"), kSteps);
        // The same widget goes into the run's nested array and into m_Hints, in step order, so
        // m_Hints[step] is the widget the run fades for that step.
        for (int32_t step = 0; step < kSteps; ++step)
        {
            covane::Array* group = covane::ArrayNew(widgets, 1);
            UIWidget* widget = MakeWith<UISprite>("Hint");
            covane::ArraySetObject(group, 0, widget);
            covane::ArraySetObject(m_Run->tutorialHints, static_cast<size_t>(step), group);
            m_Hints.push_back(widget);
        }
    }
    void TearDown() override
    {
        // The last step's fade-out stores a marker in the preferences, which would otherwise still
        // be there for the next test.
        PlayerPrefsDeleteAll();
        RunTest::TearDown();
    }
    void SetDisplayTime(int32_t step, int32_t seconds)
    {
        // Writes through a raw pointer without a bounds check, so step must be from 0 to kSteps -
        // 1.
        reinterpret_cast<int32_t*>(covane::ArrayElements(m_Run->hintDisplayTimes))[step] = seconds;
    }
    float Alpha(int32_t step) { return m_Hints[static_cast<size_t>(step)]->GetColor().a; }

    std::vector<UIWidget*> m_Hints;
};

TEST_F(TutorialHintTest, AHintWaitsASecondInvisibleThenFadesInUntilThreeSeconds)
{
    SetDisplayTime(2, 4);
    m_Run->ShowTutorialHint(2, false);
    EXPECT_TRUE(m_Run->tutorialHintShown);
    EXPECT_FLOAT_EQ(4.0f, m_Run->hintDisplayTime);
    EXPECT_TRUE(m_Hints[2]->get_enabled());
    EXPECT_FALSE(m_Hints[1]->get_enabled());
    const float delta = FrameTime::Delta(true);
    ASSERT_GT(delta, 0.0f);
    // The loops test hintClock + delta, the clock after the coming update, so no update oversteps
    // the phase being checked. Here that phase is the first second, in which alpha stays exactly
    // 0.
    while (m_Run->hintClock + delta <= 1.0f)
    {
        m_Run->UpdateTutorialHint();
        EXPECT_EQ(0.0f, Alpha(2)) << m_Run->hintClock;
    }
    // Stops one update short of 3 seconds, so the fade-in has to be complete by then.
    while (m_Run->hintClock + delta < 3.0f)
        m_Run->UpdateTutorialHint();
    EXPECT_FLOAT_EQ(1.0f, Alpha(2));
    // Shown until 4 + 3 seconds, then fading.
    while (m_Run->hintClock + delta < 7.0f)
    {
        m_Run->UpdateTutorialHint();
        EXPECT_FLOAT_EQ(1.0f, Alpha(2)) << m_Run->hintClock;
    }
    // The first of these updates brings the clock to about 7 seconds. The second makes sure it is
    // past that point, where alpha must have begun to fall.
    m_Run->UpdateTutorialHint();
    m_Run->UpdateTutorialHint();
    EXPECT_LT(Alpha(2), 1.0f);
}

TEST_F(TutorialHintTest, AHintWithoutDisplayTimeFadesOutFromThreeSeconds)
{
    // Passing true skips the wait and the fade-in: the clock starts at 3 seconds with alpha at 1.
    // Step 1 was given no display time, so the fade-out begins at 3 + 0 seconds, on the very next
    // update.
    m_Run->ShowTutorialHint(1, true);
    EXPECT_FLOAT_EQ(3.0f, m_Run->hintClock);
    EXPECT_FLOAT_EQ(1.0f, Alpha(1));
    m_Run->UpdateTutorialHint();
    // Alpha falls by 2 per second, so the whole fade lasts half a second. The limit of 200 frames
    // below merely keeps a hint that never ends from hanging the test.
    EXPECT_NEAR(1.0f - 2.0f * FrameTime::Delta(true), Alpha(1), 1e-6f);
    for (int32_t frame = 0; frame < 200 && m_Hints[1]->get_enabled(); ++frame)
        m_Run->UpdateTutorialHint();
    EXPECT_FALSE(m_Hints[1]->get_enabled());
    EXPECT_EQ(0.0f, Alpha(1));
    // Only the last step's fade-out ends the tutorial.
    EXPECT_TRUE(m_Run->tutorial);
}

TEST_F(TutorialHintTest, TheLastStepsFadeOutEndsTheTutorialAndStoresItsMarker)
{
    // Distance and mark start away from 0, so the zeros checked below prove that the end of the
    // tutorial reset them.
    m_Run->tutorialStep = 6;
    m_Run->distance = 120.0f;
    m_Run->distanceMark = 40.0f;
    m_Run->ShowTutorialHint(6, true);
    for (int32_t frame = 0; frame < 200 && m_Run->tutorialHintShown; ++frame)
        m_Run->UpdateTutorialHint();
    EXPECT_FALSE(m_Run->tutorialHintShown);
    EXPECT_FALSE(m_Run->tutorial);
    EXPECT_EQ(0, m_Run->tutorialStep);
    EXPECT_EQ(0.0f, m_Run->distance);
    EXPECT_EQ(0.0f, m_Run->distanceMark);
    EXPECT_EQ("done", covane::StringToUTF8(KemraEngine::PlayerPrefs::GetString(covane::StringNew("TutorialRun"),
                          covane::StringNew(""))));
}

TEST_F(TutorialHintTest, TheArrowsOfAFeatureShowOnlyOnce)
{
    SectionGenerator* feature = Root();
    ASSERT_NE(nullptr, feature);
    // Puts the player exactly on the feature, so distance cannot keep the arrows from showing.
    m_Player->OwnTransform()->set_position(static_cast<KemraEngine::Transform*>(feature->get_transform())->get_position());
    feature->hasFeature = true;
    feature->featureType = 1;
    feature->announcePending = true;
    // Counts afresh over the whole effect list at each call. A second announcement would therefore
    // raise the result to 2.
    const auto arrows = [this] {
        const std::vector<int32_t> effects = Effects();
        return std::count(effects.begin(), effects.end(), 58);
    };
    const int32_t poolBefore = m_Hud->PoolCount();
    m_Run->UpdateJunctionHints();
    EXPECT_FALSE(feature->announcePending);
    EXPECT_EQ(1, arrows());
    EXPECT_GE(m_Hud->PoolCount(), std::max(poolBefore, 1));
    m_Run->UpdateJunctionHints();
    EXPECT_EQ(1, arrows());
}

TEST_F(TutorialHintTest, ZoneTargetsAreTwoToFiveZoneSectionsApart)
{
    m_Run->tutorial = false;
    m_Run->zoneActive = true;
    // With 1000 targets wanted, the 200 draws below cannot complete the round, which would stop
    // the placing.
    m_Run->zoneTargetCount = 1000;
    m_Run->zoneCounterC = 0;
    m_Run->zoneValueB = 0;
    SectionGenerator* section = Root();
    std::set<int32_t> gaps;
    for (int32_t draw = 0; draw < 200; ++draw)
    {
        // This call marks the section and draws a gap into zoneValueB. The next gap calls count it
        // down to 0, and the call after those places again. With a gap of 3, calls 2 to 4 are
        // skipped and call 5 marks a section.
        m_Run->PlaceZoneTarget(section, 1);
        EXPECT_TRUE(section->IsZoneSection());
        const int32_t gap = m_Run->zoneValueB;
        EXPECT_GE(gap, 2);
        EXPECT_LE(gap, 5);
        gaps.insert(gap);
        for (int32_t skipped = 0; skipped < gap; ++skipped)
            m_Run->PlaceZoneTarget(section, 1);
        EXPECT_EQ(0, m_Run->zoneValueB);
    }
    // With 200 draws, missing one of four equally likely gaps is practically impossible, so the
    // set must hold each of them.
    EXPECT_EQ((std::set<int32_t>{2, 3, 4, 5}), gaps);
}

TEST_F(TutorialHintTest, NoZoneSectionOutsideARoundOrInTheTutorialOrOnceTheRoundIsDone)
{
    SectionGenerator* section = Root();
    // The flag is set before each call, so finding it false proves that the call cleared it.
    section->SetZoneSection(true);
    m_Run->zoneActive = true;
    m_Run->tutorial = true;
    m_Run->PlaceZoneTarget(section, 1);
    EXPECT_FALSE(section->IsZoneSection());

    m_Run->tutorial = false;
    m_Run->zoneTargetCount = 2;
    // The count has reached the target of 2, so the round is done: the section loses its flag and
    // zoneValueA goes back to 0.
    m_Run->zoneCounterC = 2;
    m_Run->zoneCounterA = 4;
    m_Run->zoneCounterB = 4;
    m_Run->zoneValueA = 1;
    section->SetZoneSection(true);
    m_Run->PlaceZoneTarget(section, 1);
    EXPECT_FALSE(section->IsZoneSection());
    EXPECT_EQ(0, m_Run->zoneValueA);

    // With placement off the call leaves the section alone, so a flag set earlier survives.
    m_Run->zonePlacementOff = true;
    section->SetZoneSection(true);
    m_Run->PlaceZoneTarget(section, 1);
    EXPECT_TRUE(section->IsZoneSection());
}
}

namespace gameplay
{
TEST_F(TutorialHintTest, TheTargetStepsArrowsPointAtTheirTargetsAsThePlayerSeesThem)
{
    // The player at the origin looking +z; the target straight to its right.
    m_Player->OwnTransform()->set_position(KemraEngine::Vector3(0.0f, 0.0f, 0.0f));
    m_Player->OwnTransform()->set_eulerAngles(KemraEngine::Vector3(0.0f, 0.0f, 0.0f));
    GameEntity* target = MakeWith<GameEntity>("Target");
    target->OwnTransform()->set_position(KemraEngine::Vector3(10.0f, 0.0f, 0.0f));
    covane::ListAdd(m_Run->targets, &target);
    m_Run->ShowTutorialHint(3, false);
    // The arrow turns counterclockwise for positive z. Pointing right is a quarter turn clockwise,
    // -90 degrees, which reads back as 270. The angle is set as soon as the hint is shown, while
    // it is still invisible.
    const float z = static_cast<KemraEngine::Transform*>(m_Hints[3]->get_transform())->get_localEulerAngles().z;
    EXPECT_NEAR(270.0f, z, 0.01f);
    // Invisible until it fades in.
    EXPECT_EQ(0.0f, Alpha(3));
}
}
