/*
 * Gives an audio clip its FMOD sound, choosing the creation mode from the clip's settings. A
 * preloaded clip can have the sound created in AwakeFromLoadThreaded and handed over in
 * AwakeFromLoad; otherwise LoadSound asks the sound manager for a handle, at awake, on
 * LoadAudioData or when a channel is first wanted. Both routes share GetCreationMode and
 * CalculateInstanceFlags, and the methods that load, unload or play stop early when audio is
 * disabled.
 */
#include "Runtime/Audio/AudioClip.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/FMODErrorLogging.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MainThread.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
const char* const kClipFile = "Runtime/Audio/AudioClip";
// Load-mode bit: the threaded phase ran before this AwakeFromLoad.
const int kDidLoadThreaded = 2;
// Compression codes with behaviour of their own.
const int kCompressionPCM = 0;

// The codes for which GetCreationMode requests FMOD_HARDWARE; the others get FMOD_SOFTWARE.
bool IsHardwareCompression(int code)
{
    return code == 4 || code == 5 || code == 8;
}
}

SampleClip::SampleClip(MemoryLabel label)
    : NamedObject(label),
      m_ModifiedClipNode(this),
      m_Frequency(0),
      m_Channels(0),
      m_BitsPerSample(0),
      m_IsTrackerFormat(false),
      m_Length(0.0f),
      m_LoadType(0),
      m_SubsoundIndex(0),
      m_PreloadAudioData(true),
      m_LoadInBackground(false),
      m_Legacy3D(false),
      m_CompressionFormat(0),
      m_LoadedAtRunTime(false),
      m_PlayingChannels(0)
{
}

SampleClip::~SampleClip()
{
    // After the main-thread clean-up this finds nothing to let go of; a clip
    // that never had one (never registered, or made and dropped by the
    // loading thread) lets go here.
    m_ModifiedClipNode.RemoveFromList();
    m_Resource.m_Source.clear();
    m_Sound.Release();
    // With no sound naming this clip there is nothing to unregister, and the manager is not
    // touched from whichever thread runs the destructor.
    if (m_NamingSounds.empty())
        return;
    if (SoundManager* manager = GetSoundManagerPtr())
        manager->ForgetClip(*this);
}

void SampleClip::MainThreadCleanup()
{
    // The destructor may run on the batch-delete thread (the unused-asset
    // collection), where the sound manager's lists are out of reach: the
    // clip's sound, its place among the modified clips and the sounds that
    // name it are let go of here, while the main thread holds them.
    m_Sound.Release();
    m_ModifiedClipNode.RemoveFromList();
    if (SoundManager* manager = GetSoundManagerPtr())
        manager->ForgetClip(*this);
    Super::MainThreadCleanup();
}

bool SampleClip::IsAudioDisabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    // A missing manager counts as disabled too, so callers test this before they use the sound
    // manager's pointer.
    return manager == nullptr || manager->IsAudioDisabled() || manager->GetSoundManager() == nullptr;
}

FMOD_MODE SampleClip::GetCreationMode() const
{
    FMOD_MODE mode = IsHardwareCompression(m_CompressionFormat) ? FMOD_HARDWARE : FMOD_SOFTWARE;
    mode |= FMOD_3D | FMOD_LOOP_NORMAL;
    if (m_IsTrackerFormat)
    {
        mode |= FMOD_ACCURATETIME;
        if (m_LoadInBackground)
            LogString("At present background loading of tracked music files is not supported and will therefore "
                      "block the system. Consider changing the load type of the AudioClip such that it is loaded "
                      "when the scene is initialized.",
                0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
    }
    else if (m_LoadInBackground)
        mode |= FMOD_NONBLOCKING;

    int loadType = m_LoadType;
    // The stored load type is adjusted in a local copy. A six-channel clip set to compressed in
    // memory is streamed unless it is PCM, while a stereo stream of 0.3 seconds becomes a
    // compressed sample; at exactly 0.5 seconds it stays a stream.
    if (m_Channels >= 3)
    {
        if (loadType == kCompressedInMemory && m_CompressionFormat != kCompressionPCM)
            loadType = kStreaming;
    }
    else if (loadType == kStreaming && m_Length < 0.5f)
        loadType = kCompressedInMemory;

    if (loadType == kStreaming)
        mode |= FMOD_CREATESTREAM;
    else if (loadType == kCompressedInMemory)
        mode |= FMOD_CREATECOMPRESSEDSAMPLE;
    else
        mode |= FMOD_CREATESAMPLE;
    return mode;
}

uint32_t SampleClip::CalculateInstanceFlags() const
{
    const FMOD_MODE mode = GetCreationMode();
    // An FMOD stream has a single play position and cannot play on two channels at once, so each
    // channel needs a sound of its own. Tracker files kept compressed are treated the same way.
    if ((mode & FMOD_CREATESTREAM) != 0 || (m_IsTrackerFormat && (mode & FMOD_CREATECOMPRESSEDSAMPLE) != 0))
        return SoundManager::kInstanceFlagOwnSoundPerChannel;
    return 0;
}

void SampleClip::LoadSound()
{
    // Returning here leaves m_Sound as it was. A clip that is not preloaded passes only after
    // LoadAudioData has set m_LoadedAtRunTime.
    if (IsAudioDisabled() || (!m_PreloadAudioData && !m_LoadedAtRunTime) || m_Resource.m_Source.empty())
        return;
    m_Sound = GetSoundManagerPtr()->GetHandle(m_Resource, m_SubsoundIndex, GetCreationMode(),
        CalculateInstanceFlags(), this);
}

bool SampleClip::LoadAudioData()
{
    if (IsAudioDisabled())
        return true;
    // False means nothing was started: the clip is preloaded or has already been loaded at run
    // time. With audio disabled the answer is true although nothing is loaded.
    if (m_PreloadAudioData || m_LoadedAtRunTime)
        return false;
    // Must be set before LoadSound, which otherwise returns without loading a clip that is not
    // preloaded.
    m_LoadedAtRunTime = true;
    LoadSound();
    GetSoundManagerPtr()->RegisterModifiedClip(*this);
    return true;
}

bool SampleClip::UnloadAudioData()
{
    if (IsAudioDisabled())
        return true;
    if (m_PreloadAudioData)
    {
        LogString("Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData().", 0, __FILE__,
            __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    if (!m_LoadedAtRunTime)
        return false;
    const SoundHandle::LoadState state = m_Sound->GetLoadState();
    // Only a warning: a sound still loading is unloaded all the same. A failed load counts as
    // finished.
    if (state != SoundHandle::kLoaded && state != SoundHandle::kFailed)
        LogWarning("Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, "
                   "some scripts may be doing too many dynamic load/unload operations which will negatively affect "
                   "performance.");
    // With the flag down LoadSound refuses the clip again, and a later LoadAudioData can start
    // afresh.
    m_LoadedAtRunTime = false;
    GetSoundManagerPtr()->UnloadDynamicClip(*this);
    return true;
}

SoundChannel SampleClip::CreateChannel(bool paused, uint64_t startClock)
{
    if (IsAudioDisabled())
        return SoundChannel();
    if (!m_Sound.IsValid())
        LoadSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    // A start clock of 0 means no scheduled start. FMOD takes the 64-bit DSP clock as two halves,
    // high first: 0x100000002 is passed as 1 and 2.
    if (startClock != 0 && channel.IsValid())
    {
        const FMOD_RESULT result = channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, unsigned(startClock >> 32),
            unsigned(startClock & 0xffffffffu));
        CheckFMODCall(result, kClipFile, __LINE__,
            "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, (unsigned)(startClock >> 32), (unsigned)(startClock & "
            "0xFFFFFFFF))");
    }
    return channel;
}

SoundHandle::LoadState SampleClip::GetLoadState() const
{
    if (IsAudioDisabled())
        return SoundHandle::kLoadStateNone;
    return m_Sound->GetLoadState();
}

void SampleClip::ReleaseSound()
{
    if (!IsAudioDisabled())
        m_Sound.Release();
}

bool SampleClip::ReloadSound()
{
    if (IsAudioDisabled())
        return false;
    // The old handle goes first, so the result speaks for the new load alone: if LoadSound
    // declines, the clip ends up without a sound and this returns false.
    ReleaseSound();
    LoadSound();
    return m_Sound.IsValid();
}

void SampleClip::ReloadFromDisk()
{
    m_ModifiedClipNode.RemoveFromList();
    GetPersistentManager().ReloadFromDisk(this);
}

AudioClip::AudioClip(MemoryLabel label) : SampleClip(label), m_PendingInstance(nullptr) {}

AudioClip::~AudioClip()
{
    // A sound made on the loading thread that never reached the main thread.
    if (m_PendingInstance != nullptr)
        KEMRA_DELETE(m_PendingInstance, kMemAudio);
}

void AudioClip::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    // The last test keeps a sound still waiting to be integrated from being overwritten, which
    // would leak it. The new one is only parked in m_PendingInstance; m_Sound is set later, in
    // AwakeFromLoad.
    if (IsAudioDisabled() || !m_PreloadAudioData || m_Resource.m_Source.empty() || m_PendingInstance != nullptr)
        return;
    GetSoundManagerPtr()->CreateFMODSound(&m_PendingInstance, m_Resource.m_Source.c_str(), GetCreationMode(), this,
        unsigned(m_Resource.m_Size), unsigned(m_Resource.m_Offset), nullptr);
}

void AudioClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Without the threaded phase there is no pending sound to take over, so the clip drops its old
    // handle and loads directly.
    if ((int(mode) & kDidLoadThreaded) == 0)
    {
        ReloadSound();
        return;
    }
    if (m_PendingInstance == nullptr || IsAudioDisabled())
        return;
    m_Sound = GetSoundManagerPtr()->IntegrateFMODSound(m_PendingInstance, m_Resource, CalculateInstanceFlags(),
        m_SubsoundIndex, SoundHandle::kLoadingContainer);
    // The handle now stands for the sound; leaving the pointer set would make the destructor
    // delete it as well.
    m_PendingInstance = nullptr;
}

IMPLEMENT_OBJECT_SERIALIZE(SampleClip)
IMPLEMENT_OBJECT_SERIALIZE(AudioClip)
