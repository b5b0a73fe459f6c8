/*
 * Checks how a mixer asset joins a playing source to the kit's channel groups, and how a plugin
 * effect is blended with its dry path. The fixture builds a two-group definition block, gives it
 * to an AudioMixer object and returns the asset of the child group, which a test sets as a
 * source's output. The runtime exists once the source plays or the group is asked for its channel
 * group, provided the definition is accepted. The last test works without the assets: it creates a
 * runtime straight from a block and measures rendered samples.
 */
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioMixerDefinition.h"
#include "Runtime/Audio/AudioMixerRuntime.h"
#include "Runtime/Audio/DSPEffectHolder.h"
#include "Runtime/Core/MemoryManager.h"
#include "Tests/Platform/FMOD/KitTestSupport.h"
#include "Tests/Runtime/Audio/AudioPlaybackSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class AudioMixerAssetTests : public AudioPlaybackFixture
{
protected:
    // The base teardown runs while the mixer objects still exist. They are then deleted newest
    // first, so a group goes before the mixer it points to.
    void TearDown() override
    {
        AudioPlaybackFixture::TearDown();
        for (auto it = m_MixerObjects.rbegin(); it != m_MixerObjects.rend(); ++it)
            DeleteObject(*it);
    }

    // A mixer of "Master" and its child "Music", and the asset of "Music".
    AudioMixerGroup& MakeMixer(bool withSnapshot)
    {
        MixerDefinitionBuilder builder;
        MixerGroupDescription top;
        top.name = "Master";
        top.guid[0] = 1;
        MixerGroupDescription music;
        music.name = "Music";
        // The parent is an index into builder.groups, so 0 is "Master".
        music.parent = 0;
        // Parameters are indices into a snapshot's values: of {0, 1, 0, 1}, "Music" takes volume 0
        // dB from slot 2 and pitch 1 from slot 3.
        music.volumeParameter = 2;
        music.pitchParameter = 3;
        music.guid[0] = 2;
        builder.groups = {top, music};
        builder.parameterCount = 4;
        // Without a snapshot the definition is refused when the runtime is to be built, not here,
        // so the caller still gets a usable group object.
        if (withSnapshot)
            builder.snapshots.push_back({{0.0f, 1.0f, 0.0f, 1.0f}, 0, {}});
        const std::vector<uint32_t> block = builder.Build();
        auto* mixer = static_cast<AudioMixer*>(
            CreateObjectFromClassID(AudioMixer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // The length passed here is the count of 32-bit words, while CreateAudioMixerRuntime below
        // is given bytes.
        mixer->SetDefinition(block.data(), block.size());
        auto* group = static_cast<AudioMixerGroup*>(
            CreateObjectFromClassID(AudioMixerGroup::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        group->SetAudioMixer(mixer);
        // Must match the position of "Music" in builder.groups.
        group->SetGroupIndex(1);
        m_MixerObjects.push_back(mixer);
        m_MixerObjects.push_back(group);
        return *group;
    }

    static std::string ParentName(FMOD::ChannelGroup* group)
    {
        FMOD::ChannelGroup* parent = nullptr;
        group->getParentGroup(&parent);
        // Zeroed so that a group without a parent still yields a terminated name, and the
        // comparison fails instead of reading through null.
        char name[32] = {};
        if (parent != nullptr)
            parent->getName(name, sizeof(name));
        return name;
    }

    // In order of creation, mixer before its group; TearDown relies on this when it walks
    // backwards.
    std::vector<Object*> m_MixerObjects;
};
}

TEST_F(AudioMixerAssetTests, ASourcePlaysIntoItsMixerGroupUnderTheEngineGroup)
{
    AudioMixerGroup& group = MakeMixer(true);
    AudioSource& source = MakeSource(&MakeClip("ramp.wav"));
    source.SetOutputAudioMixerGroup(&group);
    source.Play(0.0);
    // The expected chain upwards is the source's wet group, "Music", "Master", then the engine's
    // "FX_UseVol".
    EXPECT_EQ("Music", ParentName(source.GetWetGroup()));
    FMOD::ChannelGroup* music = group.GetChannelGroup();
    ASSERT_NE(nullptr, music);
    EXPECT_EQ("Master", ParentName(music));
    FMOD::ChannelGroup* master = nullptr;
    music->getParentGroup(&master);
    EXPECT_EQ("FX_UseVol", ParentName(master));
    EXPECT_TRUE(group.GetAudioMixer()->HasRuntime());
    AudioUpdate();
}

TEST_F(AudioMixerAssetTests, ARefusedMixerLeavesTheSourceOnTheEngineGroups)
{
    AudioMixerGroup& group = MakeMixer(false);
    AudioSource& source = MakeSource(&MakeClip("ramp.wav"));
    source.SetOutputAudioMixerGroup(&group);
    // Has to exist before Play, which is what sets off the attempt to build the runtime and its
    // messages.
    LogCapture log;
    source.Play(0.0);
    EXPECT_EQ("FX_UseVol", ParentName(source.GetWetGroup()));
    EXPECT_FALSE(group.GetAudioMixer()->HasRuntime());
    EXPECT_GE(log.CountContaining("the mixer has no snapshots"), 1u);
    EXPECT_GE(log.CountContaining("Mixer is not initialized"), 1u);
}

TEST_F(AudioMixerAssetTests, ClosingTheKitReleasesTheRuntime)
{
    AudioMixerGroup& group = MakeMixer(true);
    ASSERT_NE(nullptr, group.GetChannelGroup());
    // The object belongs to the fixture and outlives the manager, so it can still be asked for its
    // runtime after DestroyManager.
    AudioMixer& mixer = *group.GetAudioMixer();
    ASSERT_TRUE(mixer.HasRuntime());
    DestroyManager();
    EXPECT_FALSE(mixer.HasRuntime());
}

namespace
{
// Doubles interleaved samples. The loop runs over frames times output channels and reads the input
// at the same index, so both sides need the same channel count.
int DoubleProcess(DSPEffectState*, float* in, float* out, unsigned int length, int, int outchannels)
{
    for (size_t n = 0; n < size_t(length) * size_t(outchannels); ++n)
        out[n] = in[n] * 2.0f;
    return 0;
}
}

TEST_F(AudioMixerAssetTests, APluginEffectsWetLevelMixesItWithTheDryPath)
{
    DSPEffectDescription description;
    // Callbacks and counts that are not set below must read as null or zero.
    std::memset(&description, 0, sizeof(description));
    description.structsize = sizeof(description);
    description.paramstructsize = sizeof(DSPEffectParameter);
    std::strcpy(description.name, "Doubler");
    description.process = &DoubleProcess;
    // The entry must be listed before the runtime is created, because the effect is looked up by
    // the name "Doubler".
    m_Manager->GetEffectList().push_back(KEMRA_NEW(DSPEffectEntry, kMemAudio)(description, true));

    MixerDefinitionBuilder builder;
    MixerGroupDescription top;
    top.name = "Master";
    builder.groups = {top};
    builder.parameterCount = 3;
    builder.pluginNames = {"Doubler"};
    MixerEffectDescription effect;
    // The base code plus an index into pluginNames, here index 0.
    effect.type = kMixerEffectPluginBase;
    // Slot 2 holds -6.0206 dB, a gain of 10^(-6.0206 / 20), about 0.5.
    effect.wetParameter = 2;
    builder.effects = {effect};
    builder.snapshots.push_back({{0.0f, 1.0f, -6.0206f}, 0, {}});
    const std::vector<uint32_t> block = builder.Build();
    AudioMixerRuntime* runtime =
        CreateAudioMixerRuntime(block.data(), block.size() * 4, Kit(), kMemAudio, 0, false);
    ASSERT_NE(nullptr, runtime);
    ASSERT_NE(nullptr, runtime->effects[0].unit);
    ASSERT_NE(nullptr, runtime->effects[0].dry);
    const float wet = runtime->effects[0].wetGain;
    EXPECT_NEAR(0.5f, wet, 1e-3f);
    float dryMix = 0.0f;
    runtime->effects[0].dry->getMix(&dryMix);
    EXPECT_FLOAT_EQ(1.0f - wet, dryMix);

    RouteMixerOutput(*runtime, m_Manager->GetChannelGroup_FX_UseVolume());
    std::vector<int16_t> samples(4800, 16384);
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = sizeof(info);
    const std::string wav = MakeWav(samples, 1, 48000);
    info.length = unsigned(wav.size());
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, Kit()->createSound(wav.data(), FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_LOOP_NORMAL, &info,
        &sound));
    FMOD::Channel* channel = nullptr;
    // Started paused, so that no sample is mixed before the channel has moved into the mixer's
    // group.
    ASSERT_EQ(FMOD_OK, Kit()->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
    channel->setChannelGroup(runtime->groups[0].channelGroup);
    channel->setPaused(false);
    Render(1024); // the fader's first block ramps from its zeroed gain
    const float x = 16384.0f / 32768.0f;
    // With x = 0.5 and wet = 0.5 the doubled path gives 0.5 and the dry path 0.25, together 0.75.
    EXPECT_NEAR(x * (2.0f * wet + (1.0f - wet)), Render(1024)[1000], 1e-3f);
    channel->stop();
    // The view only wraps the block's pointer, so the block must still be alive here.
    DestroyAudioMixerRuntime(runtime, MixerDefinition(block.data()), Kit(), kMemAudio);
    sound->release();
}
