/*
 * Follows a run frame by frame: the scene start, the intro, halts and countdowns, falls, the end
 * of a run and the one after it. The fixture has already run one frame, so a test begins with a
 * run that is prepared but not started. A test puts the controller, player or stubs into a state
 * by writing their fields, steps whole frames and compares fields and call counters. The expected
 * frame numbers rest on a frame of 1/64 s, which a float holds exactly, so a timer can land right
 * on its limit and the tests pin down what happens there.
 */
#include <set>
#include <functional>

#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/GameEntity.h"
#include "Game/Screens/ScreenBase.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UISavedOptions.h"
#include "Game/UIKit/UISlider.h"
#include "Game/UIKit/UISprite.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "ScriptAPI/core/PlayerPrefs.h"
#include "ScriptAPI/core/Resources.h"
#include "Tests/Game/Gameplay/RunFixture.h"
#include "Tests/Support/LogCapture.h"

namespace gameplay
{
namespace
{
using KemraEngine::Vector3;

// Gives the player a start modifier and makes the managed list if there is none yet. The list's
// class is looked up by the script type name IntList carries, and ListAdd takes the element by
// address, so kind has to stay the int32_t that the list holds.
void AddModifier(PlayerCharacter* player, int32_t kind)
{
    if (player->startModifiers == nullptr)
        player->startModifiers = static_cast<PlayerCharacter::IntList*>(
            covane::ListNew(covane::ClassFromFullName(PlayerCharacter::IntList::kScriptTypeName)));
    covane::ListAdd(player->startModifiers, &kind);
}
}

// Nothing is called on the controller here: the checks look at what the one frame in SetUp left
// behind. The run is prepared but waiting, so intro is true while running is false.
TEST_F(RunTest, TheSceneStartPreparesAFirstRunAndSetsTheFrameRateLast)
{
    EXPECT_EQ(m_Run, RunController::Instance);
    EXPECT_EQ(8, m_Run->chaserCount);
    EXPECT_FLOAT_EQ(7.5f, m_Run->chaserSpacing);
    EXPECT_FLOAT_EQ(12.0f, m_Run->chaserFormationWidth);
    EXPECT_FLOAT_EQ(6.0f, m_Run->chaserFormationDepth);
    EXPECT_EQ(3, m_Run->targetCountMin);
    EXPECT_EQ(6, m_Run->targetCountMax);
    EXPECT_EQ(2, m_Run->targetGapMin);
    EXPECT_EQ(5, m_Run->targetGapMax);
    EXPECT_FLOAT_EQ(2430.0f, m_Run->headStartD);
    EXPECT_EQ(41u, covane::ArrayLength(m_Run->objectiveSeen));

    ASSERT_NE(nullptr, Root());
    EXPECT_EQ(47, Root()->kind);
    EXPECT_EQ(1, Root()->theme);
    // Built 6 and then 8 deep ahead of the start (heading 3, so along +z),
    // starting with the two plain straights.
    std::vector<int32_t> ahead;
    // Side 1 leads onward, so the walk collects what lies ahead and leaves out the root: 8
    // sections here, 9 with the root.
    for (SectionGenerator* s = Root()->GetNeighbour(1); s != nullptr; s = s->GetNeighbour(1))
        ahead.push_back(s->kind);
    ASSERT_EQ(8u, ahead.size());
    EXPECT_EQ(1, ahead[0]);
    EXPECT_EQ(1, ahead[1]);
    EXPECT_EQ(nullptr, Root()->GetNeighbour(3));
    EXPECT_EQ(3, m_Run->heading);
    EXPECT_TRUE(m_Run->intro);
    EXPECT_FALSE(m_Run->running);
    EXPECT_EQ(Vector3(0.0f, 0.0f, -12.5f), PlayerPosition());
    EXPECT_EQ(m_Player, m_Run->player.Get());
    EXPECT_FALSE(m_Hud->get_gameObject()->get_active()) << "the menu state hides the HUD";
    EXPECT_FALSE(m_Countdown->get_enabled());
    EXPECT_TRUE(m_Audio->clipsLoaded);
    EXPECT_EQ(60, GetTargetFrameRate());
}

// The controller instantiates the listener prefabs and gives the instances delegates whose target
// is the controller itself. The last check holds the prefab to a null handler, which would fail if
// the callback were set on the prefab instead of on the instance.
TEST_F(RunTest, TheSceneStartMakesTheListenersAndHandsThemCallbacksIntoTheController)
{
    ASSERT_TRUE(m_Run->routeListenerObject);
    ASSERT_TRUE(m_Run->completionListenerObject);
    EXPECT_NE(m_RoutePrefab, m_Run->routeListenerObject.Get()) << "an instance, not the prefab";
    EXPECT_FALSE(m_Run->ratePromptObject) << "no prefab, no instance";
    AudioRouteListener* listener = m_Run->routeListenerObject->GetComponent<AudioRouteListener>();
    NativeCompletionStub* stub = m_Run->completionListenerObject->GetComponent<NativeCompletionStub>();
    ASSERT_NE(nullptr, listener);
    ASSERT_NE(nullptr, stub);
    ASSERT_NE(nullptr, listener->unpluggedHandler);
    ASSERT_NE(nullptr, stub->completed);
    EXPECT_EQ(m_Run, listener->unpluggedHandler->m_Target);
    EXPECT_EQ(m_Run, stub->completed->m_Target);
    EXPECT_EQ(nullptr, m_RoutePrefab->GetComponent<AudioRouteListener>()->unpluggedHandler);
}

// Two PrepareRun calls on one controller show that the choice is made anew from tutorialStep. Step
// 2 gives a root of kind 5 without an intro, step 0 gives kind 47 with one, although tutorial is
// true both times.
TEST_F(RunTest, ATutorialStepAfterTheFirstStartsOnItsOwnSectionWithoutIntro)
{
    m_Run->tutorial = m_Run->forcedTutorial = true;
    m_Run->tutorialStep = 2;
    m_Player->OwnTransform()->set_position(Vector3(5.0f, 0.0f, 5.0f));
    m_Run->PrepareRun();
    EXPECT_EQ(5, Root()->kind);
    EXPECT_FALSE(m_Run->intro);
    m_Run->tutorialStep = 0;
    m_Run->PrepareRun();
    EXPECT_EQ(47, Root()->kind);
    EXPECT_TRUE(m_Run->intro);
}

TEST_F(RunTest, StartRunShowsTheHudBuildsTheIntroPathAndIsIgnoredWhileRunning)
{
    m_Run->StartRun();
    EXPECT_TRUE(m_Run->running);
    EXPECT_TRUE(m_Hud->get_gameObject()->get_active());
    EXPECT_EQ(1, m_Audio->menuMusicStarts);
    EXPECT_EQ(1, m_Audio->musicFadeIns);
    // The log is compared from its beginning, so 24 has to be its only entry.
    EXPECT_EQ(std::vector<int32_t>{24}, Effects());
    ASSERT_EQ(4, m_Camera->PathKeyCount());
    // The path leads from where the camera stands to its desired position at 0.45 s and on to two
    // fixed points at 2 and 3 s. Only the two middle keys ease.
    const struct
    {
        float time;
        Vector3 position;
        bool ease;
    } keys[] = {{0.0f, m_Camera->OwnTransform()->get_position(), false}, {0.45f, m_Camera->desiredPosition, true},
        {2.0f, Vector3(-12.0f, 15.0f, 125.0f), true}, {3.0f, Vector3(0.0f, 35.0f, 160.0f), false}};
    for (int32_t i = 0; i < 4; ++i)
    {
        EntityRecord* key = m_Camera->PathKey(i);
        EXPECT_FLOAT_EQ(keys[i].time, key->keyTime) << i;
        EXPECT_EQ(keys[i].position, key->keyPosition) << i;
        EXPECT_EQ(keys[i].ease, key->keyEase) << i;
    }
    EXPECT_TRUE(m_Camera->pathActive);

    SectionGenerator* root = Root();
    RunFrames(10);
    // The clock must still show the 10 frames already run. A start that prepared again would put
    // runTime back to zero.
    m_Run->StartRun();
    EXPECT_EQ(root, Root()) << "a second start prepares nothing";
    EXPECT_FLOAT_EQ(10 * kFrame, m_Run->runTime);
}

TEST_F(RunTest, HintWidgetsAreGatheredPerRootInactiveOnesIncluded)
{
    KemraEngine::GameObject* holder = MakeObject("SecondRun");
    // The holder sleeps while the roots are filled in, so the controller wakes with its array
    // complete. Its component is disabled before the holder is activated: the hints are still
    // gathered, but its loop does not run.
    holder->set_active(false);
    RunController* second = holder->AddComponent<RunController>();
    KemraEngine::GameObject* first = MakeObject("HintsA");
    MakeWith<UISprite>("A1", first);
    MakeWith<UISprite>("A2", first)->get_gameObject()->set_active(false);
    KemraEngine::GameObject* third = MakeObject("HintsC");
    MakeWith<UISprite>("C1", third);
    // Slot 1 stays null. It must give an empty array in its own place and not shift the later
    // ones, so the lengths are 2, 0 and 1 by root index. The 2 includes A2, whose object is
    // inactive.
    second->tutorialHintRoots = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.GameObject"), 3);
    covane::ArraySetObject(second->tutorialHintRoots, 0, first);
    covane::ArraySetObject(second->tutorialHintRoots, 2, third);
    second->set_enabled(false);
    holder->set_active(true);
    ASSERT_EQ(3u, covane::ArrayLength(second->tutorialHints));
    const size_t expected[] = {2, 0, 1};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(expected[i],
            covane::ArrayLength(static_cast<covane::Array*>(covane::ArrayGetObject(second->tutorialHints, i))))
            << i;
    // A second controller has woken in this scene, so the shared instance is set to the fixture's
    // one again before teardown.
    RunController::Instance = m_Run;
}

// Each of the two controllers lacks something else: bare has no run camera, cameraOnly has one but
// no audio controller. Three frames are run so that a message repeated every frame would be
// counted three times instead of once.
TEST_F(RunTest, AControllerMissingWhatARunNeedsSaysSoOnceAndKeepsItsLoopOff)
{
    LogCapture log;
    KemraEngine::GameObject* bareHolder = MakeObject("BareRun");
    RunController* bare = bareHolder->AddComponent<RunController>();
    // The next missing thing is named once the run camera is there.
    KemraEngine::GameObject* cameraOnlyHolder = MakeObject("CameraOnlyRun");
    // Kept inactive until runCamera is set, since a controller added to an active object would
    // wake without it.
    cameraOnlyHolder->set_active(false);
    RunController* cameraOnly = cameraOnlyHolder->AddComponent<RunController>();
    cameraOnly->runCamera = m_Run->runCamera;
    cameraOnlyHolder->set_active(true);
    RunController::Instance = m_Run;
    RunFrames(3);
    EXPECT_EQ(1u, log.CountContaining("RunController BareRun: no run camera is set, so no run starts in this scene"));
    EXPECT_EQ(1u, log.CountContaining("RunController CameraOnlyRun: no audio controller is set"));
    for (RunController* controller : {bare, cameraOnly})
    {
        EXPECT_FALSE(controller->get_enabled());
        EXPECT_FALSE(controller->running);
    }
    EXPECT_EQ(0u, log.CountContaining("NullReferenceException"));
    RunController::Instance = m_Run;
}

// One frame of the loop from each state: what it advanced and called.
TEST_F(RunTest, EachStateRunsItsStepsOfTheLoopInOrder)
{
    // One case of the table. enter changes the state just before the measured frame, the flags say
    // what that frame may do, and check looks at what is special to the case. guides is compared
    // with GuideShown, so 1 means that the frame showed the guide. gateOpens tells whether the
    // frame clears the player's waitingToStart and hitThisFrame.
    struct Row
    {
        const char* state;
        std::function<void(RunTest&)> enter;
        bool runTimeAdvances;
        int32_t guides;
        bool gateOpens;
        bool cameraFollows;
        std::function<void(RunTest&)> check;
    };
    const auto nothing = [](RunTest&) {};
    const Row rows[] = {
        {"not running", [](RunTest& t) { t.m_Run->running = false; }, false, 0, false, true, nothing},
        {"halted", [](RunTest& t) { t.m_Run->paused = true; }, false, 0, false, false, nothing},
        {"audio interrupted", [](RunTest& t) { t.m_AudioHelper->interrupted = true; }, false, 0, false, false,
            [](RunTest& t) { t.m_AudioHelper->interrupted = false; }},
        {"skip frame", [](RunTest& t) { t.m_Run->skipFrame = true; }, false, 1, false, true,
            [](RunTest& t) { EXPECT_FALSE(t.m_Run->skipFrame); }},
        {"revive countdown",
            [](RunTest& t) {
                t.m_Run->resumeCountdown = true;
                t.m_Run->resumeTimer = 0.0f;
            },
            false, 1, false, true, [](RunTest& t) { EXPECT_FLOAT_EQ(kFrame, t.m_Run->resumeTimer); }},
        {"pause countdown", [](RunTest& t) { t.BeginPauseResume(); }, false, 1, false, false,
            [](RunTest& t) {
                // The first tick and the first number belong to the very first frame of the
                // countdown, not to the end of its first second.
                EXPECT_EQ(1, t.m_Audio->ticksPlayed);
                EXPECT_EQ("3", t.CountdownText());
            }},
        {"early intro",
            [](RunTest& t) {
                // At 0.5 s the character is still in the second for which the intro holds it. The
                // run time moves on, but the gate stays shut.
                t.m_Run->intro = true;
                t.m_Run->runTime = 0.5f;
            },
            true, 1, false, true, nothing},
        {"moving",
            [](RunTest& t) {
                // The cooldown stands right at 0.25 s before the frame, so a single step of 1/64 s
                // takes it past the limit.
                t.m_Input->turnCooldown = true;
                t.m_Input->turnCooldownTime = 0.25f;
                t.m_Camera->guideFlag = true;
            },
            true, 1, true, true,
            [](RunTest& t) {
                EXPECT_FALSE(t.m_Input->turnCooldown) << "past 0.25 s the cooldown ends";
                EXPECT_FALSE(t.m_Camera->guideFlag) << "no power-up, no guide";
            }},
        {"no player", [](RunTest& t) { t.m_Run->player = nullptr; }, true, 1, false, true, nothing},
        {"down in a tutorial",
            [](RunTest& t) {
                // A fall in a tutorial bypasses the target game. The run ends at once, with a
                // delay of 2 s and an automatic new run.
                t.m_Run->tutorial = true;
                t.m_Player->isDown = true;
            },
            true, 1, true, true,
            [](RunTest& t) {
                EXPECT_TRUE(t.m_Run->runOver);
                EXPECT_FLOAT_EQ(2.0f, t.m_Run->gameOverDelay);
                EXPECT_TRUE(t.m_Run->autoRestart);
                EXPECT_EQ(0, t.m_MiniGame->targetGamesStarted);
            }},
        {"down with a revive flag",
            [](RunTest& t) {
                // The flag leads to an attempt at revival, and with the whole tree marked there is
                // no section to revive on. The run therefore ends within the same frame, and its
                // end timer has already counted that frame.
                t.m_Player->itemUseLocked = true;
                t.m_Player->isDown = true;
                t.MarkTreeUnsafe();
            },
            true, 1, true, true,
            [](RunTest& t) {
                EXPECT_TRUE(t.m_Run->runOver) << "the revival finds no section";
                EXPECT_FLOAT_EQ(0.5f, t.m_Run->gameOverDelay);
                EXPECT_FALSE(t.m_Run->autoRestart);
                EXPECT_TRUE(t.m_Run->powerupTaken);
                EXPECT_TRUE(t.m_Run->summaryShown);
                EXPECT_EQ(1, t.m_Objectives->opens);
                EXPECT_FLOAT_EQ(kFrame, t.m_Run->runEndTimer);
            }},
        {"down without one, with a token",
            [](RunTest& t) {
                // A token lets the target game open, and the run is not over while it is played.
                // EndTargetGame is called by hand below, and runOver has to follow from that call
                // without another frame.
                t.m_Player->statEventTokens = 1;
                t.m_Player->isDown = true;
            },
            true, 1, true, true,
            [](RunTest& t) {
                EXPECT_FALSE(t.m_Run->runOver);
                EXPECT_EQ(1, t.m_MiniGame->targetGamesStarted);
                EXPECT_EQ(1, t.m_MiniGame->opens);
                t.m_MiniGame->EndTargetGame();
                EXPECT_TRUE(t.m_Run->runOver);
            }},
        {"run over", [](RunTest& t) { t.m_Run->GameOver(5.0f, false); }, true, 1, true, true,
            [](RunTest& t) {
                EXPECT_FLOAT_EQ(kFrame, t.m_Run->runEndTimer);
                EXPECT_TRUE(t.m_Run->summaryShown);
            }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.state);
        // Rows share one controller, so the run, the tutorial flag and the stubs' counters are set
        // back before each. Without that, a count such as targetGamesStarted would carry over from
        // the row before.
        m_Run->ResetRun(true, false);
        m_Run->tutorial = false;
        m_MiniGame->targetGamesStarted = m_MiniGame->opens = 0;
        m_Objectives->opens = 0;
        m_Audio->ticksPlayed = 0;
        m_Run->StartRun();
        // 70 frames are about 1.09 s, past the one second of the intro's hold. The gate can
        // therefore open in the rows that do not set the run time back.
        RunFrames(70);
        // Both flags are raised so that the measured frame has something to clear. If they are
        // still true afterwards, the loop did not get as far as the gate.
        m_Player->waitingToStart = true;
        m_Player->hitThisFrame = true;
        row.enter(*this);
        // Read after enter, because the early intro row sets the run time itself.
        const float runTime = m_Run->runTime;
        // Armed last, as this hides the guide widget and only the measured frame may show it
        // again.
        ArmGuide();
        RunFrames(1);
        EXPECT_FLOAT_EQ(row.runTimeAdvances ? runTime + kFrame : runTime, m_Run->runTime);
        EXPECT_EQ(row.guides, GuideShown());
        EXPECT_EQ(!row.gateOpens, m_Player->waitingToStart);
        EXPECT_EQ(!row.gateOpens, m_Player->hitThisFrame);
        // The camera's script follows only while the world moves; the camera
        // itself keeps drawing, so that a screen over a halted run has the
        // world under it.
        EXPECT_EQ(row.cameraFollows, m_Camera->get_enabled());
        EXPECT_TRUE(m_Camera->GetCamera()->get_enabled());
        row.check(*this);
        // The halted row leaves paused set and its check does nothing, so the flag is cleared here
        // for the next row.
        m_Run->paused = false;
    }
}

// Both limits have to be passed, not just reached. Frame 64 is at exactly 1.0 s and the character
// still stands; frame 192 is at exactly 3.0 s and the intro is still on. The modifiers are on the
// player from the start but must show no effect until frame 193 ends the intro.
TEST_F(RunTest, TheIntroHoldsTheCharacterForASecondAndAppliesModifiersAfterThree)
{
    AddModifier(m_Player, 1);
    AddModifier(m_Player, 2);
    AddModifier(m_Player, 3);
    m_Run->StartRun();
    const Vector3 start = PlayerPosition();
    RunFrames(64);
    EXPECT_EQ(start, PlayerPosition()) << "still through frame 64 (run time 1.0)";
    EXPECT_TRUE(m_Player->waitingToStart);
    RunFrames(2);
    EXPECT_GT(PlayerPosition().z, start.z) << "moving by frame 66";
    EXPECT_FALSE(m_Player->waitingToStart);
    RunFrames(126);
    EXPECT_TRUE(m_Run->intro) << "frame 192 is run time 3.0 exactly";
    EXPECT_FALSE(m_Player->itemUseLocked);
    EXPECT_FALSE(m_Player->kind9Attraction);
    RunFrames(1);
    EXPECT_FALSE(m_Run->intro);
    EXPECT_TRUE(m_Player->itemUseLocked);
    EXPECT_TRUE(m_Player->kind9Attraction);
}

// Without an intro there is no hold, so two frames are enough to see movement, where a run with an
// intro needs more than 64.
TEST_F(RunTest, ATutorialStepMovesFromItsFirstFrames)
{
    m_Run->tutorial = m_Run->forcedTutorial = true;
    m_Run->tutorialStep = 1;
    m_Run->StartRun();
    EXPECT_FALSE(m_Run->intro);
    const Vector3 start = PlayerPosition();
    RunFrames(2);
    EXPECT_FALSE(m_Player->waitingToStart);
    EXPECT_GT(PlayerPosition().z, start.z);
}

// The first frame after GoDown ends the run with a 2 s delay and counts toward it. After 128
// frames the end timer is at 128/64 = 2.0 s, which equals the delay and is not enough; frame 129
// passes it and starts over. The run time is then exactly zero, so the restarting frame adds
// nothing to the new run.
TEST_F(RunTest, AFallInTheTutorialStartsANewRunAfter129Frames)
{
    m_Run->tutorial = m_Run->forcedTutorial = true;
    m_Run->tutorialStep = 1;
    m_Run->StartRun();
    RunFrames(10);
    m_Player->GoDown(1);
    RunFrames(128);
    EXPECT_TRUE(m_Run->runOver);
    EXPECT_TRUE(m_Player->isDown);
    RunFrames(1);
    EXPECT_FALSE(m_Run->runOver);
    EXPECT_TRUE(m_Run->running);
    EXPECT_FALSE(m_Player->isDown);
    EXPECT_FLOAT_EQ(0.0f, m_Run->runTime);
    EXPECT_FALSE(m_Run->finished);
    EXPECT_EQ(0, m_MiniGame->targetGamesStarted);
}

// The open game keeps the frame time frozen. 200 frames must neither open it a second time nor
// finish the run, and the player's two tokens appear as two free tries.
TEST_F(RunTest, AFallWithoutAnItemStartsTheTargetGameOnceAndDoesNotEndTheRun)
{
    m_Run->StartRun();
    RunFrames(70);
    m_Player->statEventTokens = 2;
    m_Player->GoDown(1);
    RunFrames(200);
    EXPECT_EQ(1, m_MiniGame->targetGamesStarted);
    EXPECT_EQ(1, m_MiniGame->opens);
    EXPECT_EQ(2, m_MiniGame->GetFreeTries());
    EXPECT_TRUE(FrameTime::frozen);
    EXPECT_FALSE(m_Run->runOver);
    EXPECT_FALSE(m_Run->finished);
}

// The target game is started here as well, but with no token it is idle and inactive again within
// the same frame, so the counter reads 1 although nothing is open. That frame also ends the run
// and is the first of the 33 that the 0.5 s delay takes.
TEST_F(RunTest, AFallWithoutAnItemOrATokenEndsTheRunWithoutTheTargetGame)
{
    m_Run->StartRun();
    RunFrames(70);
    m_Player->statEventTokens = 0;
    m_Player->GoDown(1);
    RunFrames(1);
    EXPECT_EQ(1, m_MiniGame->targetGamesStarted);
    EXPECT_TRUE(m_MiniGame->IsIdle());
    EXPECT_FALSE(m_MiniGame->get_gameObject()->get_active());
    EXPECT_FALSE(FrameTime::frozen);
    EXPECT_TRUE(m_Run->runOver);
    EXPECT_FLOAT_EQ(0.5f, m_Run->gameOverDelay);
    RunFrames(32);
    EXPECT_TRUE(m_Run->finished);
}

// After 32 frames the end timer is at 32/64 = 0.5 s, equal to the delay, and the run is not
// finished yet; frame 33 passes it. autoRestart is off on this path, so the run then stays
// finished.
TEST_F(RunTest, AFailedRevivalFinishesTheRunAfter33Frames)
{
    m_Run->StartRun();
    RunFrames(70);
    // A second way into the revival attempt, beside the itemUseLocked flag that the table of
    // states uses.
    m_Player->itemActive = true;
    MarkTreeUnsafe();
    m_Player->GoDown(1);
    RunFrames(32);
    EXPECT_TRUE(m_Run->runOver);
    EXPECT_FALSE(m_Run->finished);
    RunFrames(1);
    EXPECT_TRUE(m_Run->finished);
    EXPECT_TRUE(m_Run->summaryShown);
    EXPECT_EQ(0, m_MiniGame->targetGamesStarted);
    RunFrames(10);
    EXPECT_TRUE(m_Run->finished) << "no automatic new run";
    EXPECT_TRUE(m_Run->runOver);
}

// Once a run is over, a further GameOver changes nothing. If the second call got through, the
// delay would read 0.5 s, autoRestart would be false or the timer would start again from zero.
TEST_F(RunTest, ASecondGameOverKeepsTheFirstDelay)
{
    m_Run->StartRun();
    RunFrames(5);
    m_Run->GameOver(2.0f, true);
    RunFrames(3);
    m_Run->GameOver(0.5f, false);
    EXPECT_FLOAT_EQ(2.0f, m_Run->gameOverDelay);
    EXPECT_TRUE(m_Run->autoRestart);
    EXPECT_FLOAT_EQ(3 * kFrame, m_Run->runEndTimer);
}

TEST_F(RunTest, WhileHaltedTheTimersMovementAndRunEndStandStill)
{
    m_Run->StartRun();
    RunFrames(70);
    // A delay of 5 s is 320 frames, far more than the 62 run below, so the run cannot finish
    // during the test.
    m_Run->GameOver(5.0f, false);
    RunFrames(1);
    const Vector3 position = PlayerPosition();
    const float runTime = m_Run->runTime;
    const float endTimer = m_Run->runEndTimer;
    ArmGuide();
    // The unary plus turns each lambda into a plain function pointer. Without it the three would
    // have different types and could not stand in one braced list.
    for (const auto halt : {+[](RunTest& t, bool on) { t.m_Run->paused = on; },
             +[](RunTest& t, bool on) { t.m_Run->holdForTarget = on; },
             +[](RunTest& t, bool on) { t.m_AudioHelper->interrupted = on; }})
    {
        halt(*this, true);
        EXPECT_TRUE(m_Run->IsHalted());
        RunFrames(20);
        EXPECT_EQ(position, PlayerPosition());
        EXPECT_FLOAT_EQ(runTime, m_Run->runTime);
        EXPECT_FLOAT_EQ(endTimer, m_Run->runEndTimer);
        EXPECT_EQ(0, GuideShown());
        halt(*this, false);
    }
    // The 60 halted frames are not made up for: the first free frame adds just its own 1/64 s.
    RunFrames(1);
    EXPECT_FLOAT_EQ(runTime + kFrame, m_Run->runTime);
}

TEST_F(RunTest, ThePauseCountdownShowsThreeTwoOneTicksTwiceAndResumesAfterThreeSeconds)
{
    // A held screen keeps the character from putting its slow-motion factor
    // into the game's time scale, so the scale set here holds.
    ScreenBase::heldScreen = MakeWith<ScreenBase>("HeldScreen");
    // The marks below are the same for both scales, so the countdown runs on unscaled time. The
    // run itself does not: its first frame afterwards adds 1/64 s at scale 1 and 1/128 s at 0.5.
    for (const float timeScale : {1.0f, 0.5f})
    {
        SCOPED_TRACE(timeScale);
        m_Run->ResetRun(true, false);
        m_Run->StartRun();
        RunFrames(70);
        m_Player->powerupActive = true;
        m_Player->magnetActive = true;
        // The character's own timers run on through the countdown.
        m_Player->magnetTime = 100.0f;
        m_Player->powerupBoosted = true;
        m_Audio->ticksPlayed = 0;
        FrameTime::timeScale = timeScale;
        const float runTime = m_Run->runTime;
        const size_t effectsBefore = Effects().size();
        BeginPauseResume();
        // Frame n is at 0.1 + (n - 1)/64 s of the countdown; the resuming
        // frame writes its last text before it hides the label.
        const struct
        {
            // Counted from the start of the countdown. The marks come in pairs around each change:
            // frame 58 is at 0.1 + 57/64 = 0.991 s and still shows 3, frame 59 is at 1.006 s and
            // shows 2. Frames 122 and 123 lie around 2 s in the same way, 186 and 187 around 3 s.
            int frame;
            const char* shown;
            int32_t ticks;
            bool counting;
        } marks[] = {{1, "3", 1, true}, {58, "3", 1, true}, {59, "2", 2, true}, {122, "2", 2, true},
            {123, "1", 3, true}, {186, "1", 3, true}, {187, "0", 3, false}};
        int frame = 0;
        for (const auto& mark : marks)
        {
            // Marks are absolute frame numbers, so only the distance from the previous one is run.
            RunFrames(mark.frame - frame);
            frame = mark.frame;
            SCOPED_TRACE(frame);
            EXPECT_EQ(mark.shown, CountdownText());
            EXPECT_EQ(mark.ticks, m_Audio->ticksPlayed);
            EXPECT_EQ(mark.counting, m_Run->pauseResumeCountdown);
            EXPECT_EQ(mark.counting, m_Countdown->get_enabled());
            EXPECT_EQ(mark.counting, m_Player->animationsFrozen);
        }
        EXPECT_FLOAT_EQ(runTime, m_Run->runTime) << "the run waits for the countdown";
        const std::vector<int32_t> effects = Effects();
        // The log still holds the entries from before the countdown, in the second pass also those
        // of the first. Only what was added since is compared, and its order counts.
        EXPECT_EQ((std::vector<int32_t>{56, 49, 3}),
            std::vector<int32_t>(effects.begin() + static_cast<std::ptrdiff_t>(effectsBefore), effects.end()));
        RunFrames(1);
        EXPECT_FLOAT_EQ(runTime + kFrame * timeScale, m_Run->runTime);
        // The next pass needs full speed again for its 70 frames, which are meant to get past the
        // intro's hold.
        FrameTime::timeScale = 1.0f;
    }
}

// A single halted frame is enough to cancel the countdown for good; lifting the pause does not
// take it up again.
TEST_F(RunTest, APauseDuringTheCountdownCancelsIt)
{
    m_Run->StartRun();
    RunFrames(70);
    BeginPauseResume();
    RunFrames(100);
    ASSERT_TRUE(m_Run->pauseResumeCountdown);
    m_Run->paused = true;
    RunFrames(1);
    EXPECT_FALSE(m_Run->pauseResumeCountdown);
    EXPECT_FALSE(m_Countdown->get_enabled());
    m_Run->paused = false;
    const float runTime = m_Run->runTime;
    // Frame 100 of the countdown lies between the ticks at 59 and 123. The 100 frames that follow
    // would reach the next tick if anything of the countdown were left.
    const int32_t ticks = m_Audio->ticksPlayed;
    RunFrames(100);
    EXPECT_EQ(ticks, m_Audio->ticksPlayed) << "no tick of a cancelled countdown";
    EXPECT_FLOAT_EQ(runTime + 100 * kFrame, m_Run->runTime);
}

TEST_F(RunTest, TheReviveCountdownWaitsASecondAndForTheCameraPath)
{
    m_Run->StartRun();
    RunFrames(70);
    // The last key is at 2 s, so the path is still active after 64 frames, when the timer has
    // reached 1 s. Once the path is stopped, the next frame ends the countdown.
    m_Camera->AddPathKeyAt(0.0f, 0.0f, 0.0f, 0.0f, false);
    m_Camera->AddPathKeyAt(2.0f, 0.0f, 0.0f, 0.0f, false);
    m_Camera->StartPath();
    m_Run->resumeCountdown = true;
    m_Run->resumeTimer = 0.0f;
    RunFrames(64);
    EXPECT_FLOAT_EQ(1.0f, m_Run->resumeTimer);
    EXPECT_TRUE(m_Run->resumeCountdown) << "the camera's path still runs";
    m_Camera->StopPath();
    RunFrames(1);
    EXPECT_FALSE(m_Run->resumeCountdown);
}

TEST_F(RunTest, ResettingARunClearsItsStateAndARestartStopsBeforeTheHud)
{
    m_Run->StartRun();
    RunFrames(70);
    // The seventh frame, at 7/64 = 0.109 s, passes this delay, so ten frames are enough to finish
    // the run.
    m_Run->GameOver(0.1f, false);
    RunFrames(10);
    ASSERT_TRUE(m_Run->finished);
    // The restart goes back to the menu: the run is prepared with its intro, the player is at the
    // start again and the HUD is hidden, but nothing is running.
    m_Run->RestartRun(false);
    EXPECT_FALSE(m_Run->running);
    EXPECT_FALSE(m_Run->runOver);
    EXPECT_FALSE(m_Run->finished);
    EXPECT_TRUE(m_Run->intro);
    EXPECT_TRUE(m_Camera->menuView);
    EXPECT_FALSE(m_Hud->get_gameObject()->get_active());
    EXPECT_EQ(2, m_Run->lastSectionTheme);
    EXPECT_EQ(Vector3(0.0f, 0.0f, -12.5f), PlayerPosition());
    // With false as its first argument the reset carries on into the start, so the run is going
    // and the HUD is shown without a call to StartRun.
    m_Run->ResetRun(false, false);
    EXPECT_TRUE(m_Run->running);
    EXPECT_TRUE(m_Hud->get_gameObject()->get_active());
}
}

namespace gameplay
{
// The frame that sees the request also clears it. If the flag stayed set, the second frame would
// restart the music again and the counter would read 2.
TEST_F(RunTest, AHudReturnRequestHidesTheHudLeavesTheMenuViewAndRestartsTheMusicOnce)
{
    m_Run->StartRun();
    RunFrames(70);
    m_Camera->menuView = true;
    m_Run->pendingHudReturn = true;
    const float runTime = m_Run->runTime;
    RunFrames(1);
    EXPECT_FALSE(m_Run->pendingHudReturn);
    EXPECT_FALSE(m_Hud->get_gameObject()->get_active());
    EXPECT_FALSE(m_Camera->menuView);
    EXPECT_EQ(1, m_Audio->musicRestarts);
    EXPECT_FLOAT_EQ(runTime + kFrame, m_Run->runTime) << "the rest of the frame runs";
    RunFrames(1);
    EXPECT_EQ(1, m_Audio->musicRestarts);
}
}

namespace gameplay
{
namespace
{
// A prefab as the player data holds one: a game object with its transform,
// both persistent objects of an asset file.
int32_t MakePersistentPrefab(const char* name, int64_t pathID)
{
    // The game object takes pathID and its transform pathID + 1, so two prefabs need ids at least
    // two apart: 1 and 3 use up 1 to 4. The persistent manager has to exist before this is called.
    const int32_t id = GetPersistentManager().GetInstanceIDFromPathAndFileID("run-prefabs.assets", pathID);
    const int32_t transformID = GetPersistentManager().GetInstanceIDFromPathAndFileID("run-prefabs.assets", pathID + 1);
    auto* gameObject = static_cast<Kemra::GameObject*>(
        CreateObjectFromClassID(Kemra::GameObject::kClassID, id, kMemBaseObject, kCreateObjectDefault));
    gameObject->Reset();
    gameObject->SetName(name);
    auto* transform = static_cast<Transform*>(
        CreateObjectFromClassID(Transform::kClassID, transformID, kMemBaseObject, kCreateObjectDefault));
    transform->Reset();
    gameObject->AddComponentInternal(transform);
    gameObject->SetIsPersistent(1);
    transform->SetIsPersistent(1);
    // An id is returned instead of a pointer, because the object may be unloaded and IDToPointer
    // then gives null, where a kept pointer would dangle.
    return id;
}
}

TEST_F(RunTest, UnloadingDuringARunKeepsPrefabsThePoolsHoldAndUnloadsTheRest)
{
    // The asset files' manager, as the player has one.
    CreateAsyncReadManager();
    CreatePersistentManager();
    m_Run->StartRun();
    RunFrames(70);
    const int32_t held = MakePersistentPrefab("HeldPrefab", 1);
    const int32_t loose = MakePersistentPrefab("LoosePrefab", 3);
    PrefabLoader* pool = PrefabCache::Instance()->Find(covane::StringNew(PrefabLoader::kPooledEntityPool));
    ASSERT_NE(nullptr, pool);
    // Preloading one instance makes the pool hold the prefab. This is the only difference between
    // the two prefabs, so it alone decides which one survives.
    pool->PreloadPrefab(static_cast<KemraEngine::GameObject*>(ScriptingObjectFromNative(Object::IDToPointer(held))), 1);
    ASSERT_NE(nullptr, KemraEngine::Resources::UnloadUnusedAssets());
    // The operation runs on the preload thread's queue, in real time.
    for (int frame = 0; frame < 200 && Object::IDToPointer(loose) != nullptr; ++frame)
    {
        // The frame moves the operation along on this side and the sleep gives the other thread
        // real time. With the limit of 200 rounds, an unload that never comes ends in a failed
        // check and not in a hang.
        RunFrames(1);
        SleepBriefly();
    }
    EXPECT_EQ(nullptr, Object::IDToPointer(loose)) << "nothing holds it";
    EXPECT_NE(nullptr, Object::IDToPointer(held)) << "held through the cache's pools";
    EXPECT_TRUE(m_Run->running);
    // The surviving prefab is a persistent object, hence true as the second argument. It has to go
    // before the managers do, and those are taken down in the reverse of the order they were made
    // in.
    if (Object* prefab = Object::IDToPointer(held))
        DestroyObjectImmediate(prefab, true);
    CleanupPersistentManager();
    DestroyAsyncReadManager();
}
}

namespace gameplay
{
TEST_F(RunTest, ANewRunGivesTheOldTreeBackToTheSectionPool)
{
    std::vector<SectionGenerator*> old;
    for (SectionGenerator* s = Root(); s != nullptr; s = s->GetNeighbour(1))
        old.push_back(s);
    // The root and the 8 sections ahead of it.
    ASSERT_EQ(9u, old.size());
    m_Run->PrepareRun();
    EXPECT_EQ(nullptr, m_Run->tutorialRoutine);
    std::vector<SectionGenerator*> now;
    for (SectionGenerator* s = Root(); s != nullptr; s = s->GetNeighbour(1))
        now.push_back(s);
    ASSERT_EQ(9u, now.size());
    // The new tree is made of the old one's sections, handed out again.
    EXPECT_EQ(std::set<SectionGenerator*>(old.begin(), old.end()), std::set<SectionGenerator*>(now.begin(), now.end()));
    EXPECT_EQ(47, Root()->kind);
    EXPECT_EQ(nullptr, Root()->parent.Get());
    // Destroying the tree clears the root but only deactivates the sections, which is why the
    // pointers in now can still be used below.
    m_Run->DestroySectionTree();
    EXPECT_EQ(nullptr, Root());
    for (SectionGenerator* s : now)
        EXPECT_FALSE(s->get_gameObject()->get_active());
}
}

namespace gameplay
{
// What an options slider saves for the run options is what the next run
// reads: each option is on while its stored text is the default, which a
// key never written reads as.
TEST_F(RunTest, AResetReadsTheRunOptionsASavedSliderWrites)
{
    using KemraEngine::PlayerPrefs;
    // With both keys gone, the first reset reads options that were never written and has to take
    // them as on.
    for (const char* key : {SavedOptionKeys::kRunOptionA, SavedOptionKeys::kRunOptionB})
        PlayerPrefs::DeleteKey(covane::StringNew(key));
    KemraEngine::GameObject* object = MakeObject("Option");
    UISlider* slider = MakeWith<UISlider>("Slider", object);
    auto* option = object->AddComponent<UISavedNamedSlider>();
    // The slider at 1.0 stores this text and the options read as on. At 0.5 it stores the other
    // text, which differs from the default, so they read as off.
    option->onText = covane::StringNew(SavedOptionKeys::kRunOptionDefault);
    option->offText = covane::StringNew("Off");
    // Makes Save write the two run option keys as well as the option's own.
    option->alsoSaveRunOptions = true;

    m_Run->ResetRun(true, false);
    EXPECT_TRUE(m_Run->runOptionA);
    EXPECT_TRUE(m_Run->runOptionB);
    for (const float value : {0.5f, 1.0f})
    {
        slider->SetValue(value);
        option->Save();
        m_Run->ResetRun(true, false);
        EXPECT_EQ(value == 1.0f, m_Run->runOptionA) << value;
        EXPECT_EQ(value == 1.0f, m_Run->runOptionB) << value;
    }
    // Stored preferences would outlast the test, so its keys are removed, the option's own among
    // them.
    for (const char* key : {SavedOptionKeys::kRunOptionA, SavedOptionKeys::kRunOptionB, "UIOption.Option"})
        PlayerPrefs::DeleteKey(covane::StringNew(key));
}
}
