/*
 * Forwards the engine's audio calls to whichever audio manager exists at the moment of the call,
 * and owns the single module object through which they arrive. RegisterModule_Audio puts creation
 * and release in the engine's callback lists; creation publishes the object with SetIAudio, and
 * release withdraws it. The manager is looked up afresh on each call and not cached, so without
 * one a call does nothing or returns false or null. Script filters bypass the manager: those
 * methods work directly on the filter or unit passed in.
 */
#include "Runtime/Audio/AudioModule.h"

#include <cctype>
#include <cstring>

#include "Platform/FMOD/fmod.hpp"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/SoundManager.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Player/Modules/EngineModuleCallbacks.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

namespace
{
// Owned here; non-null exactly between creation and release, which makes a repeated call of either
// callback harmless.
AudioModule* s_Module = nullptr;

void EmptyModuleHook() {}

void CreateAudioModule()
{
    if (s_Module != nullptr)
        return;
    s_Module = KEMRA_NEW(AudioModule, kMemAudio)();
    SetIAudio(s_Module);
}

void ReleaseAudioModule()
{
    if (s_Module == nullptr)
        return;
    // Withdrawn before the delete, so the interface pointer never refers to a destroyed module.
    SetIAudio(nullptr);
    KEMRA_DELETE(s_Module, kMemAudio);
    s_Module = nullptr;
}
}

void AudioModule::SetListenerPaused(bool paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetListenerPaused(paused);
}

void AudioModule::SetApplicationPaused(bool paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetApplicationPaused(paused);
}

void AudioModule::FixedUpdate()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->FixedUpdate();
}

void AudioModule::Update()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    // The manager updates before its sound manager, which is fetched only afterwards and may be
    // null.
    manager->Update();
    if (SoundManager* sounds = manager->GetSoundManager())
        sounds->Update();
}

// No movie texture plays in this system: the registry the movie operations
// walk is always empty.
void AudioModule::VideoTexturesOnQuit() {}
void AudioModule::VideoTexturesUpdate() {}
void AudioModule::VideoTexturesOnSceneLoaded() {}
void AudioModule::VideoTexturesPauseAll() {}
void AudioModule::VideoTexturesResumeAll() {}

AudioClip* AudioModule::CreateAudioClipFromWWW(WWW&)
{
    // Clips fed by web requests are not part of this system.
    return nullptr;
}

bool AudioModule::IsFormatSupportedByPlatform(const char* extension)
{
    if (extension == nullptr)
        return false;
    char lower[8] = {};
    const size_t length = std::strlen(extension);
    // Leaves room for the terminator: at most seven characters fit, and anything longer could
    // match no name below.
    if (length >= sizeof(lower))
        return false;
    // The cast matters because tolower is undefined for negative char values. "WAV" becomes "wav"
    // and matches; ".wav" keeps its dot and does not.
    for (size_t i = 0; i < length; ++i)
        lower[i] = char(std::tolower(static_cast<unsigned char>(extension[i])));
    const char* const supported[] = {"mp2", "mp3", "wav", "it", "xm", "s3m", "mod"};
    for (const char* name : supported)
        if (std::strcmp(lower, name) == 0)
            return true;
    return false;
}

FMOD::DSP* AudioModule::GetOrCreateDSPFromCustomFilter(AudioCustomFilter* filter)
{
    return filter != nullptr ? filter->GetOrCreateDSP() : nullptr;
}

AudioCustomFilter* AudioModule::CreateAudioCustomFilter(Object* behaviour)
{
    if (behaviour == nullptr)
        return nullptr;
    // The cast is unchecked, so the object must really be a Behaviour. DestroyAudioCustomFilter
    // has to free with this same label.
    return KEMRA_NEW(AudioCustomFilter, kMemNewDelete)(static_cast<Behaviour*>(behaviour));
}

void AudioModule::DestroyAudioCustomFilter(AudioCustomFilter* filter)
{
    if (filter != nullptr)
        KEMRA_DELETE(filter, kMemNewDelete);
}

FMOD::DSP* AudioModule::GetDSPFromAudioCustomFilter(AudioCustomFilter* filter)
{
    return filter != nullptr ? filter->GetDSP() : nullptr;
}

void AudioModule::SetBypass(FMOD::DSP* dsp, bool bypass)
{
    if (dsp != nullptr)
        dsp->setBypass(bypass);
}

void AudioModule::AwakeFromLoadAudioManager(int mode)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AwakeFromLoad(AwakeFromLoadMode(mode));
}

bool AudioModule::SetOutputDriverByGUID(const FMOD_GUID* guid)
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && manager->SetOutputDriverByGUID(guid);
}

const FMOD_GUID* AudioModule::SetPreferredDriverGUID(const FMOD_GUID* guid)
{
    AudioManager* manager = GetAudioManagerPtr();
    // Points at what the manager's returned reference names, not at a copy made here.
    return manager != nullptr ? &manager->SetPreferredDriverGUID(guid) : nullptr;
}

void RegisterModule_Audio()
{
    EngineModuleCallbacks& callbacks = GetEngineModuleCallbacks();
    callbacks.hooks.Register(EmptyModuleHook);
    callbacks.initialize.Register(CreateAudioModule);
    callbacks.cleanup.Register(ReleaseAudioModule);
}
