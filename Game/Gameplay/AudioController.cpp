/*
 * Plays the game's effects, voice lines, loops and music, and keeps their volumes. Effects and
 * voices are looked up by number in two clip tables filled by LoadClips, and each request passes
 * filters such as mute, cooldown or already played this frame before it reaches an audio source.
 * Update matches the looping sources to the player's state, clears the per-frame filter, runs down
 * the timers and moves the music fade. Music starts go through StartMusic, which also records the
 * current track in AudioHelper. Volume settings are cleaned, saved to the preferences and pushed
 * to the sources.
 */
#include "Game/Gameplay/AudioController.h"

#include <cctype>
#include <cmath>
#include <string>

#include "Game/Gameplay/AudioHelper.h"
#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/SectionGenerator.h"
#include "Game/Gameplay/WorldBehaviours.h"
#include "Game/ScriptCalls.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/UISlider.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/PlayerPrefs.h"
#include "ScriptAPI/core/Resources.h"
#include "ScriptAPI/math/Mathf.h"

AudioController* AudioController::Instance = nullptr;

namespace
{
// These names serve both for creating the lists and for declaring the fields in the table below,
// so the two uses cannot drift apart.
constexpr const char* kIntListClass = "System.Collections.Generic.List`1<System.Int32>";
constexpr const char* kClipListClass = "System.Collections.Generic.List`1<KemraEngine.AudioClip>";
// The element class handed to ArrayNew, not the array's own type name.
constexpr const char* kClipArrayClass = "KemraEngine.AudioClip";
// The two languages the voice lines are not recorded in.
constexpr const char* kLanguagesWithoutVoice[] = {"Japanese", "Korean"};
// Both screams share screamTimer, so neither can start while the other's time is still running.
constexpr int32_t kScreamEffect = 52;
constexpr int32_t kNamedScreamEffect = 53;
// Effects that give way to a voice line: they are dropped while voiceSource is playing.
constexpr int32_t kJumpVoices[] = {27, 28, 29, 33};
// First and last id of a range, both included, so 13 is drawn too.
constexpr int32_t kCoinEffects[] = {12, 14};
// Equals the tail formula at its start, 1 * 0.3 + 0.1, so the loop's volume does not jump when the
// tail begins.
constexpr float kPowerupLoopLevel = 0.4f;
constexpr float kArrowFadedAlpha = 0.2f;

// Creates the list on first use and stores it in the caller's field through the reference. value
// is the address of the element, so a clip is passed as a pointer to the clip pointer.
void Append(covane::ListObject*& list, const char* listClass, const void* value)
{
    if (list == nullptr)
        list = covane::ListNew(covane::ClassFromFullName(listClass));
    covane::ListAdd(list, value);
}

// Gives null for an id outside the table, an empty slot or a destroyed clip, so callers need a
// single check.
KemraEngine::AudioClip* ClipAt(covane::Array* clips, int32_t id)
{
    if (id < 0 || static_cast<size_t>(id) >= covane::ArrayLength(clips))
        return nullptr;
    auto* clip = static_cast<KemraEngine::AudioClip*>(covane::ArrayGetObject(clips, static_cast<size_t>(id)));
    return Game::IsLive(clip) ? clip : nullptr;
}

// A stored volume: a non-finite value reads as the default, any other is
// held to 0..1, so a spoiled preferences file cannot poison the mix.
float SaneVolume(float stored, float fallback)
{
    // Tested first because NaN would slip through both range comparisons below. Infinity also
    // becomes the fallback instead of 1.
    if (!std::isfinite(stored))
        return fallback;
    return stored < 0.0f ? 0.0f : stored > 1.0f ? 1.0f : stored;
}

// Each clip's path is the prefix followed by its id, and the id is also its index. A clip that
// fails to load leaves its slot empty, so the other ids keep their places; debug builds log the
// path.
covane::Array* LoadTable(covane::String* prefix, int32_t count)
{
    covane::Array* table = covane::ArrayNew(covane::ClassFromFullName(kClipArrayClass), static_cast<size_t>(count));
    const std::string base = prefix != nullptr ? covane::StringToUTF8(prefix) : std::string();
    for (int32_t id = 0; id < count; ++id)
    {
        const std::string path = base + std::to_string(id);
        KemraEngine::Object* clip =
            KemraEngine::Resources::Load(covane::StringNew(path.c_str()), KemraEngine::TypeOf<KemraEngine::AudioClip>());
        if (KemraEngine::Object::op_Implicit(clip))
            covane::ArraySetObject(table, static_cast<size_t>(id), clip);
        else if (KemraEngine::Debug::get_isDebugBuild())
            KemraEngine::Debug::LogErrorMessage(covane::StringNew(("AudioController: no clip " + path).c_str()));
    }
    return table;
}

enum MusicTrack : int32_t { kTrackMenu, kTrackSecond, kTrackRun };

// Sets all three flags together, so exactly one is on afterwards. Without a live helper nothing is
// recorded.
void MarkTrack(int32_t track)
{
    AudioHelper* helper = AudioHelper::Instance;
    if (!Game::IsLive(helper))
        return;
    helper->menuMusicOn = track == kTrackMenu;
    helper->secondMusicOn = track == kTrackSecond;
    helper->runMusicOn = track == kTrackRun;
}

// A missing helper counts as no interruption.
bool Interrupted()
{
    return Game::IsLive(AudioHelper::Instance) && AudioHelper::Instance->interrupted;
}
}

// lastEffect starts at -1 because 0 is a valid id. The music level equals its target, so no fade
// is under way at first.
void AudioController::Construct()
{
    lastEffect = -1;
    musicVolumeFactor = 1.0f;
    musicLevel = musicLevelTarget = 1.0f;
    musicVolume = kDefaultMusicVolume;
    effectsVolume = kDefaultEffectsVolume;
}

// Reads the saved volumes, cleans them and sends them through the setters, which also write the
// cleaned values back to the preferences. The sliders, where assigned, then show the same numbers.
void AudioController::Awake()
{
    const float effects =
        SaneVolume(KemraEngine::PlayerPrefs::GetFloat(covane::StringNew(kEffectsVolumeKey), kDefaultEffectsVolume),
            kDefaultEffectsVolume);
    const float music = SaneVolume(
        KemraEngine::PlayerPrefs::GetFloat(covane::StringNew(kMusicVolumeKey), kDefaultMusicVolume), kDefaultMusicVolume);
    SetEffectsVolume(effects);
    SetMusicVolume(music);
    if (effectsSlider)
        effectsSlider->SetValue(effects);
    if (musicSlider)
        musicSlider->SetValue(music);
    // Published last, so code that finds the controller through Instance finds its volumes already
    // in place.
    Instance = this;
}

// Builds both tables in full before setting clipsLoaded.
void AudioController::LoadClips()
{
    effectClips = LoadTable(effectPrefix, kEffectCount);
    voiceClips = LoadTable(voicePrefix, kVoiceCount);
    clipsLoaded = true;
}

// Runs every clip once ahead of real use, the effects at zero volume. The effects take the normal
// route, so they are counted, logged and filtered like ordinary requests, and nothing is played
// from them while muted.
void AudioController::PrimeClips()
{
    for (int32_t id = 0; id < kEffectCount; ++id)
        PlayEffectAtVolume(id, 0.0f);
    if (!voiceSource)
        return;
    for (int32_t id = 0; id < kVoiceCount; ++id)
        if (KemraEngine::AudioClip* clip = ClipAt(voiceClips, id))
        {
            // Each voice clip replaces the one before it; the Stop after the loop ends the last
            // one.
            voiceSource->set_clip(clip);
            voiceSource->Play();
        }
    voiceSource->Stop();
}

// Records the request, then lets it through only if the clip exists and no filter objects.
// effectLog therefore holds the requests made while not muted, and startedLog just those that
// passed every filter.
void AudioController::PlayEffectAtVolume(int32_t id, float volume)
{
    if (muted)
        return;
    lastEffect = id;
    lastVolume = volume;
    ++effectsPlayed;
    Append(effectLog, kIntListClass, &id);
    KemraEngine::AudioClip* clip = ClipAt(effectClips, id);
    if (clip == nullptr)
        return;
    for (int32_t voice : kJumpVoices)
        if (id == voice && voiceSource && voiceSource->get_isPlaying())
            return;
    // The timer is set to the clip's length and run down by Update, which keeps screams from
    // overlapping.
    if (id == kScreamEffect || id == kNamedScreamEffect)
    {
        if (screamTimer > 0.0f)
            return;
        screamTimer = clip->get_length();
    }
    // Compares clips rather than ids, and drops a clip already started since the last Update.
    // Several objects asking for one sound in the same frame are thus heard once instead of as one
    // louder sound.
    if (playedThisFrame != nullptr && covane::ListIndexOf(playedThisFrame, &clip) >= 0)
        return;
    Append(playedThisFrame, kClipListClass, &clip);
    Append(startedLog, kIntListClass, &id);
    if (effectsSource)
        effectsSource->PlayOneShot(clip, volume * effectsVolume);
}

// Lets callers ask for an effect without checking for a controller; with none present the request
// is dropped.
void AudioController::PlayEffectIfPresent(int32_t id)
{
    if (KemraEngine::Object::op_Implicit(Instance))
        Instance->PlayEffect(id);
}

// Includes both ends. The integer Range excludes its upper bound, hence the + 1: RandomId(62, 64)
// can give 62, 63 or 64.
int32_t AudioController::RandomId(int32_t first, int32_t last)
{
    return KemraEngine::Random::Range(first, last + 1);
}

void AudioController::PlayRandomEffect(int32_t first, int32_t last, float volume)
{
    PlayEffectAtVolume(RandomId(first, last), volume);
}

// False for a language without recordings and for a named character. Without a live Localization
// the language test is skipped.
bool AudioController::IsVoiceEnabled()
{
    if (Localization* texts = Localization::s_Instance; Game::IsLive(texts))
    {
        covane::String* language = texts->GetCurrentLanguage();
        for (const char* without : kLanguagesWithoutVoice)
            if (covane::StringEquals(language, covane::StringNew(without)))
                return false;
    }
    PlayerCharacter* character = player ? player.Get() : PlayerCharacter::Instance;
    return !(Game::IsLive(character) && character->IsNamedCharacter());
}

// Counts each request, then refuses it if voices are off, the cooldown is running or a line is
// still playing. Only after that is the chance drawn.
void AudioController::PlayVoice(int32_t id, float chance)
{
    lastVoiceLine = id;
    ++voiceRequests;
    if (!IsVoiceEnabled() || voiceCooldown > 0.0f || (voiceSource && voiceSource->get_isPlaying()))
        return;
    // Written as a negated less-than, so a NaN chance refuses too. A lost draw does not start the
    // cooldown, so the next request gets its own chance.
    if (!(KemraEngine::Random::get_value() < chance))
        return;
    ++voiceLinesPlayed;
    if (KemraEngine::AudioClip* clip = ClipAt(voiceClips, id); clip != nullptr && voiceSource)
    {
        voiceSource->set_clip(clip);
        voiceSource->Play();
    }
    // Starts even when the clip or the source is missing, so accepted requests are spaced out
    // alike in both cases.
    voiceCooldown = kVoiceCooldownSeconds;
}

// Raises the pitch while coins follow one another quickly. A coin after a long gap plays at
// kCoinBasePitch, the next quick one a step higher, and the one after that two steps higher.
void AudioController::PlayCoin()
{
    ++coinsPlayed;
    // coinTimer holds the time since the last coin, because Update adds to it and this method sets
    // it back to zero.
    if (coinTimer > kCoinStreakSeconds)
        coinStreak = 0;
    else
        ++coinStreak;
    coinTimer = 0.0f;
    coinPitch = kCoinBasePitch + static_cast<float>(coinStreak) * kCoinPitchStep;
    const int32_t id = RandomId(kCoinEffects[0], kCoinEffects[1]);
    // Coins are logged like effects but skip the same-frame filter, so each one can be heard.
    Append(effectLog, kIntListClass, &id);
    KemraEngine::AudioClip* clip = ClipAt(effectClips, id);
    if (clip == nullptr)
        return;
    Append(startedLog, kIntListClass, &id);
    if (!coinSource)
        return;
    // The pitch belongs to the whole source; having a separate one for coins keeps the other
    // effects at their own pitch.
    coinSource->set_pitch(coinPitch);
    // Full scale here, since SetEffectsVolume has already put the player's setting on the source.
    coinSource->PlayOneShot(clip, 1.0f);
}

// A named character has a throw sound of its own; others get one of 62, 63 or 64 at random.
void AudioController::PlayThrow()
{
    PlayerCharacter* character = player ? player.Get() : PlayerCharacter::Instance;
    if (Game::IsLive(character) && character->IsNamedCharacter())
        PlayEffect(65);
    else
        PlayRandomEffect(62, 64, 1.0f);
}

// Plays on the caller's source, so the sound comes from that object. The pitch is drawn anew on
// each call, even when no clip was found.
void AudioController::PlayCollectibleShot(KemraEngine::AudioSource* source)
{
    if (!Game::IsLive(source))
        return;
    if (KemraEngine::AudioClip* clip = ClipAt(effectClips, RandomId(19, 21)))
        source->PlayOneShot(clip, 1.0f);
    source->set_pitch(KemraEngine::Random::Range(0.9f, 1.05f));
}

// Can be called repeatedly: a source that is already playing is left alone, so its clip is neither
// changed nor restarted.
void AudioController::PlayCollectibleLoop(KemraEngine::AudioSource* source)
{
    if (!Game::IsLive(source) || source->get_isPlaying())
        return;
    if (KemraEngine::AudioClip* clip = ClipAt(effectClips, RandomId(15, 18)))
    {
        source->set_clip(clip);
        source->Play();
    }
}

// Stops only the one-shot effects source; coins, voices and loops carry on.
void AudioController::StopEffects()
{
    ++effectStops;
    if (effectsSource)
        effectsSource->Stop();
}

// ---- Music ----

void AudioController::StopMusic()
{
    // Clears the track flags as well, so the helper no longer records any music as on.
    // StopMusicSource silences the source without touching them.
    if (Game::IsLive(AudioHelper::Instance))
        AudioHelper::Instance->menuMusicOn = AudioHelper::Instance->secondMusicOn = AudioHelper::Instance->runMusicOn =
            false;
    if (musicSource)
        musicSource->Stop();
}

// StopMusic clears the flags, so the new track has to be marked after it. The mark is made before
// the checks below, so during an interruption the helper still knows which track was asked for
// although nothing starts.
void AudioController::StartMusic(KemraEngine::AudioClip* clip, int32_t track)
{
    StopMusic();
    MarkTrack(track);
    if (Interrupted() || !musicSource || !Game::IsLive(clip))
        return;
    musicSource->set_clip(clip);
    musicSource->Play();
}

void AudioController::PlayMenuMusic()
{
    ++menuMusicStarts;
    StartMusic(menuMusicClip.Get(), kTrackMenu);
}

void AudioController::PlaySecondMusic()
{
    ++secondMusicStarts;
    StartMusic(secondMusicClip.Get(), kTrackSecond);
}

void AudioController::PlayRunMusic()
{
    ++runMusicStarts;
    StartMusic(runMusicClip.Get(), kTrackRun);
}

// Shares the run track's flag, so to AudioHelper mini-game music looks the same as run music.
void AudioController::PlayMiniGameMusic()
{
    ++miniGameMusicStarts;
    StartMusic(miniGameMusicClip.Get(), kTrackRun);
}

void AudioController::StopMusicSource()
{
    ++musicSourceStops;
    if (musicSource)
        musicSource->Stop();
}

// Acts on extraLoopSource. Update starts that loop again if the run is not silent and
// extraLoopLevel is still above zero.
void AudioController::StopSecondSource()
{
    ++secondSourceStops;
    if (extraLoopSource)
        extraLoopSource->Stop();
}

// Sets only the target; Update moves musicLevel towards it step by step. With immediate the level
// jumps, and the source follows at the next ApplyMusicVolume.
void AudioController::FadeMusicIn(bool immediate)
{
    ++musicFadeIns;
    musicLevelTarget = 1.0f;
    if (immediate)
        musicLevel = 1.0f;
}

// The source keeps playing at zero volume, so a later fade-in picks the track up further on
// instead of from its start.
void AudioController::FadeMusicOut(bool immediate)
{
    musicLevelTarget = 0.0f;
    if (immediate)
        musicLevel = 0.0f;
}

// ---- Volumes ----

void AudioController::ApplyMusicVolume()
{
    // Either switch forces zero but leaves musicLevel and musicVolume as they are, so the old
    // volume returns when the switch is released. A level of 0.5 with a volume of 0.8 gives 0.4.
    if (musicSource)
        musicSource->set_volume(musicMuted || musicSilenced ? 0.0f : musicLevel * musicVolume);
}

void AudioController::ResetPitch(bool includeMusic)
{
    coinPitch = kCoinBasePitch;
    coinStreak = 0;
    if (includeMusic && musicSource)
        musicSource->set_pitch(1.0f);
}

// Cleans the value before saving it, so a non-finite or out-of-range number never reaches the
// preferences from here.
void AudioController::SetMusicVolume(float value)
{
    musicVolume = SaneVolume(value, kDefaultMusicVolume);
    KemraEngine::PlayerPrefs::SetFloat(covane::StringNew(kMusicVolumeKey), musicVolume);
    ApplyMusicVolume();
}

void AudioController::SetEffectsVolume(float value)
{
    effectsVolume = SaneVolume(value, kDefaultEffectsVolume);
    KemraEngine::PlayerPrefs::SetFloat(covane::StringNew(kEffectsVolumeKey), effectsVolume);
    // Leaves out musicSource, which has its own setting, and extraLoopSource, whose volume
    // SetExtraLoopLevel works out. For footsteps and the power-up loop this is a starting value
    // that Update scales by their own levels.
    for (KemraEngine::Ref<KemraEngine::AudioSource>* source : {&effectsSource, &footstepSource, &coinSource,
             &powerupLoopSource, &magnetLoopSource, &shieldLoopSource, &slowMotionLoopSource, &voiceSource})
        if (*source)
            (*source)->set_volume(effectsVolume);
}

// The level does two jobs: it scales the volume, and a value above zero makes Update run the loop.
void AudioController::SetExtraLoopLevel(float level)
{
    extraLoopLevel = level;
    if (extraLoopSource)
        extraLoopSource->set_volume(level * effectsVolume);
}

// Takes the slider's message target away while the volume is applied, so the slider cannot call
// back into this handler, and then puts the same target back.
void AudioController::OnEffectsSliderChanged(float value)
{
    UISlider* slider = effectsSlider ? effectsSlider.Get() : nullptr;
    KemraEngine::GameObject* target = slider != nullptr ? slider->messageTarget.Get() : nullptr;
    if (slider != nullptr)
        slider->messageTarget = nullptr;
    SetEffectsVolume(value);
    if (slider != nullptr)
        slider->messageTarget = target;
}

// Detaches and restores the target in the same way as the effects handler.
void AudioController::OnMusicSliderChanged(float value)
{
    UISlider* slider = musicSlider ? musicSlider.Get() : nullptr;
    KemraEngine::GameObject* target = slider != nullptr ? slider->messageTarget.Get() : nullptr;
    if (slider != nullptr)
        slider->messageTarget = nullptr;
    SetMusicVolume(value);
    if (slider != nullptr)
        slider->messageTarget = target;
}

// Any text other than kUnmutedText mutes the music, so an unexpected message results in silence.
// Case is ignored because the text is lowered first.
void AudioController::OnMuteMessage(covane::String* text)
{
    KemraEngine::Debug::Log(text);
    std::string lower = text != nullptr ? covane::StringToUTF8(text) : std::string();
    // The cast to unsigned char is required: std::tolower is undefined for negative values, which
    // UTF-8 bytes above 127 can be where char is signed.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    musicMuted = lower != kUnmutedText;
    ApplyMusicVolume();
}

// ---- The frame ----

bool AudioController::IsShieldOrProtected(PlayerCharacter* player)
{
    // A null player raises a null reference here instead of reading as unprotected.
    if (player == nullptr)
        Game::RaiseNullReference();
    return player->shieldActive || player->stumbleProtection;
}

bool AudioController::IsSlowMotion(PlayerCharacter* player)
{
    if (player == nullptr)
        Game::RaiseNullReference();
    return player->slowMotionRemaining > 0.0f;
}

// Acts only when the source's state differs from the wanted one. Update can therefore call it
// every frame without restarting a running loop.
void AudioController::SetLoop(KemraEngine::AudioSource* source, bool wanted)
{
    if (!Game::IsLive(source) || source->get_isPlaying() == wanted)
        return;
    if (wanted)
        source->Play();
    else
        source->Stop();
}

// Chooses clip, level and pitch from the character and the ground. It uses player unchecked, so it
// may be called only when one is present, as Update ensures.
void AudioController::UpdateFootsteps(bool silent)
{
    if (!footstepSource)
        return;
    PlayerCharacter* character = player.Get();
    KemraEngine::AudioSource* source = footstepSource.Get();
    // Footsteps also stop in the air, during a special move and while the ground is not being
    // tracked.
    if (silent || character->jumping || character->specialMoveActive || !character->groundTracking)
    {
        SetLoop(source, false);
        return;
    }
    KemraEngine::AudioClip* clip = footstepClip.Get();
    float level = 0.15f;
    RunController* run = RunController::Instance;
    SectionGenerator* section = Game::IsLive(run) ? run->currentSection.Get() : nullptr;
    // Without a live run or section the theme counts as 0, which selects the default clip.
    const int32_t ground = Game::IsLive(section) ? section->theme : 0;
    // Checked before the ground, so a named character keeps the same footsteps on every theme.
    if (character->IsNamedCharacter())
    {
        clip = footstepClipNamed.Get();
        level = 0.3f;
    }
    else if (ground == 4)
    {
        clip = footstepClipKind4.Get();
        level = 0.1f;
    }
    else if (ground == 6)
    {
        clip = footstepClipKind6.Get();
        level = 0.3f;
    }
    // Assigned only on a change, so a loop in progress is not disturbed each frame.
    if (source->get_clip() != clip)
        source->set_clip(clip);
    source->set_volume(level * effectsVolume);
    // Steps slow down with the game: at half time scale the normal pitch of 1.25 becomes 0.625,
    // and the power-up pitch of 2 becomes 1.
    source->set_pitch((character->powerupActive ? 2.0f : 1.25f) * FrameTime::timeScale);
    // Comes after the clip, volume and pitch are set, so a loop that starts here starts with the
    // right ones.
    SetLoop(source, true);
}

// Like UpdateFootsteps, it relies on Update having found a player.
void AudioController::UpdatePowerupLoop(bool silent)
{
    if (!powerupLoopSource)
        return;
    PlayerCharacter* character = player.Get();
    float level = kPowerupLoopLevel;
    const float tail = character->powerupTail;
    // The test for a positive tail also guards the division below. With a tail of 50 and 25
    // remaining, the level is 0.5 * 0.3 + 0.1 = 0.25.
    if (character->powerupRemaining < tail && tail > 0.0f)
    {
        // Through the tail the loop fades with the remaining distance, and is
        // gone while the power-up arrow's blink is at its faint end.
        PowerupArrow* arrow = PowerupArrow::Instance;
        const bool faded = Game::IsLive(arrow) && arrow->GetAlpha() < kArrowFadedAlpha;
        level = faded ? 0.0f : character->powerupRemaining / tail * 0.3f + 0.1f;
    }
    powerupLoopSource->set_volume(level * effectsVolume);
    SetLoop(powerupLoopSource.Get(), !silent && (character->powerupActive || character->powerupBoosted));
}

void AudioController::Update()
{
    const float delta = FrameTime::Delta(true);
    RunController* run = RunController::Instance;
    // Adopts the global player when none is assigned and keeps it for later frames.
    if (!player && Game::IsLive(PlayerCharacter::Instance))
        player = PlayerCharacter::Instance;
    PlayerCharacter* character = player.Get();
    // Without a player the loop sources stay as they are, while the timers and the music fade
    // below still run.
    if (character != nullptr)
    {
        // One flag for all loops: any state in which the run is not under way, or the player is
        // waiting or down, stops them together.
        const bool silent = !Game::IsLive(run) || run->IsHalted() || run->runOver || !run->running ||
                            character->waitingToStart || character->isDown || run->downBranch;
        UpdateFootsteps(silent);
        const bool alt = Game::IsLive(run) && run->altMode;
        // In the alternative mode kind9Attraction drives this loop in place of magnetActive.
        SetLoop(magnetLoopSource.Get(),
            !silent && ((character->magnetActive && !alt) || (character->kind9Attraction && alt)));
        SetLoop(shieldLoopSource.Get(), !silent && IsShieldOrProtected(character));
        SetLoop(slowMotionLoopSource.Get(), !silent && IsSlowMotion(character));
        UpdatePowerupLoop(silent);
        if (extraLoopSource)
        {
            SetLoop(extraLoopSource.Get(), !silent && extraLoopLevel > 0.0f);
            extraLoopSource->set_pitch(FrameTime::timeScale);
        }
    }
    // Empties the same-frame filter but keeps the list for reuse. Removing from the end avoids
    // shifting the remaining entries. For the filter, a frame is thus the time between two
    // Updates.
    while (playedThisFrame != nullptr && playedThisFrame->_size > 0)
        covane::ListRemoveAt(playedThisFrame, playedThisFrame->_size - 1);
    // The timers may end slightly below zero, which is harmless because they are tested with > 0.
    if (screamTimer > 0.0f)
        screamTimer -= delta;
    if (voiceCooldown > 0.0f)
        voiceCooldown -= delta;
    coinTimer += delta;
    const float step = kMusicFadePerSecond * delta;
    // Clamped to the target so a long frame cannot overshoot: from 0.95 with a step of 0.1 the
    // level ends at 1, not 1.05.
    if (musicLevel < musicLevelTarget)
        musicLevel = std::fmin(musicLevel + step, musicLevelTarget);
    else if (musicLevel > musicLevelTarget)
        musicLevel = std::fmax(musicLevel - step, musicLevelTarget);
    // Applied every frame, so a change to musicSilenced from outside takes effect without a
    // further call.
    ApplyMusicVolume();
}

namespace
{
using namespace covane;

// List and array fields need their script type given by name, because in C++ they are plain list
// or array pointers. Counters, logs and timers are marked not serialized, so they are not saved
// with the component.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(AudioController, musicSource, kFieldPublic),
    COVANE_FIELD(AudioController, effectsSource, kFieldPublic),
    COVANE_FIELD(AudioController, footstepSource, kFieldPublic),
    COVANE_FIELD(AudioController, coinSource, kFieldPublic),
    COVANE_FIELD(AudioController, powerupLoopSource, kFieldPublic),
    COVANE_FIELD(AudioController, magnetLoopSource, kFieldPublic),
    COVANE_FIELD(AudioController, shieldLoopSource, kFieldPublic),
    COVANE_FIELD(AudioController, slowMotionLoopSource, kFieldPublic),
    COVANE_FIELD(AudioController, extraLoopSource, kFieldPublic),
    COVANE_FIELD(AudioController, voiceSource, kFieldPublic),
    COVANE_FIELD(AudioController, secondMusicClip, kFieldPublic),
    COVANE_FIELD(AudioController, menuMusicClip, kFieldPublic),
    COVANE_FIELD(AudioController, runMusicClip, kFieldPublic),
    COVANE_FIELD(AudioController, miniGameMusicClip, kFieldPublic),
    COVANE_FIELD(AudioController, footstepClip, kFieldPublic),
    COVANE_FIELD(AudioController, footstepClipKind6, kFieldPublic),
    COVANE_FIELD(AudioController, footstepClipKind4, kFieldPublic),
    COVANE_FIELD(AudioController, footstepClipNamed, kFieldPublic),
    COVANE_FIELD(AudioController, effectPrefix, kFieldPublic),
    COVANE_FIELD(AudioController, voicePrefix, kFieldPublic),
    COVANE_FIELD(AudioController, player, kFieldPublic),
    COVANE_FIELD(AudioController, effectsSlider, kFieldPublic),
    COVANE_FIELD(AudioController, musicSlider, kFieldPublic),
    COVANE_FIELD(AudioController, screamTimer, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, musicMuted, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(AudioController, playedThisFrame, kClipListClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, musicLevel, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, musicLevelTarget, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, musicVolume, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, effectsVolume, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, voiceCooldown, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(AudioController, effectClips, "KemraEngine.AudioClip[]", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(AudioController, voiceClips, "KemraEngine.AudioClip[]", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, coinTimer, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, coinStreak, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, coinPitch, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, lastEffect, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, lastVolume, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, effectsPlayed, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, muted, kFieldPublic),
    COVANE_FIELD_TYPED(AudioController, effectLog, kIntListClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(AudioController, startedLog, kIntListClass, kFieldPrivate | kFieldNotSerialized),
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
    COVANE_FIELD(AudioController, miniGameMusicStarts, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, musicSourceStops, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, secondSourceStops, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, extraLoopLevel, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, clipsLoaded, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, musicSilenced, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(AudioController, lastVoiceLine, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, voiceRequests, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, voiceLinesPlayed, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, throwSounds, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AudioController, coinsPlayed, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(AudioController, Instance, kFieldPublic),
};
// Static methods carry kMethodStatic. Internal helpers such as StartMusic, SetLoop and
// ApplyMusicVolume are not exposed.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &AudioController::Construct, kMethodPublic),
    COVANE_METHOD(AudioController, Awake, kMethodPrivate),
    COVANE_METHOD(AudioController, Start, kMethodPrivate),
    COVANE_METHOD(AudioController, Update, kMethodPrivate),
    COVANE_METHOD(AudioController, PlayEffect, kMethodPublic),
    COVANE_METHOD(AudioController, PlayEffectAtVolume, kMethodPublic),
    COVANE_METHOD(AudioController, RandomId, kMethodPublic | kMethodStatic),
    COVANE_METHOD(AudioController, PlayRandomEffect, kMethodPublic),
    COVANE_METHOD(AudioController, LoadClips, kMethodPublic),
    COVANE_METHOD(AudioController, PrimeClips, kMethodPublic),
    COVANE_METHOD(AudioController, PlayMenuMusic, kMethodPublic),
    COVANE_METHOD(AudioController, PlaySecondMusic, kMethodPublic),
    COVANE_METHOD(AudioController, PlayRunMusic, kMethodPublic),
    COVANE_METHOD(AudioController, PlayMiniGameMusic, kMethodPublic),
    COVANE_METHOD(AudioController, StopMusic, kMethodPublic),
    COVANE_METHOD(AudioController, ResetPitch, kMethodPublic),
    COVANE_METHOD(AudioController, GetVolumeSetting, kMethodPublic),
    COVANE_METHOD(AudioController, SetVolumeSetting, kMethodPublic),
    COVANE_METHOD(AudioController, StopMusicSource, kMethodPublic),
    COVANE_METHOD(AudioController, StopSecondSource, kMethodPublic),
    COVANE_METHOD(AudioController, GetExtraLoopLevel, kMethodPublic),
    COVANE_METHOD(AudioController, SetExtraLoopLevel, kMethodPublic),
    COVANE_METHOD(AudioController, IsShieldOrProtected, kMethodPublic | kMethodStatic),
    COVANE_METHOD(AudioController, IsSlowMotion, kMethodPublic | kMethodStatic),
    COVANE_METHOD(AudioController, FadeMusicIn, kMethodPublic),
    COVANE_METHOD(AudioController, FadeMusicOut, kMethodPublic),
    COVANE_METHOD(AudioController, SetMusicVolumeFactor, kMethodPublic),
    COVANE_METHOD(AudioController, PauseMusic, kMethodPublic),
    COVANE_METHOD(AudioController, PlayTick, kMethodPublic),
    COVANE_METHOD(AudioController, RestartMusic, kMethodPublic),
    COVANE_METHOD(AudioController, ClearMusicSwitch, kMethodPublic),
    COVANE_METHOD(AudioController, StopEffects, kMethodPublic),
    COVANE_METHOD(AudioController, SetMusicVolume, kMethodPublic),
    COVANE_METHOD(AudioController, GetMusicVolume, kMethodPublic),
    COVANE_METHOD(AudioController, SetEffectsVolume, kMethodPublic),
    COVANE_METHOD(AudioController, GetEffectsVolume, kMethodPublic),
    COVANE_METHOD(AudioController, OnEffectsSliderChanged, kMethodPublic),
    COVANE_METHOD(AudioController, OnMusicSliderChanged, kMethodPublic),
    COVANE_METHOD(AudioController, OnMuteMessage, kMethodPublic),
    COVANE_METHOD(AudioController, IsVoiceEnabled, kMethodPublic),
    COVANE_METHOD(AudioController, PlayVoice, kMethodPublic),
    COVANE_METHOD(AudioController, PlayVoiceAlways, kMethodPublic),
    COVANE_METHOD(AudioController, PlayVoiceLine, kMethodPublic),
    COVANE_METHOD(AudioController, PlayThrowSound, kMethodPublic),
    COVANE_METHOD(AudioController, PlayThrow, kMethodPublic),
    COVANE_METHOD(AudioController, PlayCoin, kMethodPublic),
    COVANE_METHOD(AudioController, PlayCollectibleShot, kMethodPublic),
    COVANE_METHOD(AudioController, PlayCollectibleLoop, kMethodPublic),
};
KEMRA_GAME_CLASS(AudioControllerClass, With(Game::DeclareGameClass("AudioController", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(AudioController)), kFields, kMethods))
}
