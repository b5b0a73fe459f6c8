/*
 * Runs the sound system: it holds the kit, the lists of listeners, playing sources and scheduled
 * sources, the pause clock and the settings. AwakeFromLoad starts the kit, or restarts it when
 * stored settings differ from the active ones. Each Update starts scheduled sources, updates
 * listeners, playing sources and mixers, and only then the kit itself. A null m_FMODSystem means
 * there is no sound, and the methods that need the kit check for it first.
 */
#include "Runtime/Audio/AudioManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Audio/AudioDSPContext.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioScriptBuffers.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/DSPEffectHolder.h"
#include "Runtime/Audio/FMODErrorLogging.h"
#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/Audio/SoundManager.h"
#include "Runtime/Audio/SoundUserData.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
const char* const kManagerFile = "Runtime/Audio/AudioManager";
AudioManager* s_AudioManager = nullptr;

// The script domain was (re)loaded: the script filters' arrays of the old
// one are gone, new ones are made.
void OnAudioAndAnimationNotify()
{
    if (s_AudioManager != nullptr)
        s_AudioManager->GetScriptBufferHolder()->Allocate();
}

// A stored float that is not a number (or infinite) would reach the mixer:
// it takes the default instead.
float FiniteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

template<class T>
T Clamp(T value, T low, T high)
{
    return value < low ? low : (value > high ? high : value);
}

// Approximates log2 from the float's bits. Scaled by 2 to the power -23, they give the biased
// exponent plus a linear fraction, and the mantissa, remapped to 0.5 up to 1, corrects the curve.
// For x = 1, y is 127 and the corrections bring the result to about 0. An x of 0 gives about -127
// instead of minus infinity.
float FastLog2(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    const float y = float(bits) * 1.1920928955078125e-7f;
    const uint32_t mantissaBits = (bits & 0x007FFFFFu) | 0x3f000000u;
    float mantissa;
    std::memcpy(&mantissa, &mantissaBits, 4);
    return y - 124.22551499f - 1.498030302f * mantissa - 1.72587999f / (0.3520887068f + mantissa);
}

// Approximates 2 to the power p by computing the bits of the result. The clip at -126 keeps the
// exponent from going negative; nothing clips the top, so p must stay below 128. The offset makes
// the fraction z non-negative: for p = -1.25, w is -1 and z is 0.75.
float FastExp2(float p)
{
    const float offset = p < 0.0f ? 1.0f : 0.0f;
    const float clipped = p < -126.0f ? -126.0f : p;
    const int w = int(clipped);
    const float z = clipped - float(w) + offset;
    const uint32_t bits =
        uint32_t((1u << 23) * (clipped + 121.2740575f + 27.7280233f / (4.84252568f - z) - 1.49012907f * z));
    float result;
    std::memcpy(&result, &bits, 4);
    return result;
}
}

float ComputeDistanceAttenuation(int mode, float minDistance, float maxDistance, float rolloffScale, float distance,
    AudioCustomRolloffCurve custom, const void* curve)
{
    float gain = 1.0f;
    if (mode == kRolloffLogarithmic)
    {
        // Only the part beyond minDistance is scaled: with minimum 1, scale 2 and distance 5, the
        // distance becomes 9 and the gain 1/9 instead of 1/5. Closer than the minimum the ratio
        // exceeds 1 and the final clamp brings it back.
        if (rolloffScale != 1.0f && minDistance < distance)
            distance = minDistance + (distance - minDistance) * rolloffScale;
        gain = minDistance / std::max(distance, 0.000001f);
    }
    else if (mode == kRolloffLinear)
    {
        // With minimum 10 and maximum 110, a distance of 60 gives 50/100 = 0.5. An empty or
        // reversed range gives full gain instead of a division by zero.
        const float range = maxDistance - minDistance;
        gain = range > 0.0f ? (maxDistance - distance) / range : 1.0f;
    }
    else if (mode == kRolloffCustom)
        gain = maxDistance > 0.0f && custom != nullptr ? custom(curve, distance / maxDistance) : 1.0f;
    // One clamp serves all modes: linear gain goes negative past the maximum, and a custom curve
    // may return anything. An unknown mode keeps the full gain of 1.
    return Clamp(gain, 0.0f, 1.0f);
}

// Computes 1 - (1 - a)^(1/b), the rate which, applied b times, amounts to a. For a = 0.75 and b =
// 2, log2(0.25) = -2 is halved to -1 and the result is 0.5; two such steps leave a quarter. A
// zero, negative or NaN b gives 1, the whole change at once.
float AudioBlockRate(float a, float b)
{
    if (!(b > 0.0f))
        return 1.0f;
    return 1.0f - FastExp2(FastLog2(1.0f - a) / b);
}

// The sign of the time picks its meaning. Positive is a point on the clock that excludes pauses,
// so paused clocks are added: 2.0 s at 48000 with 4800 paused gives 100800. Negative is a delay
// from now: -0.5 s at clock 100000 gives 124000. Zero means no scheduled start.
uint64_t ComputeScheduledStartClock(double time, uint64_t dspClock, uint64_t pausedClocks, int rate)
{
    if (time > 0.0)
        return pausedClocks + uint64_t(time * double(rate));
    if (time < 0.0)
        return dspClock + uint64_t(-time * double(rate));
    return 0;
}

// Stored and active settings start out equal, so ConfigurationDiffers answers false until one side
// changes.
AudioManager::AudioManager(MemoryLabel label)
    : GlobalGameManager(label),
      m_Volume(1.0f),
      m_ActiveVolume(1.0f),
      m_RolloffScale(1.0f),
      m_IsListenerPaused(false),
      m_IsApplicationPaused(false),
      m_DopplerFactor(1.0f),
      m_FMODSystem(nullptr),
      m_ChannelGroup_FMODMaster(nullptr),
      m_ChannelGroup_FX_IgnoreVol(nullptr),
      m_ChannelGroup_FX_UseVol(nullptr),
      m_ChannelGroup_NoFX_IgnoreVol(nullptr),
      m_ChannelGroup_NoFX_UseVol(nullptr),
      m_DriverSpeakerMode(FMOD_SPEAKERMODE_STEREO),
      m_SpeakerMode(FMOD_SPEAKERMODE_STEREO),
      m_SampleRate(0),
      m_DSPBufferSize(0),
      m_VirtualVoiceCount(512),
      m_RealVoiceCount(32),
      m_ActiveSpeakerMode(FMOD_SPEAKERMODE_STEREO),
      m_ActiveSampleRate(0),
      m_ActiveDSPBufferSize(0),
      m_ActiveVirtualVoiceCount(512),
      m_ActiveRealVoiceCount(32),
      m_PausedClocks(0),
      m_PauseStartClock(0),
      m_SoundManager(nullptr),
      m_DisableAudio(false),
      m_ConfigurationChanged(false),
      m_DeviceWasChanged(false),
      m_ResetRequested(false),
      m_NotificationDepth(0),
      m_MasterDSP(nullptr),
      m_EffectList(kMemDynamicArray),
      m_EffectListReserved(false),
      m_PreferredDriver(),
      m_ScriptBuffers(nullptr),
      m_MasterDSPEntry(nullptr)
{
    // Published at once, so GetAudioManagerPtr can find this manager before the manager context
    // holds it.
    s_AudioManager = this;
    GlobalCallbacks::Get().audioAndAnimationNotify.Register(&OnAudioAndAnimationNotify);
}

AudioManager::~AudioManager()
{
    // A manager freed without its clean-up still stops the kit.
    ReleaseKitAndEffects();
    // If a newer manager has taken over the pointer, destroying this one must leave the pointer
    // and the callback alone.
    if (s_AudioManager == this)
    {
        s_AudioManager = nullptr;
        GlobalCallbacks::Get().audioAndAnimationNotify.Unregister(&OnAudioAndAnimationNotify);
    }
}

void AudioManager::InitializeClass() {}

void AudioManager::CleanupClass() {}

// Only stored settings return to their defaults; the active values and a running kit are untouched
// until AwakeFromLoad compares them.
void AudioManager::Reset()
{
    Super::Reset();
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_SpeakerMode = FMOD_SPEAKERMODE_STEREO;
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin.clear();
    m_DisableAudio = false;
    std::memset(&m_PreferredDriver, 0, sizeof(m_PreferredDriver));
}

void AudioManager::CheckConsistency()
{
    Super::CheckConsistency();
    // FiniteOr must come before Clamp: NaN fails both of Clamp's comparisons and would pass
    // through unchanged. A stored volume of 3 becomes 1, and so does NaN.
    m_Volume = Clamp(FiniteOr(m_Volume, 1.0f), 0.0f, 1.0f);
    m_RolloffScale = Clamp(FiniteOr(m_RolloffScale, 1.0f), 0.0f, 10.0f);
    m_DopplerFactor = Clamp(FiniteOr(m_DopplerFactor, 1.0f), 0.0f, 10.0f);
    m_SpeakerMode = Clamp(m_SpeakerMode, 1, 7);
    // Zero stays a legal rate and buffer size, while the voice counts below are held to at least
    // 1.
    m_SampleRate = Clamp(m_SampleRate, 0, kMaxSampleRate);
    m_DSPBufferSize = Clamp(m_DSPBufferSize, 0, kMaxDSPBufferSize);
    m_VirtualVoiceCount = Clamp(m_VirtualVoiceCount, 1, kMaxVirtualVoices);
    m_RealVoiceCount = Clamp(m_RealVoiceCount, 1, kMaxRealVoices);
}

bool AudioManager::ConfigurationDiffers() const
{
    // These five settings need a restart of the kit. Volume, doppler and rolloff are left out
    // because AwakeFromLoad applies them to the running kit.
    return m_SampleRate != m_ActiveSampleRate || m_DSPBufferSize != m_ActiveDSPBufferSize ||
           m_SpeakerMode != m_ActiveSpeakerMode || m_VirtualVoiceCount != m_ActiveVirtualVoiceCount ||
           m_RealVoiceCount != m_ActiveRealVoiceCount;
}

void AudioManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_DisableAudio)
        return;
    if (m_FMODSystem == nullptr)
    {
        InitFMOD();
        m_IsListenerPaused = false;
        if (m_FMODSystem == nullptr)
            return;
    }
    if (ConfigurationDiffers())
    {
        ResetAudioSystem();
        // The restart may leave no kit, so the pointer is tested again before the groups and 3D
        // settings are touched.
        if (m_FMODSystem == nullptr)
            return;
    }
    m_ActiveVolume = m_Volume;
    if (m_ChannelGroup_FX_UseVol != nullptr)
        FMOD_CHECKED(kManagerFile, m_ChannelGroup_FX_UseVol->setVolume(m_ActiveVolume));
    if (m_ChannelGroup_NoFX_UseVol != nullptr)
        FMOD_CHECKED(kManagerFile, m_ChannelGroup_NoFX_UseVol->setVolume(m_ActiveVolume));
    FMOD_CHECKED(kManagerFile, m_FMODSystem->set3DSettings(m_DopplerFactor, 1.0f, m_RolloffScale));
}

void AudioManager::MainThreadCleanup()
{
    // The lists are emptied before the kit closes, so closing finds no source or listener through
    // them.
    m_PlayingSources.clear();
    m_Listeners.clear();
    m_ScheduledSources.clear();
    ReleaseKitAndEffects();
    Super::MainThreadCleanup();
}

// Called by both the clean-up and the destructor. Each step tests and then clears what it frees,
// so the second call finds nothing left to do.
void AudioManager::ReleaseKitAndEffects()
{
    if (m_FMODSystem != nullptr)
    {
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    // Freed only after the kit is gone, because filter callbacks on its mixer thread use these
    // buffers.
    if (m_ScriptBuffers != nullptr)
    {
        KEMRA_DELETE(m_ScriptBuffers, kMemNewDelete);
        m_ScriptBuffers = nullptr;
    }
    for (DSPEffectEntry* entry : m_EffectList)
        KEMRA_DELETE(entry, kMemAudio);
    m_EffectList.clear_dealloc();
    if (m_MasterDSPEntry != nullptr)
    {
        KEMRA_DELETE(m_MasterDSPEntry, kMemAudio);
        m_MasterDSPEntry = nullptr;
    }
}

void AudioManager::SetListenerPaused(bool paused)
{
    if (m_IsListenerPaused == paused)
        return;
    m_IsListenerPaused = paused;
    UpdatePauseState();
}

void AudioManager::SetApplicationPaused(bool paused)
{
    if (m_IsApplicationPaused == paused)
        return;
    m_IsApplicationPaused = paused;
    UpdatePauseState();
}

bool AudioManager::IsPaused(int ignoreListenerPause) const
{
    // The application's pause holds for everyone, while a caller can opt out of the listener's
    // pause. Only bit 0 counts: 1 and 3 opt out, 0 and 2 do not.
    return m_IsApplicationPaused || (m_IsListenerPaused && (ignoreListenerPause & 1) == 0);
}

void AudioManager::UpdatePauseState()
{
    if (m_FMODSystem != nullptr)
    {
        // Both kinds of pause share one interval, and a start clock of 0 means none is open. If
        // the listener pauses at 48000, the application at 60000, and both have resumed by 96000,
        // the start stays 48000 and 48000 clocks are added once.
        const uint64_t now = GetDSPClock();
        if (m_IsListenerPaused || m_IsApplicationPaused)
        {
            if (m_PauseStartClock == 0)
                m_PauseStartClock = now;
        }
        else if (m_PauseStartClock != 0)
        {
            m_PausedClocks += now - m_PauseStartClock;
            m_PauseStartClock = 0;
        }
    }
    for (auto it = m_PlayingSources.begin(); it != m_PlayingSources.end(); ++it)
        it->GetData()->UpdatePauseState();
}

uint64_t AudioManager::GetDSPClock() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned int hi = 0, lo = 0;
    if (!FMOD_CHECKED(kManagerFile, m_FMODSystem->getDSPClock(&hi, &lo)))
        return 0;
    // The high word is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // With hi = 1 and lo = 5 the clock is 4294967301.
    return uint64_t(hi) << 32 | lo;
}

void AudioManager::SetListenerAttributes(const Vector3f& position, const Vector3f& velocity, const Vector3f& up,
    const Vector3f& forward)
{
    if (m_FMODSystem == nullptr)
        return;
    const FMOD_VECTOR pos = {position.x, position.y, position.z};
    const FMOD_VECTOR vel = {velocity.x, velocity.y, velocity.z};
    const FMOD_VECTOR fwd = {forward.x, forward.y, forward.z};
    const FMOD_VECTOR upward = {up.x, up.y, up.z};
    FMOD_CHECKED(kManagerFile, m_FMODSystem->set3DListenerAttributes(0, &pos, &vel, &fwd, &upward));
}

void AudioManager::AddAudioListener(AudioListener* listener)
{
    // Unlinking first makes a repeated add a move to the back. That can change the active
    // listener, which is the front one.
    listener->m_Node.RemoveFromList();
    m_Listeners.push_back(listener->m_Node);
}

void AudioManager::RemoveAudioListener(AudioListener* listener)
{
    listener->m_Node.RemoveFromList();
}

AudioListener* AudioManager::GetActiveListener()
{
    return m_Listeners.empty() ? nullptr : m_Listeners.begin()->GetData();
}

void AudioManager::AddPlayingSource(ListNode<AudioSource>& node)
{
    node.RemoveFromList();
    m_PlayingSources.push_back(node);
}

void AudioManager::RemovePlayingSource(ListNode<AudioSource>& playingNode, AudioScheduledSource& scheduleNode)
{
    // Both nodes go, so a source stopped while still waiting for its start is not started later.
    scheduleNode.RemoveFromList();
    playingNode.RemoveFromList();
}

void AudioManager::RemoveScheduledSource(AudioScheduledSource& scheduleNode)
{
    scheduleNode.RemoveFromList();
}

void AudioManager::ScheduleSource(AudioScheduledSource& scheduleNode, double time)
{
    // Scheduling again replaces the earlier time and moves the source to the back of the queue.
    scheduleNode.RemoveFromList();
    scheduleNode.time = time;
    m_ScheduledSources.push_back(scheduleNode);
}

void AudioManager::ApplyOutputRouting()
{
    for (auto it = m_PlayingSources.begin(); it != m_PlayingSources.end(); ++it)
        it->GetData()->ApplyOutputRouting();
}

void AudioManager::ProcessScheduledSources()
{
    if (m_FMODSystem == nullptr || m_ScheduledSources.empty())
        return;
    // One clock reading serves the whole batch, so sources given the same delay get the same start
    // clock.
    const uint64_t now = GetDSPClock();
    int rate = 0;
    FMOD_CHECKED(kManagerFile, m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
    while (!m_ScheduledSources.empty())
    {
        AudioSource* source = m_ScheduledSources.begin()->GetData();
        AudioScheduledSource& node = source->m_ScheduledNode;
        // The node leaves the list before the source is called, which is also what lets the loop
        // end.
        node.RemoveFromList();
        if (node.time != 0.0)
            source->ApplyScheduledStart(ComputeScheduledStartClock(node.time, now, m_PausedClocks, rate));
        AddPlayingSource(source->m_PlayingNode);
        // Update runs this ahead of the kit's own update, so position and pause state are set by
        // then.
        source->UpdateAllChannels3D();
        source->UpdatePauseState();
    }
}

void AudioManager::Update()
{
    if (m_FMODSystem == nullptr)
        return;
    // Done first, so sources that start now are already in the playing list walked below.
    ProcessScheduledSources();
    for (auto it = m_Listeners.begin(); it != m_Listeners.end(); ++it)
        it->GetData()->Update();
    for (auto it = m_PlayingSources.begin(); it != m_PlayingSources.end(); ++it)
        it->GetData()->Update();
    TimeManager* time = GetTimeManagerPtr();
    UpdateAudioMixers(time != nullptr ? time->GetDeltaTime() : 0.0f);
    AudioDSPContext& context = GetAudioDSPContext();
    int rate = 0;
    if (FMOD_CHECKED(kManagerFile, m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr)))
        context.sampleRate.store(rate, std::memory_order_relaxed);
    // The load and store are not one atomic step; this works because only the main thread writes
    // the flags. The paused bit follows the application's pause alone, not the listener's.
    uint32_t flags = context.flags.load(std::memory_order_relaxed) | AudioDSPContext::kFlagUpdated;
    flags = m_IsApplicationPaused ? flags | AudioDSPContext::kFlagPaused : flags & ~AudioDSPContext::kFlagPaused;
    context.flags.store(flags, std::memory_order_relaxed);
    FMOD_CHECKED(kManagerFile, m_FMODSystem->update());
    // A requested reset waits until the lists have been walked and the kit's update has returned,
    // as it replaces the kit they use.
    if (m_ResetRequested)
    {
        m_ResetRequested = false;
        ResetAudioSystem();
    }
    InvokeOnAudioConfigurationChanged();
}

void AudioManager::FixedUpdate()
{
    if (m_FMODSystem == nullptr)
        return;
    for (auto it = m_Listeners.begin(); it != m_Listeners.end(); ++it)
        it->GetData()->FixedUpdate();
    for (auto it = m_PlayingSources.begin(); it != m_PlayingSources.end(); ++it)
        it->GetData()->FixedUpdate();
}

// The kit asks for the gain of a channel at a distance, and the answer comes from the source that
// owns the channel. Any break in the chain from channel to record to owner answers 1, no
// attenuation.
float AudioManager::RolloffCallback(FMOD_CHANNEL* channel, float distance)
{
    void* userData = nullptr;
    if (channel == nullptr || reinterpret_cast<FMOD::Channel*>(channel)->getUserData(&userData) != FMOD_OK ||
        userData == nullptr)
        return 1.0f;
    const SoundUserData* record = static_cast<const SoundUserData*>(userData);
    // The tag must match before the object pointer is cast, since the cast itself checks nothing.
    if (record->tag != GetSoundChannelUserDataTag() || record->object == nullptr)
        return 1.0f;
    const SoundChannelInstance* instance = static_cast<const SoundChannelInstance*>(record->object);
    AudioSource* owner = instance->GetOwner();
    return owner != nullptr ? owner->GetDistanceGainAt(distance) : 1.0f;
}

DSPEffectEntry* AudioManager::GetSpatializerEffect()
{
    if (m_SpatializerPlugin.empty())
        return nullptr;
    dynamic_array<DSPEffectEntry*> spatializers(kMemTempAlloc);
    GetSpatializerEffects(spatializers);
    // Matched by name at each call; an unknown name gives null, like an empty one.
    for (DSPEffectEntry* entry : spatializers)
        if (entry->holder->HasName(m_SpatializerPlugin.c_str()))
            return entry;
    return nullptr;
}

dynamic_array<DSPEffectEntry*>& AudioManager::GetEffectList()
{
    // The flag, not the list's size, records the reservation, so a list that is still empty is not
    // reserved again.
    if (!m_EffectListReserved)
    {
        m_EffectList.reserve(1024);
        m_EffectListReserved = true;
    }
    return m_EffectList;
}

AudioScriptBuffers* AudioManager::GetScriptBufferHolder()
{
    // Made on first request. AudioCustomFilter::Init asks for it on the main thread, so the mixer
    // thread never has to create it.
    if (m_ScriptBuffers == nullptr)
        m_ScriptBuffers = KEMRA_NEW(AudioScriptBuffers, kMemNewDelete)();
    return m_ScriptBuffers;
}

AudioManager& GetAudioManager()
{
    // There is no null check, so callers must know that a manager exists; others use
    // GetAudioManagerPtr.
    return *GetAudioManagerPtr();
}

AudioManager* GetAudioManagerPtr()
{
    // The manager context comes first, and the manager that registered itself in its constructor
    // is the fallback. The result is null when there is neither.
    Object* manager = GetManagerFromContext(kAudioManager);
    return manager != nullptr ? static_cast<AudioManager*>(manager) : s_AudioManager;
}

IMPLEMENT_OBJECT_SERIALIZE(AudioManager)
