/*
 * Follows sounds through the manager, from loading to loaded to disposed, and the channels started
 * on them at each stage. Held loads and injected playSound failures fix the timing, and each
 * Sounds().Update() then moves things on: it finishes loads, starts waiting channels and frees
 * disposed sounds. The clip tests add the clip's side, where a sound can outlive its clip and must
 * then stop pointing to it. The last test creates sounds on a loading thread while the main thread
 * plays and updates.
 */
#include <algorithm>
#include <thread>

#include "Runtime/Audio/SoundManager.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Tests/Runtime/Audio/AudioPlaybackSupport.h"

namespace
{
const FMOD_MODE kSample = FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL | FMOD_CREATESAMPLE;

class SoundManagerTests : public AudioPlaybackFixture
{
protected:
    // FMOD_NONBLOCKING makes the handle valid before the load is done; its state stays
    // kLoadingContainer until an Update finds the load complete.
    SoundHandle LoadNonBlocking(const char* name)
    {
        return Sounds().GetHandle(Fixture(name), -1, kSample | FMOD_NONBLOCKING, 0, nullptr);
    }
    // Waits for the kit's load only; the manager notices it at the next Sounds().Update(). A
    // failed ASSERT here leaves this helper, not the test that called it.
    void WaitForLoad(const SoundHandle& handle)
    {
        ASSERT_TRUE(handle.IsValid());
        FMOD_Test_WaitForLoad(handle.GetInstance()->m_FSB);
    }
};

TEST_F(SoundManagerTests, EachFixtureFormatLoadsAndPlays)
{
    for (const char* name : {"ramp.wav", "sine.ogg", "silence.aac"})
    {
        SoundHandle handle = Sounds().GetHandle(Fixture(name), -1, kSample, 0, nullptr);
        ASSERT_TRUE(handle.IsValid()) << name;
        EXPECT_EQ(SoundHandle::kLoaded, handle->GetLoadState()) << name;
        EXPECT_GT(handle->GetLengthMS(), 0.0f) << name;
        SoundChannel channel = handle.CreateChannel(true);
        ASSERT_TRUE(channel.IsValid()) << name;
        EXPECT_NE(nullptr, channel.GetInstance()->GetFMODChannel()) << name;
    }
}

TEST_F(SoundManagerTests, AStreamedClipPlayedTwiceOpensASecondSoundOfTheSameResource)
{
    AudioClip& clip = MakeClip("ramp.wav", SampleClip::kStreaming, false, 0, 48000, 1, 2.0f);
    // This flag is what gives the second channel its own sound; without it the checks below would
    // have nothing to show.
    ASSERT_EQ(SoundManager::kInstanceFlagOwnSoundPerChannel, clip.CalculateInstanceFlags());
    SoundChannel first = clip.CreateChannel(true, 0);
    SoundChannel second = clip.CreateChannel(true, 0);
    ASSERT_TRUE(first.IsValid());
    ASSERT_TRUE(second.IsValid());
    SoundHandle::Instance* one = first.GetInstance()->GetSoundHandle().GetInstance();
    SoundHandle::Instance* two = second.GetInstance()->GetSoundHandle().GetInstance();
    ASSERT_NE(one, two);
    EXPECT_NE(one->m_Sound, two->m_Sound);
    EXPECT_EQ(one->m_Resource.m_Source, two->m_Resource.m_Source);
    // Sounds opened for the same clip are linked in a ring, so the second is found as the first
    // one's neighbour.
    EXPECT_EQ(two, one->GetNextInRing());
}

TEST_F(SoundManagerTests, ASoundThatFailsToOpenPlaysSilently)
{
    LogCapture log;
    // Making the clip already tries to load it, so the log has to be captured before this line.
    AudioClip& clip = MakeClip("missing.wav");
    EXPECT_TRUE(log.Contains("Error: Cannot create FMOD::Sound instance for resource fixtures/missing.wav"));
    EXPECT_FALSE(clip.GetSoundHandle().IsValid());
    log.Clear();
    StreamedResource beyond = Fixture("ramp.wav");
    // Asks for a range that is too long: for a resource covering a file from offset 0, a start of
    // 44 and a size one larger end 45 bytes past the file.
    beyond.m_Offset = 44;
    beyond.m_Size += 1;
    EXPECT_FALSE(Sounds().GetHandle(beyond, -1, kSample, 0, nullptr).IsValid());
    EXPECT_TRUE(log.Contains("Error: Cannot create FMOD::Sound instance for resource fixtures/ramp.wav"));
    log.Clear();
    // An empty handle gives an empty channel without logging, unlike the failed loads above.
    SoundHandle empty;
    EXPECT_FALSE(empty.CreateChannel(true).IsValid());
    EXPECT_EQ(0u, log.Count());
}

TEST_F(SoundManagerTests, APlayDuringANonBlockingLoadStartsWhenTheLoadCompletes)
{
    // Holding the loads keeps the sound in its loading state for as long as the test needs,
    // whatever the speed of the machine.
    FMOD_Test_HoldLoads(true);
    SoundHandle handle = LoadNonBlocking("ramp.wav");
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(SoundHandle::kLoadingContainer, handle->GetLoadState());
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_TRUE(channel.IsValid());
    // There is no kit channel yet, so the priority is kept with the channel and must reach the kit
    // when playback starts.
    channel->setPriority(3);
    // An update during the load must leave the channel waiting.
    AudioUpdate();
    EXPECT_EQ(nullptr, channel.GetInstance()->GetFMODChannel());
    FMOD_Test_HoldLoads(false);
    WaitForLoad(handle);
    Sounds().Update();
    EXPECT_EQ(SoundHandle::kLoaded, handle->GetLoadState());
    FMOD::Channel* kit = channel.GetInstance()->GetFMODChannel();
    ASSERT_NE(nullptr, kit);
    int priority = 0;
    kit->getPriority(&priority);
    EXPECT_EQ(3, priority);
    // Once started, the channel has to leave the pending list, or a later update could start it
    // again.
    EXPECT_FALSE(channel.GetInstance()->m_PendingNode.IsInList());
}

TEST_F(SoundManagerTests, StoppingTheOnlyPendingChannelDisposesTheSound)
{
    FMOD_Test_HoldLoads(true);
    SoundHandle handle = LoadNonBlocking("ramp.wav");
    SoundChannel channel = handle.CreateChannel(true);
    // Nothing plays yet, so the instance is only marked as stopped and remains reachable until the
    // load has finished.
    channel->Stop();
    EXPECT_TRUE(channel.GetInstance()->IsStopped());
    FMOD_Test_HoldLoads(false);
    WaitForLoad(handle);
    Sounds().Update();
    // The handle is emptied although the test still holds it: holding a handle does not keep a
    // sound whose only waiting channel was stopped.
    EXPECT_FALSE(handle.IsValid());
    EXPECT_FALSE(channel.IsValid());
    EXPECT_TRUE(Sounds().GetDisposedInstances().empty());
}

TEST_F(SoundManagerTests, AStartDeferredByTheStreamSystemIsRetried)
{
    SoundHandle handle = Sounds().GetHandle(Fixture("ramp.wav"), -1, kSample, 0, nullptr);
    // One refusal is used up by CreateChannel, so the retry in Update succeeds.
    FMOD_Test_SetFailure("playSound", FMOD_ERR_NOTREADY, 1);
    LogCapture log;
    SoundChannel channel = handle.CreateChannel(true);
    // A deferred start still returns a valid channel, which has no kit channel until the retry.
    ASSERT_TRUE(channel.IsValid());
    EXPECT_TRUE(log.Contains("Streaming system overload -- deferring playback. FMOD Error: "));
    EXPECT_EQ(nullptr, channel.GetInstance()->GetFMODChannel());
    Sounds().Update();
    EXPECT_NE(nullptr, channel.GetInstance()->GetFMODChannel());
}

TEST_F(SoundManagerTests, TheStartFailuresHaveTheirMessages)
{
    SoundHandle handle = Sounds().GetHandle(Fixture("ramp.wav"), -1, kSample, 0, nullptr);
    // Unlike FMOD_ERR_NOTREADY, these results are final: the caller gets an empty channel and a
    // message.
    const struct
    {
        FMOD_RESULT result;
        const char* message;
    } cases[] = {
        {FMOD_ERR_CHANNEL_ALLOC, "Ran out of virtual channels. Sound will not be played."},
        {FMOD_ERR_MEMORY, "Sound could not be played. FMOD Error: "},
    };
    for (const auto& c : cases)
    {
        FMOD_Test_SetFailure("playSound", c.result, 1);
        // Each case has its own capture, so a message from the case before cannot satisfy this
        // one.
        LogCapture log;
        EXPECT_FALSE(handle.CreateChannel(true).IsValid()) << c.message;
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
    }
}

TEST_F(SoundManagerTests, TheLastHandleReleasedFreesTheSoundAtTheNextUpdate)
{
    SoundHandle handle = Sounds().GetHandle(Fixture("ramp.wav"), -1, kSample, 0, nullptr);
    SoundHandle copy = handle;
    SoundHandle::Instance* instance = handle.GetInstance();
    handle.Release();
    EXPECT_EQ(instance, copy.GetInstance());
    copy.Release();
    // Releasing the last handle only queues the instance; it is freed in Update, so raw pointers
    // to it must not be used after that.
    EXPECT_EQ(1u, Sounds().GetDisposedInstances().size_slow());
    Sounds().Update();
    EXPECT_TRUE(Sounds().GetDisposedInstances().empty());
    EXPECT_TRUE(Sounds().GetLoadedInstances().empty());
}

TEST_F(SoundManagerTests, PlayingADisposedSoundIsRefused)
{
    SoundHandle handle = Sounds().GetHandle(Fixture("ramp.wav"), -1, kSample, 0, nullptr);
    SoundHandle::Instance* instance = handle.GetInstance();
    SoundHandle keep = handle;
    // The instance is disposed by hand while handles exist. It stays in memory until the Update at
    // the end, so calling CreateChannel on the raw pointer is still valid.
    instance->Dispose();
    LogCapture log;
    EXPECT_FALSE(instance->CreateChannel(keep, true).IsValid());
    EXPECT_TRUE(log.Contains("Error: Trying to play disposed sound!\n"));
    Sounds().Update();
}

TEST_F(SoundManagerTests, FlushingWithNothingDisposedReturnsAtOnce)
{
    // The empty list is the edge case: the flush must return and not wait for something to be
    // disposed.
    Sounds().FlushDisposedSounds();
    EXPECT_TRUE(Sounds().GetDisposedInstances().empty());
}

TEST_F(SoundManagerTests, AnAACClipLoopsPastTheEncoderPriming)
{
    AudioClip& clip = MakeClip("silence.aac", SampleClip::kDecompressOnLoad, false, 7, 48000, 2, 0.1f);
    FMOD::Sound* sound = clip.GetSoundHandle()->GetSound();
    ASSERT_NE(nullptr, sound);
    unsigned int start = 0, end = 0;
    sound->getLoopPoints(&start, FMOD_TIMEUNIT_PCM, &end, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(2112u, start);
    // Both loop points are shifted by the 2112 priming samples: 0.1 s at 48000 Hz is 4800 samples,
    // so the loop runs from 2112 to 6912.
    EXPECT_EQ(48000u / 10u + 2112u, end);
}

// Deletes a clip the fixture made before its tear-down would.
class ClipLifetimeTests : public SoundManagerTests
{
protected:
    void Destroy(AudioClip& clip)
    {
        // Taken off the list first, or the tear-down would delete the clip a second time. The clip
        // must come from MakeClip and still be listed, since erasing end() is undefined.
        m_Clips.erase(std::find(m_Clips.begin(), m_Clips.end(), &clip));
        DeleteObject(&clip);
    }
};

// The sound of a clip destroyed while it loads in the background ends with
// its load, without reading the clip (an AAC clip's loop points would).
TEST_F(ClipLifetimeTests, AClipDestroyedDuringItsBackgroundLoadLeavesNoSoundBehind)
{
    FMOD_Test_HoldLoads(true);
    AudioClip& clip = MakeClip("silence.aac", SampleClip::kDecompressOnLoad, true, 7, 48000, 2, 0.1f);
    SoundHandle::Instance* instance = clip.GetSoundHandle().GetInstance();
    ASSERT_NE(nullptr, instance);
    ASSERT_EQ(SoundHandle::kLoadingContainer, instance->m_LoadState);
    // Kept before the clip goes, because the load has to be awaited after there is no clip left to
    // reach it through.
    FMOD::Sound* container = instance->m_FSB;
    Destroy(clip);
    FMOD_Test_HoldLoads(false);
    ASSERT_TRUE(FMOD_Test_WaitForLoad(container));
    // Finishing a load may take more than one update. The limit of four turns a load that never
    // ends into a failed check instead of a hang.
    for (int i = 0; i < 4 && !Sounds().GetLoadingInstances().empty(); ++i)
        Sounds().Update();
    // One more update, so that a sound which has just finished loading with no holder is also
    // disposed and freed.
    Sounds().Update();
    EXPECT_TRUE(Sounds().GetLoadingInstances().empty());
    EXPECT_TRUE(Sounds().GetLoadedInstances().empty()) << "nothing holds the sound any more";
    EXPECT_TRUE(Sounds().GetDisposedInstances().empty());
}

// Where the engine deletes objects, the batch-delete thread runs the clip's
// destructor: its loading sound has let go of it before that, on the main
// thread, so that the load's end reads no clip.
TEST_F(ClipLifetimeTests, AClipDeletedThroughTheBatchThreadIsForgottenBeforeItsDestructorRuns)
{
    FMOD_Test_HoldLoads(true);
    AudioClip& clip = MakeClip("silence.aac", SampleClip::kDecompressOnLoad, true, 7, 48000, 2, 0.1f);
    SoundHandle::Instance* instance = clip.GetSoundHandle().GetInstance();
    ASSERT_NE(nullptr, instance);
    FMOD::Sound* container = instance->m_FSB;
    // As the unused-asset collection deletes it.
    m_Clips.erase(std::find(m_Clips.begin(), m_Clips.end(), &clip));
    // The ID is copied while the clip exists; after the batch delete the clip reference must not
    // be used, and only the sound instance is examined.
    const int32_t id = clip.GetInstanceID();
    StartBatchDeleteObjectsThread();
    BatchDeleteObjectsByInstanceID(&id, 1);
    StopBatchDeleteObjectsThread();
    EXPECT_EQ(nullptr, instance->m_Clip);
    EXPECT_FALSE(instance->m_ClipNode.IsInList());
    FMOD_Test_HoldLoads(false);
    ASSERT_TRUE(FMOD_Test_WaitForLoad(container));
    for (int i = 0; i < 4 && !Sounds().GetLoadingInstances().empty(); ++i)
        Sounds().Update();
    EXPECT_TRUE(Sounds().GetLoadingInstances().empty());
}

// A streamed clip played twice has a sound for each channel, and the clip
// holds only the newest: the first lives as long as its channel does, past
// the clip, and its next channel is made without it.
TEST_F(ClipLifetimeTests, ASoundThatOutlivesItsClipNoLongerNamesIt)
{
    AudioClip& clip = MakeClip("ramp.wav", SampleClip::kStreaming, false, 0, 48000, 1, 2.0f);
    SoundChannel first = clip.CreateChannel(true, 0);
    SoundChannel second = clip.CreateChannel(true, 0);
    ASSERT_TRUE(first.IsValid());
    ASSERT_TRUE(second.IsValid());
    // The clip's handle has moved on to the second sound, so the first is reachable only through
    // its channel.
    SoundHandle::Instance* outliving = first.GetInstance()->GetSoundHandle().GetInstance();
    ASSERT_NE(clip.GetSoundHandle().GetInstance(), outliving);
    ASSERT_EQ(&clip, outliving->m_Clip);
    Destroy(clip);
    ASSERT_EQ(outliving, first.GetInstance()->GetSoundHandle().GetInstance());
    EXPECT_EQ(nullptr, outliving->m_Clip);
    EXPECT_EQ(nullptr, second.GetInstance()->GetSoundHandle().GetInstance()->m_Clip);
    // Forces the deferral message, the path that would use the clip's name if the sound still had
    // a clip.
    FMOD_Test_SetFailure("playSound", FMOD_ERR_NOTREADY, 1);
    LogCapture log;
    SoundHandle handle = first.GetInstance()->GetSoundHandle();
    EXPECT_TRUE(handle.CreateChannel(true).IsValid()) << "deferred, with no clip to name in the message";
    EXPECT_TRUE(log.Contains("Streaming system overload -- deferring playback."));
    Sounds().Update();
}

TEST_F(SoundManagerTests, TheLoadingThreadCreatesSoundsWhileTheMainThreadUpdates)
{
    // Sized before the thread starts, so the loader's references into the vector stay valid. The
    // main thread reads the elements only after join().
    std::vector<SoundHandle::Instance*> made(16, nullptr);
    const StreamedResource resource = Fixture("ramp.wav");
    std::thread loader([&]() {
        for (SoundHandle::Instance*& instance : made)
            Sounds().CreateFMODSound(&instance, resource.m_Source.c_str(), kSample, nullptr, unsigned(resource.m_Size),
                0, nullptr);
    });
    SoundHandle playing = Sounds().GetHandle(resource, -1, kSample, 0, nullptr);
    // Plays and updates on the main thread while the loader creates sounds, so that the two
    // overlap on the manager's shared state.
    for (int i = 0; i < 50; ++i)
    {
        playing.CreateChannel(false);
        AudioUpdate();
    }
    loader.join();
    std::vector<SoundHandle> handles;
    for (SoundHandle::Instance* instance : made)
    {
        ASSERT_NE(nullptr, instance);
        // The loader only makes raw instances; the main thread turns them into handles. They enter
        // as kLoadingContainer, although their load was a blocking one, and a single Update brings
        // them to kLoaded.
        handles.push_back(Sounds().IntegrateFMODSound(instance, resource, 0, -1, SoundHandle::kLoadingContainer));
    }
    Sounds().Update();
    for (const SoundHandle& handle : handles)
        EXPECT_EQ(SoundHandle::kLoaded, handle->GetLoadState());
}
}
