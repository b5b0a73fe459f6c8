/*
 * Stops the music when an audio interruption begins and starts the flagged tracks again when it
 * ends. The track flags carry the state across the gap, since the begin handler stops the source
 * without clearing them. With no live controller, both handlers only update the interrupted flag.
 */
#include "Game/Gameplay/AudioHelper.h"

#include "Game/Gameplay/AudioController.h"
#include "Game/ScriptCalls.h"

AudioHelper* AudioHelper::Instance = nullptr;

void AudioHelper::Awake()
{
    Instance = this;
}

void AudioHelper::OnInterruptionBegan()
{
    interrupted = true;
    if (Game::IsLive(AudioController::Instance))
        AudioController::Instance->StopMusicSource();
}

void AudioHelper::OnInterruptionEnded()
{
    // Cleared before the starts below, which play nothing while it is set, and before the early
    // return, so a later start is not held back.
    interrupted = false;
    AudioController* audio = AudioController::Instance;
    if (!Game::IsLive(audio))
        return;
    // Read before the first start rewrites the flags.
    const bool menu = menuMusicOn;
    const bool second = secondMusicOn;
    const bool run = runMusicOn;
    // The checks are independent: with menu and run both set, the menu track is started first and
    // the run track last.
    if (menu)
        audio->PlayMenuMusic();
    if (second)
        audio->PlaySecondMusic();
    if (run)
        audio->PlayRunMusic();
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(AudioHelper, interrupted, kFieldPublic),
    COVANE_FIELD(AudioHelper, menuMusicOn, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(AudioHelper, secondMusicOn, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(AudioHelper, runMusicOn, kFieldPublic | kFieldNotSerialized),
    COVANE_STATIC_FIELD(AudioHelper, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(AudioHelper, Awake, kMethodPrivate),
    COVANE_METHOD(AudioHelper, OnInterruptionBegan, kMethodPublic),
    COVANE_METHOD(AudioHelper, OnInterruptionEnded, kMethodPublic),
    COVANE_METHOD(AudioHelper, OnAudioInterruptionBegan, kMethodPublic),
    COVANE_METHOD(AudioHelper, OnAudioInterruptionEnded, kMethodPublic),
};
KEMRA_GAME_CLASS(AudioHelperClass, With(Game::DeclareGameClass("AudioHelper", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(AudioHelper)), kFields, kMethods))
}
