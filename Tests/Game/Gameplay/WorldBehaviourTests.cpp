/*
 * Checks small world behaviours: a pendulum, the powerup arrow, prefab attachments, the frame rate
 * limiter and display, and the debug-key messengers. Most tests make a component, set its fields
 * so that the next frame lands on an interesting moment, run frames or call Update directly, and
 * read the result back. The fixture's frames have a fixed length, kFrame, so times can be worked
 * out in frames. Tests that change engine-wide state, such as the maximum frame delta or the build
 * settings, put it back before they end.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Game/GameTime.h"
#include "Game/Gameplay/DebugTools.h"
#include "Game/Gameplay/WorldBehaviours.h"
#include "Game/UIKit/UISprite.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/Managers/BuildSettings.h"
#include "ScriptAPI/core/Time.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/input/Input.h"
#include "Tests/Game/Gameplay/RunWorldFixture.h"
#include "Runtime/Player/Managers/InputManager.h"
#include "Tests/Game/Gameplay/GameplayFixture.h"
#include "Tests/Support/LogCapture.h"

// Beside the debug-key messengers: notes each message it hears, with the
// component handed along.
struct DebugKeyListener : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "DebugKeyListener";
    // The counters are running totals over a whole test, so an expected value covers every step
    // taken so far, not just the latest one.
    int32_t downs;
    int32_t ups;
    int32_t keys;
    KemraEngine::Object* lastArgument;
    void OnDebugKeyDown(KemraEngine::Object* from) { ++downs; lastArgument = from; }
    void OnDebugKeyUp(KemraEngine::Object* from) { ++ups; lastArgument = from; }
    void OnDebugKey() { ++keys; }
};

namespace
{
using namespace covane;
// Exposes the three handlers to the script side under their own names, the names of the messages
// the listener is meant to hear. A new handler needs an entry here as well as in the struct.
constexpr MethodDef kListenerMethods[] = {
    COVANE_METHOD(DebugKeyListener, OnDebugKeyDown, kMethodPublic),
    COVANE_METHOD(DebugKeyListener, OnDebugKeyUp, kMethodPublic),
    COVANE_METHOD(DebugKeyListener, OnDebugKey, kMethodPublic),
};
// Declares the script class under the same name as kScriptTypeName. The instance size is taken
// from the struct, so adding a field needs no change here.
KEMRA_GAME_CLASS(DebugKeyListenerClass, WithMethods(Game::DeclareGameClass("DebugKeyListener",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(DebugKeyListener)), kListenerMethods))
}

namespace gameplay
{
using KemraEngine::Vector3;

using WorldBehaviourTest = RunWorldTest;

TEST_F(WorldBehaviourTest, APendulumSwingsToItsAmplitudeInAQuarterCycleAndBack)
{
    PendulumRotator* pendulum = MakeWith<PendulumRotator>("Pendulum");
    pendulum->swingAxis = Vector3(0.0f, 0.0f, 1.0f);
    pendulum->swingAmplitude = 30.0f;
    pendulum->swingFrequency = 0.5f;
    // The frame adds kFrame before the angle is worked out, so starting one frame early lands
    // exactly on 0.5 s. At 0.5 cycles a second that is a quarter cycle: 30 * sin(90 degrees) = 30.
    pendulum->swingTime = 0.5f - kFrame;
    RunFrames(1);
    EXPECT_NEAR(30.0f, TransformOf(pendulum)->get_eulerAngles().z, 0.01f);
    pendulum->swingTime = 1.0f - kFrame;
    RunFrames(1);
    const float z = TransformOf(pendulum)->get_eulerAngles().z;
    // Euler angles read back between 0 and 360, so a tiny negative angle shows up as almost 360.
    // Taking the smaller of z and 360 - z measures the distance from 0 on either side.
    EXPECT_NEAR(0.0f, std::fmin(z, 360.0f - z), 0.01f);
}

TEST_F(WorldBehaviourTest, ThePowerupArrowGoesAtOnceWhenThePlayerIsDown)
{
    PlayerCharacter* player = NewPlayer();
    PowerupArrow* arrow = MakeWith<PowerupArrow>("Arrow");
    arrow->arrowPlayer = player;
    arrow->arrowWidget = MakeWith<UISprite>("ArrowSprite");
    player->powerupActive = true;
    // 200 is still well before the tail in which the arrow blinks, so alpha stays at its full 0.8.
    player->powerupRemaining = 200.0f;
    RunFrames(1);
    EXPECT_TRUE(arrow->arrowWidget->get_enabled());
    EXPECT_FLOAT_EQ(0.8f, arrow->GetAlpha());
    // Going down hides the arrow within a single frame although the powerup still has time left;
    // there is no fade.
    player->isDown = true;
    RunFrames(1);
    EXPECT_FALSE(arrow->arrowWidget->get_enabled());
}

TEST_F(WorldBehaviourTest, ThePowerupArrowBlinksThroughTheTailAndGoesWhenItEnds)
{
    PlayerCharacter* player = NewPlayer();
    PowerupArrow* arrow = MakeWith<PowerupArrow>("Arrow");
    arrow->arrowPlayer = player;
    arrow->arrowWidget = MakeWith<UISprite>("ArrowSprite");
    player->powerupActive = true;
    player->powerupRemaining = 20.0f;
    RunFrames(1);
    // With 20 left the arrow is in its tail, where alpha changes by 2 per second. The first frame
    // takes it down from 0.8 by 2 * kFrame.
    EXPECT_NEAR(0.8f - 2.0f * kFrame, arrow->GetAlpha(), 1e-4f);
    player->powerupRemaining = 0.0f;
    for (int32_t frame = 0; frame < 64 && arrow->arrowWidget->get_enabled(); ++frame)
        RunFrames(1);
    EXPECT_FALSE(arrow->arrowWidget->get_enabled());
    // Alpha is back at 0.8 once the arrow is hidden, so the next powerup starts with a full arrow.
    EXPECT_FLOAT_EQ(0.8f, arrow->GetAlpha());
}

TEST_F(WorldBehaviourTest, AttachingAgainKeepsTheInstanceAndForcingReplacesItAfterASecond)
{
    KemraEngine::GameObject* prefab = MakeObject("Prop");
    prefab->set_active(false);
    PrefabAttachment* attachment = MakeWith<PrefabAttachment>("Holder");
    attachment->attachedPrefab = prefab;
    attachment->Attach(false);
    KemraEngine::GameObject* first = attachment->attachedInstance.Get();
    ASSERT_NE(nullptr, first);
    attachment->Attach(false);
    EXPECT_EQ(first, attachment->attachedInstance.Get());
    // Two seconds at 64 frames a second, longer than the delay after which a replaced instance
    // goes. It shows that attaching again did not schedule the kept one for removal.
    RunFrames(128);
    ASSERT_TRUE(Game::IsLive(first));
    EXPECT_EQ(TransformOf(attachment), TransformOf(first)->get_parent());

    // Forcing makes the new instance at once, while the old one lives on for about a second. 70
    // frames are just over that second.
    attachment->Attach(true);
    KemraEngine::GameObject* second = attachment->attachedInstance.Get();
    EXPECT_NE(first, second);
    RunFrames(70);
    EXPECT_FALSE(Game::IsLive(first));
    EXPECT_TRUE(Game::IsLive(second));
}

TEST_F(WorldBehaviourTest, TheInstanceStandsOnItsHolderInTheWorldAndKeepsStandingThereWhenKept)
{
    const struct
    {
        const char* name;
        bool underMovedParent;
    } rows[] = {{"a root holder", false}, {"a holder under a moved, turned and scaled parent", true}};
    for (const auto& row : rows)
    {
        KemraEngine::GameObject* prefab = MakeObject("Flag");
        KemraEngine::GameObject* piece = MakeObject("Piece");
        KemraEngine::Transform* pieceTransform = TransformOf(piece);
        // Worked through for this row: the holder's local (26, 6, 0) is doubled to (52, 12, 0),
        // and the quarter turn about y makes that (0, 12, -52). Added to the parent's position,
        // the holder stands at (120, -3, 8), with a yaw of 120 degrees and a scale of 2 * 1.5 = 3.
        // An instance that took the holder's local values as world values would pass for the root
        // holder and fail here.
        if (row.underMovedParent)
        {
            pieceTransform->set_position(Vector3(120.0f, -15.0f, 60.0f));
            pieceTransform->set_eulerAngles(Vector3(0.0f, 90.0f, 0.0f));
            pieceTransform->set_localScale(Vector3(2.0f, 2.0f, 2.0f));
        }
        PrefabAttachment* attachment = MakeWith<PrefabAttachment>("Holder", row.underMovedParent ? piece : nullptr);
        KemraEngine::Transform* holder = TransformOf(attachment);
        holder->set_localPosition(Vector3(26.0f, 6.0f, 0.0f));
        holder->set_localEulerAngles(Vector3(0.0f, 30.0f, 0.0f));
        holder->set_localScale(Vector3(1.5f, 1.5f, 1.5f));
        attachment->attachedPrefab = prefab;
        // The second pass attaches without forcing, which keeps the instance, and checks that it
        // has not been moved.
        for (const bool again : {false, true})
        {
            attachment->Attach(false);
            KemraEngine::Transform* placed = TransformOf(attachment->attachedInstance.Get());
            const Vector3 at = placed->get_position();
            const Vector3 want = holder->get_position();
            EXPECT_NEAR(want.x, at.x, 1e-3f) << row.name << " again " << again;
            EXPECT_NEAR(want.y, at.y, 1e-3f) << row.name << " again " << again;
            EXPECT_NEAR(want.z, at.z, 1e-3f) << row.name << " again " << again;
            // A quaternion and its negative are the same rotation, so the dot product of equal
            // rotations may be 1 or -1.
            EXPECT_NEAR(1.0f, std::fabs(KemraEngine::Quaternion::Dot(holder->get_rotation(), placed->get_rotation())), 1e-5f)
                << row.name;
            EXPECT_NEAR(holder->get_lossyScale().x, placed->get_lossyScale().x, 1e-4f) << row.name;
            EXPECT_EQ(holder, placed->get_parent()) << row.name;
            EXPECT_NEAR(0.0f, placed->get_localPosition().x, 1e-3f) << row.name;
        }
    }
}

TEST(FrameRateLimiterTests, TheSleepIsWhatIsLeftOfTheIntervalAndNeverMore)
{
    // An interval of 1/60 s is 16.67 ms. After 10 ms there are 6.67 ms left, cut down to 6 whole
    // milliseconds; after 20 ms nothing is left. Zero, negative, infinite and NaN intervals give
    // no sleep at all, so a bad rate cannot stall the game.
    const struct
    {
        float interval;
        float elapsed;
        int32_t sleep;
    } rows[] = {
        {1.0f / 60.0f, 0.010f, 6},
        {1.0f / 60.0f, 0.020f, 0},
        {1.0f / 60.0f, 1.0f / 60.0f, 0},
        // A clock that went back sleeps at most one interval.
        {1.0f / 60.0f, -5.0f, 16},
        {0.0f, 0.0f, 0},
        {INFINITY, 0.010f, 0},
        {-1.0f, 0.0f, 0},
        {NAN, 0.0f, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.sleep, FrameRateLimiter::SleepFor(row.interval, row.elapsed))
            << row.interval << " " << row.elapsed;
}

TEST_F(WorldBehaviourTest, TheLimiterSleepsTheRestOfAShortFrameAndNotAtRateZero)
{
    FrameRateLimiter* limiter = MakeWith<FrameRateLimiter>("Limiter");
    limiter->limitEnabled = true;
    RunFrames(1);
    // Pretends that the last frame began 10 ms ago. The remainder of 6.67 ms leaves some slack
    // before the result would drop to 5. Getting 6 also depends on the component's default rate
    // being about 60.
    limiter->lastFrameTime = Game::GameTime::GetRealtimeSinceStartup() - 0.010f;
    limiter->Update();
    EXPECT_EQ(6, limiter->sleptMilliseconds);
    limiter->lastFrameTime = Game::GameTime::GetRealtimeSinceStartup() - 0.020f;
    limiter->Update();
    EXPECT_EQ(0, limiter->sleptMilliseconds);

    limiter->targetFrameRate = 0;
    // Start runs again so that the changed rate is taken up. The elapsed time is then almost 0,
    // which at the old rate would have meant a sleep of nearly a full interval.
    limiter->Start();
    limiter->lastFrameTime = Game::GameTime::GetRealtimeSinceStartup();
    limiter->Update();
    EXPECT_EQ(0, limiter->sleptMilliseconds);
}

TEST_F(WorldBehaviourTest, TheFrameRateDisplayKeepsTheNewestThousandSamples)
{
    FrameRateDisplay* display = MakeWith<FrameRateDisplay>("Display");
    for (int32_t i = 0; i < 1500; ++i)
        display->AddSample(static_cast<float>(i));
    // 1500 samples go in and the oldest 500 drop out, so index 0 holds sample 500 and index 999
    // the newest.
    ASSERT_EQ(1000, display->SampleCount());
    EXPECT_EQ(500.0f, display->SampleAt(0));
    EXPECT_EQ(1499.0f, display->SampleAt(999));
}

// The display's start caps the frame delta in a development build only,
// after saying what the engine was set to.
TEST_F(WorldBehaviourTest, TheFrameRateDisplayCapsTheFrameDeltaInADevelopmentBuildOnly)
{
    BuildSettings* made = nullptr;
    // The host may have no build settings loaded. In that case the test registers its own and
    // remembers them in made, so that it removes just what it added.
    if (GetBuildSettingsIfLoaded() == nullptr)
    {
        made = static_cast<BuildSettings*>(
            CreateObjectFromClassID(BuildSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(kBuildSettings, made);
    }
    const bool debugBuild = GetBuildSettings().isDebugBuild;
    const float before = KemraEngine::Time::get_maximumDeltaTime();
    FrameRateDisplay* display = MakeWith<FrameRateDisplay>("Display");
    // The cap must differ from the current value, or the test could not tell a capped delta from
    // an untouched one.
    const float cap = before == 0.25f ? 0.2f : 0.25f;
    display->maximumDelta = cap;
    struct Row
    {
        bool debugBuild;
        float expected;
        size_t lines;
    };
    // The order matters: the development row changes the engine's value, so the row that expects
    // the old value has to run first.
    for (const Row& row : {Row{false, before, 0}, Row{true, cap, 1}})
    {
        GetBuildSettings().isDebugBuild = row.debugBuild;
        LogCapture log;
        display->Start();
        EXPECT_FLOAT_EQ(row.expected, KemraEngine::Time::get_maximumDeltaTime()) << row.debugBuild;
        EXPECT_EQ(row.lines, log.CountContaining("maximum delta time")) << row.debugBuild;
    }
    KemraEngine::Time::set_maximumDeltaTime(before);
    GetBuildSettings().isDebugBuild = debugBuild;
    if (made != nullptr)
    {
        // Unregistered before it is deleted, so the manager table never points at a destroyed
        // object.
        SetManagerInContext(kBuildSettings, nullptr);
        DeleteObject(made);
    }
}

// Escape going down and up reaches the messengers' object as their
// messages; an object with nobody to hear them takes them without an error.
TEST_F(WorldBehaviourTest, EscapeDownAndUpSendTheDebugKeyMessagesAndNeedNoReceiver)
{
    ScopedInputManager input;
    DebugKeyMessenger* messenger = MakeWith<DebugKeyMessenger>("Keys");
    auto* listener = Add<DebugKeyListener>(messenger->get_gameObject());
    DebugKeyMessengerB* second = MakeWith<DebugKeyMessengerB>("KeysB");
    auto* secondListener = Add<DebugKeyListener>(second->get_gameObject());
    DebugKeyMessenger* alone = MakeWith<DebugKeyMessenger>("Alone");
    // One input frame: set the key, let the messengers see it, then move on. NextFrame comes last
    // because it ends the state of being newly pressed or released. The messengers are updated by
    // hand, once per step.
    const auto step = [&](bool down) {
        input.Get().SetKeyState(static_cast<::KeyCode>(KemraEngine::KeyCode::Escape), down ? 1 : 0);
        messenger->Update();
        second->Update();
        alone->Update();
        input.Get().NextFrame();
    };
    LogCapture log;
    step(true);
    EXPECT_EQ(1, listener->downs);
    EXPECT_EQ(0, listener->ups);
    EXPECT_EQ(messenger, listener->lastArgument);
    // The second messenger kind sends its one message on the press. The total is still 1 after the
    // key was held and released.
    EXPECT_EQ(1, secondListener->keys);
    step(true);
    EXPECT_EQ(1, listener->downs) << "held, not pressed again";
    step(false);
    EXPECT_EQ(1, listener->ups);
    EXPECT_EQ(1, secondListener->keys);
    EXPECT_EQ(0, listener->keys + secondListener->downs + secondListener->ups);
    EXPECT_EQ(0u, log.Count()) << "the lone messenger's messages went unheard without a word";
}
}
