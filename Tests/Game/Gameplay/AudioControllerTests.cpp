#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/WorldBehaviours.h"
#include "Game/UIKit/UISprite.h"
#include "Platform/Foundation/PlayerPrefs.h"
#include "Platform/FMOD/FMODSystem.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/SoundManager.h"
#include "Runtime/Audio/StreamedResource.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "ScriptAPI/core/PlayerPrefs.h"
#include "Tests/Game/Gameplay/RunFixture.h"

namespace gameplay
{
namespace
{
covane::String* Text(const char* text)
{
    return covane::StringNew(text);
}
}

// The controller of the run's scene with clips of its own: every effect and
// voice id gets a clip of 0.12 s (no samples: what the controller hands its
// sources is read from its started log). Each Update is one 1/64 s frame.
class AudioControllerTest : public RunTest
{
public:
    void SetUp() override
    {
        RunTest::SetUp();
        // Frames of 1/64 s until the smoothed frame time is theirs.
        RunFrames(8);
        m_Audio->effectClips = Clips(AudioController::kEffectCount);
        m_Audio->voiceClips = Clips(AudioController::kVoiceCount);
    }

    void TearDown() override
    {
        for (::AudioClip* clip : m_Clips)
            DestroyObjectImmediate(clip, false);
        PlayerPrefsDeleteAll();
        RunTest::TearDown();
    }

    covane::Array* Clips(int32_t count)
    {
        covane::Array* table = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.AudioClip"), count);
        for (int32_t id = 0; id < count; ++id)
        {
            auto* clip = static_cast<::AudioClip*>(
                CreateObjectFromClassID(::AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            clip->SetFormat(22050, 1, 16, 0.12f);
            m_Clips.push_back(clip);
            covane::ArraySetObject(table, static_cast<size_t>(id), ScriptingObjectFromNative(clip));
        }
        return table;
    }

    std::vector<int32_t> Started()
    {
        std::vector<int32_t> started;
        for (int32_t i = 0; m_Audio->startedLog != nullptr && i < m_Audio->startedLog->_size; ++i)
            started.push_back(*static_cast<int32_t*>(covane::ListElementAddress(m_Audio->startedLog, i)));
        return started;
    }

    void Frames(int count)
    {
        ASSERT_NEAR(kFrame, FrameTime::Delta(true), 1e-4f);
        for (int i = 0; i < count; ++i)
            m_Audio->Update();
    }

    std::vector<::AudioClip*> m_Clips;
};

TEST_F(AudioControllerTest, AnEffectPlaysOnceAFrameAndAgainTheNextFrame)
{
    m_Audio->PlayEffect(7);
    m_Audio->PlayEffect(7);
    m_Audio->PlayEffect(8);
    EXPECT_EQ((std::vector<int32_t>{7, 8}), Started());
    Frames(1);
    m_Audio->PlayEffect(7);
    EXPECT_EQ((std::vector<int32_t>{7, 8, 7}), Started());
    EXPECT_EQ(4, m_Audio->effectsPlayed) << "every request is still counted";
}

TEST_F(AudioControllerTest, TheFallingScreamWaitsForItsClipToEnd)
{
    // Asked every frame for 24 frames (0.375 s): the 0.12 s clip starts at
    // frames 0, 8 and 16 (0.125 s apart).
    int32_t screams = 0;
    for (int frame = 0; frame < 24; ++frame)
    {
        const size_t before = Started().size();
        m_Audio->PlayEffect(52);
        screams += Started().size() > before ? 1 : 0;
        Frames(1);
    }
    EXPECT_EQ(3, screams);
}

TEST_F(AudioControllerTest, CoinsInQuickSuccessionRiseInPitchAndAPauseStartsAgain)
{
    const struct
    {
        int gapFrames;
        float pitch;
    } rows[] = {{0, 0.7865f}, {13, 0.7865f + 0.0194f}, {13, 0.7865f + 2 * 0.0194f}, {20, 0.7865f}, {13, 0.7865f + 0.0194f}};
    m_Audio->coinTimer = 1.0f;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.gapFrames);
        Frames(row.gapFrames);
        m_Audio->PlayCoin();
        EXPECT_NEAR(row.pitch, m_Audio->coinPitch, 1e-5f);
        const int32_t id = Started().back();
        EXPECT_TRUE(id >= 12 && id <= 14) << id;
    }
}

TEST_F(AudioControllerTest, AVoiceLineHoldsTheNextOneForTenSecondsEvenAtChanceOne)
{
    m_Audio->PlayVoice(1, 1.0f);
    m_Audio->PlayVoice(2, 1.0f);
    EXPECT_EQ(1, m_Audio->voiceLinesPlayed);
    EXPECT_FLOAT_EQ(10.0f, m_Audio->voiceCooldown);
    Frames(639);
    m_Audio->PlayVoice(2, 1.0f);
    EXPECT_EQ(1, m_Audio->voiceLinesPlayed) << "just short of ten seconds";
    Frames(1);
    m_Audio->PlayVoice(2, 1.0f);
    EXPECT_EQ(2, m_Audio->voiceLinesPlayed);
    m_Audio->voiceCooldown = 0.0f;
    m_Audio->PlayVoice(3, 0.0f);
    EXPECT_EQ(2, m_Audio->voiceLinesPlayed) << "chance 0 never plays";
}

TEST_F(AudioControllerTest, TheMusicFadesOutInTwoSecondsAndInAgain)
{
    m_Audio->FadeMusicOut(false);
    Frames(64);
    EXPECT_NEAR(0.5f, m_Audio->musicLevel, 1e-4f);
    Frames(64);
    EXPECT_NEAR(0.0f, m_Audio->musicLevel, 1e-4f) << "silent after 128 frames";
    m_Audio->FadeMusicIn(true);
    EXPECT_FLOAT_EQ(1.0f, m_Audio->musicLevel);
}

TEST_F(AudioControllerTest, MusicPlaysNothingWhileTheAudioIsInterruptedButMarksItsTrack)
{
    m_AudioHelper->interrupted = true;
    m_Audio->PlayMiniGameMusic();
    EXPECT_TRUE(m_AudioHelper->runMusicOn) << "the mini-game's music counts as the run's";
    EXPECT_FALSE(m_AudioHelper->menuMusicOn || m_AudioHelper->secondMusicOn);
    m_Audio->StopMusic();
    EXPECT_FALSE(m_AudioHelper->runMusicOn);
}

TEST_F(AudioControllerTest, StoredVolumesAreReadSaneAndWrittenThrough)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float effects;
        float music;
        float readEffects;
        float readMusic;
    } rows[] = {{nan, nan, 0.75f, 0.5f}, {3.0f, -1.0f, 1.0f, 0.0f}, {0.25f, 0.4f, 0.25f, 0.4f},
        {std::numeric_limits<float>::infinity(), 0.6f, 0.75f, 0.6f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.effects);
        KemraEngine::PlayerPrefs::SetFloat(Text(AudioController::kEffectsVolumeKey), row.effects);
        KemraEngine::PlayerPrefs::SetFloat(Text(AudioController::kMusicVolumeKey), row.music);
        AudioController* read = MakeWith<AudioController>("Audio2");
        EXPECT_FLOAT_EQ(row.readEffects, read->GetEffectsVolume());
        EXPECT_FLOAT_EQ(row.readMusic, read->GetMusicVolume());
        EXPECT_FLOAT_EQ(row.readEffects,
            KemraEngine::PlayerPrefs::GetFloat(Text(AudioController::kEffectsVolumeKey), -5.0f))
            << "the sane value is written back";
    }
    m_Audio->SetMusicVolume(0.3f);
    EXPECT_FLOAT_EQ(0.3f, KemraEngine::PlayerPrefs::GetFloat(Text(AudioController::kMusicVolumeKey), -5.0f));
}

TEST_F(AudioControllerTest, ThePowerupLoopFadesThroughTheTailAndIsGoneWhileTheArrowIsFaint)
{
    auto* source = MakeObject("PowerupLoop")->AddComponent<KemraEngine::AudioSource>();
    m_Audio->powerupLoopSource = source;
    m_Audio->player = m_Player;
    PowerupArrow* arrow = MakeWith<PowerupArrow>("Arrow");
    arrow->arrowWidget = MakeWith<UISprite>("ArrowSprite");
    arrow->set_enabled(false);
    m_Player->powerupActive = true;
    m_Player->powerupTail = 50.0f;
    const float effects = m_Audio->GetEffectsVolume();
    const struct
    {
        float remaining;
        float arrowAlpha;
        float level;
    } rows[] = {{60.0f, 0.1f, 0.4f}, {50.0f, 0.8f, 0.4f}, {25.0f, 0.8f, 0.25f}, {25.0f, 0.2f, 0.25f},
        {25.0f, 0.19f, 0.0f}, {0.0f, 0.5f, 0.1f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.remaining);
        SCOPED_TRACE(row.arrowAlpha);
        m_Player->powerupRemaining = row.remaining;
        const float a = row.arrowAlpha;
        arrow->arrowWidget->SetColor(KemraEngine::Color{a, a, a, a});
        Frames(1);
        EXPECT_NEAR(row.level * effects, source->get_volume(), 1e-5f);
    }
}

TEST_F(AudioControllerTest, TheMuteMessageComparesLowerCase)
{
    const struct
    {
        const char* text;
        bool muted;
    } rows[] = {{"UnMuted", false}, {"muted", true}, {"", true}, {"unmuted", false}};
    for (const auto& row : rows)
    {
        m_Audio->OnMuteMessage(Text(row.text));
        EXPECT_EQ(row.muted, m_Audio->musicMuted) << row.text;
    }
}

// The controller's effects source on the kit's manual output: a running
// audio manager with no thread, a listener and a source, and effect 7 (a
// 0.12 s tone at 370 Hz: fixtures/effect7.wav, which the run's sound maker
// writes beside Data/Run/Resources/Sounds/Effect7.wav) as a clip with its
// samples; what the source plays is rendered with mixManual.
class AudioMixTest : public AudioControllerTest
{
public:
    static constexpr float kToneHz = 370.0f;

    void SetUp() override
    {
        setenv("KEMRA_AUDIO_OUTPUT", "manual", 1);
        unsetenv("KEMRA_AUDIO_CAPTURE");
        AudioControllerTest::SetUp();
        m_Manager = static_cast<AudioManager*>(
            CreateObjectFromClassID(AudioManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Manager->Reset();
        m_Manager->CheckConsistency();
        m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetManagerInContext(kAudioManager, m_Manager);
        ASSERT_NE(nullptr, m_Manager->GetFMODSystem());
        m_Object = CreateGameObject("Effects", "Transform", "AudioSource", "AudioListener");
        m_Source = m_Object->QueryComponent<::AudioSource>();
        m_Tone = static_cast<::AudioClip*>(
            CreateObjectFromClassID(::AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Tone->SetFormat(22050, 1, 16, 0.12f);
        m_Tone->SetLoadSettings(SampleClip::kDecompressOnLoad, true, false, 0, false);
        StreamedResource resource;
        resource.m_Source = "fixtures/effect7.wav";
        struct stat info;
        resource.m_Size = stat(resource.m_Source.c_str(), &info) == 0 ? uint64_t(info.st_size) : 0;
        m_Tone->SetResource(resource);
        m_Tone->AwakeFromLoad(kDefaultAwakeFromLoad);
        covane::ArraySetObject(m_Audio->effectClips, 7, ScriptingObjectFromNative(m_Tone));
        m_Audio->effectsSource = static_cast<KemraEngine::AudioSource*>(ScriptingObjectFromNative(m_Source));
        m_Audio->SetEffectsVolume(1.0f);
    }

    void TearDown() override
    {
        m_Audio->effectsSource = nullptr;
        if (m_Object != nullptr)
            DestroyObjectImmediate(m_Object, false);
        DeleteObject(m_Tone);
        SetManagerInContext(kAudioManager, nullptr);
        DeleteObject(m_Manager);
        AudioControllerTest::TearDown();
    }

    int Rate()
    {
        int rate = 0;
        m_Manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
        return rate;
    }

    // The first channel of the next `seconds` of rendered sound.
    std::vector<float> Render(float seconds)
    {
        m_Manager->Update();
        m_Manager->GetSoundManager()->Update();
        int channels = 0;
        m_Manager->GetFMODSystem()->getSoftwareFormat(nullptr, nullptr, &channels, nullptr, nullptr, nullptr);
        const unsigned frames = static_cast<unsigned>(seconds * static_cast<float>(Rate()));
        std::vector<float> out(size_t(frames) * size_t(channels));
        EXPECT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->mixManual(out.data(), frames));
        std::vector<float> first(frames);
        for (unsigned i = 0; i < frames; ++i)
            first[i] = out[size_t(i) * size_t(channels)];
        return first;
    }

    // The amplitude at `hz` of `samples` (Goertzel).
    float AmplitudeAt(const std::vector<float>& samples, double hz)
    {
        const double k = 2.0 * std::cos(2.0 * 3.14159265358979 * hz / Rate());
        double a = 0.0;
        double b = 0.0;
        for (float v : samples)
        {
            const double next = v + k * a - b;
            b = a;
            a = next;
        }
        return static_cast<float>(2.0 * std::sqrt(std::fmax(0.0, a * a + b * b - k * a * b)) / samples.size());
    }

    // The amplitude of the tone over the next `seconds` of rendered sound.
    float Amplitude(float seconds) { return AmplitudeAt(Render(seconds), kToneHz); }

    // The strongest frequency of `samples` between `low` and `high`, to 0.25 Hz.
    double PeakFrequency(const std::vector<float>& samples, double low, double high)
    {
        double best = low;
        float strongest = -1.0f;
        for (double hz = low; hz <= high; hz += 0.25)
            if (const float a = AmplitudeAt(samples, hz); a > strongest)
            {
                strongest = a;
                best = hz;
            }
        return best;
    }

    AudioManager* m_Manager = nullptr;
    Kemra::GameObject* m_Object = nullptr;
    ::AudioSource* m_Source = nullptr;
    ::AudioClip* m_Tone = nullptr;
};

TEST_F(AudioMixTest, AnEffectAskedTwiceInAFrameSoundsOnceAndAgainTheNextFrame)
{
    EXPECT_LT(Amplitude(0.05f), 0.01f) << "silent before";
    m_Audio->PlayEffect(7);
    const float once = Amplitude(0.05f);
    EXPECT_GT(once, 0.1f) << "the tone sounds";
    Amplitude(0.2f);
    m_Audio->Update();
    m_Audio->PlayEffect(7);
    m_Audio->PlayEffect(7);
    EXPECT_NEAR(once, Amplitude(0.05f), 0.15f * once) << "twice in a frame sounds as once";
    Amplitude(0.2f);
    // The mixer adds two one-shots: the source given the clip twice sounds twice as loud.
    m_Source->PlayOneShot(*m_Tone, 1.0f);
    m_Source->PlayOneShot(*m_Tone, 1.0f);
    EXPECT_GT(Amplitude(0.05f), 1.6f * once);
}

TEST_F(AudioMixTest, TheEffectsSlidersValueScalesTheToneThatSounds)
{
    // The options slider's message sets the volume the one-shots play at:
    // the effects source carries the setting as its own volume and each
    // one-shot asks for volume x setting again, so a tone sounds at the
    // setting's square.
    m_Audio->OnEffectsSliderChanged(1.0f);
    m_Audio->PlayEffect(7);
    const float full = Amplitude(0.05f);
    ASSERT_GT(full, 0.1f);
    for (float value : {0.25f, 0.0f})
    {
        SCOPED_TRACE(value);
        Amplitude(0.2f);
        m_Audio->Update();
        m_Audio->OnEffectsSliderChanged(value);
        m_Audio->PlayEffect(7);
        EXPECT_NEAR(value * value * full, Amplitude(0.05f), 0.02f * full);
    }
}

TEST_F(AudioMixTest, TheScreamAskedEveryFrameSoundsOncePerClipLength)
{
    // The 0.12 s tone as the scream: asked in each of 24 frames of 1/64 s,
    // it starts at frames 0, 8 and 16, each time after the last one ended,
    // so the sound falls silent twice in between (1 ms windows).
    covane::ArraySetObject(m_Audio->effectClips, 52, ScriptingObjectFromNative(m_Tone));
    std::vector<float> sound;
    for (int frame = 0; frame < 24; ++frame)
    {
        m_Audio->PlayEffect(52);
        const std::vector<float> part = Render(1.0f / 64.0f);
        sound.insert(sound.end(), part.begin(), part.end());
        m_Audio->Update();
    }
    const size_t window = static_cast<size_t>(Rate() / 1000);
    ASSERT_GT(window, 0u);
    int starts = 0;
    bool sounding = false;
    for (size_t at = 0; at + window <= sound.size(); at += window)
    {
        float peak = 0.0f;
        for (size_t i = at; i < at + window; ++i)
            peak = std::fmax(peak, std::fabs(sound[i]));
        const bool now = peak > 0.05f;
        starts += now && !sounding ? 1 : 0;
        sounding = now;
    }
    EXPECT_EQ(3, starts);
}

TEST_F(AudioMixTest, FadedOutMusicIsQuieterAfterOneSecondAndSilentAfterTwo)
{
    // The source playing the tone as a music loop, at the controller's music level.
    m_Audio->effectsSource = nullptr;
    m_Audio->musicSource = static_cast<KemraEngine::AudioSource*>(ScriptingObjectFromNative(m_Source));
    m_Source->SetAudioClip(m_Tone);
    m_Source->SetLoop(true);
    m_Source->Play();
    m_Audio->Update();
    const float full = Amplitude(0.05f);
    ASSERT_GT(full, 0.05f);
    m_Audio->FadeMusicOut(false);
    for (int frame = 0; frame < 64; ++frame)
    {
        m_Audio->Update();
        Render(1.0f / 64.0f);
    }
    const float half = Amplitude(0.05f);
    EXPECT_GT(half, 0.05f * full) << "still heard after 64 frames";
    EXPECT_LT(half, 0.75f * full) << "and quieter";
    for (int frame = 0; frame < 64; ++frame)
    {
        m_Audio->Update();
        Render(1.0f / 64.0f);
    }
    EXPECT_LT(Amplitude(0.05f), 0.01f * full) << "silent after 128 frames";
    EXPECT_TRUE(m_Source->IsPlaying()) << "faded, not stopped";
}

TEST_F(AudioMixTest, CoinsHeardInQuickSuccessionRiseInPitchAndAPauseStartsAgain)
{
    // The tone as each of the three coin sounds, on the coin source: the
    // frequency heard is the tone's times the streak's pitch.
    for (int32_t id = 12; id <= 14; ++id)
        covane::ArraySetObject(m_Audio->effectClips, static_cast<size_t>(id), ScriptingObjectFromNative(m_Tone));
    m_Audio->effectsSource = nullptr;
    m_Audio->coinSource = static_cast<KemraEngine::AudioSource*>(ScriptingObjectFromNative(m_Source));
    m_Audio->coinTimer = 1.0f;
    const struct
    {
        int gapFrames;
        int step;
    } rows[] = {{0, 0}, {13, 1}, {13, 2}, {20, 0}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.gapFrames);
        for (int frame = 0; frame < row.gapFrames; ++frame)
        {
            m_Audio->Update();
            Render(1.0f / 64.0f);
        }
        m_Audio->PlayCoin();
        const double heard = PeakFrequency(Render(0.1f), 250.0, 330.0);
        EXPECT_NEAR(kToneHz * (0.7865 + 0.0194 * row.step), heard, 1.5);
    }
}

TEST_F(AudioMixTest, AFallStopsTheEffectSoundingAndItsCrySoundsFromThatFrame)
{
    // The tone as a landing's effect and as the crash cry: the landing is
    // two frames old when the fall stops the effects and asks for the cry in
    // one frame. What sounds from then is the cry alone (the landing, had it
    // gone on, would beat against it and end 0.09 s later), from its start.
    for (int32_t id : {33, 36})
        covane::ArraySetObject(m_Audio->effectClips, static_cast<size_t>(id), ScriptingObjectFromNative(m_Tone));
    m_Audio->PlayEffect(33);
    const float once = Amplitude(1.0f / 64.0f);
    ASSERT_GT(once, 0.1f);
    m_Audio->Update();
    Render(1.0f / 64.0f);
    m_Audio->Update();
    m_Audio->StopEffects();
    m_Audio->PlayEffect(36);
    EXPECT_NEAR(once, Amplitude(0.05f), 0.15f * once) << "the cry alone";
    Render(0.045f);
    EXPECT_GT(Amplitude(0.02f), 0.5f * once) << "the cry sounds its whole length from the fall";
    Render(0.02f);
    EXPECT_LT(Amplitude(0.05f), 0.01f) << "and then nothing";
}
}
