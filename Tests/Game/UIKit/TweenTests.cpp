// Tweens and the real-time animation player, ticked by hand on a clock the
// test moves, so that every delta is exact.
#include <cmath>
#include <string>
#include <vector>

#include "Game/UIKit/ActiveAnimation.h"
#include "Game/UIKit/TweenColor.h"
#include "Game/UIKit/TweenPosition.h"
#include "Game/UIKit/TweenScale.h"
#include "Game/UIKit/TweenTransform.h"
#include "Game/UIKit/TweenTrigger.h"
#include "Game/UIKit/TweenVolume.h"
#include "Game/UIKit/UITable.h"
#include "Game/UIKit/UITweener.h"
#include "ScriptAPI/animation/Animation.h"
#include "Tests/Game/UIKit/LegacyClipSupport.h"
#include "Tests/Game/UIKit/UIKitFixture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"

namespace uikit
{
namespace
{
using KemraEngine::Color;
using KemraEngine::GameObject;
using KemraEngine::Vector3;

// Checks tweens and the real-time animation player by moving a clock and calling Update or Sample
// directly, without running player frames. The fixture installs OffsetClock as the platform time,
// and TickAfter adds seconds to this offset before each Update, so a component sees just the time
// a test gives it. End messages go by name to FinishReceiver, which logs them in s_Finished and
// can restart the tween from inside the message. The offset, log and replay flag are shared by the
// tests, so SetUp resets them each time.
double s_Offset = 0.0;
double OffsetClock()
{
    return scriptloop::ScriptPlayerLoopFixture::Now() + s_Offset;
}

// The finish receiver: logs each message and, when asked, plays the tween back.
std::vector<std::string> s_Finished;
// While this is set, OnTweenEnd reverses the tween during its own finish message, before the
// tween's Update has returned.
bool s_Replay = false;
// Finish messages are sent by method name, so this type needs the method table and class
// registration below as well as its C++ definition.
struct FinishReceiver : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIKitTestFinishReceiver";
    void OnTweenEnd(covane::Object* sender)
    {
        auto* tween = static_cast<UITweener*>(sender);
        s_Finished.push_back("tween at " + std::to_string(tween->factor));
        if (s_Replay)
            tween->Play(false);
    }
    void OnAnimationEnd(covane::Object*) { s_Finished.push_back("animation"); }
};
// A finishMessage string has to match a method name listed here. When a handler is renamed, this
// table and the strings in the tests must change with it.
constexpr covane::MethodDef kReceiverMethods[] = {
    COVANE_METHOD(FinishReceiver, OnTweenEnd, covane::kMethodPrivate),
    COVANE_METHOD(FinishReceiver, OnAnimationEnd, covane::kMethodPrivate),
};
// The name given here repeats kScriptTypeName and the two must stay equal. The instance size comes
// from sizeof, so added fields need no change here.
constexpr covane::ClassDef kReceiver = covane::WithMethods(covane::DeclareClass("Game.dll", "", "UIKitTestFinishReceiver",
    "KemraEngine.MonoBehaviour", covane::kTypePublic, sizeof(FinishReceiver)), kReceiverMethods);
COVANE_REGISTER_CLASS(FinishReceiver, kReceiver)

class TweenTest : public UIKitTest
{
protected:
    void SetUp() override
    {
        UIKitTest::SetUp();
        s_Offset = 0.0;
        s_Finished.clear();
        s_Replay = false;
        // The clock is replaced after the base SetUp and after the offset is back at 0, so no test
        // starts with time left over from the one before.
        SetPlatformTimeFunction(&OffsetClock);
    }
    void TearDown() override
    {
        // The clips belong to this fixture and are destroyed before the base TearDown runs.
        for (void* clip : m_Clips)
            DestroyLegacyClip(clip);
        UIKitTest::TearDown();
    }
    // Moves real time by `seconds`, then runs the component's Update.
    template<class T>
    void TickAfter(T* component, double seconds)
    {
        // The clock moves first, so the Update that follows sees the whole step. A step of 0 runs
        // Update with no added time.
        s_Offset += seconds;
        // Update is called directly, so it runs even on a component that is paused or disabled.
        component->Update();
    }
    // A position tween over `seconds`, its clock started now.
    TweenPosition* Tween(float seconds, int32_t style = UITweener::kOnce)
    {
        TweenPosition* tween = MakeWith<TweenPosition>("Tweened");
        // The start stays at its default of zero, so the local x reads as 100 times the eased
        // factor: 0.7 gives 70.
        tween->to = Vector3(100.0f, 0.0f, 0.0f);
        tween->duration = seconds;
        tween->style = style;
        // OnEnable is called by hand after the settings are written, so time added by earlier
        // ticks in the same test does not count towards this tween.
        tween->OnEnable();
        return tween;
    }
    // An animation on `go` with one legacy clip "open" of `length` seconds.
    KemraEngine::Animation* AnimationWithClip(GameObject* go, float length)
    {
        auto* animation = go->AddComponent<KemraEngine::Animation>();
        // The handle is kept for TearDown, which destroys the clip.
        m_Clips.push_back(AddLegacyClip(animation, "open", length));
        return animation;
    }
    std::vector<void*> m_Clips;
};

TEST_F(TweenTest, TheEasingCurvesGiveTheirValues)
{
    // Ease in is 1 - sin of the remaining quarter turn: at 0.5 that is 1 - 0.7071 = 0.2929, and
    // squared 0.0858. Ease out mirrors it, so its squared value is 1 - 0.0858 = 0.9142. Bounce out
    // at 0.25 is 1 minus the bounce curve at 0.75, or 1 - 0.9727 = 0.0273. Input above 1 is
    // clamped, and an unknown easing such as 17 returns its input.
    const struct
    {
        int32_t easing;
        bool squared;
        float at;
        float expected;
    } cases[] = {
        {UITweener::kEaseIn, false, 0.5f, 0.2928932f},
        {UITweener::kEaseIn, true, 0.5f, 0.0857864f},
        {UITweener::kEaseOut, false, 0.5f, 0.7071068f},
        {UITweener::kEaseOut, true, 0.5f, 0.9142136f},
        {UITweener::kEaseInOut, false, 0.25f, 0.0908451f},
        {UITweener::kEaseInOut, false, 0.5f, 0.5f},
        {UITweener::kEaseInOut, true, 0.5f, 0.5f},
        {UITweener::kBounceIn, false, 0.5f, 0.7656246f},
        {UITweener::kBounceOut, false, 0.25f, 0.0273446f},
        {UITweener::kLinear, false, 1.5f, 1.0f},
        {17, false, 0.3f, 0.3f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.expected, UITweener::Ease(c.easing, c.squared, c.at), 1e-6f)
            << "easing " << c.easing << (c.squared ? " squared" : "") << " at " << c.at;
}

TEST_F(TweenTest, TheBounceSegmentsMeetWithoutAJump)
{
    // The first segment ends between 0.3636 and 0.3637, so these two inputs fall on either side of
    // the join. Each is checked against its own segment's formula, and both come out near 0.9998.
    EXPECT_NEAR(7.5625f * 0.3636f * 0.3636f, UITweener::BounceCurve(0.3636f), 1e-6f);
    EXPECT_NEAR(7.5625f * (0.3637f - 0.545454f) * (0.3637f - 0.545454f) + 0.75f, UITweener::BounceCurve(0.3637f), 1e-6f);
    EXPECT_NEAR(UITweener::BounceCurve(0.3636f), UITweener::BounceCurve(0.3637f), 2e-3f);
    EXPECT_NEAR(1.0f, UITweener::BounceCurve(1.0f), 1e-5f);
}

TEST_F(TweenTest, LoopAndPingPongWrapAtTheEnds)
{
    // Loop keeps the fraction: 2.25 becomes 0.25 and -0.25 becomes 0.75, with the direction
    // unchanged. Ping-pong reflects at the end it passed and turns round: 1.3 becomes 1 - 0.3 =
    // 0.7 in reverse, and -0.2 becomes 0.2 going forward.
    const struct
    {
        const char* name;
        int32_t style;
        float reverse;
        float factor;
        float expected;
        int32_t direction;
    } cases[] = {
        {"loop past the end", UITweener::kLoop, false, 2.25f, 0.25f, UITweener::kForward},
        {"loop in reverse below 0", UITweener::kLoop, true, -0.25f, 0.75f, UITweener::kReverse},
        {"ping-pong past the end", UITweener::kPingPong, false, 1.3f, 0.7f, UITweener::kReverse},
        {"ping-pong below 0", UITweener::kPingPong, true, -0.2f, 0.2f, UITweener::kForward},
    };
    for (const auto& c : cases)
    {
        TweenPosition* tween = Tween(1.0f, c.style);
        if (c.reverse)
            tween->Play(false);
        // The factor is put out of range by hand and then ticked with no added time, so the result
        // shows the wrapping alone.
        tween->factor = c.factor;
        TickAfter(tween, 0.0);
        EXPECT_NEAR(c.expected, tween->factor, 1e-6f) << c.name;
        EXPECT_EQ(c.direction, tween->GetDirection()) << c.name;
        EXPECT_TRUE(tween->get_enabled()) << c.name;
        EXPECT_NEAR(100.0f * c.expected, TransformOf(tween)->get_localPosition().x, 1e-4f) << c.name;
    }
}

TEST_F(TweenTest, APausedTweenHandsOutThePausedTimeOnItsFirstFrameAfter)
{
    TweenPosition* tween = Tween(10.0f);
    TickAfter(tween, 0.5);
    // Half a second of a 10 second tween is 0.5 / 10 = 0.05.
    EXPECT_NEAR(0.05f, tween->factor, 1e-6f);
    tween->Pause();
    TickAfter(tween, 1.0);
    TickAfter(tween, 1.0);
    EXPECT_NEAR(0.05f, tween->factor, 1e-6f);
    tween->Resume();
    // The two paused seconds were held back, not dropped. This tick adds no time of its own, yet
    // the factor gains 2 / 10 and goes from 0.05 to 0.25.
    TickAfter(tween, 0.0);
    EXPECT_NEAR(0.25f, tween->factor, 1e-6f);
    // The screens' names for the same.
    tween->SetActiveFlag();
    EXPECT_TRUE(tween->paused);
    tween->ClearActiveFlag();
    EXPECT_FALSE(tween->paused);
}

TEST_F(TweenTest, ToggleGoesForwardFromZeroAndBackFromTheMiddle)
{
    TweenPosition* tween = Tween(1.0f);
    tween->Play(false);
    // The tween is set to reverse but still stands at factor 0, where playing backwards has
    // nowhere to go, so the toggle picks forward.
    tween->Toggle();
    EXPECT_EQ(UITweener::kForward, tween->GetDirection());
    tween->factor = 0.5f;
    tween->Toggle();
    EXPECT_EQ(UITweener::kReverse, tween->GetDirection());
    EXPECT_TRUE(tween->get_enabled());
    // The comma expression sets the duration to 0 before the rate is read. A zero duration gives
    // the fixed rate 1000 instead of a division by zero, and the rate is positive although the
    // last toggle chose reverse.
    EXPECT_EQ(1000.0f, (tween->duration = 0.0f, tween->GetAmountPerSecond()));
}

TEST_F(TweenTest, AOnceTweenEndsWithItsMessageUnlessTheReceiverPlaysItBack)
{
    GameObject* receiver = MakeWith<FinishReceiver>("Receiver")->get_gameObject();
    TweenPosition* quiet = Tween(1.0f);
    quiet->finishReceiver = receiver;
    // A receiver without a message name is not enough for a report: the tween ends and the log
    // stays empty.
    TickAfter(quiet, 1.5);
    EXPECT_FALSE(quiet->get_enabled()) << "no message: it ends";
    EXPECT_TRUE(s_Finished.empty());

    TweenPosition* told = Tween(1.0f);
    told->finishReceiver = receiver;
    told->finishMessage = covane::StringNew("OnTweenEnd");
    TickAfter(told, 1.5);
    EXPECT_FALSE(told->get_enabled());
    ASSERT_EQ(1u, s_Finished.size());
    // The tick overshoots the duration by half a second, but the position stops exactly on the
    // target.
    EXPECT_EQ(100.0f, TransformOf(told)->get_localPosition().x);

    // The flag is raised only now, because the tween before this one had to end for good.
    s_Replay = true;
    TweenPosition* replayed = Tween(1.0f);
    replayed->finishReceiver = receiver;
    replayed->finishMessage = covane::StringNew("OnTweenEnd");
    TickAfter(replayed, 1.5);
    // The receiver called Play(false) during the message, and the tween must not disable itself
    // after that call.
    EXPECT_TRUE(replayed->get_enabled()) << "played back by the receiver";
    TickAfter(replayed, 0.25);
    // The way back starts from factor 1 and the extra half second is not carried over: 1 - 0.25 =
    // 0.75.
    EXPECT_NEAR(0.75f, replayed->factor, 1e-6f);
}

TEST_F(TweenTest, ZeroDurationStartersJumpToTheRequestedEnd)
{
    GameObject* widget = MakeWith<QuadWidget>("Widget")->get_gameObject();
    const Color red = Game::MakeColor(1.0f, 0.0f, 0.0f, 1.0f);
    // With a duration of 0, Begin applies the target before it returns and leaves the tween
    // disabled, so no tick is needed here.
    TweenColor* color = TweenColor::Begin(widget, 0.0f, red);
    EXPECT_TRUE(Color::op_Equality(red, widget->GetComponent<UIWidget>()->GetColor()));
    EXPECT_FALSE(color->get_enabled());

    GameObject* moved = MakeObject("Moved");
    TweenPosition* position = TweenPosition::Begin(moved, 0.0f, Vector3(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(Vector3(5.0f, 0.0f, 0.0f), TransformOf(moved)->get_localPosition());
    EXPECT_FALSE(position->get_enabled());
    TweenScale* scale = TweenScale::Begin(moved, 0.0f, Vector3(2.0f, 3.0f, 4.0f));
    EXPECT_EQ(Vector3(2.0f, 3.0f, 4.0f), TransformOf(moved)->get_localScale());
    EXPECT_FALSE(scale->get_enabled());

    // A longer tween starts from where the object is and keeps its easing.
    position->easing = UITweener::kEaseIn;
    // The object already carries this tween from the zero-duration call, and its easing survives
    // the new Begin. The new start is the 5 that the earlier call left in the transform.
    position = TweenPosition::Begin(moved, 2.0f, Vector3(25.0f, 0.0f, 0.0f));
    EXPECT_TRUE(position->get_enabled());
    EXPECT_EQ(UITweener::kEaseIn, position->easing);
    EXPECT_EQ(Vector3(5.0f, 0.0f, 0.0f), position->from);
}

TEST_F(TweenTest, AnOffsetStartOnASceneTweenStartsLocallyWithoutAWorldJump)
{
    GameObject* root = MakeObject("Root");
    // Under this scale local and world positions differ by a factor of 384, so mixing them up
    // would show clearly in the checks below.
    TransformOf(root)->set_localScale(Vector3(1.0f / 384.0f, 1.0f / 384.0f, 1.0f / 384.0f));
    GameObject* window = MakeObject("Window", root);
    TransformOf(window)->set_localPosition(Vector3(10.0f, 20.0f, 0.0f));
    // Placed in the scene: Begin never added it.
    window->AddComponent<TweenPosition>();
    // The offset is added to the current place to give the start, and the current place becomes
    // the target: y runs from 20 + 80 = 100 back to 20.
    TweenPosition* tween = TweenPosition::BeginFromOffset(window, 1.0f, Vector3(0.0f, 80.0f, 0.0f));
    EXPECT_EQ(Vector3(10.0f, 100.0f, 0.0f), TransformOf(window)->get_localPosition());
    EXPECT_EQ(Vector3(10.0f, 100.0f, 0.0f), tween->from);
    EXPECT_EQ(Vector3(10.0f, 20.0f, 0.0f), tween->to);
    const Vector3 world = TransformOf(window)->get_position();
    EXPECT_NEAR(10.0f / 384.0f, world.x, 1e-6f);
    EXPECT_NEAR(100.0f / 384.0f, world.y, 1e-6f);
}

TEST_F(TweenTest, AScaleTweenAsksItsTableForALayoutOrGivesUpWithoutOne)
{
    GameObject* lone = MakeObject("Lone");
    TweenScale* alone = TweenScale::Begin(lone, 1.0f, Vector3(2.0f, 2.0f, 2.0f));
    alone->updateTable = true;
    // Sample applies a factor directly, without the clock. Finding no table above the object, it
    // clears updateTable, so later samples do not ask again.
    alone->Sample(0.5f, false);
    EXPECT_FALSE(alone->updateTable);

    UITable* table = MakeWith<UITable>("Table");
    GameObject* cell = MakeObject("Cell", table->get_gameObject());
    TweenScale* tween = TweenScale::Begin(cell, 1.0f, Vector3(2.0f, 2.0f, 2.0f));
    tween->updateTable = true;
    // The flag is cleared by hand so that the true value seen afterwards comes from the sample.
    table->repositionNow = false;
    tween->Sample(0.5f, false);
    EXPECT_TRUE(table->repositionNow);
    EXPECT_EQ(Vector3(1.5f, 1.5f, 1.5f), TransformOf(cell)->get_localScale());
}

TEST_F(TweenTest, ATransformTweenMovesUnderItsTargetWhenFinished)
{
    GameObject* goal = MakeObject("Goal");
    TransformOf(goal)->set_position(Vector3(4.0f, 5.0f, 0.0f));
    GameObject* moved = MakeObject("Moved");
    TweenTransform* tween = TweenTransform::Begin(moved, 1.0f, TransformOf(goal));
    tween->parentWhenFinished = true;
    tween->Sample(0.5f, false);
    // Halfway from the origin to (4, 5, 0) is (2, 2.5, 0). The false passed to Sample marks it as
    // not final, so the parent has not changed yet.
    EXPECT_EQ(Vector3(2.0f, 2.5f, 0.0f), TransformOf(moved)->get_position());
    EXPECT_NE(TransformOf(goal), TransformOf(moved)->get_parent());
    tween->Sample(1.0f, true);
    EXPECT_EQ(TransformOf(goal), TransformOf(moved)->get_parent());
}

TEST_F(TweenTest, AVolumeTweenWithoutASourceLogsAndDisablesItself)
{
    GameObject* silent = MakeObject("Silent");
    // The capture must exist before Begin runs, since the message is logged during that call.
    LogCapture log;
    EXPECT_EQ("System.NullReferenceException",
        RaisedBy([&] { TweenVolume::Begin(silent, 1.0f, 0.5f); }).className);
    EXPECT_TRUE(log.Contains("TweenVolume needs an AudioSource"));
    // The component stays on the object despite the exception, which is why it is fetched from
    // there to check that it was disabled.
    TweenVolume* tween = silent->GetComponent<TweenVolume>();
    ASSERT_NE(nullptr, tween);
    EXPECT_FALSE(tween->get_enabled());
}

TEST_F(TweenTest, TheTriggerRestartsEveryTweenOnItsObject)
{
    GameObject* go = MakeObject("Triggered");
    auto* position = go->AddComponent<TweenPosition>();
    auto* scale = go->AddComponent<TweenScale>();
    // One tween is stopped partway and the other stands at its end, both disabled. The trigger has
    // to find disabled components and put both back to factor 0.
    position->factor = 0.6f;
    scale->factor = 1.0f;
    position->set_enabled(false);
    scale->set_enabled(false);
    go->AddComponent<TweenTrigger>()->Trigger();
    EXPECT_EQ(0.0f, position->factor);
    EXPECT_EQ(0.0f, scale->factor);
    EXPECT_TRUE(position->get_enabled());
    EXPECT_TRUE(scale->get_enabled());
}

TEST_F(TweenTest, AnActiveAnimationRunsOnRealTimeAndReportsItsEndOnce)
{
    GameObject* go = MakeObject("Animated");
    KemraEngine::Animation* animation = AnimationWithClip(go, 1.0f);
    ActiveAnimation* player = ActiveAnimation::PlayClip(animation, covane::StringNew("open"), UITweener::kForward);
    ASSERT_NE(nullptr, player);
    // The receiver is set after the play has begun but before the first tick, in time for the end
    // message.
    player->finishReceiver = MakeWith<FinishReceiver>("Receiver")->get_gameObject();
    player->finishMessage = covane::StringNew("OnAnimationEnd");
    KemraEngine::AnimationState* state = animation->GetState(covane::StringNew("open"));
    ASSERT_NE(nullptr, state);
    // Three ticks of 0.4 s would reach 1.2, so the last value is held at the clip length of 1.
    // That same tick sends the single message and disables the player.
    const float expected[] = {0.4f, 0.8f, 1.0f};
    for (int frame = 0; frame < 3; ++frame)
    {
        TickAfter(player, 0.4);
        EXPECT_NEAR(expected[frame], KemraEngine::AnimationStateMembers::get_time(state), 1e-5f) << frame;
        EXPECT_EQ(frame == 2 ? 1u : 0u, s_Finished.size()) << frame;
        EXPECT_EQ(frame < 2, player->get_enabled()) << frame;
    }
    EXPECT_FALSE(animation->get_enabled()) << "the animation never plays by itself";

    // Reverse from the end: it starts at the length; the end in Reverse
    // with the disable direction Reverse deactivates the object.
    KemraEngine::AnimationStateMembers::set_time(state, 0.0f);
    // The state was put back to 0 just before, so the time of 1 read next shows that a reverse
    // play starts from the clip's end.
    player = ActiveAnimation::PlayWith(animation, covane::StringNew("open"), UITweener::kReverse, 0,
        ActiveAnimation::kDisableAfterReverse);
    EXPECT_NEAR(1.0f, KemraEngine::AnimationStateMembers::get_time(state), 1e-6f);
    EXPECT_EQ(-1.0f, KemraEngine::AnimationStateMembers::get_speed(state));
    // Two ticks of 0.6 s cover 1.2 s, more than the clip's length, so the reverse play reaches 0
    // and the object is deactivated.
    TickAfter(player, 0.6);
    TickAfter(player, 0.6);
    EXPECT_FALSE(go->get_active());
}

TEST_F(TweenTest, AnActiveAnimationTogglesAndRefusesAnInactiveObject)
{
    GameObject* go = MakeObject("Animated");
    KemraEngine::Animation* animation = AnimationWithClip(go, 1.0f);
    // A first toggle on a new player counts as forward; the second, made on the player itself,
    // turns to reverse.
    ActiveAnimation* player = ActiveAnimation::PlayAll(animation, UITweener::kToggle);
    EXPECT_EQ(UITweener::kForward, player->lastDirection);
    player->Play(nullptr, UITweener::kToggle);
    EXPECT_EQ(UITweener::kReverse, player->lastDirection);

    // A forward play that ends does not deactivate with DisableAfterReverse.
    player = ActiveAnimation::PlayWith(animation, nullptr, UITweener::kForward, 0, ActiveAnimation::kDisableAfterReverse);
    // Two seconds run past the one-second clip, so the play does end. The object stays active
    // because the disable setting asks for a reverse play.
    TickAfter(player, 2.0);
    EXPECT_TRUE(go->get_active());

    go->set_active(false);
    // On an inactive object the plain start returns null and leaves the object inactive. With
    // kEnableThenPlay, the next call activates the object first and returns a player.
    EXPECT_EQ(nullptr, ActiveAnimation::PlayAll(animation, UITweener::kForward));
    EXPECT_NE(nullptr, ActiveAnimation::PlayWith(animation, nullptr, UITweener::kForward,
                           ActiveAnimation::kEnableThenPlay, ActiveAnimation::kDoNotDisable));
    EXPECT_TRUE(go->get_active());
}
}
}
