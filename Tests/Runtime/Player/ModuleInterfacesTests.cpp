#include <gtest/gtest.h>

#include "Runtime/Audio/IAudio.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

TEST(ModuleInterfacesTests, GettersWithoutASetterAlwaysAnswerNull)
{
    EXPECT_EQ(nullptr, GetIPhysics2D());
    EXPECT_EQ(nullptr, GetOptionalPauseModule());
    EXPECT_EQ(nullptr, GetOptionalSceneModule());
    EXPECT_EQ(nullptr, GetOptionalCullingModule());
    EXPECT_EQ(nullptr, GetOptionalFrameTimingModule());
    EXPECT_EQ(nullptr, GetIVRDevice());
}

TEST(ModuleInterfacesTests, NoModuleIsPublishedUntilItsSetterRuns)
{
    EXPECT_EQ(nullptr, GetIAnimation());
    EXPECT_EQ(nullptr, GetIAnimationStateNetworkProvider());
    EXPECT_EQ(nullptr, GetIEnlighten());
    EXPECT_EQ(nullptr, GetIIMGUI());
    EXPECT_EQ(nullptr, GetIPhysics());
    EXPECT_EQ(nullptr, GetIRaycast());
    EXPECT_EQ(nullptr, GetIAudio());
    EXPECT_EQ(nullptr, GetIParticleSystem());
}

namespace
{
class FakeAudio : public IAudio
{
public:
    void FixedUpdate() override {}
    void Update() override {}
    void VideoTexturesUpdate() override {}
    void VideoTexturesOnQuit() override {}
    void VideoTexturesOnSceneLoaded() override {}
    void VideoTexturesPauseAll() override {}
    void VideoTexturesResumeAll() override {}
    AudioClip* CreateAudioClipFromWWW(WWW&) override { return nullptr; }
    bool IsFormatSupportedByPlatform(const char*) override { return false; }
    FMOD::DSP* GetOrCreateDSPFromCustomFilter(AudioCustomFilter*) override { return nullptr; }
    void AwakeFromLoadAudioManager(int) override {}
    bool SetOutputDriverByGUID(const FMOD_GUID*) override { return false; }
    const FMOD_GUID* SetPreferredDriverGUID(const FMOD_GUID*) override { return nullptr; }
    void SetListenerPaused(bool) override {}
    void SetApplicationPaused(bool) override {}
    AudioCustomFilter* CreateAudioCustomFilter(Object*) override { return nullptr; }
    void DestroyAudioCustomFilter(AudioCustomFilter*) override {}
    FMOD::DSP* GetDSPFromAudioCustomFilter(AudioCustomFilter*) override { return nullptr; }
    void SetBypass(FMOD::DSP*, bool) override {}
};
}

TEST(ModuleInterfacesTests, ASetterPublishesUntilReplaced)
{
    FakeAudio audio;
    SetIAudio(&audio);
    EXPECT_EQ(&audio, GetIAudio());
    EXPECT_EQ(nullptr, GetIPhysics());
    SetIAudio(nullptr);
    EXPECT_EQ(nullptr, GetIAudio());
}
