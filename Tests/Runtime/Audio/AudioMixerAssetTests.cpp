#include <string>
#include <vector>

#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioMixerDefinition.h"
#include "Tests/Runtime/Audio/AudioPlaybackSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class AudioMixerAssetTests : public AudioPlaybackFixture
{
protected:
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
        music.parent = 0;
        music.volumeParameter = 2;
        music.pitchParameter = 3;
        music.guid[0] = 2;
        builder.groups = {top, music};
        builder.parameterCount = 4;
        if (withSnapshot)
            builder.snapshots.push_back({{0.0f, 1.0f, 0.0f, 1.0f}, 0, {}});
        const std::vector<uint32_t> block = builder.Build();
        auto* mixer = static_cast<AudioMixer*>(
            CreateObjectFromClassID(AudioMixer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        mixer->SetDefinition(block.data(), block.size());
        auto* group = static_cast<AudioMixerGroup*>(
            CreateObjectFromClassID(AudioMixerGroup::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        group->SetAudioMixer(mixer);
        group->SetGroupIndex(1);
        m_MixerObjects.push_back(mixer);
        m_MixerObjects.push_back(group);
        return *group;
    }

    static std::string ParentName(FMOD::ChannelGroup* group)
    {
        FMOD::ChannelGroup* parent = nullptr;
        group->getParentGroup(&parent);
        char name[32] = {};
        if (parent != nullptr)
            parent->getName(name, sizeof(name));
        return name;
    }

    std::vector<Object*> m_MixerObjects;
};
}

TEST_F(AudioMixerAssetTests, ASourcePlaysIntoItsMixerGroupUnderTheEngineGroup)
{
    AudioMixerGroup& group = MakeMixer(true);
    AudioSource& source = MakeSource(&MakeClip("ramp.wav"));
    source.SetOutputAudioMixerGroup(&group);
    source.Play(0.0);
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
    AudioMixer& mixer = *group.GetAudioMixer();
    ASSERT_TRUE(mixer.HasRuntime());
    DestroyManager();
    EXPECT_FALSE(mixer.HasRuntime());
}
