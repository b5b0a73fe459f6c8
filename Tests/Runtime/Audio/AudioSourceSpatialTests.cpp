/*
 * Checks how a source's distance curves, rolloff and reverb mix turn into values on its kit
 * channel and into rendered samples. Most tests replace a curve with a single key, so the result
 * does not depend on distance, and then call UpdateAllChannels3D to push it to the channel. The
 * last test goes the whole way through Play, AudioUpdate and Render and compares the output frame
 * by frame with the fixture's sawtooth.
 */
#include <cmath>

#include "Tests/Runtime/Audio/AudioPlaybackSupport.h"

namespace
{
class AudioSourceSpatialTests : public AudioPlaybackFixture
{
protected:
    // The update after Play sets the channel running. The tests then reach through
    // GetMainChannel().GetInstance() without a null check, so they depend on this having worked.
    AudioSource& PlayingSource(const Vector3f& position = Vector3f::zero)
    {
        AudioSource& source = MakeSource(&MakeClip("ramp.wav"), position);
        source.Play(0.0);
        AudioUpdate();
        return source;
    }
    static void SetSingleKey(AnimationCurve& curve, float value)
    {
        // A curve with one key has the same value at all distances. Assign takes a begin and end
        // pointer, here a range of one.
        const Keyframe key(0.0f, value);
        curve.Assign(&key, &key + 1);
    }
    int RoomLevel(AudioSource& source)
    {
        // Reads the level back from the kit's channel, not from the source, so it shows what was
        // really applied.
        FMOD_REVERB_CHANNELPROPERTIES props{};
        source.GetMainChannel().GetInstance()->GetFMODChannel()->getReverbProperties(&props);
        return props.Room;
    }
};

TEST_F(AudioSourceSpatialTests, TheReverbMixSetsTheRoomLevel)
{
    // Room levels are in hundredths of a decibel: 2000 * log10(0.5) is about -602, and a mix of 0
    // gives the floor of -10000. Above 1 the scale is steeper, as 1.1 gives 1000 where the
    // logarithm would give about 83. Bypassing gives the floor even at full mix.
    const struct
    {
        float mix;
        bool bypass;
        int room;
    } rows[] = {{0.0f, false, -10000}, {0.5f, false, -602}, {1.0f, false, 0}, {1.1f, false, 1000}, {1.0f, true, -10000}};
    for (const auto& row : rows)
    {
        AudioSource& source = PlayingSource();
        SetSingleKey(source.GetReverbZoneMixCurve(), row.mix);
        source.SetBypassReverbZones(row.bypass);
        source.UpdateAllChannels3D();
        EXPECT_EQ(row.room, RoomLevel(source)) << row.mix << (row.bypass ? " bypassed" : "");
    }
}

TEST_F(AudioSourceSpatialTests, TheSpreadCurveGivesDegrees)
{
    // The curve's value is a fraction of 360 degrees, held within 0 and 360: 0.25 gives 90, while
    // 1.5 and -0.5 end at the limits.
    const struct
    {
        float value;
        float degrees;
    } rows[] = {{0.25f, 90.0f}, {1.5f, 360.0f}, {-0.5f, 0.0f}};
    for (const auto& row : rows)
    {
        AudioSource& source = PlayingSource();
        SetSingleKey(source.GetSpreadCurve(), row.value);
        source.UpdateAllChannels3D();
        EXPECT_FLOAT_EQ(row.degrees, source.GetMainChannel().GetInstance()->GetParameterBuffer().spread) << row.value;
    }
}

TEST_F(AudioSourceSpatialTests, CurvesTakeTheirFirstKeyWithoutAMaxDistanceOrWithOneKey)
{
    AudioSource& source = MakeSource(nullptr, Vector3f(0, 0, 5));
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 0.25f));
    curve.AddKey(Keyframe(1.0f, 0.75f));
    // The minimum goes first because SetMaxDistance does not go below it, and the maximum has to
    // reach 0 here.
    source.SetMinDistance(0.0f);
    source.SetMaxDistance(0.0f);
    EXPECT_FLOAT_EQ(0.25f, source.EvaluateDistanceCurve(curve, 3.0f));
    source.SetMaxDistance(10.0f);
    // The distance is divided by the maximum before the lookup: 5 / 10 is 0.5, halfway between the
    // keys 0.25 and 0.75.
    EXPECT_FLOAT_EQ(0.5f, source.EvaluateDistanceCurve(curve, 5.0f));
    AnimationCurve single;
    single.AddKey(Keyframe(0.5f, 0.8f));
    EXPECT_FLOAT_EQ(0.8f, source.EvaluateDistanceCurve(single, 0.0f));
    EXPECT_FLOAT_EQ(0.8f, source.EvaluateDistanceCurve(single, 9.0f));
}

TEST_F(AudioSourceSpatialTests, TheDistanceGainIsTheRolloffAtTheListenersDistance)
{
    Make("ears", false, true, Vector3f::zero);
    AudioSource& source = MakeSource(nullptr, Vector3f(0, 0, 10));
    // With the default rolloff and a minimum distance of 1, the gain at 10 units is 1 / 10.
    EXPECT_FLOAT_EQ(0.1f, source.GetDistanceGain());
    source.SetRolloffMode(kRolloffLinear);
    source.SetMaxDistance(20.0f);
    // Linear rolloff falls from 1 at the minimum to 0 at the maximum: (10 - 1) / (20 - 1) of the
    // way leaves about 0.526.
    EXPECT_NEAR(1.0f - 9.0f / 19.0f, source.GetDistanceGain(), 1e-5f);
}

// The mix through the kit's manual output: a 2D source plays its clip at
// its volume on both channels; a 3D source ten units ahead of the listener
// is attenuated by min distance / distance.
TEST_F(AudioSourceSpatialTests, SourcesRenderAtTheirVolumeAndDistance)
{
    Make("ears", false, true, Vector3f::zero);
    const struct
    {
        bool spatial;
        float volume;
        float gain;
    } rows[] = {{false, 0.5f, 0.5f}, {true, 1.0f, 0.1f}};
    for (const auto& row : rows)
    {
        AudioSource& source = MakeSource(&MakeClip("ramp.wav"), Vector3f(0, 0, 10));
        SetSingleKey(source.GetPanLevelCurve(), row.spatial ? 1.0f : 0.0f);
        source.SetVolume(row.volume);
        source.Play(0.0);
        AudioUpdate();
        const std::vector<float> out = Render(960);
        // The source is stopped and the stop carried through before the next row, or its sound
        // would be mixed into that row's output.
        source.Stop(true);
        AudioUpdate();
        // Find the sawtooth's phase: the kit starts the clip at the block boundary.
        for (size_t frame = 0; frame < 960; ++frame)
        {
            // The fixture climbs by 32 a frame from -15360, so frame 0 is -0.46875 and frame 480
            // is 0 before the gain. The cast to int comes before the subtraction because an
            // unsigned frame would wrap below zero.
            const float expected = row.gain * (float(int(frame % 960) * 32 - 15360) / 32768.0f);
            ASSERT_NEAR(expected, out[frame * 2], 0.002f) << "frame " << frame << (row.spatial ? " 3D" : " 2D");
            ASSERT_NEAR(expected, out[frame * 2 + 1], 0.002f) << "frame " << frame << (row.spatial ? " 3D" : " 2D");
        }
    }
}
}
