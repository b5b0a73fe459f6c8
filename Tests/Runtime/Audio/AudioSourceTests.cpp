/*
 * Exercises a source's setters, its playback control and its loading from stored bytes. The
 * playback tests start channels with Play or PlayOneShot and then look at the kit's own channel
 * for frequency, loop mode and groups. Timing matters in them: Play leaves the main channel paused
 * until AudioUpdate, and one-shot records outlive Stop until the kit's update reports their ends.
 * The loading test writes a source out, patches NaN into its bytes and reads them into new
 * sources.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Tests/Runtime/Audio/AudioPlaybackSupport.h"

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

class AudioSourceTests : public AudioPlaybackFixture
{
protected:
    FMOD::Channel* KitChannel(const SoundChannel& channel)
    {
        // Null for a channel without an instance. KitFrequency does not check for that, so a test
        // has to be sure the channel exists.
        return channel.GetInstance() != nullptr ? channel.GetInstance()->GetFMODChannel() : nullptr;
    }
    float KitFrequency(const SoundChannel& channel)
    {
        float frequency = 0;
        KitChannel(channel)->getFrequency(&frequency);
        return frequency;
    }
};

TEST_F(AudioSourceTests, PitchRefusesNaNInfinityAndNegativeCompressedClips)
{
    // The negative row needs a clip that stays compressed in memory, hence the load type and the
    // compression of 1.
    AudioClip& compressed = MakeClip("ramp.wav", SampleClip::kCompressedInMemory, false, 1);
    AudioSource& source = MakeSource(&compressed);
    // A valid pitch other than the default of 1, so that a refused value which reset the pitch
    // would be noticed.
    source.SetPitch(1.5f);
    const struct
    {
        float pitch;
        const char* warning;
    } refused[] = {
        {kNaN, "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"},
        {kInfinity, "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"},
        {-1.0f, "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported"},
    };
    for (const auto& c : refused)
    {
        // A new capture for each row, so the count of one covers this row's call alone.
        LogCapture log;
        source.SetPitch(c.pitch);
        EXPECT_FLOAT_EQ(1.5f, source.GetPitch()) << c.warning;
        ASSERT_EQ(1u, log.Count()) << c.warning;
        EXPECT_TRUE(log.Contains(c.warning));
        EXPECT_EQ(source.GetInstanceID(), log.Entries()[0].instanceID);
    }
}

TEST_F(AudioSourceTests, APitchOfFiveReachesEveryChannelUnclamped)
{
    AudioClip& clip = MakeClip("ramp.wav");
    AudioSource& source = MakeSource(&clip);
    source.Play(0.0);
    // The kit channel exists as soon as Play returns, without an AudioUpdate, so the new pitch has
    // a channel to reach.
    ASSERT_NE(nullptr, KitChannel(source.GetMainChannel()));
    source.SetPitch(5.0f);
    EXPECT_FLOAT_EQ(5.0f, source.GetPitch());
    // The kit holds pitch as a frequency: five times the clip's 48000 is 240000.
    EXPECT_FLOAT_EQ(5.0f * 48000.0f, KitFrequency(source.GetMainChannel()));
}

TEST_F(AudioSourceTests, SettersClampTheirValues)
{
    AudioSource& source = MakeSource(nullptr);
    source.SetPriority(300);
    EXPECT_EQ(256, source.GetPriority());
    source.SetPriority(-5);
    EXPECT_EQ(0, source.GetPriority());
    source.SetVolume(1.2f);
    EXPECT_FLOAT_EQ(1.0f, source.GetVolume());
    source.SetDopplerLevel(7.0f);
    EXPECT_FLOAT_EQ(5.0f, source.GetDopplerLevel());
    // The order matters: with the minimum already at 10, asking for a maximum of 4 gives 10.
    source.SetMinDistance(10.0f);
    source.SetMaxDistance(4.0f);
    EXPECT_FLOAT_EQ(10.0f, source.GetMaxDistance());
}

TEST_F(AudioSourceTests, TheConsistencyCheckKeepsMaxDistanceAboveMin)
{
    AudioSource& source = MakeSource(nullptr);
    source.SetMinDistance(10.0f);
    source.SetMaxDistance(10.0f);
    source.CheckConsistency();
    // Near 10, neighbouring floats are about 0.00000095 apart, so adding 0.000001 gives the next
    // float up. This comparison allows a few such steps and would accept 10 itself; the strict one
    // below proves that the maximum has moved.
    EXPECT_FLOAT_EQ(10.0f + 0.000001f, source.GetMaxDistance());
    EXPECT_GT(source.GetMaxDistance(), source.GetMinDistance());
}

TEST_F(AudioSourceTests, LoopReachesTheMainChannelOnlyAndOneShotsNeverLoop)
{
    AudioClip& clip = MakeClip("ramp.wav");
    AudioSource& source = MakeSource(&clip);
    source.Play(0.0);
    source.PlayOneShot(clip, 1.0f);
    // Set while both channels are live, so the modes below show which of them the change reaches.
    source.SetLoop(true);
    FMOD_MODE main = 0, oneShot = 0;
    KitChannel(source.GetMainChannel())->getMode(&main);
    KitChannel(source.GetOneShotChannel(0))->getMode(&oneShot);
    EXPECT_NE(0u, main & FMOD_LOOP_NORMAL);
    EXPECT_EQ(0u, oneShot & FMOD_LOOP_NORMAL);
}

TEST_F(AudioSourceTests, VersionOneRolloffBecomesACustomCurveOfFifteenKeys)
{
    AnimationCurve curve;
    AudioSource::BuildLegacyRolloffCurve(curve, 1.0f, 0.0f, 1.0f, 1.0f, 500.0f);
    ASSERT_EQ(15, curve.GetKeyCount());
    EXPECT_FLOAT_EQ(0.0f, curve.GetKey(0).time);
    EXPECT_FLOAT_EQ(1.0f, curve.GetKey(0).value);
    // Thirteen keys start at 0.1 and double: 0.1, 0.2, up to 409.6. The next would be 819.2, past
    // the maximum of 500, so the last key sits at 500. With the key at 0 that makes fifteen.
    // Values are 1 / t capped at 1, so 0.8 still gives 1 and 1.6 gives 0.625.
    float t = 0.1f;
    for (int i = 1; i < 14; ++i, t *= 2.0f)
    {
        EXPECT_FLOAT_EQ(t, curve.GetKey(i).time) << i;
        EXPECT_FLOAT_EQ(std::min(1.0f, 1.0f / t), curve.GetKey(i).value) << i;
    }
    EXPECT_NEAR(409.6f, curve.GetKey(13).time, 0.001f);
    EXPECT_FLOAT_EQ(500.0f, curve.GetKey(14).time);
    EXPECT_FLOAT_EQ(1.0f / 500.0f, curve.GetKey(14).value);
    EXPECT_FLOAT_EQ(0.0f, curve.GetKey(14).inSlope);
}

TEST_F(AudioSourceTests, RoutingFollowsTheBypassFlags)
{
    // Each flag decides one thing. Bypassing effects takes the dry group out from under the wet
    // group, bypassing listener effects picks a NoFX group over an FX one, and ignoring the volume
    // picks IgnoreVol over UseVol.
    const struct
    {
        bool bypassEffects, bypassListener, ignoreVolume;
        const char* target;
        bool dryUnderWet;
    } rows[] = {
        {false, false, false, "FX_UseVol", true},
        {false, false, true, "FX_IgnoreVol", true},
        {false, true, false, "NoFX_UseVol", true},
        {true, true, false, "NoFX_UseVol", false},
        {true, true, true, "NoFX_IgnoreVol", false},
        {true, false, false, "FX_UseVol", false},
    };
    AudioClip& clip = MakeClip("ramp.wav");
    for (const auto& row : rows)
    {
        AudioSource& source = MakeSource(&clip);
        source.SetBypassEffects(row.bypassEffects);
        source.SetBypassListenerEffects(row.bypassListener);
        source.SetIgnoreListenerVolume(row.ignoreVolume);
        source.Play(0.0);
        FMOD::ChannelGroup* parent = nullptr;
        source.GetDryGroup()->getParentGroup(&parent);
        EXPECT_EQ(row.dryUnderWet, parent == source.GetWetGroup()) << row.target;
        // With the dry group under the wet group, the target is one step further up, so the wet
        // group's parent is looked up instead.
        if (row.dryUnderWet)
            source.GetWetGroup()->getParentGroup(&parent);
        char name[32] = {};
        ASSERT_NE(nullptr, parent) << row.target;
        parent->getName(name, sizeof(name));
        EXPECT_STREQ(row.target, name);
        // The dry group's own name is the same in all the rows; what changes is where it hangs.
        char dry[32] = {};
        source.GetDryGroup()->getName(dry, sizeof(dry));
        EXPECT_STREQ("ASrcDryGroup", dry);
    }
}

TEST_F(AudioSourceTests, PlayResumesAPausedMainChannelAndRestartsAPlayingOne)
{
    AudioClip& clip = MakeClip("ramp.wav");
    AudioSource& source = MakeSource(&clip);
    source.Play(0.0);
    // A handle to the channel, kept to tell whether later calls go on with it or replace it.
    SoundChannel first = source.GetMainChannel();
    // Still paused until the audio manager's next update.
    ASSERT_TRUE(first.GetInstance()->GetPaused());
    // The channel is still paused, so this Play keeps it. After the update it is running, and the
    // third Play puts a new channel in its place.
    source.Play(0.0);
    EXPECT_TRUE(source.GetMainChannel() == first);
    AudioUpdate();
    EXPECT_FALSE(source.GetMainChannel().GetInstance()->GetPaused());
    source.Play(0.0);
    EXPECT_FALSE(source.GetMainChannel() == first);
    EXPECT_TRUE(source.IsPlaying());
}

TEST_F(AudioSourceTests, PlayWithoutClipOrFilterDoesNothingSilently)
{
    AudioSource& source = MakeSource(nullptr);
    // Opened after the source is made, so it counts what Play logs and nothing from the set-up.
    LogCapture log;
    source.Play(0.0);
    EXPECT_EQ(0u, log.Count());
    EXPECT_FALSE(source.GetMainChannel().IsValid());
    EXPECT_FALSE(source.IsPlaying());
}

TEST_F(AudioSourceTests, ADisabledSourceDoesNotPlay)
{
    AudioClip& clip = MakeClip("ramp.wav");
    AudioSource& source = MakeSource(&clip);
    source.SetEnabled(false);
    LogCapture log;
    source.Play(0.0);
    source.PlayOneShot(clip, 1.0f);
    // Play and PlayOneShot each warn once.
    EXPECT_EQ(2u, log.CountContaining("Can not play a disabled audio source"));
    EXPECT_FALSE(source.GetMainChannel().IsValid());
}

TEST_F(AudioSourceTests, StopWithOneShotsStopsEachAndTheRecordsGoWithTheirEnds)
{
    AudioClip& clip = MakeClip("ramp.wav");
    AudioSource& source = MakeSource(&clip);
    for (int i = 0; i < 3; ++i)
        source.PlayOneShot(clip, 1.0f);
    ASSERT_EQ(3, source.GetOneShotCount());
    source.Stop(true);
    // Stop ends the channels but leaves their records. These go when the kit's update reports the
    // ends, so the count is still 3 here and 0 after it.
    EXPECT_EQ(3, source.GetOneShotCount());
    // The kit alone is updated, not the manager, which shows that its end callbacks are enough to
    // remove the records.
    Kit()->update();
    EXPECT_EQ(0, source.GetOneShotCount());
}

// A destroyed source is no channel's owner any more: the end callbacks of
// its stopped channels find no source, and its records are freed (ASan).
TEST_F(AudioSourceTests, DestroyingAPlayingSourceLeavesNoOwnerBehind)
{
    AudioClip& clip = MakeClip("ramp.wav");
    Kemra::GameObject& object = Make("doomed", true, false);
    AudioSource& source = *object.QueryComponent<AudioSource>();
    source.SetAudioClip(&clip);
    source.Play(0.0);
    source.PlayOneShot(clip, 1.0f);
    source.PlayOneShot(clip, 1.0f);
    AudioUpdate();
    SoundChannel main = source.GetMainChannel();
    SoundChannel oneShot = source.GetOneShotChannel(0);
    // Taken off the fixture's list because the test destroys the object itself, and TearDown would
    // do so again.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &object));
    // Kept for comparing addresses and not to be dereferenced, since the source is destroyed on
    // the next line.
    const AudioSource* gone = &source;
    DestroyObjectImmediate(&object, false);
    // Every channel still alive (their ends come at the next update) has
    // lost its owner.
    size_t alive = 0;
    for (auto it = Sounds().GetChannels().begin(); it != Sounds().GetChannels().end(); ++it, ++alive)
        EXPECT_NE(gone, it->GetData()->GetOwner());
    // One main channel and two one-shots. The count also shows that the loop above had something
    // to check.
    EXPECT_EQ(3u, alive);
    AudioUpdate();
    AudioUpdate();
    EXPECT_FALSE(oneShot.IsValid());
}

TEST_F(AudioSourceTests, NonFiniteStoredFloatsLoadAsTheirDefaults)
{
    Kemra::GameObject& writtenObject = Make("written", true, false);
    AudioSource& written = *writtenObject.QueryComponent<AudioSource>();
    // Distinct values, so each field can be found in the stored bytes.
    written.SetVolume(0.123f);
    written.SetPitch(1.234f);
    written.SetDopplerLevel(2.345f);
    written.SetMinDistance(3.456f);
    written.SetMaxDistance(456.7f);
    written.SetPan(0.567f);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    WriteObjectToVector(written, buffer, 0);
    // Kept unchanged, so that each row patches a fresh copy and has one bad field at a time.
    const std::vector<uint8_t> original(buffer.begin(), buffer.end());
    // The stored game object must not resolve: the read copies stand alone.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &writtenObject));
    DestroyGameObject(writtenObject);
    // The stored values must be the same literals as those given to the setters above, because the
    // search below compares their bits.
    const struct
    {
        float stored;
        float expected;
        float (AudioSource::*get)() const;
    } fields[] = {
        {0.123f, 1.0f, &AudioSource::GetVolume},
        {1.234f, 1.0f, &AudioSource::GetPitch},
        {2.345f, 1.0f, &AudioSource::GetDopplerLevel},
        {3.456f, 1.0f, &AudioSource::GetMinDistance},
        {456.7f, 500.0f, &AudioSource::GetMaxDistance},
        {0.567f, 0.0f, &AudioSource::GetPan},
    };
    for (const auto& field : fields)
    {
        std::vector<uint8_t> bytes = original;
        bool patched = false;
        // Looks at each byte offset, so it needs no knowledge of the layout or alignment, and
        // stops at the first match. The bound keeps the four compared bytes inside the buffer.
        for (size_t at = 0; at + 4 <= bytes.size(); ++at)
            if (std::memcmp(&bytes[at], &field.stored, 4) == 0)
            {
                std::memcpy(&bytes[at], &kNaN, 4);
                patched = true;
                break;
            }
        // Fails if the value is not stored as a plain float in this byte order; without it, the
        // row would go on to read unpatched data.
        ASSERT_TRUE(patched) << field.stored;
        AudioSource& read = *static_cast<AudioSource*>(
            CreateObjectFromClassID(AudioSource::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        dynamic_array<uint8_t> in(kMemTempAlloc);
        in.assign(bytes.data(), bytes.data() + bytes.size());
        MemoryCacheReader sourceBytes(in);
        StreamedReader reader(0, kMemTempAlloc);
        reader.GetCachedReader().InitRead(sourceBytes, 0, bytes.size());
        read.VirtualRedirectTransfer(reader);
        // Reading keeps the NaN as it is. The repair belongs to CheckConsistency, so a loader has
        // to call it after the transfer. A maximum distance stored as 456.7 is read as NaN here
        // and becomes 500 below.
        EXPECT_TRUE(std::isnan((read.*field.get)())) << field.stored;
        read.CheckConsistency();
        EXPECT_FLOAT_EQ(field.expected, (read.*field.get)()) << field.stored;
        // This source is not on the fixture's lists, so each row deletes its own.
        DeleteObject(&read);
    }
}
}
