/*
 * Checks a channel instance by setting values on it and reading them back from the kit. Most tests
 * take the same path: load the ramp sound, create a SoundChannel on it, start a paused kit channel
 * by hand and pass it over with SetFMODChannel. Settings made before that call wait in a parameter
 * buffer and are sent when it is made; those made after it go to the kit at once. Injected kit
 * failures and a log capture show what happens when the kit refuses a value.
 */
#include <thread>

#include "Runtime/Audio/SoundChannel.h"
#include "Tests/Runtime/Audio/AudioPlaybackSupport.h"

namespace
{
class SoundChannelTests : public AudioPlaybackFixture
{
protected:
    // Without FMOD_NONBLOCKING the load is over when the handle comes back, so GetSound() can be
    // played straight away. Looping is off, which lets the binding test see SetLoop(true) change
    // the mode.
    SoundHandle LoadRamp()
    {
        return Sounds().GetHandle(Fixture("ramp.wav"), -1, FMOD_SOFTWARE | FMOD_CREATESAMPLE | FMOD_LOOP_OFF, 0,
            nullptr);
    }

    // Plays on the kit directly instead of through the handle, so each test decides when the
    // channel is bound. The true argument starts it paused, which keeps the position still while
    // it is read. EXPECT_EQ does not end the test, so a failed start still returns the pointer.
    FMOD::Channel* PlayKitChannel(const SoundHandle& sound)
    {
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(FMOD_OK, Kit()->playSound(FMOD_CHANNEL_FREE, sound->GetSound(), true, &channel));
        return channel;
    }
};

TEST_F(SoundChannelTests, TheUserDataTagsAreTheCRCsOfTheirTypeTexts)
{
    // The tags are compared with literal values, so a change to either type text or to the CRC
    // shows up here.
    EXPECT_EQ(0xB063B0DAu, GetSoundChannelUserDataTag());
    EXPECT_EQ(0x56B3ECB8u, GetSoundHandleUserDataTag());
}

TEST_F(SoundChannelTests, BufferedSettingsReachTheKitChannelAtBinding)
{
    SoundHandle sound = LoadRamp();
    ASSERT_TRUE(sound.IsValid());
    // No kit channel is bound yet, so each setter below only stores its value and still answers
    // FMOD_OK.
    SoundChannel handle = SoundChannel::Create(sound, true);
    SoundChannelInstance& channel = *handle.GetInstance();
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(FMOD_OK, Kit()->createChannelGroup("test", &group));
    const FMOD_VECTOR pos = {1, 2, 3};
    const FMOD_VECTOR vel = {4, 5, 6};
    FMOD_REVERB_CHANNELPROPERTIES reverb = {0, -602, 0, nullptr};
    EXPECT_EQ(FMOD_OK, channel.setMute(true));
    EXPECT_EQ(FMOD_OK, channel.SetLoop(true));
    EXPECT_EQ(FMOD_OK, channel.SetPositionPCM(100));
    EXPECT_EQ(FMOD_OK, channel.setChannelGroup(group));
    EXPECT_EQ(FMOD_OK, channel.setPriority(7));
    EXPECT_EQ(FMOD_OK, channel.setReverbProperties(&reverb));
    // The two numbers are the high and low words of one 64-bit DSP clock value, so both are read
    // back below.
    EXPECT_EQ(FMOD_OK, channel.setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 4800));
    EXPECT_EQ(FMOD_OK, channel.setDelay(FMOD_DELAYTYPE_END_MS, 0, 99));
    EXPECT_EQ(FMOD_OK, channel.setPan(-0.5f));
    EXPECT_EQ(FMOD_OK, channel.set3DAttributes(&pos, &vel));
    EXPECT_EQ(FMOD_OK, channel.set3DMinMaxDistance(2.0f, 20.0f));
    EXPECT_EQ(FMOD_OK, channel.set3DPanLevel(0.25f));
    EXPECT_EQ(FMOD_OK, channel.set3DSpread(90.0f));
    // The same setting twice before binding: the last value holds.
    EXPECT_EQ(FMOD_OK, channel.setPriority(9));
    channel.SetSourceVolume(0.75f);
    // Pitch is a factor on the sound's own rate: 2.0 on a 48000 Hz sound is read back as 96000 Hz.
    channel.SetPitch(2.0f);
    EXPECT_NE(0u, channel.GetParameterBuffer().flags & SoundChannelInstance::kSomethingPending);

    FMOD::Channel* kit = PlayKitChannel(sound);
    // Binding sends the buffered settings; from here the values are read from the kit, not from
    // the buffer.
    channel.SetFMODChannel(kit);
    bool mute = false, paused = false;
    int priority = 0;
    // hi starts at 1 because 0 is the expected answer: a getDelay that wrote nothing would
    // otherwise pass.
    unsigned int position = 0, hi = 1, lo = 0;
    float pan = 0, volume = 0, frequency = 0, minDistance = 0, maxDistance = 0;
    FMOD::ChannelGroup* actualGroup = nullptr;
    FMOD_MODE mode = 0;
    FMOD_VECTOR actualPos, actualVel;
    FMOD_REVERB_CHANNELPROPERTIES actualReverb{};
    kit->getMute(&mute);
    kit->getMode(&mode);
    kit->getPosition(&position, FMOD_TIMEUNIT_PCM);
    kit->getChannelGroup(&actualGroup);
    kit->getPriority(&priority);
    kit->getReverbProperties(&actualReverb);
    kit->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    kit->getPan(&pan);
    kit->get3DAttributes(&actualPos, &actualVel);
    kit->get3DMinMaxDistance(&minDistance, &maxDistance);
    kit->getVolume(&volume);
    kit->getFrequency(&frequency);
    kit->getPaused(&paused);
    EXPECT_TRUE(mute);
    EXPECT_NE(0u, mode & FMOD_LOOP_NORMAL);
    EXPECT_EQ(100u, position);
    EXPECT_EQ(group, actualGroup);
    EXPECT_EQ(9, priority);
    EXPECT_EQ(-602, actualReverb.Room);
    EXPECT_EQ(0u, hi);
    EXPECT_EQ(4800u, lo);
    EXPECT_FLOAT_EQ(-0.5f, pan);
    EXPECT_FLOAT_EQ(3.0f, actualPos.z);
    EXPECT_FLOAT_EQ(6.0f, actualVel.z);
    EXPECT_FLOAT_EQ(2.0f, minDistance);
    EXPECT_FLOAT_EQ(20.0f, maxDistance);
    EXPECT_FLOAT_EQ(0.75f, volume);
    EXPECT_FLOAT_EQ(2.0f * 48000.0f, frequency);
    EXPECT_TRUE(paused);
    // Only the millisecond end delay stays buffered: it is never applied.
    const uint32_t left = channel.GetParameterBuffer().flags;
    EXPECT_EQ(SoundChannelInstance::kDelayHigh | SoundChannelInstance::kDelayLow, left);
    // lo still holds 4800 from the DSP clock read, so the 0 below was written by this call and
    // shows that the 99 never arrived.
    kit->getDelay(FMOD_DELAYTYPE_END_MS, &hi, &lo);
    EXPECT_EQ(0u, lo);
    channel.Stop();
    // The test created the group itself, so it releases it, after the channel playing in it has
    // stopped.
    group->release();
}

TEST_F(SoundChannelTests, APositionTheStreamRefusesIsRetriedAtEachUpdate)
{
    SoundHandle sound = LoadRamp();
    SoundChannel handle = SoundChannel::Create(sound, true);
    SoundChannelInstance& channel = *handle.GetInstance();
    FMOD::Channel* kit = PlayKitChannel(sound);
    channel.SetFMODChannel(kit);
    // Two refusals: the first meets SetPositionPCM itself, the second the first Update, and the
    // second Update gets through.
    FMOD_Test_SetFailure("Channel::setPosition", FMOD_ERR_NOTREADY, 2);
    LogCapture log;
    // The caller sees success and nothing is logged; the only trace of the refusal is the
    // kPositionPCM flag, which stays set until the kit accepts the position.
    EXPECT_EQ(FMOD_OK, channel.SetPositionPCM(1200));
    EXPECT_EQ(0u, log.Count());
    EXPECT_NE(0u, channel.GetParameterBuffer().flags & SoundChannelInstance::kPositionPCM);
    channel.Update();
    EXPECT_NE(0u, channel.GetParameterBuffer().flags & SoundChannelInstance::kPositionPCM);
    channel.Update();
    EXPECT_EQ(0u, channel.GetParameterBuffer().flags & SoundChannelInstance::kPositionPCM);
    unsigned int position = 0;
    kit->getPosition(&position, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(1200u, position);
    channel.Stop();
}

TEST_F(SoundChannelTests, AOneShotPlaysAtSourceVolumeTimesItsScale)
{
    SoundHandle sound = LoadRamp();
    SoundChannel handle = SoundChannel::Create(sound, true);
    SoundChannelInstance& channel = *handle.GetInstance();
    FMOD::Channel* kit = PlayKitChannel(sound);
    channel.SetFMODChannel(kit);
    channel.SetSourceVolume(0.5f);
    channel.SetOneShot(true, 0.4f);
    // The kit volume becomes source volume times one-shot scale: 0.5 * 0.4 = 0.2.
    channel.UpdateVolume();
    float volume = 0;
    kit->getVolume(&volume);
    EXPECT_FLOAT_EQ(0.2f, volume);
    channel.Stop();
}

TEST_F(SoundChannelTests, NegativeDistancesAreClampedWhenBoundAndSentAsStoredAtBinding)
{
    SoundHandle sound = LoadRamp();
    SoundChannel bound = SoundChannel::Create(sound, true);
    FMOD::Channel* kit = PlayKitChannel(sound);
    bound->SetFMODChannel(kit);
    EXPECT_EQ(FMOD_OK, bound->set3DMinMaxDistance(-1.0f, -5.0f));
    // Both start at 1 so that the expected zeros must come from the kit.
    float minDistance = 1, maxDistance = 1;
    kit->get3DMinMaxDistance(&minDistance, &maxDistance);
    EXPECT_FLOAT_EQ(0.0f, minDistance);
    EXPECT_FLOAT_EQ(0.0f, maxDistance);

    SoundChannel unbound = SoundChannel::Create(sound, true);
    // With no kit channel the pair is stored unclamped and the call succeeds; the error appears
    // only at binding, which is why the log capture starts before SetFMODChannel.
    EXPECT_EQ(FMOD_OK, unbound->set3DMinMaxDistance(-1.0f, -5.0f));
    LogCapture log;
    FMOD::Channel* second = PlayKitChannel(sound);
    unbound->SetFMODChannel(second);
    // The stored (-1, -5) went to the kit as they were, which refuses them.
    EXPECT_TRUE(log.Contains("Error executing channel->set3DMinMaxDistance(minDist, maxDist)"));
    EXPECT_FLOAT_EQ(-1.0f, unbound->GetParameterBuffer().minDist);
    bound->Stop();
    unbound->Stop();
}

TEST_F(SoundChannelTests, TheEndCallbackDestroysTheInstanceAndEveryHandleReadsNull)
{
    SoundHandle sound = LoadRamp();
    SoundChannel first = SoundChannel::Create(sound, false);
    // The copy refers to the same instance, so destroying that instance must empty both handles.
    SoundChannel second = first;
    FMOD::Channel* kit = PlayKitChannel(sound);
    first->SetFMODChannel(kit);
    const size_t channels = Sounds().GetChannels().size_slow();
    // Stops the kit channel behind the instance's back. The handles stay valid until
    // Kit()->update(), where the end callback takes effect, so code may still hold an instance
    // whose kit channel has already ended.
    kit->stop();
    EXPECT_TRUE(first.IsValid());
    Kit()->update();
    EXPECT_FALSE(first.IsValid());
    EXPECT_FALSE(second.IsValid());
    EXPECT_EQ(channels - 1, Sounds().GetChannels().size_slow());
}

TEST_F(SoundChannelTests, OffTheMainThreadCreateAnswersEmptyAndTouchesNoList)
{
    SoundHandle sound = LoadRamp();
    const size_t channels = Sounds().GetChannels().size_slow();
    LogCapture log;
    SoundChannel made;
    // The worker passes an empty handle, so it shares no reference to the loaded sound with the
    // main thread. The result is read only after join(), which keeps the write to it free of a
    // race.
    std::thread worker([&]() { made = SoundChannel::Create(SoundHandle(), true); });
    worker.join();
    EXPECT_FALSE(made.IsValid());
    EXPECT_EQ(1u, log.Count());
    EXPECT_TRUE(log.Contains(
        "Function static SoundChannel SoundChannel::Create(SoundHandle, bool) may only be called from main thread!"));
    EXPECT_EQ(channels, Sounds().GetChannels().size_slow());
}
}
