#include "Game/Gameplay/AudioController.h"

#include "Game/Gameplay/AudioHelper.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/ScriptCalls.h"
#include "ScriptAPI/math/Mathf.h"

AudioController* AudioController::Instance = nullptr;

namespace
{
constexpr const char* kEffectLogClass = "System.Collections.Generic.List`1<System.Int32>";
}

void AudioController::Awake()
{
    Instance = this;
}

void AudioController::PlayEffectAtVolume(int32_t id, float volume)
{
    if (muted)
        return;
    lastEffect = id;
    lastVolume = volume;
    ++effectsPlayed;
    if (effectLog == nullptr)
    {
        static covane::Class* listClass = covane::ClassFromFullName(kEffectLogClass);
        effectLog = covane::ListNew(listClass);
    }
    covane::ListAdd(effectLog, &id);
}

namespace
{
enum class MusicTrack { Menu, Second, Run };

void MarkTrack(MusicTrack track)
{
    AudioHelper* helper = AudioHelper::Instance;
    if (!Game::IsLive(helper))
        return;
    helper->menuMusicOn = track == MusicTrack::Menu;
    helper->secondMusicOn = track == MusicTrack::Second;
    helper->runMusicOn = track == MusicTrack::Run;
}
}

void AudioController::PlayMenuMusic()
{
    MarkTrack(MusicTrack::Menu);
    ++menuMusicStarts;
}

void AudioController::PlaySecondMusic()
{
    MarkTrack(MusicTrack::Second);
    ++secondMusicStarts;
}

void AudioController::PlayRunMusic()
{
    MarkTrack(MusicTrack::Run);
    ++runMusicStarts;
}

bool AudioController::IsShieldOrProtected(PlayerCharacter* player)
{
    if (player == nullptr)
        Game::RaiseNullReference();
    return player->shieldActive || player->stumbleProtection;
}

void AudioController::PlayEffectIfPresent(int32_t id)
{
    if (KemraEngine::Object::op_Implicit(Instance))
        Instance->PlayEffect(id);
}

void AudioController::PlayVoiceLine(int32_t line, float chance)
{
    lastVoiceLine = line;
    ++voiceRequests;
    if (KemraEngine::Random::get_value() < chance)
        ++voiceLinesPlayed;
}

void AudioController::PlayCoin()
{
    ++coinsPlayed;
}

void AudioController::PlayRandomEffect(int32_t first, int32_t last, float volume)
{
    PlayEffectAtVolume(KemraEngine::Random::Range(first, last + 1), volume);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(AudioController, lastEffect, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, lastVolume, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, effectsPlayed, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, muted, kFieldPublic),
    COVANE_FIELD_TYPED(AudioController, effectLog, kEffectLogClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, ticksPlayed, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, menuMusicStarts, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, musicFadeIns, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, musicPauses, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, musicRestarts, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, musicSwitchClears, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, effectStops, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, musicVolumeFactor, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, secondMusicStarts, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, runMusicStarts, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, musicSourceStops, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, secondSourceStops, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, extraLoopLevel, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, clipsLoaded, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, lastVoiceLine, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, voiceRequests, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, voiceLinesPlayed, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, throwSounds, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, coinsPlayed, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(AudioController, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &AudioController::Construct, kMethodPublic),
    COVANE_METHOD(AudioController, Awake, kMethodPrivate),
    COVANE_METHOD(AudioController, PlayEffect, kMethodPublic),
    COVANE_METHOD(AudioController, PlayEffectAtVolume, kMethodPublic),
    COVANE_METHOD(AudioController, LoadClips, kMethodPublic),
    COVANE_METHOD(AudioController, PlayMenuMusic, kMethodPublic),
    COVANE_METHOD(AudioController, PlaySecondMusic, kMethodPublic),
    COVANE_METHOD(AudioController, PlayRunMusic, kMethodPublic),
    COVANE_METHOD(AudioController, StopMusicSource, kMethodPublic),
    COVANE_METHOD(AudioController, StopSecondSource, kMethodPublic),
    COVANE_METHOD(AudioController, GetExtraLoopLevel, kMethodPublic),
    COVANE_METHOD(AudioController, SetExtraLoopLevel, kMethodPublic),
    COVANE_METHOD(AudioController, IsShieldOrProtected, kMethodPublic | kMethodStatic),
    COVANE_METHOD(AudioController, FadeMusicIn, kMethodPublic),
    COVANE_METHOD(AudioController, SetMusicVolumeFactor, kMethodPublic),
    COVANE_METHOD(AudioController, PauseMusic, kMethodPublic),
    COVANE_METHOD(AudioController, PlayTick, kMethodPublic),
    COVANE_METHOD(AudioController, RestartMusic, kMethodPublic),
    COVANE_METHOD(AudioController, ClearMusicSwitch, kMethodPublic),
    COVANE_METHOD(AudioController, StopEffects, kMethodPublic),
    COVANE_METHOD(AudioController, PlayVoiceLine, kMethodPublic),
    COVANE_METHOD(AudioController, PlayThrowSound, kMethodPublic),
    COVANE_METHOD(AudioController, PlayCoin, kMethodPublic),
    COVANE_METHOD(AudioController, PlayRandomEffect, kMethodPublic),
};
KEMRA_GAME_CLASS(AudioControllerClass, With(Game::DeclareGameClass("AudioController", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(AudioController)), kFields, kMethods))
}
