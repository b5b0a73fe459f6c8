/*
 * Tests the mixer runtime at three levels: the plain sample and curve functions on hand-made
 * buffers, whole runtimes inside a manually rendered kit, and the validation of definition blocks.
 * The runtime tests change a small two-group builder, turn it into a block and create a runtime
 * from it, then drive it with updates and rendered blocks. The runtime and its definition travel
 * separately, so the fixture keeps the block alive beside the runtime and wraps it in a new view
 * for each call. Many tests run through a table of rows and name the row in the failure message.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/FMOD/fmod.hpp"
#include "Platform/FMOD/FMODTesting.h"
#include "Runtime/Audio/AudioMixerDefinition.h"
#include "Runtime/Audio/AudioMixerEffects.h"
#include "Runtime/Audio/AudioMixerMath.h"
#include "Runtime/Audio/AudioMixerRuntime.h"
#include "Runtime/Core/MemoryManager.h"
#include "Tests/Platform/FMOD/KitTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Parameters: 0 top volume, 1 top pitch, then per further group its volume and pitch.
MixerDefinitionBuilder TwoGroupMixer(float childVolume = 0.0f)
{
    MixerDefinitionBuilder mixer;
    MixerGroupDescription top;
    top.name = "Master";
    top.volumeParameter = 0;
    top.pitchParameter = 1;
    top.guid[0] = 1;
    MixerGroupDescription child;
    child.name = "Music";
    // An index into mixer.groups, so the child hangs under "Master".
    child.parent = 0;
    child.volumeParameter = 2;
    child.pitchParameter = 3;
    child.guid[0] = 2;
    mixer.groups = {top, child};
    mixer.parameterCount = 4;
    // A snapshot is its values in parameter order, its curve type and its overrides. childVolume
    // is in decibels and lands in slot 2, the child's volume parameter.
    mixer.snapshots.push_back({{0.0f, 1.0f, childVolume, 1.0f}, 0, {}});
    return mixer;
}

// Holds at most one runtime together with the block it was built from. Both change only through
// Create and Destroy, which keeps them matched.
class MixerRuntimeTest : public ManualKit
{
protected:
    void SetUp() override
    {
        ManualKit::SetUp();
        Init();
    }
    void TearDown() override
    {
        // The runtime is released through m_System, so it has to go before the kit does.
        Destroy();
        ManualKit::TearDown();
    }

    AudioMixerRuntime* Create(const MixerDefinitionBuilder& builder, bool autoSuspend = false, int snapshot = 0)
    {
        // Comes before m_Block is replaced: Destroy describes the old runtime through the block,
        // and a new block would give it the wrong definition.
        Destroy();
        m_Block = builder.Build();
        // The size is in bytes, four for each 32-bit word. The result is null for a refused
        // definition, and tests check for that.
        m_Runtime = CreateAudioMixerRuntime(m_Block.data(), m_Block.size() * 4, m_System, kMemAudio, snapshot,
            autoSuspend);
        return m_Runtime;
    }
    void Destroy()
    {
        if (m_Runtime != nullptr)
            DestroyAudioMixerRuntime(m_Runtime, Definition(), m_System, kMemAudio);
        // Cleared so that a second call does nothing; TearDown calls this even when a test never
        // made a runtime.
        m_Runtime = nullptr;
    }
    MixerDefinition Definition() const { return MixerDefinition(m_Block.data()); }
    // The seconds move a snapshot transition forward. Needs a runtime, since m_Runtime is
    // dereferenced unchecked.
    void Update(float seconds = 0.0f, float threshold = 0.0f)
    {
        UpdateAudioMixerRuntime(Definition(), *m_Runtime, seconds, m_System, threshold);
    }
    // Reads the active flag on the DSP head of the top group. Suspending the mixer turns this flag
    // off, which stops the whole tree below it.
    bool HeadActive()
    {
        FMOD::DSP* head = nullptr;
        m_Runtime->groups[0].channelGroup->getDSPHead(&head);
        bool active = false;
        head->getActive(&active);
        return active;
    }
    // A looping mono sound of constant level `level`.
    FMOD::Sound* Constant(float level)
    {
        // 4800 samples at 48 kHz are a tenth of a second, so the sound has to loop to fill the
        // renders. The cast truncates: 0.5 becomes 16383, which is why the tests allow a small
        // tolerance.
        std::vector<int16_t> samples(4800, int16_t(level * 32767.0f));
        return CreateFromMemory(MakeWav(samples, 1, 48000), FMOD_LOOP_NORMAL);
    }

    // Must stay unchanged while m_Runtime lives, as Definition() points into it.
    std::vector<uint32_t> m_Block;
    // Null before the first Create, after Destroy and after a refused definition.
    AudioMixerRuntime* m_Runtime = nullptr;
};
}

TEST(MixerMath, DecibelsBecomeGainsThroughTheFastPower)
{
    // The expected values pin the approximation, not the exact power: 10^(-6 / 20) is 0.5011872,
    // which is off by more than the tolerance of 1e-6. Likewise -80 dB would be 0.0001 exactly,
    // but from there down the gain must be 0.
    const struct
    {
        float decibels;
        float gain;
    } rows[] = {{-6.0f, 0.5010595f}, {-80.0f, 0.0f}, {-100.0f, 0.0f}, {0.0f, 1.0f}};
    for (const auto& row : rows)
        EXPECT_NEAR(row.gain, MixerDecibelsToGain(row.decibels), 1e-6f) << row.decibels;
}

TEST(MixerMath, BallisticsAt48kHz)
{
    FaderState state{};
    SetupFaderForRate(state, 48000);
    EXPECT_NEAR(0.000303899f, state.attack, 2e-9f);
    EXPECT_NEAR(0.99997317f, state.releaseFactor, 1e-8f);
    EXPECT_NEAR(0.999977194f, state.decayFactor, 1e-8f);
    // The hold is counted in frames: 96000 at 48 kHz is two seconds.
    EXPECT_EQ(96000, state.holdLength);
}

TEST(MixerMath, SnapshotCurvesAtHalfway)
{
    // Going from 0 to 1, type 2 squares the position (0.5 gives 0.25) and type 3 takes its root
    // (0.7071). Type 4 has already reached the end value, while type 5 still has the start value.
    const struct
    {
        int type;
        float value;
    } rows[] = {{0, 0.5f}, {1, 0.5f}, {2, 0.25f}, {3, 0.7071068f}, {4, 1.0f}, {5, 0.0f}, {6, 0.0f}};
    for (const auto& row : rows)
        EXPECT_NEAR(row.value, MixerTransitionValue(row.type, 0.0f, 1.0f, 0.5f), 1e-6f) << row.type;
    // The jumping curves still meet both ends: at position 0 the early jump has not happened yet,
    // and at position 1 the late one has.
    EXPECT_EQ(0.0f, MixerTransitionValue(kMixerCurveJumpAtStart, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(1.0f, MixerTransitionValue(kMixerCurveJumpAtEnd, 0.0f, 1.0f, 1.0f));
}

TEST(FaderMeter, RampsToItsTargetAndPassesNearUnity)
{
    // Zeroed, so the first ramp starts from gain 0.
    FaderState state{};
    state.flags = kFaderFlagFader;
    // Each block ramps from the kept gain towards the target, and the first frame still has the
    // old gain. Target 0.5 over 4 frames steps by 0.125: 0, 0.125, 0.25, 0.375. At target 1 the
    // block passes through untouched and the kept gain does not move, so the third block starts
    // from 0.5 again and steps by -0.0625 towards 0.25.
    const struct
    {
        float target;
        std::vector<float> frames;
    } steps[] = {
        {0.5f, {0.0f, 0.125f, 0.25f, 0.375f}},
        {1.0f, {1.0f, 1.0f, 1.0f, 1.0f}},
        {0.25f, {0.5f, 0.4375f, 0.375f, 0.3125f}},
    };
    for (const auto& step : steps)
    {
        state.targetGain = step.target;
        // With an input of ones the output is the gain itself. The same buffer serves as input and
        // output, so processing in place is covered too.
        std::vector<float> block(4, 1.0f);
        FaderMeterProcess(state, block.data(), block.data(), 4, 1);
        for (size_t k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(step.frames[k], block[k]) << "target " << step.target << " frame " << k;
    }
}

TEST(FaderMeter, MetersPeakAndEnvelopeOverChannels)
{
    FaderState state{};
    SetupFaderForRate(state, 48000);
    // Only the meter is on, so the samples must come out unchanged.
    state.flags = kFaderFlagMeter;
    // Two interleaved stereo frames, (0.25, -0.75) and (0.1, 0.2). The loudest magnitude is 0.75
    // on the second channel.
    const std::vector<float> block = {0.25f, -0.75f, 0.1f, 0.2f};
    std::vector<float> out(4);
    FaderMeterProcess(state, block.data(), out.data(), 2, 2);
    EXPECT_EQ(block, out);
    EXPECT_FLOAT_EQ(0.75f, state.meteredHeldPeak);
    // The second frame is quieter, so the plain peak has decayed by one release step, while the
    // held peak above still stands at 0.75.
    EXPECT_NEAR(0.75f * 0.99997317f, state.meteredPeak, 1e-6f);
    EXPECT_GT(state.meteredEnvelope, 0.0f);
    EXPECT_EQ(96000 - 1, state.channels[1].peakHold) << "held at the first frame, one down at the second";
}

// Mono and stereo run through their own fast loops; a block with one more,
// silent, channel takes the general one. The silent channel changes neither
// the maxima nor the detector, so both must agree to the bit, through holds
// that run out and values that decay, rise and tie.
TEST(FaderMeter, FastChannelLoopsAgreeWithTheGeneralOne)
{
    for (const int channels : {1, 2})
    {
        const unsigned int frames = 700;
        std::vector<float> narrow(size_t(frames) * size_t(channels));
        // Zero-filled, and the loop below writes only the first channels, so the last one stays
        // silent.
        std::vector<float> wide(size_t(frames) * size_t(channels + 1), 0.0f);
        for (unsigned int k = 0; k < frames; ++k)
            for (int c = 0; c < channels; ++c)
            {
                // Loud and quiet bursts with a tie every 50 frames, then a
                // silence long enough for the held values to reach their floor.
                const float burst = (k / 90) % 2 == 0 ? 1.0f : 0.01f;
                // The channel number shifts the phase, so stereo channels differ, except at every
                // 50th frame, where both are exactly 0.5.
                const float signal = k % 50 == 0 ? 0.5f : burst * std::sin(0.07f * float(k) + float(c));
                const float x = k < 400 ? signal : 0.0f;
                narrow[size_t(k) * size_t(channels) + size_t(c)] = x;
                wide[size_t(k) * size_t(channels + 1) + size_t(c)] = x;
            }
        FaderState fast{};
        SetupFaderForRate(fast, 48000);
        // Much faster than the real 48 kHz values, under which neither holds nor decays would run
        // out within 700 frames.
        fast.attack = 0.1f;
        fast.releaseFactor = 0.9f;
        fast.decayFactor = 0.9f;
        fast.holdLength = 7;
        // All three flags are set, so that the gain ramp, the meters and the suspend level are
        // compared in one pass.
        fast.flags = kFaderFlagFader | kFaderFlagMeter | kFaderFlagAutoSuspend;
        // Copied after the whole setup, so both runs start from the same state.
        FaderState general = fast;
        std::vector<float> fastOut(narrow.size()), generalOut(wide.size());
        // The states carry over from one target to the next, so later passes also start with
        // leftover gains, peaks and running holds.
        for (const float target : {0.5f, 0.8f, 0.3f})
        {
            fast.targetGain = general.targetGain = target;
            FaderMeterProcess(fast, narrow.data(), fastOut.data(), frames, channels);
            FaderMeterProcess(general, wide.data(), generalOut.data(), frames, channels + 1);
            for (int c = 0; c < channels; ++c)
            {
                const FaderMeterChannel& a = fast.channels[c];
                const FaderMeterChannel& b = general.channels[c];
                // Exact comparison on purpose: a tolerance would hide a loop that does its
                // arithmetic in another order.
                EXPECT_EQ(b.peak, a.peak) << channels << " channels, channel " << c;
                EXPECT_EQ(b.heldPeak, a.heldPeak) << channels << " channels, channel " << c;
                EXPECT_EQ(b.envelope, a.envelope) << channels << " channels, channel " << c;
                EXPECT_EQ(b.heldEnvelope, a.heldEnvelope) << channels << " channels, channel " << c;
                EXPECT_EQ(b.peakHold, a.peakHold) << channels << " channels, channel " << c;
                EXPECT_EQ(b.envelopeHold, a.envelopeHold) << channels << " channels, channel " << c;
            }
            EXPECT_EQ(general.suspendLevel, fast.suspendLevel) << channels;
            EXPECT_EQ(general.meteredPeak, fast.meteredPeak) << channels;
            EXPECT_EQ(general.meteredHeldPeak, fast.meteredHeldPeak) << channels;
            EXPECT_EQ(general.meteredEnvelope, fast.meteredEnvelope) << channels;
            EXPECT_EQ(general.meteredHeldEnvelope, fast.meteredHeldEnvelope) << channels;
        }
        // The last 300 frames are silent. After a hold of 7, about 293 steps of 0.9 bring a peak
        // of 1 down to roughly 4e-14.
        EXPECT_LT(fast.channels[0].heldPeak, 1e-13f) << "the test reaches the decay's floor";
    }
}

TEST(DuckVolume, SteadyStateGainFollowsTheSidechain)
{
    const struct
    {
        float sidechain;
        float gain;
    } rows[] = {{1.0f, 0.5623413f}, {0.5f, 0.7548493f}, {0.0f, 1.0f}};
    for (const auto& row : rows)
    {
        DuckVolumeState duck{};
        ResetDuckVolume(duck);
        // With no attack and no release time the gain settles within the single block, so the row
        // can be compared directly.
        duck.parameters[DuckVolumeState::kAttackTime] = 0.0f;
        duck.parameters[DuckVolumeState::kReleaseTime] = 0.0f;
        // 64 samples are 32 stereo frames, matching the counts passed below.
        std::vector<float> in(64, 0.5f), side(64, row.sidechain), out(64);
        DuckVolumeProcess(duck, in.data(), side.data(), out.data(), 32, 2, 48000);
        EXPECT_NEAR(row.gain, duck.gain, 1e-5f) << row.sidechain;
        // The last sample shows the settled gain: for a full sidechain 0.5 * 0.5623413 is about
        // 0.281.
        EXPECT_NEAR(0.5f * row.gain, out.back(), 1e-5f) << row.sidechain;
    }
}

TEST(SendReceive, SendAddsARampedLevelAndReceiveAddsTheBuffer)
{
    SendState send;
    send.level = 0.0f;
    // The level moves from 0 to 1 across the block. In four frames that is a step of 0.25, and the
    // first frame still uses the old level.
    send.target.store(1.0f);
    // The send adds to the shared buffer instead of overwriting it, so the buffer must start at
    // zero.
    std::vector<float> in(4, 1.0f), out(4), shared(4, 0.0f);
    SendProcess(send, in.data(), out.data(), shared.data(), 4, 1);
    EXPECT_EQ(in, out);
    EXPECT_EQ((std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}), shared);
    // The receive adds the shared buffer to its own input: 1 + 0.25 gives 1.25 in the second
    // frame.
    ReceiveProcess(in.data(), shared.data(), out.data(), 4, 1);
    EXPECT_EQ((std::vector<float>{1.0f, 1.25f, 1.5f, 1.75f}), out);
}

TEST_F(MixerRuntimeTest, AGroupIsHeardAtItsVolumeOnceRouted)
{
    ASSERT_NE(nullptr, Create(TwoGroupMixer(-6.0206f)));
    // Groups are found by all four words of their identifier. This one matches the child in
    // TwoGroupMixer, group index 1.
    const uint32_t music[4] = {2, 0, 0, 0};
    FMOD::ChannelGroup* output = GetGroupOutput(Definition(), *m_Runtime, music);
    ASSERT_EQ(m_Runtime->groups[1].channelGroup, output);
    float mixerVolume = 0.0f;
    output->getMixerVolume(&mixerVolume);
    EXPECT_NEAR(0.5f, mixerVolume, 1e-3f) << "the fader's gain also reaches the kit as the mixer volume";
    FMOD::Channel* channel = nullptr;
    // Paused until it sits in the mixer's group, or the first block could be heard outside it.
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, Constant(0.5f), true, &channel));
    channel->setChannelGroup(output);
    channel->setPaused(false);
    Render(1024);
    EXPECT_NEAR(0.0f, Render(1024)[2000], 1e-6f) << "unrouted, the mixer sits under the muted group";

    FMOD::ChannelGroup* master = nullptr;
    m_System->getMasterChannelGroup(&master);
    RouteMixerOutput(*m_Runtime, master);
    Render(1024); // the fader's first block ramps from its zeroed gain
    const std::vector<float> out = Render(1024);
    // Level 0.5 times a fader gain of about 0.5. Output is interleaved stereo, so the two indices
    // are the left and right samples of frame 500.
    EXPECT_NEAR(0.25f, out[1000], 2e-3f);
    EXPECT_NEAR(0.25f, out[1001], 2e-3f);
    // An identifier that no group carries gives null, not a fallback group.
    const uint32_t unknown[4] = {9, 0, 0, 0};
    EXPECT_EQ(nullptr, GetGroupOutput(Definition(), *m_Runtime, unknown));
}

TEST_F(MixerRuntimeTest, TransitionsFollowTheSnapshotCurveAndItsOverrides)
{
    MixerDefinitionBuilder mixer = TwoGroupMixer();
    // Changes the child's volume and pitch. The override pairs a parameter index with a curve, so
    // parameter 3 leaves the square curve and jumps at the end.
    mixer.snapshots.push_back({{0.0f, 1.0f, -20.0f, 2.0f}, kMixerCurveSquare, {{3, kMixerCurveJumpAtEnd}}});
    ASSERT_NE(nullptr, Create(mixer));
    TransitionToSnapshot(Definition(), *m_Runtime, 1, 2.0f);
    Update(1.0f);
    // One of two seconds is position 0.5, squared 0.25, so the volume has covered a quarter of the
    // way from 0 to -20 dB and stands at -5.
    EXPECT_FLOAT_EQ(-20.0f * 0.25f, m_Runtime->values[2]) << "square curve at half way";
    EXPECT_FLOAT_EQ(1.0f, m_Runtime->values[3]) << "the override holds its start until the end";
    // The same update also carries the new value on to the fader of the group that uses the
    // parameter.
    EXPECT_FLOAT_EQ(MixerDecibelsToGain(-5.0f), m_Runtime->groups[1].faders[0].targetGain);
    Update(1.0f);
    EXPECT_FLOAT_EQ(-20.0f, m_Runtime->values[2]);
    EXPECT_FLOAT_EQ(2.0f, m_Runtime->values[3]);

    TransitionToSnapshot(Definition(), *m_Runtime, 0, 0.0f);
    // The transition call only sets the goal; values change in the next update, even one that adds
    // no time.
    Update(0.0f);
    EXPECT_EQ(1.0f, m_Runtime->progress) << "no duration completes at once";
    EXPECT_FLOAT_EQ(0.0f, m_Runtime->values[2]);
    EXPECT_FLOAT_EQ(1.0f, m_Runtime->groups[1].faders[0].targetGain);
}

TEST_F(MixerRuntimeTest, SuspendsWhenSilentAndWakesOnPlay)
{
    ASSERT_NE(nullptr, Create(TwoGroupMixer(), true));
    EXPECT_FALSE(HeadActive()) << "a new mixer with nothing playing starts suspended";

    FMOD::Channel* channel = nullptr;
    // Silent and left paused, so it is the channel's presence in the tree that wakes the mixer,
    // not its level.
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, Constant(0.0f), true, &channel));
    channel->setChannelGroup(m_Runtime->groups[1].channelGroup);
    Update(0.0f, 10000.0f);
    EXPECT_TRUE(HeadActive()) << "a playing channel in the tree wakes it";
    Update(0.0f, 10000.0f);
    // An update that finds the mixer playing sets the countdown back to its full 48000 frames.
    EXPECT_EQ(48000, m_Runtime->groups[0].faders[0].suspendCountdown);

    channel->stop();
    m_System->update();
    Update(0.0f, 10000.0f);
    EXPECT_TRUE(HeadActive()) << "awake for one second after it was last found playing";
    FMOD::ChannelGroup* master = nullptr;
    m_System->getMasterChannelGroup(&master);
    // The mixer has to be rendered for its countdown to run, so it is routed to the master group
    // first.
    RouteMixerOutput(*m_Runtime, master);
    // The countdown falls with rendered frames, as the updates pass zero seconds. After 46976 of
    // 48000 frames the mixer must still be awake; the next 1024 use up the rest.
    Render(48000 - 1024);
    Update(0.0f, 10000.0f);
    EXPECT_TRUE(HeadActive());
    Render(1024);
    Update(0.0f, 10000.0f);
    EXPECT_FALSE(HeadActive());
}

TEST_F(MixerRuntimeTest, ASuspendedMixerIsNotRendered)
{
    ASSERT_NE(nullptr, Create(TwoGroupMixer(), true));
    ASSERT_FALSE(HeadActive());
    FMOD::ChannelGroup* master = nullptr;
    m_System->getMasterChannelGroup(&master);
    RouteMixerOutput(*m_Runtime, master);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, Constant(0.5f), true, &channel));
    channel->setChannelGroup(m_Runtime->groups[1].channelGroup);
    channel->setPaused(false);
    EXPECT_EQ(0.0f, Render(1024)[1000]) << "asleep until an update finds the channel";
    // Only an update looks for playing channels, so rendering alone never wakes a sleeping mixer.
    Update(0.0f, 10000.0f);
    ASSERT_TRUE(HeadActive());
    // Dropped, because the fader is still ramping up in the first block after waking.
    Render(1024);
    EXPECT_NEAR(0.5f, Render(1024)[1000], 2e-3f);
}

TEST_F(MixerRuntimeTest, SoloMutesEverythingOutsideTheSoloedBranch)
{
    MixerDefinitionBuilder mixer;
    const char* names[] = {"Top", "A", "B", "C"};
    // "Top" holds "A" and "C", and "B" is under "A". Indices refer to the order in which the loop
    // adds the groups, and -1 marks the root.
    const int32_t parents[] = {-1, 0, 1, 0};
    for (int g = 0; g < 4; ++g)
    {
        MixerGroupDescription group;
        group.name = names[g];
        group.parent = parents[g];
        // "B" is muted itself but lies under the soloed "A", and the solo wins: it must end up
        // audible.
        group.mute = g == 2;
        group.solo = g == 1;
        mixer.groups.push_back(group);
    }
    mixer.parameterCount = 1;
    mixer.snapshots.push_back({{0.0f}, 0, {}});
    ASSERT_NE(nullptr, Create(mixer));
    ApplyGroupStates(Definition(), *m_Runtime);
    // "A" and its child stay open. "C" is muted, and so is "Top", although it is the parent of the
    // soloed group.
    const bool muted[] = {true, false, false, true};
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(muted[g], m_Runtime->groups[g].muted) << names[g];
}

TEST_F(MixerRuntimeTest, SendsAreBypassedOnlyAtZeroWetGain)
{
    // Only the gain decides: -80 dB becomes gain 0 and bypasses the send, while a send at 0 dB
    // stays active even with its own bypass flag set.
    const struct
    {
        float wetDecibels;
        bool bypassFlag;
        bool bypassed;
    } rows[] = {{-80.0f, false, true}, {0.0f, true, false}, {-6.0f, false, false}};
    for (const auto& row : rows)
    {
        MixerDefinitionBuilder mixer = TwoGroupMixer();
        mixer.parameterCount = 5;
        // Becomes slot 4, the parameter that the send names as its wet level; parameterCount is
        // raised to 5 to match.
        mixer.snapshots[0].values.push_back(row.wetDecibels);
        MixerEffectDescription receive;
        receive.type = kMixerEffectReceive;
        MixerEffectDescription send;
        send.type = kMixerEffectSend;
        send.group = 1;
        // An index into mixer.effects, so the receive must stay first in the list below.
        send.sendTarget = 0;
        send.wetParameter = 4;
        send.bypass = row.bypassFlag;
        mixer.effects = {receive, send};
        ASSERT_NE(nullptr, Create(mixer));
        ApplyEffectBypass(Definition(), *m_Runtime);
        bool bypassed = false;
        ASSERT_NE(nullptr, m_Runtime->effects[1].unit);
        m_Runtime->effects[1].unit->getBypass(&bypassed);
        EXPECT_EQ(row.bypassed, bypassed) << row.wetDecibels;
        m_Runtime->effects[0].unit->getBypass(&bypassed);
        EXPECT_FALSE(bypassed) << "a receive is never bypassed";
    }
}

TEST_F(MixerRuntimeTest, EffectsTheKitCannotMakeAreLoggedAndLeftWithoutAUnit)
{
    // With one plugin name, the base code means "Echo", which is not registered here, and the base
    // plus one points past the list. The second column is the extra message naming the cause, or
    // null where only the general one is logged.
    const struct
    {
        int32_t code;
        const char* first;
    } rows[] = {
        {0, nullptr},
        {kMixerEffectPluginBase + 1, nullptr},
        {kMixerEffectPluginBase, "Audio effect Echo could not be found."},
        {5, "Could not initialise internal audio effect"},
    };
    for (const auto& row : rows)
    {
        MixerDefinitionBuilder mixer = TwoGroupMixer();
        mixer.pluginNames = {"Echo"};
        MixerEffectDescription effect;
        effect.type = row.code;
        mixer.effects = {effect};
        LogCapture log;
        // An effect that cannot be made does not refuse the mixer: the runtime is still created
        // and the effect's slot stays, with a null unit.
        ASSERT_NE(nullptr, Create(mixer)) << row.code;
        EXPECT_EQ(nullptr, m_Runtime->effects[0].unit) << row.code;
        EXPECT_EQ(1u, log.CountContaining("AudioMixer: Instantiation of DSP effect of type " +
                                          std::to_string(row.code) +
                                          " failed. The target platform does not seem to support it."))
            << row.code;
        // The total is checked as well, so an unexpected further message fails the row.
        EXPECT_EQ(row.first != nullptr ? 2u : 1u, log.Count()) << row.code;
        if (row.first != nullptr)
        {
            EXPECT_EQ(1u, log.CountContaining(row.first)) << row.code;
        }
    }
}

TEST_F(MixerRuntimeTest, BrokenDefinitionsAreRefusedWithOneError)
{
    // Each row breaks one rule of an otherwise valid two-group mixer, so a refusal can only come
    // from that one change.
    const struct
    {
        const char* name;
        void (*damage)(MixerDefinitionBuilder&);
    } rows[] = {
        {"no snapshots", [](MixerDefinitionBuilder& m) { m.snapshots.clear(); }},
        {"a parent cycle",
            [](MixerDefinitionBuilder& m) {
                // Group 1 gets parent 2 and the new group 2 gets parent 1, so walking up from
                // either never reaches the root.
                MixerGroupDescription b = m.groups[1];
                b.parent = 1;
                m.groups[1].parent = 2;
                m.groups.push_back(b);
            }},
        {"a parameter index 99 of 4", [](MixerDefinitionBuilder& m) { m.groups[1].volumeParameter = 99; }},
        {"an effect on a missing group",
            [](MixerDefinitionBuilder& m) {
                MixerEffectDescription effect;
                effect.type = kMixerEffectReceive;
                // The mixer has only groups 0 and 1.
                effect.group = 7;
                m.effects = {effect};
            }},
        {"a send to a missing effect",
            [](MixerDefinitionBuilder& m) {
                MixerEffectDescription effect;
                effect.type = kMixerEffectSend;
                // The send is the only effect, so index 3 does not exist.
                effect.sendTarget = 3;
                m.effects = {effect};
            }},
        {"an exposed parameter out of range", [](MixerDefinitionBuilder& m) { m.exposed = {4}; }},
        {"an override out of range", [](MixerDefinitionBuilder& m) { m.snapshots[0].overrides = {{10, 0}}; }},
    };
    for (const auto& row : rows)
    {
        MixerDefinitionBuilder mixer = TwoGroupMixer();
        row.damage(mixer);
        // Made anew for each row, so that the count of one covers this refusal alone.
        LogCapture log;
        EXPECT_EQ(nullptr, Create(mixer)) << row.name;
        EXPECT_EQ(1u, log.Count()) << row.name;
        EXPECT_EQ(1u, log.CountContaining("mixer definition cannot be used")) << row.name;
    }
}

TEST(MixerDefinition, BlocksOutsideTheirBoundsAreRefused)
{
    std::vector<uint32_t> block = TwoGroupMixer().Build();
    EXPECT_EQ("", ValidateMixerDefinition(block.data(), block.size() * 4));
    // Eight bytes are two words missing from the end, while the header still describes the full
    // block.
    EXPECT_NE("", ValidateMixerDefinition(block.data(), block.size() * 4 - 8)) << "a short block";
    // Damaged in a copy, because the intact block is read again below.
    std::vector<uint32_t> damaged = block;
    // About a million, far beyond the end of this small block, so the groups would be read from
    // outside it.
    reinterpret_cast<MixerDefinitionHeader*>(damaged.data())->groups.offset = 1 << 20;
    EXPECT_NE("", ValidateMixerDefinition(damaged.data(), damaged.size() * 4));
    const MixerDefinition view(block.data());
    EXPECT_STREQ("Music", view.GroupName(1));
    // There are two groups, so index 2 is one past the last and must give null instead of reading
    // on.
    EXPECT_EQ(nullptr, view.GroupName(2));
}
