/*
 * Checks the mixer sample by sample. Each test starts a system with manual output, plays a
 * generated WAV from memory, and pulls frames with Render, so time moves only when a test asks for
 * it. Ramps make each sample tell its own position, while constant sounds make gains easy to read.
 * Output is interleaved, two floats a frame in stereo, so frame i is at 2i and 2i + 1. Settings
 * such as the speaker mode and the number of real voices come before Init, and callbacks and
 * handle expiry wait for update.
 */
#include <algorithm>
#include <cmath>

#include "KitTestSupport.h"

namespace
{
class FMODMixerTests : public ManualKit
{
};

TEST_F(FMODMixerTests, MonoRampAtHalfVolumeReachesBothChannelsExactly)
{
    Init();
    FMOD::Sound* sound = CreateFromMemory(MakeWav(Ramp(3000, 7), 1, 48000));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    ASSERT_EQ(FMOD_OK, channel->setVolume(0.5f));
    const std::vector<float> out = Render(2500);
    for (int i = 0; i < 2500; ++i)
    {
        // The largest value, 2499 x 7 = 17493, fits in 16 bits. Dividing by 32768 and halving are
        // exact in float, so the comparison can be exact too.
        const float expected = float(int16_t(i * 7)) / 32768.0f * 0.5f;
        ASSERT_EQ(expected, out[size_t(2 * i)]) << i;
        ASSERT_EQ(expected, out[size_t(2 * i + 1)]) << i;
    }
}

TEST_F(FMODMixerTests, PanLeftSilencesTheRightChannel)
{
    Init();
    FMOD::Sound* sound = CreateFromMemory(MakeWav(Ramp(2000, 3), 1, 48000));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    // Panning fully to one side leaves that side at full gain and does not boost it: the left
    // channel still shows the plain sample.
    ASSERT_EQ(FMOD_OK, channel->setPan(-1.0f));
    const std::vector<float> out = Render(1500);
    for (int i = 0; i < 1500; ++i)
    {
        ASSERT_EQ(float(i * 3) / 32768.0f, out[size_t(2 * i)]) << i;
        ASSERT_EQ(0.0f, out[size_t(2 * i + 1)]) << i;
    }
}

TEST_F(FMODMixerTests, DoubleFrequencyTakesEverySecondSample)
{
    Init();
    FMOD::Sound* sound = CreateFromMemory(MakeWav(Ramp(4000), 1, 48000));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    // Twice the mixer's 48000, so each output frame moves two source samples. 1900 frames use up
    // 3800 of the 4000, and the end is not reached.
    ASSERT_EQ(FMOD_OK, channel->setFrequency(96000.0f));
    const std::vector<float> out = Render(1900);
    for (int i = 0; i < 1900; ++i)
        ASSERT_EQ(float(2 * i) / 32768.0f, out[size_t(2 * i)]) << i;
}

TEST_F(FMODMixerTests, FractionalFrequencyInterpolatesLinearly)
{
    Init();
    FMOD::Sound* sound = CreateFromMemory(MakeWav(Ramp(4000, 8), 1, 48000));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    // Half the mixer's rate, so the position moves half a sample a frame. Frame 3 falls at 1.5,
    // between the samples 8 and 16, and must give 12, which is 3 x 4.
    ASSERT_EQ(FMOD_OK, channel->setFrequency(24000.0f));
    const std::vector<float> out = Render(200);
    for (int i = 0; i < 200; ++i)
        ASSERT_NEAR(float(i * 4) / 32768.0f, out[size_t(2 * i)], 1e-6f) << i;
}

TEST_F(FMODMixerTests, DSPClockStartDelayIsExactToTheSample)
{
    Init();
    FMOD::Sound* sound = CreateFromMemory(MakeWav(Ramp(3000, 1), 1, 48000));
    FMOD::Channel* channel = nullptr;
    // Started paused, so that nothing sounds before the delay is in place.
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
    unsigned int hi = 0, lo = 0;
    ASSERT_EQ(FMOD_OK, m_System->getDSPClock(&hi, &lo));
    // The delay is an absolute clock value, so it is counted from the clock as it stands now.
    ASSERT_EQ(FMOD_OK, channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, hi, lo + 1000));
    ASSERT_EQ(FMOD_OK, channel->setPaused(false));
    const std::vector<float> out = Render(3000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(0.0f, out[size_t(2 * i)]) << i;
    // The sound begins with its own first sample at frame 1000; the time spent waiting does not
    // eat into it.
    for (int i = 1000; i < 3000; ++i)
        ASSERT_EQ(float(i - 1000) / 32768.0f, out[size_t(2 * i)]) << i;
    ASSERT_EQ(FMOD_OK, m_System->getDSPClock(&hi, &lo));
    // The clock counts rendered frames, silent ones included.
    EXPECT_EQ(3000u, lo);
}

TEST_F(FMODMixerTests, DSPClockEndStopsTheChannelOnItsSample)
{
    Init();
    FMOD::Sound* sound = CreateFromMemory(MakeWav(Ramp(3000, 1), 1, 48000));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    // The system is new and its clock is at 0, so 1500 names output frame 1500 directly. That
    // frame is already silent, and 1499 is the last one heard.
    ASSERT_EQ(FMOD_OK, channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 0, 1500));
    const std::vector<float> out = Render(2000);
    EXPECT_EQ(1499.0f / 32768.0f, out[2 * 1499]);
    EXPECT_EQ(0.0f, out[2 * 1500]);
    bool playing = true;
    // No update has run since the channel ended, so its handle can still be asked.
    ASSERT_EQ(FMOD_OK, channel->isPlaying(&playing));
    EXPECT_FALSE(playing);
}

TEST_F(FMODMixerTests, PauseHoldsThePositionAndResumeContinues)
{
    Init();
    FMOD::Sound* sound = CreateFromMemory(MakeWav(Ramp(3000), 1, 48000));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    // Moves the position to 100 before the pause.
    Render(100);
    ASSERT_EQ(FMOD_OK, channel->setPaused(true));
    const std::vector<float> paused = Render(300);
    EXPECT_TRUE(std::all_of(paused.begin(), paused.end(), [](float v) { return v == 0.0f; }));
    ASSERT_EQ(FMOD_OK, channel->setPaused(false));
    const std::vector<float> resumed = Render(10);
    // The 300 paused frames must not have moved the position: sound resumes with sample 100, and
    // ten more frames bring it to 110.
    EXPECT_EQ(100.0f / 32768.0f, resumed[0]);
    unsigned int position = 0;
    ASSERT_EQ(FMOD_OK, channel->getPosition(&position, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(110u, position);
}

TEST_F(FMODMixerTests, LoopPointsWrapBackToTheLoopStart)
{
    Init();
    FMOD::Sound* sound = CreateFromMemory(MakeWav(Ramp(100), 1, 48000), FMOD_LOOP_NORMAL);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
    // Both ends belong to the loop, so 10 to 19 is ten samples long. The channel is held paused
    // until the points are set.
    ASSERT_EQ(FMOD_OK, channel->setLoopPoints(10, FMOD_TIMEUNIT_PCM, 19, FMOD_TIMEUNIT_PCM));
    ASSERT_EQ(FMOD_OK, channel->setPaused(false));
    const std::vector<float> out = Render(40);
    // 0..19, then 10..19 twice.
    for (int i = 0; i < 40; ++i)
    {
        // Frame 27, for example, is 10 + 7 = 17.
        const int expected = i < 20 ? i : 10 + (i - 20) % 10;
        ASSERT_EQ(float(expected) / 32768.0f, out[size_t(2 * i)]) << i;
    }
}

TEST_F(FMODMixerTests, LoopOffEndsAfterTheLastSample)
{
    Init();
    FMOD::Sound* sound = CreateFromMemory(MakeWav(Ramp(50, 100), 1, 48000));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    const std::vector<float> out = Render(60);
    // The last of the 50 samples is 49 x 100. The next frame must be exactly zero, with no repeat
    // of the first sample and no tail.
    EXPECT_EQ(4900.0f / 32768.0f, out[2 * 49]);
    EXPECT_EQ(0.0f, out[2 * 50]);
}

TEST_F(FMODMixerTests, AboveTheRealVoicesOnlyTheMostImportantAreMixed)
{
    // 32 voices are mixed out of 64 channels; the other playing channels become virtual.
    ASSERT_EQ(FMOD_OK, m_System->setSoftwareChannels(32));
    Init(64);
    // Distinct volumes, and priorities (7n mod 40) that scatter the 32 most important.
    std::vector<FMOD::Channel*> channels;
    FMOD::Sound* sound = CreateFromMemory(MakeWav(std::vector<int16_t>(64, 256), 1, 48000));
    for (int n = 0; n < 40; ++n)
    {
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
        // A lower number is more important. Since 7 and 40 share no factor, the 40 channels get
        // each priority from 0 to 39 once, and exactly 8 fall at 32 or above. Channel 5 gets 35
        // and is virtual; channel 6 gets 2 and is mixed.
        ASSERT_EQ(FMOD_OK, channel->setPriority((n * 7) % 40));
        ASSERT_EQ(FMOD_OK, channel->setVolume(float(n + 1) / 1024.0f));
        ASSERT_EQ(FMOD_OK, channel->setPaused(false));
        channels.push_back(channel);
    }
    const std::vector<float> out = Render(1);
    double expected = 0.0;
    for (int n = 0; n < 40; ++n)
        if ((n * 7) % 40 < 32)
            expected += double(256.0f / 32768.0f) * double(float(n + 1) / 1024.0f);
    // Mixing one wrong voice in place of another changes the sum by at least 1/128 x 1/1024, about
    // 7.6e-6, far above this tolerance.
    EXPECT_NEAR(expected, double(out[0]), 1e-7);
    int virtualCount = 0;
    for (int n = 0; n < 40; ++n)
    {
        bool isVirtual = false;
        ASSERT_EQ(FMOD_OK, channels[size_t(n)]->isVirtual(&isVirtual));
        EXPECT_EQ((n * 7) % 40 >= 32, isVirtual) << n;
        virtualCount += isVirtual;
    }
    EXPECT_EQ(8, virtualCount);
}

TEST_F(FMODMixerTests, VirtualVoicesKeepAdvancing)
{
    // With a single real voice, the two channels compete for it.
    ASSERT_EQ(FMOD_OK, m_System->setSoftwareChannels(1));
    Init(4);
    FMOD::Sound* sound = CreateFromMemory(MakeWav(Ramp(1000), 1, 48000));
    FMOD::Channel* loud = nullptr;
    FMOD::Channel* quiet = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &loud));
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &quiet));
    // Makes this channel the less important one, so it is the one left unmixed.
    ASSERT_EQ(FMOD_OK, quiet->setPriority(200));
    Render(100);
    unsigned int position = 0;
    ASSERT_EQ(FMOD_OK, quiet->getPosition(&position, FMOD_TIMEUNIT_PCM));
    // The unheard channel has moved by as many frames as were rendered, so it would come back at
    // the right place.
    EXPECT_EQ(100u, position);
}

TEST_F(FMODMixerTests, PlaySoundAboveTheVirtualVoicesAnswersNoChannel)
{
    // Three channels in all, and the three looped calls below take them. They pass no address for
    // the channel, which must be accepted.
    Init(3);
    FMOD::Sound* sound = CreateFromMemory(MakeWav(Ramp(100), 1, 48000));
    for (int n = 0; n < 3; ++n)
        ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, false, nullptr));
    FMOD::Channel* channel = nullptr;
    EXPECT_EQ(FMOD_ERR_CHANNEL_ALLOC, m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    EXPECT_EQ(nullptr, channel);
}

// Read by the rolloff callback. It lasts beyond one test, so a test that uses the callback sets
// its value first.
float s_TestGain = 1.0f;
float TestRolloff(FMOD_CHANNEL*, float)
{
    // Ignores the distance, so the 3D gain is exactly what the test chose.
    return s_TestGain;
}

TEST_F(FMODMixerTests, PanLevelBlends2DAnd3DGain)
{
    Init();
    ASSERT_EQ(FMOD_OK, m_System->set3DRolloffCallback(&TestRolloff));
    s_TestGain = 0.25f;
    FMOD::Sound* sound = CreateFromMemory(MakeWav(std::vector<int16_t>(4000, 8192), 1, 48000), FMOD_3D);
    // The gain runs linearly from 1 at level 0 to the 3D gain at level 1. Halfway that is 0.5 x 1
    // + 0.5 x 0.25 = 0.625.
    const struct { float level; float gain; } cases[] = {{0.0f, 1.0f}, {0.5f, 0.625f}, {1.0f, 0.25f}};
    for (const auto& c : cases)
    {
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
        ASSERT_EQ(FMOD_OK, channel->set3DPanLevel(c.level));
        // The 3D values are worked out in update, so it must come between setting the level and
        // rendering.
        ASSERT_EQ(FMOD_OK, m_System->update());
        const std::vector<float> out = Render(4);
        // The constant sample is 8192 / 32768 = 0.25, before the gain.
        EXPECT_FLOAT_EQ(0.25f * c.gain, out[0]) << c.level;
        EXPECT_FLOAT_EQ(0.25f * c.gain, out[1]) << c.level;
        // Each case plays a new channel, so the old one must go or the next sum would hold both.
        ASSERT_EQ(FMOD_OK, channel->stop());
        ASSERT_EQ(FMOD_OK, m_System->update());
    }
}

TEST_F(FMODMixerTests, ListenerRelativePanFollowsThePanLevel)
{
    Init();
    FMOD::Sound* sound = CreateFromMemory(MakeWav(std::vector<int16_t>(4000, 8192), 1, 48000), FMOD_3D);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    // Fully to the listener's right, inside the minimum distance: gain 1, 3D pan 1.
    const FMOD_VECTOR right = {0.5f, 0.0f, 0.0f};
    ASSERT_EQ(FMOD_OK, channel->set3DAttributes(&right, nullptr));
    ASSERT_EQ(FMOD_OK, channel->set3DPanLevel(0.5f));
    ASSERT_EQ(FMOD_OK, m_System->update());
    const std::vector<float> out = Render(1);
    // pan = 0.5: left min(1, 0.5), right 1.
    EXPECT_FLOAT_EQ(0.25f * 0.5f, out[0]);
    EXPECT_FLOAT_EQ(0.25f, out[1]);
}

// Counts end callbacks. Its address also serves as the user data that the callback expects to read
// back.
int s_Ends = 0;
FMOD_RESULT CountEnd(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
{
    if (type == FMOD_CHANNEL_CALLBACKTYPE_END)
    {
        // The channel is still readable inside its end callback.
        void* userData = nullptr;
        EXPECT_EQ(FMOD_OK, reinterpret_cast<FMOD::Channel*>(channel)->getUserData(&userData));
        EXPECT_EQ(&s_Ends, userData);
        ++s_Ends;
    }
    return FMOD_OK;
}

TEST_F(FMODMixerTests, EndCallbacksArriveOnlyFromUpdate)
{
    Init();
    // The counter is static and would keep its value if the test ran twice in one process.
    s_Ends = 0;
    FMOD::Sound* sound = CreateFromMemory(MakeWav(Ramp(100), 1, 48000));
    FMOD::Channel* stopped = nullptr;
    FMOD::Channel* finished = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &stopped));
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &finished));
    for (FMOD::Channel* channel : {stopped, finished})
    {
        ASSERT_EQ(FMOD_OK, channel->setUserData(&s_Ends));
        ASSERT_EQ(FMOD_OK, channel->setCallback(&CountEnd));
    }
    ASSERT_EQ(FMOD_OK, stopped->stop());
    // Twice the sound's length, so the second channel ends by itself while the first was stopped
    // by hand. Neither may call back from here.
    Render(200);
    EXPECT_EQ(0, s_Ends);
    ASSERT_EQ(FMOD_OK, m_System->update());
    // Both kinds of ending are delivered by the same update, one callback each.
    EXPECT_EQ(2, s_Ends);
    bool playing = false;
    // Once the callback has been delivered the handles have expired, and both a getter and a
    // setter say so.
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, stopped->isPlaying(&playing));
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, finished->setVolume(1.0f));
    ASSERT_EQ(FMOD_OK, m_System->update());
    // An ending is reported once; a further update does not repeat it.
    EXPECT_EQ(2, s_Ends);
}

TEST_F(FMODMixerTests, GroupsSumIntoTheirParentThroughTheirChain)
{
    Init();
    FMOD::ChannelGroup* master = nullptr;
    FMOD::ChannelGroup* a = nullptr;
    FMOD::ChannelGroup* b = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->getMasterChannelGroup(&master));
    ASSERT_EQ(FMOD_OK, m_System->createChannelGroup("a", &a));
    ASSERT_EQ(FMOD_OK, m_System->createChannelGroup("b", &b));
    ASSERT_EQ(FMOD_OK, a->addGroup(b));
    FMOD::ChannelGroup* parent = nullptr;
    ASSERT_EQ(FMOD_OK, b->getParentGroup(&parent));
    EXPECT_EQ(a, parent);
    ASSERT_EQ(FMOD_OK, a->setVolume(0.5f));
    ASSERT_EQ(FMOD_OK, b->setVolume(0.5f));
    FMOD::Sound* sound = CreateFromMemory(MakeWav(std::vector<int16_t>(100, 16384), 1, 48000));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    // The channel starts outside b and is moved there before anything is rendered.
    ASSERT_EQ(FMOD_OK, channel->setChannelGroup(b));
    // The sample is 0.5, halved by b and again by a: 0.5 x 0.5 x 0.5 = 0.125. The sound is
    // constant, so the later one-frame render can be compared although the position has moved.
    EXPECT_EQ(0.125f, Render(1)[0]);
    // A group moved back under the master loses a's volume.
    ASSERT_EQ(FMOD_OK, master->addGroup(b));
    EXPECT_EQ(0.25f, Render(1)[0]);
}

FMOD_RESULT DoubleRead(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int inchannels, int)
{
    // Samples are interleaved, so a block holds length x channels floats. The output is written
    // with the input's channel count.
    for (unsigned int i = 0; i < length * unsigned(inchannels); ++i)
        out[i] = in[i] * 2.0f;
    return FMOD_OK;
}

TEST_F(FMODMixerTests, CustomUnitAtAGroupHeadProcessesItsSum)
{
    Init();
    FMOD_DSP_DESCRIPTION description;
    // Zeroed first, so that every callback the unit does not supply is null.
    std::memset(&description, 0, sizeof(description));
    std::strcpy(description.name, "Doubler");
    description.read = &DoubleRead;
    FMOD::DSP* unit = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->createDSP(&description, &unit));
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->getMasterChannelGroup(&master));
    ASSERT_EQ(FMOD_OK, master->addDSP(unit, nullptr));
    FMOD::Sound* sound = CreateFromMemory(MakeWav(std::vector<int16_t>(100, 4096), 1, 48000));
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, false, nullptr));
    // The sample is 4096 / 32768 = 0.125, and the unit doubles it. It follows that the unit sits
    // in the path of the whole master sum.
    EXPECT_EQ(0.25f, Render(1)[0]);
    ASSERT_EQ(FMOD_OK, unit->setBypass(true));
    EXPECT_EQ(0.125f, Render(1)[0]);
    ASSERT_EQ(FMOD_OK, unit->setBypass(false));
    // Removing takes the unit out of the path but does not destroy it: its name can still be read,
    // and it needs its own release.
    ASSERT_EQ(FMOD_OK, unit->remove());
    EXPECT_EQ(0.125f, Render(1)[0]);
    char name[32];
    ASSERT_EQ(FMOD_OK, unit->getInfo(name, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ("Doubler", name);
    EXPECT_EQ(FMOD_OK, unit->release());
}

TEST_F(FMODMixerTests, ConnectionsScaleWhatTheyCarry)
{
    Init();
    FMOD_DSP_DESCRIPTION description;
    std::memset(&description, 0, sizeof(description));
    std::strcpy(description.name, "Doubler");
    description.read = &DoubleRead;
    FMOD::DSP* unit = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->createDSP(&description, &unit));
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->getMasterChannelGroup(&master));
    FMOD::DSPConnection* wet = nullptr;
    ASSERT_EQ(FMOD_OK, master->addDSP(unit, &wet));
    ASSERT_NE(nullptr, wet);
    FMOD::Sound* sound = CreateFromMemory(MakeWav(std::vector<int16_t>(100, 4096), 1, 48000));
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, false, nullptr));
    float mix = 0.0f;
    ASSERT_EQ(FMOD_OK, wet->getMix(&mix));
    EXPECT_EQ(1.0f, mix) << "a new connection carries its input whole";
    EXPECT_EQ(0.25f, Render(1)[0]);
    ASSERT_EQ(FMOD_OK, wet->setMix(0.5f));
    // The mix scales what the unit has already doubled: 0.125 x 2 x 0.5.
    EXPECT_EQ(0.125f, Render(1)[0]);
    // A NaN is refused outright, as it would spread through every later sum.
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, wet->setMix(std::nanf("")));

    // A second path from the unit's input beside it: 0.125 x 2 x 0.5 + 0.125 x 0.25.
    FMOD::DSP* head = nullptr;
    ASSERT_EQ(FMOD_OK, master->getDSPHead(&head));
    FMOD::DSP* below = nullptr;
    FMOD::DSPConnection* link = nullptr;
    ASSERT_EQ(FMOD_OK, unit->getInput(0, &below, &link));
    FMOD::DSPConnection* dry = nullptr;
    // The same source now feeds the head twice, once through the unit and once directly, and the
    // head adds both.
    ASSERT_EQ(FMOD_OK, head->addInput(below, &dry));
    ASSERT_EQ(FMOD_OK, dry->setMix(0.25f));
    EXPECT_FLOAT_EQ(0.125f + 0.03125f, Render(1)[0]);
    FMOD::DSPConnection* found = nullptr;
    // The source has two outputs by now; index 0 is the older one, which leads to the unit.
    ASSERT_EQ(FMOD_OK, below->getOutput(0, nullptr, &found));
    EXPECT_EQ(link, found) << "both ends answer the same connection";
    EXPECT_EQ(FMOD_OK, unit->release());
}

TEST_F(FMODMixerTests, MonoSpeakerModeRendersOneChannel)
{
    // Chosen before Init, which fixes the output format.
    ASSERT_EQ(FMOD_OK, m_System->setSpeakerMode(FMOD_SPEAKERMODE_MONO));
    Init();
    int channels = 0;
    ASSERT_EQ(FMOD_OK, m_System->getSoftwareFormat(nullptr, nullptr, &channels, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, channels);
    FMOD::Sound* sound = CreateFromMemory(MakeWav(std::vector<int16_t>(100, 4096), 1, 48000));
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, sound, false, nullptr));
    const std::vector<float> out = Render(4);
    // One float per frame here, so four frames are four floats, and index 3 is the fourth frame,
    // not a right channel.
    EXPECT_EQ(4u, out.size());
    EXPECT_EQ(0.125f, out[3]);
}
}
