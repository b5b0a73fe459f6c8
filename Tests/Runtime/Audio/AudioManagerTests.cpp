/*
 * Covers the audio manager's stored settings, its channel group and DSP layout, pausing, source
 * scheduling and the distance rolloff rules. Settings tests write the manager to bytes, patch
 * single fields at known offsets, read them back and let CheckConsistency correct them. Tests that
 * need sound load the manager, play a small WAV built in memory and pull samples with Render,
 * which also moves the DSP clock forward. The scheduling, attenuation and block rate formulas are
 * free functions and are checked from tables without a manager.
 */
#include <cmath>
#include <limits>

#include "Runtime/Audio/AudioDSPContext.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Tests/Runtime/Audio/AudioTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"

namespace
{
// Copies bytes because the offset need not be aligned for a float. The caller must keep at + 4
// within the vector, as nothing here checks it.
void PutFloat(std::vector<uint8_t>& bytes, size_t at, float value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

void PutInt(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

// A 48 kHz mono 16-bit WAV file holding `samples`.
std::string MonoWav(const std::vector<int16_t>& samples)
{
    std::string wav = "RIFF";
    // WAV fields are little endian, so the lowest byte goes first whatever the host's order is.
    auto le32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) wav.push_back(char(v >> (8 * i))); };
    auto le16 = [&](uint16_t v) { wav.push_back(char(v)); wav.push_back(char(v >> 8)); };
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    // The RIFF size leaves out its own 8 byte header: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36, plus the samples.
    le32(36 + dataBytes);
    wav += "WAVEfmt ";
    // A 16 byte PCM format chunk: one channel, 48000 frames a second, 96000 bytes a second, 2
    // bytes a frame, 16 bits a sample.
    le32(16); le16(1); le16(1); le32(48000); le32(96000); le16(2); le16(16);
    wav += "data";
    le32(dataBytes);
    for (int16_t v : samples)
        le16(uint16_t(v));
    return wav;
}

// Opens `wav` from memory as a sound of the manager's kit system.
void CreateMemorySound(AudioManager& manager, const std::string& wav, FMOD::Sound** sound)
{
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    // The kit needs the structure's size to accept it, and the length because a memory block has
    // no end of its own.
    info.cbsize = sizeof(info);
    info.length = unsigned(wav.size());
    // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop before they use a null sound.
    ASSERT_EQ(FMOD_OK, manager.GetFMODSystem()->createSound(wav.data(), FMOD_OPENMEMORY, &info, sound));
}

class AudioManagerTests : public AudioManagerFixture
{
};

TEST_F(AudioManagerTests, DefaultsWriteFortyBytes)
{
    AudioManager& manager = NewManager();
    // Fixes the stored layout, whose offsets the clamp table relies on: three floats at 0, 4 and
    // 8, then integers at 12, 16, 20, 24 and 28. The name length and the padded flag bring the
    // total to 12 + 4 + 8 + 8 + 4 + 4 = 40 bytes.
    const std::vector<uint8_t> expected = {
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, // volume, rolloff, Doppler
        0x02, 0x00, 0x00, 0x00,                                                 // speaker mode
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                         // rate, buffer size
        0x00, 0x02, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00,                         // 512 virtual, 32 real
        0x00, 0x00, 0x00, 0x00,                                                 // empty spatializer name
        0x00, 0x00, 0x00, 0x00,                                                 // audio enabled, padding
    };
    EXPECT_EQ(expected, WriteObjectBytes(manager));
}

TEST_F(AudioManagerTests, ConsistencyClampsEverySetting)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each row patches one field and names the getter that reads it back; the getter not in use is
    // null. Values out of range go to the nearest limit, but those that are not finite go to 1, so
    // an infinite rolloff becomes 1 and not 10. Integer limits are tried right at the edge too:
    // 4096 virtual voices become 4095.
    const struct
    {
        const char* name;
        size_t offset;
        bool isFloat;
        float storedFloat;
        int32_t storedInt;
        float (AudioManager::*getFloat)() const;
        int (AudioManager::*getInt)() const;
        double expected;
    } cases[] = {
        {"volume above 1", 0, true, 3.0f, 0, &AudioManager::GetVolume, nullptr, 1.0},
        {"volume below 0", 0, true, -1.0f, 0, &AudioManager::GetVolume, nullptr, 0.0},
        {"NaN volume", 0, true, nan, 0, &AudioManager::GetVolume, nullptr, 1.0},
        {"infinite rolloff", 4, true, inf, 0, &AudioManager::GetRolloffScale, nullptr, 1.0},
        {"rolloff above 10", 4, true, 11.0f, 0, &AudioManager::GetRolloffScale, nullptr, 10.0},
        {"NaN Doppler", 8, true, nan, 0, &AudioManager::GetDopplerFactor, nullptr, 1.0},
        {"negative Doppler", 8, true, -2.0f, 0, &AudioManager::GetDopplerFactor, nullptr, 0.0},
        {"speaker mode 0", 12, false, 0, 0, nullptr, &AudioManager::GetSpeakerMode, 1},
        {"speaker mode 9", 12, false, 0, 9, nullptr, &AudioManager::GetSpeakerMode, 7},
        {"rate above 96000", 16, false, 0, 200000, nullptr, &AudioManager::GetSampleRate, 96000},
        {"negative rate", 16, false, 0, -5, nullptr, &AudioManager::GetSampleRate, 0},
        {"buffer above 8192", 20, false, 0, 10000, nullptr, &AudioManager::GetDSPBufferSize, 8192},
        {"5000 virtual voices", 24, false, 0, 5000, nullptr, &AudioManager::GetVirtualVoiceCount, 4095},
        {"4096 virtual voices", 24, false, 0, 4096, nullptr, &AudioManager::GetVirtualVoiceCount, 4095},
        {"0 virtual voices", 24, false, 0, 0, nullptr, &AudioManager::GetVirtualVoiceCount, 1},
        {"0 real voices", 28, false, 0, 0, nullptr, &AudioManager::GetRealVoiceCount, 1},
        {"300 real voices", 28, false, 0, 300, nullptr, &AudioManager::GetRealVoiceCount, 255},
    };
    for (const auto& c : cases)
    {
        // A new manager for each row keeps the other fields at their defaults, so just the patched
        // one is under test.
        AudioManager& manager = NewManager();
        std::vector<uint8_t> bytes = WriteObjectBytes(manager);
        if (c.isFloat)
            PutFloat(bytes, c.offset, c.storedFloat);
        else
            PutInt(bytes, c.offset, c.storedInt);
        // Goes through the reader instead of a setter, so the bad value arrives as it would from
        // stored data.
        ReadObjectBytes<StreamedReader>(manager, bytes);
        manager.CheckConsistency();
        const double value = c.isFloat ? double((manager.*c.getFloat)()) : double((manager.*c.getInt)());
        EXPECT_EQ(c.expected, value) << c.name;
        DestroyManager();
    }
}

TEST_F(AudioManagerTests, NaNVolumeLoadsAsOneAndTheMixStaysFinite)
{
    AudioManager& manager = NewManager();
    std::vector<uint8_t> bytes = WriteObjectBytes(manager);
    PutFloat(bytes, 0, std::numeric_limits<float>::quiet_NaN());
    ReadObjectBytes<StreamedReader>(manager, bytes);
    LoadManager();
    ASSERT_NE(nullptr, manager.GetFMODSystem());
    EXPECT_EQ(1.0f, manager.GetVolume());
    float groupVolume = 0.0f;
    // The corrected volume must also reach the kit's group, as a NaN there would spread through
    // the mix.
    ASSERT_EQ(FMOD_OK, manager.GetChannelGroup_FX_UseVolume()->getVolume(&groupVolume));
    EXPECT_EQ(1.0f, groupVolume);

    // A tone through the volume group comes out finite and at full level.
    std::vector<int16_t> tone(2048, 8192);
    const std::string wav = MonoWav(tone);
    FMOD::Sound* sound = nullptr;
    ASSERT_NO_FATAL_FAILURE(CreateMemorySound(manager, wav, &sound));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, manager.GetFMODSystem()->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    // Moves the channel below the group whose volume was loaded as NaN, so that volume takes part
    // in the output.
    ASSERT_EQ(FMOD_OK, channel->setChannelGroup(manager.GetChannelGroup_FX_UseVolume()));
    const std::vector<float> out = Render(1024);
    for (float sample : out)
        ASSERT_TRUE(std::isfinite(sample));
    // A 16 bit sample of 8192 is 8192 / 32768 = 0.25, and a group volume of 1 leaves it unchanged.
    EXPECT_EQ(0.25f, out[0]);
}

TEST_F(AudioManagerTests, AwakeFromLoadBuildsTheGroupTreeWithTheMasterDSP)
{
    AudioManager& manager = LoadManager();
    ASSERT_NE(nullptr, manager.GetFMODSystem());
    ASSERT_NE(nullptr, manager.GetMasterDSP());
    // Each use-volume group hangs below its ignore-volume partner, and both partners hang below
    // the master group. Volume set on a lower group therefore leaves sounds in the upper one
    // alone.
    FMOD::ChannelGroup* parent = nullptr;
    ASSERT_EQ(FMOD_OK, manager.GetChannelGroup_FX_UseVolume()->getParentGroup(&parent));
    EXPECT_EQ(manager.GetChannelGroup_FX_IgnoreVolume(), parent);
    ASSERT_EQ(FMOD_OK, manager.GetChannelGroup_NoFX_UseVolume()->getParentGroup(&parent));
    EXPECT_EQ(manager.GetChannelGroup_NoFX_IgnoreVolume(), parent);
    ASSERT_EQ(FMOD_OK, manager.GetChannelGroup_FX_IgnoreVolume()->getParentGroup(&parent));
    EXPECT_EQ(manager.GetMasterGroup(), parent);
    ASSERT_EQ(FMOD_OK, manager.GetChannelGroup_NoFX_IgnoreVolume()->getParentGroup(&parent));
    EXPECT_EQ(manager.GetMasterGroup(), parent);
    FMOD::DSP* head = nullptr;
    ASSERT_EQ(FMOD_OK, manager.GetMasterGroup()->getDSPHead(&head));
    FMOD::DSP* below = nullptr;
    // The master DSP sits directly below the master group's head, where the mix of the groups
    // passes through it.
    ASSERT_EQ(FMOD_OK, head->getInput(0, &below, nullptr));
    EXPECT_EQ(manager.GetMasterDSP(), below);
    char name[32];
    ASSERT_EQ(FMOD_OK, below->getInfo(name, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ("MasterDSP", name);
}

TEST_F(AudioManagerTests, TheMasterDSPAdvancesTheContextClock)
{
    AudioManager& manager = LoadManager();
    // The context is shared and may have counted before, so the test compares a difference. The
    // manager's own clock is expected to start at 0.
    const uint64_t before = GetAudioDSPContext().dspClock.load();
    Render(3000);
    EXPECT_EQ(before + 3000, GetAudioDSPContext().dspClock.load());
    EXPECT_EQ(3000u, manager.GetDSPClock());
}

TEST_F(AudioManagerTests, VolumeReachesOnlyTheTwoUseVolumeGroups)
{
    AudioManager& manager = NewManager();
    // Set before loading, so the start itself has to apply it to the groups.
    manager.SetVolume(0.25f);
    LoadManager();
    const struct { FMOD::ChannelGroup* group; float volume; } cases[] = {
        {manager.GetChannelGroup_FX_UseVolume(), 0.25f},
        {manager.GetChannelGroup_NoFX_UseVolume(), 0.25f},
        {manager.GetChannelGroup_FX_IgnoreVolume(), 1.0f},
        {manager.GetChannelGroup_NoFX_IgnoreVolume(), 1.0f},
    };
    for (const auto& c : cases)
    {
        float volume = -1.0f;
        ASSERT_EQ(FMOD_OK, c.group->getVolume(&volume));
        EXPECT_EQ(c.volume, volume);
    }
    float doppler = 0.0f, distance = 0.0f, rolloff = 0.0f;
    ASSERT_EQ(FMOD_OK, manager.GetFMODSystem()->get3DSettings(&doppler, &distance, &rolloff));
    EXPECT_EQ(1.0f, doppler);
    EXPECT_EQ(1.0f, distance);
    EXPECT_EQ(1.0f, rolloff);
}

TEST_F(AudioManagerTests, PauseBecomesAPausedClockInterval)
{
    AudioManager& manager = LoadManager();
    Render(1000);
    manager.SetApplicationPaused(true);
    // An application pause holds for both arguments, unlike the listener pause further down.
    EXPECT_TRUE(manager.IsPaused(0));
    EXPECT_TRUE(manager.IsPaused(1));
    Render(96000);
    manager.SetApplicationPaused(false);
    EXPECT_EQ(96000u, manager.GetPausedClocks());
    // Five seconds at 48000 Hz are 240000 clocks, and the 96000 paused ones move the start to
    // 336000.
    EXPECT_EQ(336000u, ComputeScheduledStartClock(5.0, manager.GetDSPClock(), manager.GetPausedClocks(), 48000));

    // Listener pause is ignored by callers that ask to.
    manager.SetListenerPaused(true);
    EXPECT_TRUE(manager.IsPaused(0));
    EXPECT_FALSE(manager.IsPaused(1));
    Render(480);
    manager.SetListenerPaused(false);
    // The second pause adds its 480 clocks to the 96000 from before.
    EXPECT_EQ(96480u, manager.GetPausedClocks());
}

TEST(AudioScheduleTests, StartClocks)
{
    // A positive time is absolute and shifted by the paused clocks: 5 s gives 240000 + 96000. A
    // negative time is a delay from the current clock and ignores them: -0.5 gives 100000 + 24000.
    // Zero means no scheduled start. The last row begins just below 2^32 and adds 0.25 * 44100 =
    // 11025, which crosses it.
    const struct { double time; uint64_t clock; uint64_t paused; int rate; uint64_t expected; } cases[] = {
        {5.0, 500000, 96000, 48000, 336000},
        {-0.5, 100000, 96000, 48000, 124000},
        {0.0, 100000, 96000, 48000, 0},
        // Past 32 bits the high word carries.
        {100000.0, 0, 0, 48000, 4800000000ull},
        {-0.25, 0xFFFFFF00ull, 0, 44100, 0xFFFFFF00ull + 11025},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ComputeScheduledStartClock(c.time, c.clock, c.paused, c.rate)) << c.time;
}

TEST_F(AudioManagerTests, ScheduledSourcesMoveToThePlayingList)
{
    AudioManager& manager = LoadManager();
    AudioSource* now = static_cast<AudioSource*>(
        CreateObjectFromClassID(AudioSource::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    AudioSource* later = static_cast<AudioSource*>(
        CreateObjectFromClassID(AudioSource::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // A time of 0 asks for an immediate start, -0.5 for a delay of half a second. Both must leave
    // the scheduled list in a single pass.
    manager.ScheduleSource(now->m_ScheduledNode, 0.0);
    manager.ScheduleSource(later->m_ScheduledNode, -0.5);
    EXPECT_EQ(-0.5, later->m_ScheduledNode.time);
    manager.ProcessScheduledSources();
    EXPECT_TRUE(manager.GetScheduledSources().empty());
    EXPECT_TRUE(now->m_PlayingNode.IsInList());
    EXPECT_TRUE(later->m_PlayingNode.IsInList());
    // Sources without a main channel get no start delay.
    EXPECT_FALSE(later->HasScheduledStart());
    // Sources keep the order in which they were scheduled.
    EXPECT_EQ(now, manager.GetPlayingSources().begin()->GetData());
    manager.RemovePlayingSource(now->m_PlayingNode, now->m_ScheduledNode);
    EXPECT_FALSE(now->m_PlayingNode.IsInList());
    DeleteObject(now);
    DeleteObject(later);
}

TEST(AudioAttenuationTests, RulesClampToUnitGain)
{
    // Doubles its input, so any position above 0.5 exceeds unit gain and shows the clamp.
    auto halfCurve = [](const void*, float t) { return 2.0f * t; };
    // Logarithmic gain is min / (min + scale * (distance - min)): at distance 10 that is 1 / 10,
    // or 1 / 19 with scale 2. Linear gives (11 - 6) / (11 - 1) = 0.5. A custom curve is read at
    // distance / max, so 2 of 10 gives 0.4, while 8 of 10 gives 1.6 and is clamped to 1. A zero
    // range, a zero maximum or an unknown mode gives full gain.
    const struct
    {
        const char* name;
        int mode;
        float minDistance, maxDistance, rolloffScale, distance;
        AudioCustomRolloffCurve curve;
        float gain;
    } cases[] = {
        {"logarithmic", kRolloffLogarithmic, 1.0f, 500.0f, 1.0f, 10.0f, nullptr, 0.1f},
        {"logarithmic, rolloff scale 2", kRolloffLogarithmic, 1.0f, 500.0f, 2.0f, 10.0f, nullptr, 1.0f / 19.0f},
        {"logarithmic inside the minimum", kRolloffLogarithmic, 1.0f, 500.0f, 1.0f, 0.5f, nullptr, 1.0f},
        {"linear", kRolloffLinear, 1.0f, 11.0f, 1.0f, 6.0f, nullptr, 0.5f},
        {"linear beyond the maximum", kRolloffLinear, 1.0f, 11.0f, 1.0f, 20.0f, nullptr, 0.0f},
        {"linear with range 0", kRolloffLinear, 5.0f, 5.0f, 1.0f, 3.0f, nullptr, 1.0f},
        {"custom", kRolloffCustom, 1.0f, 10.0f, 1.0f, 2.0f, halfCurve, 0.4f},
        {"custom, clamped", kRolloffCustom, 1.0f, 10.0f, 1.0f, 8.0f, halfCurve, 1.0f},
        {"custom with max 0", kRolloffCustom, 1.0f, 0.0f, 1.0f, 8.0f, halfCurve, 1.0f},
        {"unknown mode", 7, 1.0f, 10.0f, 1.0f, 8.0f, nullptr, 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.gain, ComputeDistanceAttenuation(c.mode, c.minDistance, c.maxDistance, c.rolloffScale,
                                    c.distance, c.curve, nullptr))
            << c.name;
}

TEST(AudioBlockRateTests, FastLogAndExpStayClose)
{
    // The exact rule is 1 - (1 - a)^(1 / b), here 1 - sqrt(0.5) = 0.2929. A b of 0 or less has no
    // usable exponent and gives 1, and the loops allow for the error of the fast approximation.
    EXPECT_NEAR(0.2929f, AudioBlockRate(0.5f, 2.0f), 0.001f);
    EXPECT_EQ(1.0f, AudioBlockRate(0.5f, 0.0f));
    EXPECT_EQ(1.0f, AudioBlockRate(0.5f, -1.0f));
    for (float a : {0.1f, 0.3f, 0.9f})
        for (float b : {1.0f, 4.0f, 100.0f})
            EXPECT_NEAR(1.0 - std::pow(1.0 - a, 1.0 / b), AudioBlockRate(a, b), 0.002) << a << " " << b;
}

TEST_F(AudioManagerTests, RolloffCallbackGivesUnitGainToForeignChannels)
{
    AudioManager& manager = LoadManager();
    // A null channel must give unit gain too, not be looked into.
    EXPECT_EQ(1.0f, AudioManager::RolloffCallback(nullptr, 5.0f));
    const std::string wav = MonoWav({0, 0});
    FMOD::Sound* sound = nullptr;
    ASSERT_NO_FATAL_FAILURE(CreateMemorySound(manager, wav, &sound));
    FMOD::Channel* channel = nullptr;
    // Started paused, so the two-sample sound cannot finish before the callback looks at its
    // channel.
    ASSERT_EQ(FMOD_OK, manager.GetFMODSystem()->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
    // User data that does not belong to an audio source; the callback must notice this and not
    // apply a source's rolloff.
    int foreign[3] = {1234, 0, 0};
    ASSERT_EQ(FMOD_OK, channel->setUserData(foreign));
    EXPECT_EQ(1.0f, AudioManager::RolloffCallback(reinterpret_cast<FMOD_CHANNEL*>(channel), 5.0f));
}

// Copies frames unchanged. It sizes the copy by the output channels, so it relies on the input
// having the same number.
FMOD_RESULT PassThrough(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int, int outchannels)
{
    std::memcpy(out, in, size_t(length) * size_t(outchannels) * sizeof(float));
    return FMOD_OK;
}

TEST_F(AudioManagerTests, KitReverbUnitsAreReroutedBelowTheMasterDSP)
{
    AudioManager& manager = LoadManager();
    FMOD::System* kit = manager.GetFMODSystem();
    FMOD::DSP* head = nullptr;
    FMOD::DSP* soundCard = nullptr;
    ASSERT_EQ(FMOD_OK, manager.GetMasterGroup()->getDSPHead(&head));
    // The unit that the master group's head feeds is the kit's final output.
    ASSERT_EQ(FMOD_OK, head->getOutput(0, &soundCard, nullptr));
    FMOD_DSP_DESCRIPTION description;
    std::memset(&description, 0, sizeof(description));
    // Gives the test unit the name of the kit's reverb and connects it straight to the final
    // output, where its sound would bypass the master DSP.
    std::strcpy(description.name, "SFX Reverb");
    description.read = &PassThrough;
    FMOD::DSP* reverb = nullptr;
    ASSERT_EQ(FMOD_OK, kit->createDSP(&description, &reverb));
    ASSERT_EQ(FMOD_OK, soundCard->addInput(reverb, nullptr));
    manager.RerouteReverbDSPs();
    FMOD::DSP* output = nullptr;
    ASSERT_EQ(FMOD_OK, reverb->getOutput(0, &output, nullptr));
    FMOD::DSP* masterDSPInput = nullptr;
    ASSERT_EQ(FMOD_OK, manager.GetMasterDSP()->getInput(0, &masterDSPInput, nullptr));
    // It now feeds the unit below the master DSP, not the output.
    EXPECT_EQ(masterDSPInput, output);
    int outputs = 0;
    ASSERT_EQ(FMOD_OK, reverb->getNumOutputs(&outputs));
    // A single output shows that the old connection was removed, not just a second one added;
    // otherwise the reverb would be heard twice.
    EXPECT_EQ(1, outputs);
    // The test created this unit, so it releases it while the system still exists.
    ASSERT_EQ(FMOD_OK, reverb->release());
}
}
