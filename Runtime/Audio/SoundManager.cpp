/*
 * Creates FMOD sounds, follows them through loading, starts channels on them and releases them
 * once they are disposed. Creation wraps a kit sound in an instance, and integration files that
 * instance in the loading or the loaded list. Update then polls the loading sounds, starts the
 * channels queued on them and destroys disposed instances whose load has ended. Handles and their
 * instance share one counted record, so disposal empties the handles at once while the kit sound
 * stays until the instance is destroyed. Nonblocking loads and deferred starts progress through
 * Update, so it has to be called regularly from the main thread.
 */
#include "Runtime/Audio/SoundManager.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/FMODErrorLogging.h"
#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"

namespace
{
const char* const kManagerFile = "Runtime/Audio/sound/SoundManager";
// The priming samples an AAC encoder puts before the first real sample.
const unsigned int kAACPrimingSamples = 2112;
const int kCompressionAAC = 7;

// Returns `fallback` from the enclosing function when the thread check fails. Void functions pass
// an empty fallback, which leaves a plain return. It expands to a bare if, so use it as a
// statement of its own and do not follow it with an else.
#define MANAGER_MAIN_THREAD(signature, fallback) \
    if (!CheckAudioMainThread(signature))        \
        return fallback

// Null while there is no audio manager, so callers test the result before using the kit.
FMOD::System* KitSystem()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetFMODSystem() : nullptr;
}

// Null means there is no such subsound, or that the container could not be asked. The load code
// then treats the container itself as the playable sound, which is how a plain file with no
// subsounds is handled.
FMOD::Sound* FindSubSound(FMOD::Sound* container, int index)
{
    if (container == nullptr)
        return nullptr;
    int count = 0;
    if (!FMOD_CHECKED(kManagerFile, container->getNumSubSounds(&count)) || count < 1)
        return nullptr;
    FMOD::Sound* subsound = nullptr;
    if (container->getSubSound(index, &subsound) != FMOD_OK)
        return nullptr;
    return subsound;
}

int ClipInstanceID(const SampleClip* clip)
{
    return clip != nullptr ? clip->GetInstanceID() : 0;
}

// The messages of a start that did not happen; `clip` is the context.
void LogFailedStart(FMOD_RESULT result, const SampleClip* clip)
{
    LogFailedChannelStart(result, ClipInstanceID(clip));
}
}

// The first two failures are warnings and the rest are errors. "Deferring" holds for
// FMOD_ERR_NOTREADY because Instance::CreateChannel keeps such a channel in the pending list, and
// Update tries it again.
void LogFailedChannelStart(FMOD_RESULT result, int contextInstanceID)
{
    if (result == FMOD_ERR_CHANNEL_ALLOC)
        LogString("Ran out of virtual channels. Sound will not be played.", 0, __FILE__, __LINE__, kLogModeWarning,
            contextInstanceID);
    else if (result == FMOD_ERR_NOTREADY)
        LogString(FormatString("Streaming system overload -- deferring playback. FMOD Error: %s",
                      FMOD_ErrorString(result)).c_str(),
            0, __FILE__, __LINE__, kLogModeWarning, contextInstanceID);
    else
        LogString(FormatString("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result)).c_str(), 0,
            __FILE__, __LINE__, kLogModeError, contextInstanceID);
}

SoundManager* GetSoundManagerPtr()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetSoundManager() : nullptr;
}

void ApplyClipLoopPoints(FMOD::Sound* sound, const SampleClip* clip)
{
    if (sound == nullptr || clip == nullptr || clip->GetCompressionFormat() != kCompressionAAC)
        return;
    // The loop covers the clip's own samples shifted by the priming ones. A 2 second clip at 44100
    // Hz gives 88200 + 2112 = 90312, so it loops from 2112 to 90312. Double arithmetic keeps the
    // count exact beyond 16,777,216 samples, where a float starts to skip whole numbers.
    const unsigned int end = unsigned(double(clip->GetFrequency()) * double(clip->GetLength()) + kAACPrimingSamples);
    FMOD_CHECKED(kManagerFile, sound->setLoopPoints(kAACPrimingSamples, FMOD_TIMEUNIT_PCM, end, FMOD_TIMEUNIT_PCM));
}

// ---- Handles ----

SoundHandle::SoundHandle(Instance* instance) : m_Data(instance != nullptr ? instance->m_WeakRecord : nullptr)
{
    // A disposed instance has already given up its record, so a handle made from one is empty.
    if (m_Data != nullptr)
        m_Data->AddRef();
}

SoundHandle::SoundHandle(const SoundHandle& other) : m_Data(other.m_Data)
{
    if (m_Data != nullptr)
        m_Data->AddRef();
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    if (other.m_Data == m_Data)
        return *this;
    // Off the main thread the assignment is refused and this handle keeps its old sound, because
    // letting go of that sound may dispose it.
    if (!CheckAudioMainThread("SoundHandle &SoundHandle::operator=(const SoundHandle &)"))
        return *this;
    // The new record gains its reference before the old one is dropped, since Release can dispose
    // a sound and stop its channels, which may release further handles.
    if (other.m_Data != nullptr)
        other.m_Data->AddRef();
    Release();
    m_Data = other.m_Data;
    return *this;
}

void SoundHandle::Release()
{
    if (m_Data == nullptr)
        return;
    // The instance has to be read first: dropping the reference may free the record it is read
    // from.
    Instance* instance = GetInstance();
    WeakPtrSharedData* data = m_Data;
    // Clearing the member before the release makes a nested Release of this same handle do
    // nothing, so the count drops once.
    m_Data = nullptr;
    data->Release(kMemAudio);
    // The count drops on whichever thread this runs, but the test for the last handle, which may
    // dispose the sound, is confined to the main thread.
    if (instance != nullptr && CheckAudioMainThread("void SoundHandle::Release()"))
        instance->ReleaseIfNotReferenced();
}

// The handle passes itself on because the instance may point it at a clone. After this call it can
// therefore name a different sound than before.
SoundChannel SoundHandle::CreateChannel(bool paused)
{
    MANAGER_MAIN_THREAD("SoundChannel SoundHandle::CreateChannel(bool)", SoundChannel());
    Instance* instance = GetInstance();
    if (instance == nullptr || instance->m_LoadState == kFailed)
        return SoundChannel();
    return instance->CreateChannel(*this, paused);
}

const SoundHandleAPI* SoundHandle::operator->() const
{
    // One shared accessor with no instance serves the empty handles, so handle->GetLoadState() can
    // be called without testing the handle first.
    static const SoundHandleAPI kEmpty(nullptr);
    Instance* instance = GetInstance();
    return instance != nullptr ? &instance->m_API : &kEmpty;
}

// The record's target is cleared on disposal, so this turns null then, even though the instance
// may live on in the disposed list.
SoundHandle::Instance* SoundHandle::GetInstance() const
{
    return m_Data != nullptr ? static_cast<Instance*>(m_Data->GetTarget()) : nullptr;
}

SoundHandle::LoadState SoundHandleAPI::GetLoadState() const
{
    return m_Instance != nullptr ? SoundHandle::LoadState(m_Instance->m_LoadState) : SoundHandle::kLoadStateNone;
}

float SoundHandleAPI::GetLengthMS() const
{
    if (m_Instance == nullptr || m_Instance->m_LoadState != SoundHandle::kLoaded || m_Instance->m_Sound == nullptr)
        return 0.0f;
    unsigned int length = 0;
    if (!FMOD_CHECKED(kManagerFile, m_Instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_MS)))
        return 0.0f;
    return float(length);
}

// Null during the container stage of a load, because m_Sound is set once the container has opened
// and its subsound has been looked up.
FMOD::Sound* SoundHandleAPI::GetSound() const
{
    return m_Instance != nullptr ? m_Instance->m_Sound : nullptr;
}

// ---- Instances ----

SoundHandle::Instance::Instance(int loadState, FMOD_MODE mode, SampleClip* clip)
    : m_Node(this),
      m_ClipNode(this),
      m_UserData{GetSoundHandleUserDataTag(), this, kSoundHandleUserDataText},
      m_SubsoundIndex(-1),
      m_FSB(nullptr),
      m_Sound(nullptr),
      m_LoadState(loadState),
      m_Mode(mode),
      m_Clip(clip),
      m_Flags(0),
      m_Disposed(false),
      m_WeakRecord(KEMRA_NEW(WeakPtrSharedData, kMemAudio)(this)),
      m_API(this),
      m_RingPrev(this),
      m_RingNext(this)
{
}

// Takes down the channels first, then the weak record, then the kit sound, so that channels are
// stopped while the sound still exists. Removing m_Node at the end takes the instance out of
// whichever manager list holds it, and the loops that destroy the front of a list depend on that.
SoundHandle::Instance::~Instance()
{
    // An instance in no list is one the loading thread made and dropped.
    if (m_Node.IsInList())
        CheckAudioMainThread("SoundHandle::Instance::~Instance()");
    // The loop looks at the front each time, so both branches must take that channel out of the
    // list or it would not end.
    while (!m_Channels.empty())
    {
        SoundChannelInstance* channel = m_Channels.front()->GetData();
        if (channel->IsStopped() || channel->GetFMODChannel() == nullptr)
        {
            // A channel that never got a kit channel has no end callback to
            // free it: it goes with its sound (its owner told by Stop).
            if (!channel->IsStopped())
                channel->Stop();
            KEMRA_DELETE(channel, kMemAudio);
            continue;
        }
        channel->Stop();
        // This channel is still bound to the kit, so it is only unlinked here and is freed when
        // the kit reports its end.
        channel->m_SoundNode.RemoveFromList();
    }
    if (m_WeakRecord != nullptr)
    {
        // The target is cleared before the reference is dropped, so handles that outlive the
        // instance read null instead of a dangling pointer. The record is already null here if
        // Dispose ran.
        m_WeakRecord->ClearTarget();
        m_WeakRecord->Release(kMemAudio);
        m_WeakRecord = nullptr;
    }
    LeaveRing();
    // While m_FSB is set, m_Sound is one of its subsounds and goes with it, so releasing both
    // would release the subsound twice. With no container, m_Sound is released directly.
    if (m_FSB != nullptr)
        FMOD_CHECKED(kManagerFile, m_FSB->release());
    else if (m_Sound != nullptr)
        FMOD_CHECKED(kManagerFile, m_Sound->release());
    m_Node.RemoveFromList();
    m_PendingChannels.clear();
    m_Channels.clear();
    m_Resource.m_Source.clear();
}

// The ring is circular and doubly linked. With A and B linked, A.JoinRing(C) gives A, C, B and
// back to A. C leaves its former ring first, so that ring stays closed.
void SoundHandle::Instance::JoinRing(Instance* other)
{
    other->LeaveRing();
    other->m_RingNext = m_RingNext;
    other->m_RingPrev = this;
    m_RingNext->m_RingPrev = other;
    m_RingNext = other;
}

// An instance alone in its ring points at itself, so calling this again changes nothing. Both
// Dispose and the destructor rely on that.
void SoundHandle::Instance::LeaveRing()
{
    m_RingPrev->m_RingNext = m_RingNext;
    m_RingNext->m_RingPrev = m_RingPrev;
    m_RingPrev = m_RingNext = this;
}

// Plays at once on a loaded sound, and queues the channel on one that is still loading. The
// returned channel is empty if the sound has failed or been disposed, if the kit is not running,
// or if the kit refuses the start for a reason other than not being ready.
SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    MANAGER_MAIN_THREAD("SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle &, bool)", SoundChannel());
    if (m_LoadState == kFailed)
        return SoundChannel();
    if (m_Disposed)
    {
        LogError("Error: Trying to play disposed sound!\n");
        return SoundChannel();
    }
    SoundManager* manager = GetSoundManagerPtr();
    FMOD::System* system = KitSystem();
    if (manager == nullptr || system == nullptr)
        return SoundChannel();

    // With this flag the first channel uses this instance's own sound, and the next one gets a
    // clone. Say A already has a channel: B is created from the same resource and flags, joins A's
    // ring, and the caller's handle moves to B. A third call through that handle finds B occupied
    // and makes C in the same way.
    if ((m_Flags & SoundManager::kInstanceFlagOwnSoundPerChannel) != 0 && !m_Channels.empty())
    {
        SoundHandle clone = manager->GetHandle(m_Resource, m_SubsoundIndex, m_Mode, m_Flags, m_Clip);
        Instance* other = clone.GetInstance();
        if (other == nullptr)
            return SoundChannel();
        // Joining the ring lets UnloadDynamicClip reach the clone from the clip's own instance.
        JoinRing(other);
        if (other->m_LoadState == kFailed)
        {
            other->Dispose();
            return SoundChannel();
        }
        // The handle moves before the channel is built, so the channel is created with a handle to
        // the sound it will play.
        handle = clone;
        // This goes one level deep: the clone has no channels yet, so the call takes the ordinary
        // path below.
        if (other->m_LoadState == kLoaded)
            return other->CreateChannel(handle, paused);
        SoundChannelInstance* channel = KEMRA_NEW(SoundChannelInstance, kMemAudio)(handle, paused);
        other->m_PendingChannels.push_back(channel->m_PendingNode);
        other->m_Channels.push_back(channel->m_SoundNode);
        return channel->GetHandle();
    }

    SoundChannelInstance* channel = KEMRA_NEW(SoundChannelInstance, kMemAudio)(handle, paused);
    if (m_LoadState == kLoaded)
    {
        FMOD::Channel* fmodChannel = nullptr;
        const FMOD_RESULT result = system->playSound(FMOD_CHANNEL_FREE, m_Sound, paused, &fmodChannel);
        if (result == FMOD_OK)
        {
            channel->SetFMODChannel(fmodChannel);
            m_Channels.push_back(channel->m_SoundNode);
            return channel->GetHandle();
        }
        LogFailedStart(result, m_Clip);
        // A sound that is not ready keeps its channel, which falls through to the pending list for
        // Update to retry. On other errors the channel is deleted and the caller gets an empty
        // one.
        if (result != FMOD_ERR_NOTREADY)
        {
            KEMRA_DELETE(channel, kMemAudio);
            return SoundChannel();
        }
    }
    // A waiting channel is in both lists: the pending one so that it gets started, and m_Channels
    // so that Dispose and the destructor find it.
    m_PendingChannels.push_back(channel->m_PendingNode);
    m_Channels.push_back(channel->m_SoundNode);
    return channel->GetHandle();
}

// Moves a load on by at most one stage per call. A container with a subsound goes from
// kLoadingContainer to kLoadingSubsound and then to kLoaded, so it takes at least two calls; a
// container without one is loaded after the first stage.
void SoundHandle::Instance::UpdateLoadState()
{
    MANAGER_MAIN_THREAD("void SoundHandle::Instance::UpdateLoadState()", );
    FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
    if (m_LoadState == kLoadingSubsound)
    {
        if (m_Sound == nullptr || m_Sound->getOpenState(&state, nullptr, nullptr, nullptr) != FMOD_OK)
            return;
        if (state == FMOD_OPENSTATE_READY)
        {
            // The user data given at creation went to the container, so the subsound gets its own
            // pointer back to this instance.
            FMOD_CHECKED(kManagerFile, m_Sound->setUserData(&m_UserData));
            m_LoadState = kLoaded;
            ApplyClipLoopPoints(m_Sound, m_Clip);
        }
        else if (state == FMOD_OPENSTATE_ERROR)
            m_LoadState = kFailed;
    }
    else if (m_LoadState == kLoadingContainer)
    {
        if (m_FSB == nullptr || m_FSB->getOpenState(&state, nullptr, nullptr, nullptr) != FMOD_OK)
            return;
        if (state == FMOD_OPENSTATE_READY)
        {
            if (FMOD::Sound* subsound = FindSubSound(m_FSB, m_SubsoundIndex))
            {
                // m_FSB stays set because the container owns the subsound and is what the
                // destructor releases.
                m_Sound = subsound;
                m_LoadState = kLoadingSubsound;
            }
            else
            {
                // The container is itself the sound. It moves to m_Sound and m_FSB is cleared, so
                // the destructor releases it once, as a standalone sound.
                m_Sound = m_FSB;
                m_FSB = nullptr;
                m_LoadState = kLoaded;
                // The sound becomes known only now; the loop points wait for it.
                ApplyClipLoopPoints(m_Sound, m_Clip);
            }
        }
        else if (state == FMOD_OPENSTATE_ERROR)
            m_LoadState = kFailed;
    }
}

void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    MANAGER_MAIN_THREAD("void SoundHandle::Instance::ReleaseIfNotReferenced()", );
    // A count of 1 is the instance's own reference, so no handle is left. A sound still loading is
    // left alone here; Update makes the same test when its load completes.
    if (m_WeakRecord != nullptr && m_WeakRecord->GetRefCount() == 1 && LoadHasEnded())
        Dispose();
}

// Stops the channels, empties the handles and passes the instance to the manager's disposed list.
// The instance is not deleted here, so pointers to it stay valid until the manager destroys it.
void SoundHandle::Instance::Dispose()
{
    MANAGER_MAIN_THREAD("void SoundHandle::Instance::Dispose()", );
    if (m_Disposed)
        return;
    // The channels' stops may release handles to this instance.
    SoundHandle self(this);
    for (auto it = m_Channels.begin(); it != m_Channels.end();)
    {
        SoundChannelInstance* channel = it->GetData();
        // The iterator moves on first, so a stop that unlinks the channel does not break the walk.
        ++it;
        channel->Stop();
    }
    if (m_WeakRecord != nullptr)
    {
        m_WeakRecord->ClearTarget();
        m_WeakRecord->Release(kMemAudio);
        m_WeakRecord = nullptr;
    }
    LeaveRing();
    if (SoundManager* manager = GetSoundManagerPtr())
        manager->DisposeSound(this);
    else
        m_Disposed = true;
}

// ---- The manager ----

SoundManager::SoundManager()
{
    GlobalCallbacks::Get().renderFrame.Register(&SoundManager::OnExitPlayModeStatic);
}

// Waits for loads, disposes the sounds, flushes them and then clears the channels that remain.
// GetSoundManagerPtr has to return this manager throughout: Dispose uses it to move an instance
// out of its list, and the two loops below end only because it does.
SoundManager::~SoundManager()
{
    GlobalCallbacks::Get().renderFrame.Unregister(&SoundManager::OnExitPlayModeStatic);
    FMOD::System* system = KitSystem();
    const auto start = std::chrono::steady_clock::now();
    // Each pass polls the loads, lets the kit work and sleeps 10 ms. The limit here is 10 seconds
    // and FlushDisposedSounds starts its own clock, so shutdown can wait about 20 seconds in all.
    while (!m_Loading.empty() && system != nullptr &&
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < kFlushTimeoutSeconds)
    {
        Update();
        system->update();
        if (!m_Loading.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    while (!m_Loaded.empty())
        m_Loaded.front()->GetData()->Dispose();
    while (!m_Loading.empty())
        m_Loading.front()->GetData()->Dispose();
    FlushDisposedSounds();
    // A channel frees itself when the kit reports its end, at the kit's next
    // update; one stopped since the last (a generator's, stopped as its
    // filter went) would otherwise never hear of it. The channels are stopped
    // and their ends reported; any the kit does not end are freed here.
    for (auto it = m_Channels.begin(); it != m_Channels.end();)
    {
        SoundChannelInstance* channel = it->GetData();
        ++it;
        channel->Stop();
    }
    if (system != nullptr && !m_Channels.empty())
        system->update();
    while (!m_Channels.empty())
    {
        SoundChannelInstance* channel = m_Channels.front()->GetData();
        // The kit channel may outlive the object deleted next, so its pointer back to it is
        // cleared first.
        if (FMOD::Channel* kit = channel->GetFMODChannel())
            kit->setUserData(nullptr);
        KEMRA_DELETE(channel, kMemAudio);
    }
    m_ModifiedClips.clear();
}

// Leaves the new instance outside the lists; the caller holds it until it is integrated. A
// caller's `exinfo` is written to: its user data is set, and its suggested type is reset if the
// format retry runs. On failure `*instance` stays null.
FMOD_RESULT SoundManager::CreateFMODSound(SoundHandle::Instance** instance, const char* nameOrData, FMOD_MODE mode,
    SampleClip* clip, unsigned int size, unsigned int offset, FMOD_CREATESOUNDEXINFO* exinfo)
{
    if (instance == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *instance = nullptr;
    FMOD::System* system = KitSystem();
    if (system == nullptr)
        return FMOD_ERR_UNINITIALIZED;
    FMOD_CREATESOUNDEXINFO defaults;
    if (exinfo == nullptr)
    {
        std::memset(&defaults, 0, sizeof(defaults));
        // FMOD checks the structure's size, so it must be filled in after the clearing.
        defaults.cbsize = int(sizeof(defaults));
        defaults.length = size;
        defaults.fileoffset = offset;
        if ((mode & FMOD_NONBLOCKING) == 0)
            defaults.suggestedsoundtype = FMOD_SOUND_TYPE_MPEG;
        exinfo = &defaults;
    }
    const int state = (mode & FMOD_NONBLOCKING) != 0 ? SoundHandle::kLoadingContainer : SoundHandle::kLoadingSubsound;
    SoundHandle::Instance* created = KEMRA_NEW(SoundHandle::Instance, kMemAudio)(state, mode, clip);
    // The kit is given the address of a member, so the instance must exist before the sound is
    // created and must stay at that address.
    exinfo->userdata = &created->m_UserData;
    FMOD::Sound* sound = nullptr;
    FMOD_RESULT result = system->createSound(nameOrData, mode, exinfo, &sound);
    // A suggested type makes FMOD go straight to that codec, and a mismatch comes back as a format
    // error. The second attempt drops the suggestion so that FMOD tries its codecs in turn.
    if (result == FMOD_ERR_FORMAT)
    {
        exinfo->suggestedsoundtype = FMOD_SOUND_TYPE_UNKNOWN;
        result = system->createSound(nameOrData, mode, exinfo, &sound);
    }
    if (result != FMOD_OK)
    {
        // For the memory modes the pointer is sound data, not text, and must not be printed as a
        // name.
        const bool fromMemory = (mode & (FMOD_OPENMEMORY | FMOD_OPENMEMORY_POINT)) != 0;
        LogError(FormatString("Error: Cannot create FMOD::Sound instance for resource %s, (%s)",
            fromMemory ? "(memory)" : nameOrData, FMOD_ErrorString(result)));
        KEMRA_DELETE(created, kMemAudio);
        return result;
    }
    // The new sound is stored as a container whatever it holds; the integration and polling steps
    // find out later whether it has subsounds.
    created->m_FSB = sound;
    created->m_Sound = nullptr;
    *instance = created;
    return FMOD_OK;
}

SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int subsoundIndex, FMOD_MODE mode,
    uint32_t flags, SampleClip* clip)
{
    MANAGER_MAIN_THREAD("SoundHandle SoundManager::GetHandle(const StreamedResource &, int, FMOD_MODE, UInt32, "
                        "SampleClip *)",
        SoundHandle());
    SoundHandle::Instance* instance = nullptr;
    if (CreateFMODSound(&instance, resource.m_Source.c_str(), mode, clip, unsigned(resource.m_Size),
            unsigned(resource.m_Offset), nullptr) != FMOD_OK)
        return SoundHandle();
    int state = SoundHandle::kLoadingContainer;
    // A blocking creation returns an opened sound, so the subsound is looked up here and the
    // instance goes straight to the loaded list. A nonblocking one leaves that to UpdateLoadState.
    if ((mode & FMOD_NONBLOCKING) == 0)
    {
        instance->m_Sound = FindSubSound(instance->m_FSB, subsoundIndex);
        if (instance->m_Sound == nullptr)
        {
            instance->m_Sound = instance->m_FSB;
            instance->m_FSB = nullptr;
        }
        state = SoundHandle::kLoaded;
    }
    return IntegrateFMODSound(instance, resource, flags, subsoundIndex, state);
}

// Adopts a created instance: fills in what the creation did not know, files it under its load
// state and links it to its clip. The returned handle adds to the instance's own reference;
// letting go of the last handle to a loaded sound disposes it.
SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource,
    uint32_t flags, int subsoundIndex, int loadState)
{
    MANAGER_MAIN_THREAD("SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance *, const "
                        "StreamedResource &, UInt32, int, SoundHandle::LoadState)",
        SoundHandle());
    if (instance == nullptr)
        return SoundHandle();
    instance->m_Flags = flags;
    instance->m_SubsoundIndex = subsoundIndex;
    instance->m_LoadState = loadState;
    instance->m_Resource.m_Source = resource.m_Source;
    instance->m_Resource.m_Offset = resource.m_Offset;
    instance->m_Resource.m_Size = resource.m_Size;
    if (loadState == SoundHandle::kLoaded)
        m_Loaded.push_back(instance->m_Node);
    else
        m_Loading.push_back(instance->m_Node);
    if (instance->m_Clip != nullptr)
        instance->m_Clip->m_NamingSounds.push_back(instance->m_ClipNode);
    // In a nonblocking load m_Sound is still null, and UpdateLoadState applies the loop points
    // later.
    if (instance->m_Sound != nullptr)
        ApplyClipLoopPoints(instance->m_Sound, instance->m_Clip);
    return SoundHandle(instance);
}

SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, SampleClip*)
{
    MANAGER_MAIN_THREAD("SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance *, UInt32, "
                        "SampleClip *)",
        SoundHandle());
    FMOD::Sound* sound = instance != nullptr ? (instance->m_Sound != nullptr ? instance->m_Sound : instance->m_FSB)
                                             : nullptr;
    if (sound == nullptr)
        return SoundHandle();
    // If another loaded instance already wraps this kit sound, its handle is returned, so that the
    // sound does not end up with two owners in the list.
    for (auto it = m_Loaded.begin(); it != m_Loaded.end(); ++it)
        if (it->GetData() != instance && it->GetData()->m_Sound == sound)
            return SoundHandle(it->GetData());
    instance->m_Sound = sound;
    instance->m_FSB = nullptr;
    return IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandle::kLoaded);
}

FMOD_RESULT SoundManager::CreateSoundInternal(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
    SoundHandle& handle, uint32_t flags, SampleClip* clip)
{
    MANAGER_MAIN_THREAD("FMOD_RESULT SoundManager::CreateSoundInternal(const char *, FMOD_MODE, "
                        "FMOD_CREATESOUNDEXINFO *, SoundHandle &, UInt32, SampleClip *)",
        FMOD_ERR_BADCOMMAND);
    SoundHandle::Instance* instance = nullptr;
    const FMOD_RESULT result = CreateFMODSound(&instance, name, mode, clip, 0, 0, exinfo);
    // The assignment also releases whatever sound the caller's handle named before, and a failure
    // leaves it empty.
    handle = result == FMOD_OK ? GetHandleFromFMODSound(instance, flags, clip) : SoundHandle();
    return result;
}

void SoundManager::UpdateChannels()
{
    MANAGER_MAIN_THREAD("void SoundManager::UpdateChannels()", );
    for (auto it = m_Channels.begin(); it != m_Channels.end();)
    {
        SoundChannelInstance* channel = it->GetData();
        ++it;
        channel->Update();
    }
}

// Tries each pending channel once. With one channel stopped, one accepted and one refused, the
// stopped one is unlinked unplayed, `started` grows by 1, and the result is true because the
// refused one stays queued.
bool SoundManager::StartPendingChannels(SoundHandle::Instance& instance, int& started)
{
    FMOD::System* system = KitSystem();
    bool waiting = false;
    for (auto it = instance.m_PendingChannels.begin(); it != instance.m_PendingChannels.end();)
    {
        SoundChannelInstance* channel = it->GetData();
        ++it;
        if (channel->IsStopped())
        {
            channel->m_PendingNode.RemoveFromList();
            continue;
        }
        FMOD::Channel* fmodChannel = nullptr;
        const FMOD_RESULT result = system != nullptr
            ? system->playSound(FMOD_CHANNEL_FREE, instance.m_Sound, channel->GetPaused(), &fmodChannel)
            : FMOD_ERR_UNINITIALIZED;
        if (result == FMOD_OK)
        {
            // Binding applies the buffered parameters, volume and pause state.
            channel->SetFMODChannel(fmodChannel);
            // The channel leaves the pending list only; it stays in the instance's m_Channels
            // while it plays.
            channel->m_PendingNode.RemoveFromList();
            ++started;
            continue;
        }
        LogFailedStart(result, instance.m_Clip);
        waiting = true;
    }
    return waiting;
}

void SoundManager::Update()
{
    MANAGER_MAIN_THREAD("void SoundManager::Update()", );
    UpdateChannels();

    for (auto it = m_Loading.begin(); it != m_Loading.end();)
    {
        SoundHandle::Instance* instance = it->GetData();
        // Dispose and the move to the loaded list both relink this instance's node, so the
        // iterator has to be past it already.
        ++it;
        instance->UpdateLoadState();
        if (instance->m_LoadState == SoundHandle::kFailed)
        {
            instance->Dispose();
            continue;
        }
        if (instance->m_LoadState != SoundHandle::kLoaded)
            continue;
        if (instance->m_PendingChannels.empty())
        {
            // Whoever asked for the sound let go of it while it loaded (a
            // clip destroyed mid-load): nothing can play it any more.
            if (instance->m_WeakRecord != nullptr && instance->m_WeakRecord->GetRefCount() == 1)
                instance->Dispose();
            else
                m_Loaded.push_back(instance->m_Node);
            continue;
        }
        int started = 0;
        const bool waiting = StartPendingChannels(*instance, started);
        // Nothing started and nothing waits, so the queued channels had all been stopped before
        // the load ended. The sound is disposed, and handles still naming it read as empty.
        if (started == 0 && !waiting)
            instance->Dispose();
        else
            m_Loaded.push_back(instance->m_Node);
    }

    // A start deferred (54) or refused on a loaded sound would otherwise never
    // happen: its pending channels are retried at every update.
    for (auto it = m_Loaded.begin(); it != m_Loaded.end();)
    {
        SoundHandle::Instance* instance = it->GetData();
        ++it;
        int started = 0;
        if (!instance->m_PendingChannels.empty())
            StartPendingChannels(*instance, started);
    }

    for (auto it = m_Disposed.begin(); it != m_Disposed.end();)
    {
        SoundHandle::Instance* instance = it->GetData();
        ++it;
        // An instance disposed in a loading state stays in this list with its kit sound
        // unreleased. One that failed earlier in this same update already qualifies and is
        // destroyed now.
        if (instance->LoadHasEnded())
            DestroyInstance(instance);
    }
}

void SoundManager::DestroyInstance(SoundHandle::Instance* instance)
{
    KEMRA_DELETE(instance, kMemAudio);
}

// The node sits in one list at a time, so adding it here takes it out of the loading or loaded
// list. The flag makes a second call harmless.
void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    MANAGER_MAIN_THREAD("void SoundManager::DisposeSound(SoundHandle::Instance *)", );
    if (instance == nullptr || instance->m_Disposed)
        return;
    instance->m_Disposed = true;
    m_Disposed.push_back(instance->m_Node);
}

// Blocks the main thread. If the disposed sounds can be destroyed at once, a single pass without a
// sleep is enough. Each pass is a full Update, so channels and other loading sounds advance too.
void SoundManager::FlushDisposedSounds()
{
    MANAGER_MAIN_THREAD("void SoundManager::FlushDisposedSounds()", );
    FMOD::System* system = KitSystem();
    const auto start = std::chrono::steady_clock::now();
    while (!m_Disposed.empty())
    {
        Update();
        if (system != nullptr)
            system->update();
        if (m_Disposed.empty())
            break;
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= kFlushTimeoutSeconds)
        {
            // A load that never ends must not hold up shutdown for ever.
            LogError("Disposed sounds did not finish loading within 10 seconds; releasing them.");
            // Destroying an instance unlinks its node, which is what empties the list.
            while (!m_Disposed.empty())
                DestroyInstance(m_Disposed.front()->GetData());
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void SoundManager::ForgetClip(SampleClip& clip)
{
    MANAGER_MAIN_THREAD("void SoundManager::ForgetClip(SampleClip &)", );
    // Clones made for streamed channels and sounds still loading can outlive
    // the clip that asked for them: none may read it afterwards.
    while (ListNode<SoundHandle::Instance>* node = clip.m_NamingSounds.front())
    {
        // From here on the loop points are skipped for this sound, and its failed starts are
        // logged with instance ID 0.
        node->GetData()->m_Clip = nullptr;
        node->RemoveFromList();
    }
}

void SoundManager::RegisterModifiedClip(SampleClip& clip)
{
    MANAGER_MAIN_THREAD("void SoundManager::RegisterModifiedClip(SampleClip &)", );
    // The node belongs to the clip, so a clip registered twice is still listed once.
    m_ModifiedClips.push_back(clip.m_ModifiedClipNode);
}

void SoundManager::UnloadDynamicClip(SampleClip& clip)
{
    MANAGER_MAIN_THREAD("void SoundManager::UnloadDynamicClip(SampleClip &)", );
    if (SoundHandle::Instance* first = clip.GetSoundHandle().GetInstance())
    {
        // Disposing unlinks an instance from the ring: collect first.
        std::vector<SoundHandle::Instance*> ring;
        SoundHandle::Instance* instance = first;
        // A sound without clones is a ring of one and is collected once, because the test comes
        // after the first step.
        do
        {
            ring.push_back(instance);
            instance = instance->GetNextInRing();
        } while (instance != first);
        // Dispose only queues the members for destruction, so the collected pointers remain valid
        // through this loop.
        for (SoundHandle::Instance* member : ring)
            DynamicUnload(member);
    }
    clip.m_ModifiedClipNode.RemoveFromList();
}

void SoundManager::DynamicUnload(SoundHandle::Instance* instance)
{
    MANAGER_MAIN_THREAD("void SoundManager::DynamicUnload(SoundHandle::Instance *)", );
    if (instance != nullptr)
        instance->Dispose();
}

void SoundManager::OnExitPlayMode()
{
    MANAGER_MAIN_THREAD("void SoundManager::OnExitPlayMode()", );
    // The clips are copied out first because unloading one can take it off the modified list
    // during the walk.
    std::vector<SampleClip*> clips;
    for (auto it = m_ModifiedClips.begin(); it != m_ModifiedClips.end(); ++it)
        clips.push_back(it->GetData());
    for (SampleClip* clip : clips)
    {
        // A clip that does not preload and was loaded at run time is unloaded. One that preloads,
        // or was not loaded at run time, is read from disk again.
        if (clip->GetPreloadAudioData() || !clip->WasLoadedAtRunTime())
            clip->ReloadFromDisk();
        else
            clip->UnloadAudioData();
    }
}

void SoundManager::OnExitPlayModeStatic()
{
    if (SoundManager* manager = GetSoundManagerPtr())
        manager->OnExitPlayMode();
}
