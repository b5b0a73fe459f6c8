/*
 * Checks one AnimationState on its own: how it moves and wraps its time, fires clip events, fades
 * its weight and stops. A test builds a clip with chosen events, makes an enabled state of it at
 * weight 1, and then moves the clock by hand, each update receiving an absolute time. Events go
 * through hooks into a shared record, which is compared with the expected times in order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Runtime/Animation/AnimationState.h"
#include "Tests/Runtime/Animation/LegacyAnimationTestSupport.h"
#include "Runtime/Objects/TimeSeam.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A component owning states of clips with keys from 0 to `length` and events
// at the given times; each test drives the states' clock itself.
class AnimationStateTests : public LegacyAnimationTest
{
protected:
    void SetUp() override
    {
        InstallRecordingEventHooks();
        m_GameObject = &NewGameObject("Animated");
        m_Script = &AddScript(*m_GameObject);
        m_Owner = &Add<Animation>(*m_GameObject);
    }

    AnimationClip& Clip(float begin, float end, std::initializer_list<float> events)
    {
        AnimationClip& clip = NewClip("Clip");
        FloatCurve curve;
        curve.path = "";
        curve.attribute = "m_Speed";
        curve.classID = BindingFixture::kClassID;
        curve.curve.AddKey(KeyframeTpl<float>(begin, 0.0f));
        curve.curve.AddKey(KeyframeTpl<float>(end, 1.0f));
        clip.GetFloatCurves().push_back(curve);
        for (float time : events)
        {
            AnimationEvent event;
            event.time = time;
            event.functionName = "OnEvent";
            clip.GetEvents().push_back(event);
        }
        clip.AwakeFromLoad(kDefaultAwakeFromLoad);
        return clip;
    }

    // Destroys the state made by the call before, so a reference from that call must not be used
    // again.
    AnimationState& State(AnimationClip& clip, int wrapMode)
    {
        // Enabling takes the current time as the last update's.
        m_Now = GetTimeSource().GetCurTime();
        m_State = std::make_unique<AnimationState>();
        m_State->Init(clip.GetName(), &clip, m_Now, wrapMode, false);
        m_State->SetEnabled(true);
        m_State->SetWeightImmediate(1.0f, false);
        return *m_State;
    }

    // The state gets the running total, and its step is the difference to its last update. The
    // result is 1 in the update where the state stops itself and 0 while it plays on, as the once
    // test shows.
    int Advance(double seconds)
    {
        m_Now += seconds;
        return m_State->UpdateTime(m_Now, *m_Owner);
    }

    std::vector<float> Fired() const
    {
        std::vector<float> times;
        for (const RecordedEvent& event : RecordedEvents())
            times.push_back(event.time);
        return times;
    }

    double m_Now = 10.0;
    Kemra::GameObject* m_GameObject = nullptr;
    Kemra::Component* m_Script = nullptr;
    Animation* m_Owner = nullptr;
    std::unique_ptr<AnimationState> m_State;
};
}

TEST_F(AnimationStateTests, ALoopWrapsByTheAccumulatedTimeAndFiresBothSidesOfTheEnd)
{
    AnimationState& state = State(Clip(0.0f, 1.0f, {0.0f, 0.05f, 0.2f, 0.5f, 0.95f, 1.0f}), StateWrap::kLoop);
    state.SetTime(0.9);
    RecordedEvents().clear();
    // 0.9 + 0.2 = 1.1 wraps to 0.1. The step covers 0.95 and 1.0 before the end, then 0.0 and 0.05
    // after it; 0.2 is not reached.
    Advance(0.2);
    EXPECT_NEAR(0.1f, state.GetWrappedTime(), 1e-5f);
    const std::vector<float> expected = {0.95f, 1.0f, 0.0f, 0.05f};
    EXPECT_EQ(expected, Fired());
    EXPECT_EQ(RecordedEvents()[0].sender, &state);
    EXPECT_EQ(m_Script->GetInstanceID(), RecordedEvents()[0].componentID);
}

TEST_F(AnimationStateTests, AnEventOnAPingPongTurningPointFiresOncePerTurn)
{
    AnimationState& state = State(Clip(0.0f, 1.0f, {0.0f, 1.0f}), StateWrap::kPingPong);
    RecordedEvents().clear();
    // Ten steps make 2.5 seconds. The fourth ends on the turn at 1 and the eighth on the turn at
    // 0, where the arriving and the leaving step both touch the event.
    for (int i = 0; i < 10; ++i)
        Advance(0.25);
    // Forward to 1 (the end fires once), back to 0 (the start fires once), forward to 0.5.
    const std::vector<float> expected = {0.0f, 1.0f, 0.0f};
    EXPECT_EQ(expected, Fired());
    EXPECT_NEAR(0.5f, state.GetWrappedTime(), 1e-5f);
}

TEST_F(AnimationStateTests, SettingTheTimeOntoAnEventFiresItAtTheNextUpdate)
{
    AnimationState& state = State(Clip(0.0f, 1.0f, {0.5f}), StateWrap::kLoop);
    state.SetTime(0.5);
    // The step runs from 0.5 to 0.51, so its start has to count as inside for the event to fire.
    Advance(0.01);
    const std::vector<float> expected = {0.5f};
    EXPECT_EQ(expected, Fired());
}

TEST_F(AnimationStateTests, ReissuingAFadeNeverSlowsItDown)
{
    AnimationState& state = State(Clip(0.0f, 1.0f, {}), StateWrap::kLoop);
    state.SetWeightImmediate(0.0f, false);
    state.FadeTo(1.0f, 0.5f, false);
    // The first fade moves 2 per second, this one would move 0.5. After 0.25 seconds the faster
    // rate gives 0.5, the slower would give 0.125.
    state.FadeTo(1.0f, 2.0f, false);
    Advance(0.25);
    EXPECT_NEAR(0.5f, state.GetWeight(), 1e-5f);
}

TEST_F(AnimationStateTests, AFadeOfAThousandthOrLessCompletesInTheNextUpdate)
{
    AnimationState& state = State(Clip(0.0f, 1.0f, {}), StateWrap::kLoop);
    // The last argument makes the state stop when the fade ends, so the update answers 1 and the
    // state is off.
    state.FadeTo(0.0f, 0.001f, true);
    EXPECT_EQ(1, Advance(0.01));
    EXPECT_FALSE(state.GetEnabled());
    EXPECT_EQ(0.0f, state.GetWeight());
}

TEST_F(AnimationStateTests, AOnceStateWithoutFadeOutStopsInTheUpdatePastItsEnd)
{
    AnimationState& state = State(Clip(0.0f, 1.0f, {}), StateWrap::kOnce);
    EXPECT_EQ(0, Advance(0.9));
    EXPECT_TRUE(state.GetEnabled());
    EXPECT_EQ(1, Advance(0.2));
    EXPECT_FALSE(state.GetEnabled());
}

namespace
{
// The hook is a plain function pointer and cannot capture, so the state to stop reaches the
// handler through this variable; null leaves the speed alone.
AnimationState* s_PauseTarget = nullptr;

void PauseOnEvent(AnimationEvent& event, Kemra::Component& component)
{
    RecordedEvents().push_back({event.time, component.GetInstanceID(), event.stateSender});
    // The size is read after the push, so it is the first recorded event that stops the state.
    if (s_PauseTarget != nullptr && RecordedEvents().size() == 1)
        s_PauseTarget->SetSpeed(0.0f);
}
}

TEST_F(AnimationStateTests, AHandlerThatStopsTheSpeedPausesOnItsEventAndPlayContinuesWithTheNext)
{
    AnimationState& state = State(Clip(0.0f, 1.0f, {0.2f, 0.4f, 0.6f}), StateWrap::kLoop);
    AnimationEventHooks hooks{};
    hooks.callOnScriptComponent = &PauseOnEvent;
    SetAnimationEventHooks(&hooks);
    s_PauseTarget = &state;
    // Without the handler the time would reach 0.3; setting the speed to 0 inside the event holds
    // it at the event's 0.2.
    Advance(0.3);
    s_PauseTarget = nullptr;
    EXPECT_EQ(0.2f, state.GetWrappedTime());
    Advance(0.3);
    EXPECT_EQ(0.2f, state.GetWrappedTime());
    state.SetSpeed(1.0f);
    // Goes from 0.2 to 0.5: 0.4 fires, 0.2 does not fire twice, and 0.6 still lies ahead.
    Advance(0.3);
    const std::vector<float> expected = {0.2f, 0.4f};
    EXPECT_EQ(expected, Fired());
    EXPECT_NEAR(0.5f, state.GetWrappedTime(), 1e-5f);
}

TEST_F(AnimationStateTests, EnablingAfterAPauseDoesNotJumpTheTime)
{
    AnimationState& state = State(Clip(0.0f, 1.0f, {}), StateWrap::kLoop);
    state.SetEnabled(false);
    m_Now = GetTimeSource().GetCurTime() + 5.0;
    state.SetEnabled(true);
    // Enabling took the current time: the next update measures from there.
    state.UpdateTime(GetTimeSource().GetCurTime() + 0.25, *m_Owner);
    // The time was 0 when the state was disabled, so the quarter second since enabling is all it
    // has gained.
    EXPECT_NEAR(0.25, state.GetTime(), 1e-6);
}

TEST_F(AnimationStateTests, AZeroLengthRangeMapsEveryTimeToItsBegin)
{
    for (int wrapMode : {StateWrap::kLoop, StateWrap::kPingPong})
    {
        // A range without length leaves nothing to divide by when wrapping; the time must stay 0.5
        // and not become NaN.
        AnimationState& state = State(Clip(0.5f, 0.5f, {0.5f}), wrapMode);
        EXPECT_EQ(0.5f, state.GetClipRange().first);
        EXPECT_EQ(0.5f, state.GetClipRange().second);
        for (int i = 0; i < 4; ++i)
            Advance(0.3);
        EXPECT_EQ(0.5f, state.GetWrappedTime()) << wrapMode;
        EXPECT_FALSE(std::isnan(state.GetTime()));
        state.SetSpeed(-1.0f);
        EXPECT_EQ(0.5f, AnimationState::WrapTime(7.0f, state.GetClipRange(), wrapMode));
    }
}

TEST_F(AnimationStateTests, WrapTimeMapsEachMode)
{
    // A begin other than 0 shows that the offset counts. With length 2, loop takes 0.5 to 1 +
    // (-0.5 mod 2) = 2.5, and ping-pong takes 5.5 to 1 + (4.5 mod 4) = 1.5.
    const std::pair<float, float> range(1.0f, 3.0f);
    struct Case
    {
        float t;
        int mode;
        float expected;
    };
    const Case cases[] = {
        {2.0f, StateWrap::kLoop, 2.0f},
        {3.5f, StateWrap::kLoop, 1.5f},
        {0.5f, StateWrap::kLoop, 2.5f},
        {3.5f, StateWrap::kPingPong, 2.5f},
        {5.5f, StateWrap::kPingPong, 1.5f},
        {3.5f, StateWrap::kOnce, 3.0f},
        {0.5f, StateWrap::kClampForever, 1.0f},
        {7.0f, StateWrap::kDefault, 7.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, AnimationState::WrapTime(c.t, range, c.mode)) << c.t << " " << c.mode;
}

TEST_F(AnimationStateTests, AnUnknownWrapModeLogsAndRunsOnUnwrappedWithoutEvents)
{
    AnimationState& state = State(Clip(0.0f, 1.0f, {0.5f}), 3);
    LogCapture log;
    Advance(1.5);
    EXPECT_TRUE(log.Contains("Unknown wrapMode"));
    // The time runs past the end at 1 unwrapped, and although the step crosses 0.5 no event fires.
    EXPECT_NEAR(1.5f, state.GetWrappedTime(), 1e-5f);
    EXPECT_TRUE(Fired().empty());
}
