/*
 * Checks the Animation component by running whole player-loop frames and reading back its states,
 * queue and list membership. The fixture starts the frame driver before anything else and makes
 * one game object. A test then builds clips, adds a component that refers to them, starts playback
 * and lets time pass. Time passes through Frame(), which drives whatever is in
 * LegacyAnimationLists, or through Tick() with an absolute time where the queue is tested alone.
 * Expected times are multiples of the frame length, so the frame and fixed-step constants and the
 * loop counts belong together.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/LegacyAnimationLists.h"
#include "Runtime/Graphics/RendererClasses.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Tests/Runtime/Animation/LegacyAnimationTestSupport.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/PlayerLoopFrames.h"

namespace
{
// The script-component tests' clock: frames of 1/64 s, fixed steps of 1/32 s.
constexpr double kFrame = 1.0 / 64.0;
// One fixed step spans exactly two frames. Both lengths are powers of two and so exact in floating
// point, which keeps rounding out of the count of steps in a given number of frames.
constexpr float kFixedStep = 1.0f / 32.0f;
class AnimationComponentTests : public LegacyAnimationTest
{
protected:
    void SetUp() override
    {
        // A fatal assertion inside a helper returns from that helper alone. The macro makes SetUp
        // stop as well, instead of running frames on a driver that failed to start.
        ASSERT_NO_FATAL_FAILURE(m_Frames.Start());
        // These frames run before the game object exists, so the clock has moved on but no
        // component under test has taken part.
        Frame();
        Frame();
        m_GameObject = &NewGameObject("Animated");
    }

    void TearDown() override
    {
        // The base class tears down while the frame driver is still started, and the driver stops
        // last, mirroring its place at the head of SetUp.
        LegacyAnimationTest::TearDown();
        m_Frames.Stop();
    }

    void Frame() { m_Frames.Frame(); }

    // Builds a clip that ramps m_Speed from 0 to 1. The second key sits at the given length and
    // thereby sets the clip's length: 1.5f gives GetLength() == 1.5f.
    AnimationClip& Clip(const char* name, float length, int wrapMode)
    {
        AnimationClip& clip = NewClip(name);
        FloatCurve curve;
        curve.attribute = "m_Speed";
        curve.classID = BindingFixture::kClassID;
        curve.curve.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
        curve.curve.AddKey(KeyframeTpl<float>(length, 1.0f));
        clip.GetFloatCurves().push_back(curve);
        clip.SetWrapMode(wrapMode);
        // Comes after the curve and wrap mode are in place. A test that changes the clip
        // afterwards, for example by adding events, calls it again.
        clip.AwakeFromLoad(kDefaultAwakeFromLoad);
        return clip;
    }

    // Adds the component to m_GameObject with the clips in the given order, the first one also
    // being the default clip. Nothing is played here: the test calls Play(), or AwakeFromLoad()
    // when playAutomatically is set.
    Animation& Component(std::initializer_list<AnimationClip*> clips, bool playAutomatically = false)
    {
        Animation& animation = Add<Animation>(*m_GameObject);
        for (AnimationClip* clip : clips)
            animation.GetClipReferences().push_back(PPtr<AnimationClip>(clip));
        // The list must hold at least one clip, because dereferencing begin() of an empty
        // initializer_list is undefined.
        animation.GetClipReference() = PPtr<AnimationClip>(*clips.begin());
        animation.SetPlayAutomatically(playAutomatically);
        return animation;
    }

    // Compares addresses along the list, so it tells whether this very component is in it, not
    // merely one with equal content.
    bool Listed(Animation& animation, List<Animation>& list)
    {
        for (ListNode<Animation>& node : list)
            if (node.GetData() == &animation)
                return true;
        return false;
    }

    PlayerLoopFrames m_Frames{kFrame, kFixedStep};
    Kemra::GameObject* m_GameObject = nullptr;
};
}

TEST_F(AnimationComponentTests, PlayingOnLoadGivesTheDefaultStateFullWeightAndStopsTheOthers)
{
    AnimationClip& run = Clip("Run", 1.0f, StateWrap::kLoop);
    AnimationClip& jump = Clip("Jump", 1.0f, StateWrap::kLoop);
    Animation& animation = Component({&run, &jump}, true);
    // Jump is given a state that playback has to undo. Left at its defaults, it could pass the
    // last two checks without having been stopped.
    animation.GetState("Jump")->SetEnabled(true);
    animation.GetState("Jump")->SetWeight(0.5f);
    animation.AwakeFromLoad(kActivateAwakeFromLoad);
    EXPECT_TRUE(animation.GetState("Run")->GetEnabled());
    EXPECT_EQ(1.0f, animation.GetState("Run")->GetWeight());
    EXPECT_FALSE(animation.GetState("Jump")->GetEnabled());
    EXPECT_EQ(0.0f, animation.GetState("Jump")->GetWeight());
}

TEST_F(AnimationComponentTests, ANonLegacyClipGetsNoStateAndAWarning)
{
    AnimationClip& legacy = Clip("Legacy", 1.0f, StateWrap::kLoop);
    // The false argument makes this clip non-legacy, the one difference that matters between the
    // two.
    AnimationClip& modern = NewClip("Modern", false);
    // Capturing begins before the component exists, so the warning is caught whether it is logged
    // while the clips are added or when GetStateCount() is called.
    LogCapture log;
    Animation& animation = Component({&legacy, &modern});
    EXPECT_EQ(1, animation.GetStateCount());
    EXPECT_TRUE(log.Contains("The AnimationClip 'Modern' used by the Animation component 'Animated' must be marked as Legacy."));
}

TEST_F(AnimationComponentTests, ANormalComponentAdvancesOncePerFrameAndAPhysicsOneOncePerFixedStep)
{
    AnimationClip& clip = Clip("Run", 10.0f, StateWrap::kLoop);
    Animation& animation = Component({&clip});
    ASSERT_TRUE(animation.Play(Animation::kStopAllLayers));
    LegacyAnimationLists& lists = *LegacyAnimationLists::Get();
    EXPECT_TRUE(Listed(animation, lists.GetNormalList()));
    for (int i = 0; i < 4; ++i)
        Frame();
    // Four frames of 1/64 s give 0.0625 s.
    EXPECT_NEAR(4 * kFrame, animation.GetState("Run")->GetTime(), 1e-4);

    // Changing the mode while the state plays must move the component from one list to the other
    // at once, since no frame runs before the checks.
    animation.SetAnimatePhysics(true);
    EXPECT_TRUE(Listed(animation, lists.GetPhysicsList()));
    EXPECT_FALSE(Listed(animation, lists.GetNormalList()));
    // From here on the state measures fixed-step time.
    Frame();
    Frame();
    // The baselines are taken two frames, or one fixed step, after the switch. The differences
    // below therefore compare two fixed-step readings and leave out the changeover from frame
    // time.
    const double before = animation.GetState("Run")->GetTime();
    const int samples = animation.GetSampleCount();
    for (int i = 0; i < 8; ++i)
        Frame();
    // Eight frames of 1/64 s are four fixed steps.
    EXPECT_EQ(samples + 4, animation.GetSampleCount());
    EXPECT_NEAR(before + 8 * kFrame, animation.GetState("Run")->GetTime(), 1e-4);
}

TEST_F(AnimationComponentTests, ACrossFadeWithoutLengthSwitchesAtOnce)
{
    AnimationClip& run = Clip("Run", 1.0f, StateWrap::kLoop);
    AnimationClip& walk = Clip("Walk", 1.0f, StateWrap::kLoop);
    Animation& animation = Component({&run, &walk});
    animation.Play(Animation::kStopAllLayers);
    // The length is tiny but not zero: 0.001 s is still expected to count as no fade. No frame
    // runs before the checks, so the call itself has to set the weights to 1 and 0 and disable
    // Run.
    animation.CrossFade("Walk", 0.001f, Animation::kStopSameLayer);
    EXPECT_EQ(1.0f, animation.GetState("Walk")->GetWeight());
    EXPECT_FALSE(animation.GetState("Run")->GetEnabled());
    EXPECT_EQ(0.0f, animation.GetState("Run")->GetWeight());
}

TEST_F(AnimationComponentTests, QueuedClonesStartOneAfterTheOther)
{
    AnimationClip& attack = Clip("Attack", 2.0f, StateWrap::kOnce);
    Animation& animation = Component({&attack});
    animation.Play(Animation::kStopAllLayers);
    // Both clones are queued while the 2 s clip plays. Each waits for what runs before it, so they
    // should start about 2 s and 4 s after Play().
    AnimationState* first = animation.PlayQueued("Attack", 0.0f, Animation::kCompleteOthers, Animation::kStopSameLayer);
    AnimationState* second = animation.PlayQueued("Attack", 0.0f, Animation::kCompleteOthers, Animation::kStopSameLayer);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("Attack - Queued Clone", first->GetName());
    EXPECT_EQ(2u, animation.GetQueueLength());
    // Frames until each clone starts: the first when the clip has 0 s left,
    // the second when the first has.
    int frames = 0;
    // The limit of 1000 frames, about 15.6 s, ends the loop if the clone never starts. The check
    // after the loop then fails instead of the test hanging.
    while (!first->GetEnabled() && frames < 1000)
    {
        Frame();
        ++frames;
    }
    // 2 s is 128 frames of 1/64 s. The tolerance accepts about two frames either way, since a
    // start can be noticed only on a frame boundary.
    EXPECT_NEAR(2.0, frames * kFrame, 2 * kFrame);
    EXPECT_FALSE(second->GetEnabled());
    // Asked by the plain clip name at a moment when the enabled clone carries the longer "Queued
    // Clone" name.
    EXPECT_TRUE(animation.IsPlayingState("Attack"));
    EXPECT_EQ(1u, animation.GetQueueLength());
    // Counting restarts at the first clone's start, so the second wait is again one full clip
    // length and not 4 s.
    frames = 0;
    while (!second->GetEnabled() && frames < 1000)
    {
        Frame();
        ++frames;
    }
    EXPECT_NEAR(2.0, frames * kFrame, 2 * kFrame);
    EXPECT_EQ(0u, animation.GetQueueLength());
}

TEST_F(AnimationComponentTests, ACloneQueuedBehindALoopNeverStartsByItself)
{
    AnimationClip& idle = Clip("Idle", 1.0f, StateWrap::kLoop);
    Animation& animation = Component({&idle});
    animation.Play(Animation::kStopAllLayers);
    AnimationState* clone = animation.PlayQueued("Idle", 0.0f, Animation::kCompleteOthers, Animation::kStopSameLayer);
    const double now = GetTimeSource().GetCurTime();
    // Ticks take absolute times, here one second apart. That makes ten rounds of a 1 s loop, none
    // of which counts as the end the clone is waiting for.
    for (int i = 1; i <= 10; ++i)
        animation.Tick(now + i);
    EXPECT_FALSE(clone->GetEnabled());
    EXPECT_EQ(1u, animation.GetQueueLength());
}

TEST_F(AnimationComponentTests, StopThenTickDeletesTheClonesThatWaited)
{
    AnimationClip& idle = Clip("Idle", 1.0f, StateWrap::kLoop);
    Animation& animation = Component({&idle});
    animation.Play(Animation::kStopAllLayers);
    const double now = GetTimeSource().GetCurTime();
    // Play() is called once, before the loop, so from the second round on the clone is queued on a
    // component that has already been stopped. If waiting clones survived, five rounds would leave
    // six states and a queue of five instead of one state and an empty queue.
    for (int i = 0; i < 5; ++i)
    {
        animation.PlayQueued("Idle", 0.0f, Animation::kCompleteOthers, Animation::kStopSameLayer);
        animation.Stop();
        animation.Tick(now + i);
    }
    EXPECT_EQ(1, animation.GetStateCount());
    EXPECT_EQ(0u, animation.GetQueueLength());
}

TEST_F(AnimationComponentTests, NamesThatAreNotFoundLogAndPlayByNameStillAnswersTrue)
{
    AnimationClip& run = Clip("Run", 1.0f, StateWrap::kLoop);
    Animation& animation = Component({&run});
    LogCapture log;
    // The true result does not mean that something plays. For an unknown name the log message is
    // the sign of failure here, whereas PlayQueued() returns null, which its callers have to
    // check.
    EXPECT_TRUE(animation.PlayByName("Fly", Animation::kStopSameLayer));
    EXPECT_TRUE(log.Contains("The animation state Fly could not be played because it couldn't be found!\nPlease attach "
                             "an animation clip with the name 'Fly' or call this function only for existing animations."));
    EXPECT_EQ(nullptr, animation.PlayQueued("Fly", 0.0f, Animation::kCompleteOthers, Animation::kStopSameLayer));
}

TEST_F(AnimationComponentTests, CulledComponentsWaitUntilARendererBecomesVisible)
{
    AnimationClip& run = Clip("Run", 10.0f, StateWrap::kLoop);
    // The renderer goes on a child object, so the count of one below shows that culling also looks
    // beneath the component's own object.
    Kemra::GameObject& child = NewGameObject("Body", m_GameObject);
    MeshRenderer& renderer = Add<MeshRenderer>(child);
    Animation& animation = Component({&run});
    animation.SetCullingType(Animation::kCullByRenderers);
    animation.Play(Animation::kStopAllLayers);
    EXPECT_EQ(1u, animation.GetCullingRendererCount());
    LegacyAnimationLists& lists = *LegacyAnimationLists::Get();
    // The state is playing, yet the component stays out of the update list because its renderer
    // has not been reported visible. That is why the four frames leave its time at 0.
    EXPECT_FALSE(Listed(animation, lists.GetNormalList()));
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_EQ(0.0, animation.GetState("Run")->GetTime());
    // No frame runs after this call. Both the joining of the list and the jump from 0 to 0.0625 s
    // have to happen inside the notification.
    renderer.RendererBecameVisible();
    EXPECT_TRUE(Listed(animation, lists.GetNormalList()));
    // The catch-up tick runs at once, measuring from when the state started.
    EXPECT_NEAR(4 * kFrame, animation.GetState("Run")->GetTime(), 1e-4);
    renderer.RendererBecameInvisible();
    EXPECT_FALSE(Listed(animation, lists.GetNormalList()));
}

TEST_F(AnimationComponentTests, CullingWithoutAnyRendererNeverAdvances)
{
    AnimationClip& run = Clip("Run", 10.0f, StateWrap::kLoop);
    Animation& animation = Component({&run});
    animation.SetCullingType(Animation::kCullByRenderers);
    // Play() starts the state, but with no renderer there is nothing that could report becoming
    // visible, so its time stays at 0.
    animation.Play(Animation::kStopAllLayers);
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_EQ(0.0, animation.GetState("Run")->GetTime());
}

TEST_F(AnimationComponentTests, StoredCullingTypesTwoAndThreeReadAsOne)
{
    for (int stored : {2, 3})
    {
        Animation& animation = Add<Animation>(NewGameObject("Stored"));
        // Puts the value into the written bytes. The check is made on the copy, after reading, so
        // it covers old data being mapped to kCullByRenderers on load.
        animation.SetCullingType(stored);
        std::vector<uint8_t> bytes = WriteBytes(animation);
        Animation& copy = Add<Animation>(NewGameObject("Copy"));
        ReadBytes<StreamedReader>(bytes, copy);
        EXPECT_EQ(Animation::kCullByRenderers, copy.GetCullingType()) << stored;
    }
}

TEST_F(AnimationComponentTests, TheNetworkProviderBuildsTheStateListFirst)
{
    AnimationClip& run = Clip("Run", 1.0f, StateWrap::kLoop);
    Animation& animation = Component({&run});
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    ASSERT_NE(nullptr, provider);
    AnimationStateNetworkRecord record = {true, 0.25f, 0.5f};
    // This is the first use of the component's states: nothing has been played or looked up yet.
    // Without building the list first, the provider would have no state to put the record into.
    provider->SetStates(animation, &record, 1);
    AnimationStateNetworkRecord read = {};
    EXPECT_EQ(1, provider->GetStateCount(animation));
    provider->GetStates(animation, &read, 1);
    EXPECT_TRUE(read.enabled);
    // 0.25 and 0.5 are exact in binary, so plain equality holds after the round trip.
    EXPECT_EQ(0.25f, read.weight);
    EXPECT_EQ(0.5f, read.time);
}

TEST_F(AnimationComponentTests, APlayingClipMovesTheTransformAndTheFieldItsCurvesName)
{
    Kemra::GameObject& body = NewGameObject("Body", m_GameObject);
    BindingFixture& fixture = Add<BindingFixture>(body);
    AnimationClip& clip = NewClip("Rise");
    Vector3Curve position;
    // The path names the child object below the one carrying the component. Both curves use it,
    // one reaching the child's transform and the other a field of its BindingFixture.
    position.path = "Body";
    position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
    position.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(0.0f, 2.0f, 0.0f)));
    clip.GetPositionCurves().push_back(position);
    FloatCurve speed;
    speed.path = "Body";
    speed.attribute = "m_Speed";
    speed.classID = BindingFixture::kClassID;
    speed.curve.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
    speed.curve.AddKey(KeyframeTpl<float>(1.0f, 10.0f));
    clip.GetFloatCurves().push_back(speed);
    clip.SetWrapMode(StateWrap::kLoop);
    clip.AwakeFromLoad(kDefaultAwakeFromLoad);
    Animation& animation = Component({&clip});
    ASSERT_TRUE(animation.Play(Animation::kStopAllLayers));
    for (int i = 0; i < 20; ++i)
        Frame();
    // The expected values come from evaluating the same curves at the state's own time, so the
    // checks depend neither on the exact start frame nor on the curve's shape between its keys.
    const float time = animation.GetState("Rise")->GetWrappedTime();
    // Guards against a vacuous pass: at time 0 both curves are 0, which could match objects that
    // were never animated. Twenty frames are 0.3125 s, which leaves room for a late start.
    EXPECT_GT(time, 0.2f);
    EXPECT_NEAR(position.curve.EvaluateWithoutCache(time).y, body.GetTransformComponent()->GetLocalPosition().y, 1e-5f);
    EXPECT_NEAR(speed.curve.EvaluateWithoutCache(time), fixture.m_Speed, 1e-4f);
    // The position curve alone contributes here. The m_Speed curve adds neither a transform nor a
    // bit to the mask, although it targets the same object.
    ASSERT_EQ(1u, animation.GetAnimatedTransforms().size());
    EXPECT_EQ(body.GetTransformComponent(), animation.GetAnimatedTransforms()[0]);
    EXPECT_EQ((uint32_t)kLegacyBindPosition, animation.GetBindMask());
}

TEST_F(AnimationComponentTests, TwoPlayingStatesBlendByTheirWeights)
{
    Kemra::GameObject& body = NewGameObject("Body", m_GameObject);
    Add<BindingFixture>(body);
    // Both keys hold the same value, so the curve is constant and the blend result does not depend
    // on how far each state has played.
    auto clipAt = [&](const char* name, float value) -> AnimationClip& {
        AnimationClip& clip = NewClip(name);
        FloatCurve curve;
        curve.path = "Body";
        curve.attribute = "m_Speed";
        curve.classID = BindingFixture::kClassID;
        curve.curve.AddKey(KeyframeTpl<float>(0.0f, value));
        curve.curve.AddKey(KeyframeTpl<float>(1.0f, value));
        clip.GetFloatCurves().push_back(curve);
        clip.SetWrapMode(StateWrap::kLoop);
        clip.AwakeFromLoad(kDefaultAwakeFromLoad);
        return clip;
    };
    AnimationClip& low = clipAt("Low", 2.0f);
    AnimationClip& high = clipAt("High", 6.0f);
    Animation& animation = Component({&low, &high});
    animation.Play(Animation::kStopAllLayers);
    animation.Blend("High", 1.0f, 0.0f);
    // The weights are now 3 for Low and 1 for High, so the blend is (3 * 2 + 1 * 6) / 4 = 3. An
    // unnormalised sum would give 12, and clamping Low's weight to 1 would give 4.
    animation.GetState("Low")->SetWeight(3.0f);
    Frame();
    EXPECT_FLOAT_EQ(3.0f, static_cast<BindingFixture*>(body.QueryComponentByType(BindingFixture::kClassID))->m_Speed);
}

TEST_F(AnimationComponentTests, AClipCollectsItselfAndItsLengthIsTheEndOfItsRange)
{
    AnimationClip& clip = Clip("Run", 1.5f, StateWrap::kLoop);
    const dynamic_array<PPtr<AnimationClip>> clips = clip.CollectClips();
    ASSERT_EQ(1u, clips.size());
    EXPECT_EQ(&clip, (AnimationClip*)clips[0]);
    EXPECT_EQ(1.5f, clip.GetLength());
}

namespace
{
// The event hook is a plain function pointer and cannot capture anything, so the test hands over
// its two components through these variables.
Animation* s_Disabled = nullptr;
Animation* s_Enabled = nullptr;

// Disables one component and enables another from inside a tick.
void SwitchComponentsOnEvent(AnimationEvent& event, Kemra::Component&)
{
    (void)event;
    if (s_Disabled != nullptr)
        s_Disabled->SetEnabled(false);
    if (s_Enabled != nullptr)
        s_Enabled->SetEnabled(true);
    // Clearing both makes the switch happen once. Later events find null and change nothing, and
    // no pointer to a component outlives its use.
    s_Disabled = nullptr;
    s_Enabled = nullptr;
}
}

TEST_F(AnimationComponentTests, ComponentsLeavingOrJoiningDuringAPassWaitForTheNext)
{
    AnimationClip& clip = Clip("Run", 10.0f, StateWrap::kLoop);
    AnimationEvent event;
    event.time = 0.01f;
    event.functionName = "Switch";
    clip.GetEvents().push_back(event);
    // Clip() has already awakened the clip, so this second call follows the added event.
    clip.AwakeFromLoad(kDefaultAwakeFromLoad);
    AnimationEventHooks hooks{};
    hooks.callOnScriptComponent = &SwitchComponentsOnEvent;
    SetAnimationEventHooks(&hooks);

    Kemra::GameObject& second = NewGameObject("Second");
    Kemra::GameObject& third = NewGameObject("Third");
    Animation& first = Component({&clip});
    // Events are delivered to script components, so without one on this object the hook would not
    // be called.
    AddScript(*m_GameObject);
    // Listed first, so its event comes before the others' ticks.
    first.Play(Animation::kStopAllLayers);
    // Does for another game object what Component() does for m_GameObject, and starts playback
    // too. Its clip has no events, so the switch can come from the first component alone.
    auto animated = [&](Kemra::GameObject& gameObject) -> Animation& {
        Animation& animation = Add<Animation>(gameObject);
        animation.GetClipReferences().push_back(PPtr<AnimationClip>(&Clip("Idle", 10.0f, StateWrap::kLoop)));
        animation.GetClipReference() = animation.GetClipReferences()[0];
        animation.Play(Animation::kStopAllLayers);
        return animation;
    };
    Animation& later = animated(second);
    Animation& joining = animated(third);
    // It has been played but is disabled before the pass, so enabling it from the hook is what
    // brings it back into the list.
    joining.SetEnabled(false);
    s_Disabled = &later;
    s_Enabled = &joining;
    const int laterSamples = later.GetSampleCount();
    const int joiningSamples = joining.GetSampleCount();
    // The first component's event (at 0.01 s) fires in the first frame.
    Frame();
    // The pass had not reached this component when the hook disabled it, so it must be skipped
    // already in this frame.
    EXPECT_EQ(laterSamples, later.GetSampleCount());
    // Enabled in the middle of the pass, it must not be sampled until the next one. The second
    // frame then adds exactly one sample.
    EXPECT_EQ(joiningSamples, joining.GetSampleCount());
    Frame();
    EXPECT_EQ(laterSamples, later.GetSampleCount());
    EXPECT_EQ(joiningSamples + 1, joining.GetSampleCount());
}
