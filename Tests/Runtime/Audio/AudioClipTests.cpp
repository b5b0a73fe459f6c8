/*
 * Tests audio clips on top of FMOD, from the choice of creation flags to loading, unloading and
 * playing. A clip is given its format, load settings and resource first, and only then loaded,
 * either by the awake calls or on request at run time. The sound manager tracks modified clips and
 * disposed sounds, which several tests inspect along the way. A last test asks the audio module
 * which file extensions it supports.
 */
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Tests/Runtime/Audio/AudioPlaybackSupport.h"

namespace
{
class AudioClipTests : public AudioPlaybackFixture
{
protected:
    // Returns a clip without format, load settings or resource, so each test sets just what it
    // needs. The clip is also added to the fixture's m_Clips list.
    AudioClip& NewClip()
    {
        AudioClip* clip = static_cast<AudioClip*>(
            CreateObjectFromClassID(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Clips.push_back(clip);
        return *clip;
    }
};

TEST_F(AudioClipTests, TheCreationModeFollowsTheLayoutAndLoadType)
{
    // Shared by the rows that decode in software. The last row can't use it, because compression 5
    // swaps FMOD_SOFTWARE for FMOD_HARDWARE.
    const FMOD_MODE base = FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL;
    // The requested load type isn't always what FMOD is told. A 0.3 second clip set to stream
    // becomes a compressed sample, while six compressed channels asked for in memory become a
    // stream. With compression 0 the same six channels stay a compressed sample.
    const struct
    {
        const char* name;
        int channels, compression;
        float length;
        int loadType;
        bool background;
        FMOD_MODE mode;
    } rows[] = {
        {"short stereo stream", 2, 3, 0.3f, SampleClip::kStreaming, false, base | FMOD_CREATECOMPRESSEDSAMPLE},
        {"six channels in memory", 6, 1, 10.0f, SampleClip::kCompressedInMemory, false, base | FMOD_CREATESTREAM},
        {"six channels of PCM in memory", 6, 0, 10.0f, SampleClip::kCompressedInMemory, false,
            base | FMOD_CREATECOMPRESSEDSAMPLE},
        {"background decompress", 2, 3, 10.0f, SampleClip::kDecompressOnLoad, true,
            base | FMOD_NONBLOCKING | FMOD_CREATESAMPLE},
        {"hardware code", 2, 5, 10.0f, SampleClip::kDecompressOnLoad, false,
            FMOD_HARDWARE | FMOD_3D | FMOD_LOOP_NORMAL | FMOD_CREATESAMPLE},
    };
    for (const auto& row : rows)
    {
        AudioClip& clip = NewClip();
        clip.SetFormat(44100, row.channels, 16, row.length);
        clip.SetLoadSettings(row.loadType, true, row.background, row.compression, false);
        EXPECT_EQ(row.mode, clip.GetCreationMode()) << row.name;
    }
}

TEST_F(AudioClipTests, ATrackerClipLoadsBlockingWithAccurateTime)
{
    AudioClip& clip = NewClip();
    clip.SetFormat(44100, 2, 16, 10.0f);
    // Asks for background loading (third argument) on a tracker clip (last argument). The two
    // conflict, and the tracker wins: the load blocks and a message is logged.
    clip.SetLoadSettings(SampleClip::kCompressedInMemory, true, true, 0, true);
    // Has to exist before GetCreationMode, since that call emits the message.
    LogCapture log;
    const FMOD_MODE mode = clip.GetCreationMode();
    EXPECT_EQ(0u, mode & FMOD_NONBLOCKING);
    EXPECT_NE(0u, mode & FMOD_ACCURATETIME);
    EXPECT_EQ(1u, log.CountContaining("At present background loading of tracked music files is not supported"));
    EXPECT_EQ(clip.GetInstanceID(), log.Entries()[0].instanceID);
    EXPECT_EQ(SoundManager::kInstanceFlagOwnSoundPerChannel, clip.CalculateInstanceFlags());
}

TEST_F(AudioClipTests, ADefaultClipStoresSixtyBytes)
{
    AudioClip& clip = NewClip();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(clip, bytes, 0);
    // Guards the fixed byte positions read below.
    ASSERT_EQ(60u, bytes.size());
    EXPECT_EQ(1u, bytes[32]);
    // The resource's empty path: a zero length at 36.
    EXPECT_EQ(0u, bytes[36] | bytes[37] | bytes[38] | bytes[39]);
}

TEST_F(AudioClipTests, TheThreadedPhaseMakesTheSoundAndTheMainThreadAdoptsIt)
{
    AudioClip& clip = NewClip();
    clip.SetFormat(48000, 1, 16, 0.5f);
    clip.SetResource(Fixture("ramp.wav"));
    // First half of the load: the sound exists as a pending instance, but the clip's handle stays
    // invalid until the main thread takes it over.
    clip.AwakeFromLoadThreaded();
    ASSERT_NE(nullptr, clip.GetPendingInstance());
    EXPECT_FALSE(clip.GetSoundHandle().IsValid());
    // Second half: the pending instance moves into the handle. It still counts as loading, and
    // only the manager's Update brings it to loaded.
    clip.AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(nullptr, clip.GetPendingInstance());
    EXPECT_EQ(SoundHandle::kLoadingContainer, clip.GetLoadState());
    Sounds().Update();
    EXPECT_EQ(SoundHandle::kLoaded, clip.GetLoadState());
    EXPECT_TRUE(clip.CreateChannel(true, 0).IsValid());
}

TEST_F(AudioClipTests, AClipThatIsNotPreloadedLoadsAndUnloadsAtRunTime)
{
    AudioClip& clip = NewClip();
    clip.SetFormat(48000, 1, 16, 0.5f);
    // The second argument turns preloading off, so the awake call below must not create a sound.
    clip.SetLoadSettings(SampleClip::kDecompressOnLoad, false, false, 0, false);
    clip.SetResource(Fixture("ramp.wav"));
    clip.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FALSE(clip.GetSoundHandle().IsValid());
    EXPECT_TRUE(clip.LoadAudioData());
    // Loaded at once without an Update, because background loading is off.
    EXPECT_EQ(SoundHandle::kLoaded, clip.GetLoadState());
    // A second request returns false, as the data is already there.
    EXPECT_FALSE(clip.LoadAudioData());
    // A clip loaded at run time is listed as modified until it is unloaded, which empties the list
    // again.
    EXPECT_EQ(1u, Sounds().GetModifiedClips().size_slow());
    LogCapture log;
    EXPECT_TRUE(clip.UnloadAudioData());
    EXPECT_EQ(0u, log.Count());
    EXPECT_FALSE(clip.GetSoundHandle().IsValid());
    EXPECT_TRUE(Sounds().GetModifiedClips().empty());
}

TEST_F(AudioClipTests, UnloadingAPreloadedClipIsRefused)
{
    // This clip counts as preloaded, so the unload is refused with a message and its sound stays
    // usable.
    AudioClip& clip = MakeClip("ramp.wav");
    LogCapture log;
    EXPECT_FALSE(clip.UnloadAudioData());
    EXPECT_TRUE(log.Contains("Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData()."));
    EXPECT_TRUE(clip.GetSoundHandle().IsValid());
}

TEST_F(AudioClipTests, UnloadingWhileTheSoundLoadsWarns)
{
    // Set before the load starts, so that the sound is certain to be unfinished when it is
    // unloaded.
    FMOD_Test_HoldLoads(true);
    AudioClip& clip = NewClip();
    clip.SetFormat(48000, 1, 16, 0.5f);
    clip.SetLoadSettings(SampleClip::kDecompressOnLoad, false, true, 0, false);
    clip.SetResource(Fixture("ramp.wav"));
    EXPECT_TRUE(clip.LoadAudioData());
    LogCapture log;
    // The unload succeeds even so; the message is a warning, not a refusal.
    EXPECT_TRUE(clip.UnloadAudioData());
    EXPECT_TRUE(log.Contains("Dynamically unloading a sound that hasn't finished loading yet."));
    // Loads are let go before the flush, which then has to leave no disposed instance behind.
    FMOD_Test_HoldLoads(false);
    Sounds().FlushDisposedSounds();
    EXPECT_TRUE(Sounds().GetDisposedInstances().empty());
}

TEST_F(AudioClipTests, AStartClockBecomesTheChannelsDelay)
{
    AudioClip& clip = MakeClip("ramp.wav");
    // The 64-bit start clock is split for FMOD: 2 in the upper 32 bits and 7 in the lower.
    SoundChannel channel = clip.CreateChannel(true, (uint64_t(2) << 32) | 7);
    unsigned int hi = 0, lo = 0;
    channel.GetInstance()->GetFMODChannel()->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    EXPECT_EQ(2u, hi);
    EXPECT_EQ(7u, lo);
}

TEST_F(AudioClipTests, AKitRestartLoadsEveryClipAgain)
{
    AudioClip& clip = MakeClip("ramp.wav");
    SoundHandle::Instance* before = clip.GetSoundHandle().GetInstance();
    ASSERT_NE(nullptr, before);
    // The test itself never asks for a reload, so the loaded state below has to come from the
    // reset.
    m_Manager->ResetAudioSystem();
    ASSERT_NE(nullptr, m_Manager->GetSoundManager());
    EXPECT_EQ(SoundHandle::kLoaded, clip.GetLoadState());
    EXPECT_TRUE(clip.CreateChannel(true, 0).IsValid());
}

TEST(AudioModuleTests, SupportedFormatsAreTheKitsDecodersInAnyCase)
{
    // A bare module is enough for this question, so the test needs no playback fixture.
    AudioModule module;
    // The whole extension must match, whatever its case: "wav" passes, but "wave" and the empty
    // string don't.
    const struct
    {
        const char* extension;
        bool supported;
    } rows[] = {{"mp2", true}, {"MP3", true}, {"wav", true}, {"It", true}, {"xm", true}, {"s3m", true},
        {"MOD", true}, {"ogg", false}, {"aac", false}, {"", false}, {"wave", false}};
    for (const auto& row : rows)
        EXPECT_EQ(row.supported, module.IsFormatSupportedByPlatform(row.extension)) << row.extension;
}
}
