/*
 * Plays one main sound and overlapping one-shots for a scene component, and keeps their volume,
 * pitch, routing, pause and 3D state in step with its settings. Play and PlayOneShot build the
 * channel groups on demand, create a channel, apply the settings and then let it run through the
 * pause state or the manager's schedule. Channels feed a dry group, which normally passes through
 * a wet group holding the script filters before it reaches a mixer or engine group. The setters
 * store a value and push it to the live channels, so ApplyParameters can replay them at any time.
 * Stop and OnChannelFinished take channels down, and Cleanup releases the groups afterwards.
 */
#include "Runtime/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioScriptingHooks.h"
#include "Runtime/Audio/SoundManager.h"
#include "Runtime/Audio/DSPEffectHolder.h"
#include "Runtime/Audio/FMODErrorLogging.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/IPhysics.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
const char* const kSourceFile = "Runtime/Audio/AudioSource";
constexpr int kExactRigidbodyClassID = 54;
// CheckConsistency adds this to the minimum distance as a lower bound for the maximum. With both
// distances at 0 the maximum becomes 0.000001, so EvaluateDistanceCurve still has something to
// divide by.
constexpr float kMinMaxDistanceGap = 0.000001f;

// Both macros check a kit call and report file and line. SOURCE_CHECKED uses the expression itself
// as the message text, SOURCE_CALL takes a text of its own where the message differs from the
// code.
#define SOURCE_CHECKED(call) CheckFMODCall((call), kSourceFile, __LINE__, #call)
#define SOURCE_CALL(text, call) CheckFMODCall((call), kSourceFile, __LINE__, text)

template<class T>
T Clamp(T value, T low, T high)
{
    return value < low ? low : (value > high ? high : value);
}

// A stored float that is not finite takes its default: the clamps only
// compare, and a NaN would otherwise reach the mix.
float FiniteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// A component that was just added may bring a script filter, so the filters are attached anew. The
// receiver arrives as an untyped pointer to the Object base and has to be cast back to that first;
// only then is the step down to AudioSource valid.
void OnDidAddComponent(void* receiver, int, MessageData&)
{
    static_cast<AudioSource*>(static_cast<Object*>(receiver))->AttachFiltersToWetGroup();
}

// Keys of a curve that has none, or the clamp of its single key's value.
void FixCurve(AnimationCurve& curve, const Keyframe* defaults, int defaultCount, float low, float high)
{
    // Invalid keys go before the count is taken, so a curve made of nothing else counts as empty
    // and receives the defaults.
    curve.StripInvalidKeys();
    if (curve.GetKeyCount() == 0)
        for (int i = 0; i < defaultCount; ++i)
            curve.AddKey(defaults[i]);
    else if (curve.GetKeyCount() == 1)
    {
        // The key is a copy, so the clamped value has to be written back as a range of one. Curves
        // with two or more keys keep their values here; whoever evaluates them clamps the result.
        Keyframe key = curve.GetKey(0);
        key.value = Clamp(key.value, low, high);
        curve.Assign(&key, &key + 1);
    }
    curve.InvalidateCache();
}

// A single key stands for a constant, which may be replaced. A curve with more keys describes a
// shape over distance and is left alone.
void SetSingleKeyValue(AnimationCurve& curve, float value)
{
    if (curve.GetKeyCount() != 1)
        return;
    Keyframe key = curve.GetKey(0);
    key.value = value;
    curve.Assign(&key, &key + 1);
}

// Beyond its keys the curve holds its end values, so a lookup past the maximum distance reads the
// last key. Without a key it stays empty until CheckConsistency fills in defaults.
AnimationCurve MakeCurve(float value, bool withKey)
{
    AnimationCurve curve;
    curve.SetPreInfinity(kWrapClamp);
    curve.SetPostInfinity(kWrapClamp);
    curve.SetRotationOrder(4);
    if (withKey)
        curve.AddKey(Keyframe(0.0f, value));
    return curve;
}

// Lets ComputeDistanceAttenuation evaluate a curve it knows only as an opaque pointer. Casting
// const away is legal because GetDistanceGainAt passes a member that is not const itself.
float CustomCurveEvaluate(const void* curve, float t)
{
    return const_cast<AnimationCurve*>(static_cast<const AnimationCurve*>(curve))->Evaluate(t);
}

FMOD_VECTOR ToKit(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}
}

// A new source owns no kit objects and counts as paused. The groups come with SetupGroups, the
// channels with Play or PlayOneShot.
AudioSource::AudioSource(MemoryLabel label)
    : AudioBehaviour(label),
      m_PlayingNode(this),
      m_PlayOnAwake(true),
      m_Volume(1.0f),
      m_Pitch(1.0f),
      m_Loop(false),
      m_Mute(false),
      m_Spatialize(false),
      m_Priority(128),
      m_DopplerLevel(1.0f),
      m_MinDistance(1.0f),
      m_MaxDistance(500.0f),
      m_Pan(0.0f),
      m_RolloffMode(kRolloffLogarithmic),
      m_BypassEffects(false),
      m_BypassListenerEffects(false),
      m_BypassReverbZones(false),
      m_RolloffCustomCurve(MakeCurve(0.0f, false)),
      m_PanLevelCustomCurve(MakeCurve(1.0f, true)),
      m_SpreadCustomCurve(MakeCurve(0.0f, true)),
      m_ReverbZoneMixCustomCurve(MakeCurve(1.0f, true)),
      m_dryGroup(nullptr),
      m_wetGroup(nullptr),
      m_IgnoreListenerVolume(false),
      m_IgnoreListenerPause(false),
      m_HasScheduledStart(false),
      m_HasScheduledEnd(false),
      m_VelocityUpdateMode(AudioListener::kVelocityUndecided),
      m_LastPosition(Vector3f::zero),
      m_PauseStartClock(0),
      m_StartSample(0),
      m_Paused(true),
      m_PlayingDSP(nullptr),
      m_SpatializerDSP(nullptr),
      m_SpatializerBlock(nullptr),
      m_UpgradedData(false)
{
    // The manager's schedule holds nodes, so the node must lead back to its source. m_PlayingNode
    // gets the same link in the initializer list.
    m_ScheduledNode.SetData(this);
}

AudioSource::~AudioSource()
{
    // Both nodes leave their lists before anything else is torn down, or the lists would keep
    // pointing into a destroyed object.
    m_ScheduledNode.RemoveFromList();
    m_PlayingNode.RemoveFromList();
    DropChannel(m_Channel);
    // The records are ours: freed here, each channel cut off from this source
    // first, so that a later end callback finds no owner.
    while (!m_OneShots.empty())
        FreeOneShot(m_OneShots.front()->GetData());
}

void AudioSource::InitializeClass()
{
    MessageRegistry::RegisterMessageCallback(kClassID, kDidAddComponent, &OnDidAddComponent, 2);
}

// ---- Settings ----

void AudioSource::Reset()
{
    Super::Reset();
    m_Pitch = 1.0f;
    m_Volume = 1.0f;
    m_Priority = 128;
    m_Loop = false;
    m_Pan = 0.0f;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_Mute = m_Spatialize = m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    m_IgnoreListenerPause = false;
    m_PlayOnAwake = true;
    // Emptying the curves is enough, because CheckConsistency below gives default keys to curves
    // that have none. The defaults therefore live in one place: rolloff from 1 down to 0, pan
    // level and spread 0, reverb zone mix 1.
    AnimationCurve* curves[] = {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve,
        &m_ReverbZoneMixCustomCurve};
    for (AnimationCurve* curve : curves)
        curve->RemoveKeys(0, curve->GetKeyCount());
    CheckConsistency();
}

// Has to run before the range checks in CheckConsistency. The fallbacks equal the values the
// constructor sets.
void AudioSource::MakeStoredFloatsFinite()
{
    m_Volume = FiniteOr(m_Volume, 1.0f);
    m_Pitch = FiniteOr(m_Pitch, 1.0f);
    m_DopplerLevel = FiniteOr(m_DopplerLevel, 1.0f);
    m_MinDistance = FiniteOr(m_MinDistance, 1.0f);
    m_MaxDistance = FiniteOr(m_MaxDistance, 500.0f);
    m_Pan = FiniteOr(m_Pan, 0.0f);
}

// Brings stored settings into the ranges that the playback code relies on. The order counts: the
// floats are made finite first, and the minimum distance is settled before the maximum is measured
// against it.
void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    MakeStoredFloatsFinite();
    m_Volume = m_Volume >= 0.0f ? std::min(1.0f, m_Volume) : 0.0f;
    m_Priority = Clamp(m_Priority, 0, 256);
    m_Pitch = m_Pitch >= -3.0f ? std::min(3.0f, m_Pitch) : -3.0f;
    m_DopplerLevel = m_DopplerLevel >= 0.0f ? std::min(5.0f, m_DopplerLevel) : 0.0f;
    m_MinDistance = std::max(0.0f, m_MinDistance);
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance + kMinMaxDistanceGap);

    // Defaults for curves without keys: rolloff goes from full gain at time 0 to silence at time
    // 1, the others are constants.
    const Keyframe rolloff[] = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 0.0f)};
    const Keyframe zero[] = {Keyframe(0.0f, 0.0f)};
    const Keyframe one[] = {Keyframe(0.0f, 1.0f)};
    FixCurve(m_RolloffCustomCurve, rolloff, 2, 0.0f, 1.0f);
    FixCurve(m_PanLevelCustomCurve, zero, 1, 0.0f, 1.0f);
    FixCurve(m_SpreadCustomCurve, zero, 1, 0.0f, 1.0f);
    // The ceiling is 1.1 instead of 1, because ApplyReverbZoneMix turns values above 1 into a
    // boost.
    FixCurve(m_ReverbZoneMixCustomCurve, one, 1, 0.0f, 1.1f);

    // For upgraded data the clip's legacy 3D flag decides the blend: without the flag the source
    // gets pan level 0 and no zone reverb, so it plays as plain 2D sound. A pan level curve with
    // several keys is respected, and without a clip there is nothing to decide by.
    if (m_UpgradedData && m_PanLevelCustomCurve.GetKeyCount() == 1)
    {
        AudioClip* clip = m_AudioClip;
        if (clip != nullptr && !clip->GetLegacy3D())
        {
            SetSingleKeyValue(m_PanLevelCustomCurve, 0.0f);
            SetSingleKeyValue(m_ReverbZoneMixCustomCurve, 0.0f);
        }
    }
}

// Samples the rolloff formula volume / (rolloffFactor * (t - 1) + 1), limited to minVolume and
// maxVolume, into curve keys. Key times are plain distances, not fractions of the maximum. With
// volume 1, factor 1 and limits 0 and 1, distance 2 gives 0.5, while distance 0.1 would give 10
// and is held at 1.
void AudioSource::BuildLegacyRolloffCurve(AnimationCurve& curve, float volume, float minVolume, float maxVolume,
    float rolloffFactor, float maxDistance)
{
    auto f = [&](float t) {
        const float divisor = rolloffFactor * (t - 1.0f) + 1.0f;
        // A factor above 1 drives the divisor to zero or below close to the source: factor 2 at
        // distance 0.25 gives -0.5. The plain volume is used there, which avoids a division by
        // zero and a negative gain.
        const float value = divisor > 0.0f ? volume / divisor : volume;
        return std::max(minVolume, std::min(maxVolume, value));
    };
    curve.RemoveKeys(0, curve.GetKeyCount());
    curve.AddKey(Keyframe(0.0f, f(0.0f)));
    // The key distances double (0.1, 0.2, 0.4 and so on), which packs them near the source, where
    // the formula bends most, and keeps their number small for large ranges.
    for (float t = 0.1f; t < maxDistance; t *= 2.0f)
    {
        // The two slopes are one-sided differences over a tenth of the distance, so a kink where a
        // limit sets in is kept. For an unlimited 1 / t at distance 1.6 the step is 0.16, the
        // slope coming in about -0.43 and the slope going out about -0.36.
        const float step = t / 10.0f;
        const float inSlope = (f(t) - f(t - step)) / step;
        const float outSlope = (f(t + step) - f(t)) / step;
        curve.AddKey(Keyframe(t, f(t), inSlope, outSlope));
    }
    // The loop stops short of maxDistance, so the end point needs its own key.
    curve.AddKey(Keyframe(maxDistance, f(maxDistance)));
}

void AudioSource::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // A source in the manager may have live channels that need the loaded values now. For others
    // Play applies them later.
    if (IsAddedToManager())
    {
        ApplyParameters();
        // For the modes selected here the current position becomes the new reference, so
        // UpdateChannel3D does not read the jump made by the load as speed.
        if ((int(mode) & (0x1 | 0x4 | 0x8)) != 0)
            m_LastPosition = GetWorldPosition();
    }
    Super::AwakeFromLoad(mode);
}

AudioClip* AudioSource::GetAudioClip() const
{
    return m_AudioClip;
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    // Comparing instance IDs, with 0 for no clip, means that setting the current clip again does
    // not interrupt it.
    const int id = clip != nullptr ? clip->GetInstanceID() : 0;
    if (id == m_AudioClip.GetInstanceID())
        return;
    // The running channels are stopped before the clip changes, one-shots included, so the main
    // channel does not go on with a clip the source no longer refers to.
    Stop(true);
    m_AudioClip = clip;
}

// Calls function(instance, isMain) for the main channel first and then for the one-shots, passing
// over handles whose instance is gone. The function must not end a channel, because that may take
// a record out of the list being walked.
template<class F>
void AudioSource::ForEachChannel(F function)
{
    if (SoundChannelInstance* main = m_Channel.GetInstance())
        function(*main, true);
    for (auto it = m_OneShots.begin(); it != m_OneShots.end(); ++it)
        if (SoundChannelInstance* instance = it->GetData()->channel.GetInstance())
            function(*instance, false);
}

void AudioSource::SetVolume(float volume)
{
    m_Volume = Clamp(volume, 0.0f, 1.0f);
    float channelVolume = m_Volume;
    // With a spatializer the channel's own 3D panning is turned off, so the distance gain is
    // worked in here, weighted by the blend. A gain of 0.25 at blend 0.5 gives the factor (0.25 -
    // 1) * 0.5 + 1 = 0.625; at blend 0 the volume is unchanged.
    if (m_SpatializerBlock != nullptr)
        channelVolume = m_Volume * ((GetDistanceGain() - 1.0f) * m_SpatializerBlock->spatialblend + 1.0f);
    ForEachChannel([channelVolume](SoundChannelInstance& channel, bool) {
        channel.SetSourceVolume(channelVolume);
        channel.UpdateVolume();
    });
}

// A rejected pitch leaves both the stored value and the running channels as they were.
void AudioSource::SetPitch(float pitch)
{
    if (std::isnan(pitch))
    {
        LogString("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", 0, __FILE__, __LINE__,
            kLogModeWarning, GetInstanceID());
        return;
    }
    if (std::isinf(pitch))
    {
        LogString("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", 0, __FILE__, __LINE__,
            kLogModeWarning, GetInstanceID());
        return;
    }
    AudioClip* clip = m_AudioClip;
    if (clip != nullptr && pitch < 0.0f && clip->GetCompressionFormat() != 0 &&
        clip->GetLoadType() != SampleClip::kDecompressOnLoad)
    {
        LogString("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported "
                  "for AudioClips which are stored in an uncompressed format or will be decompressed at load time.",
            0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    // The range of -3 to 3 belongs to CheckConsistency and is not applied here, so a pitch set at
    // run time reaches the channels as given.
    m_Pitch = pitch;
    ForEachChannel([pitch](SoundChannelInstance& channel, bool) {
        channel.SetPitch(pitch);
        channel.UpdatePitch();
    });
}

void AudioSource::SetPriority(int priority)
{
    // In FMOD 0 is the most important and 256 the least when voices run short.
    m_Priority = Clamp(priority, 0, 256);
    const int value = m_Priority;
    ForEachChannel([value](SoundChannelInstance& channel, bool) { channel.setPriority(value); });
}

void AudioSource::SetMinDistance(float distance)
{
    // The kit takes both distances as a pair, so this setter and SetMaxDistance each send the two
    // together.
    m_MinDistance = std::max(0.0f, distance);
    const float minDistance = m_MinDistance, maxDistance = m_MaxDistance;
    ForEachChannel([=](SoundChannelInstance& channel, bool) { channel.set3DMinMaxDistance(minDistance, maxDistance); });
}

void AudioSource::SetMaxDistance(float distance)
{
    // The maximum is lifted to the minimum if it lies below: 3 with a minimum of 5 becomes 5.
    // ApplyParameters therefore sets the minimum first.
    m_MaxDistance = std::max(distance, m_MinDistance);
    const float minDistance = m_MinDistance, maxDistance = m_MaxDistance;
    ForEachChannel([=](SoundChannelInstance& channel, bool) { channel.set3DMinMaxDistance(minDistance, maxDistance); });
}

void AudioSource::SetDopplerLevel(float level)
{
    m_DopplerLevel = Clamp(level, 0.0f, 5.0f);
    const float value = m_DopplerLevel;
    ForEachChannel([value](SoundChannelInstance& channel, bool) { channel.set3DDopplerLevel(value); });
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    // One-shots get false whatever the setting is. A looping one would never finish, and its
    // record would stay in the list until an explicit stop.
    ForEachChannel([loop](SoundChannelInstance& channel, bool main) { channel.SetLoop(main ? loop : false); });
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    ForEachChannel([mute](SoundChannelInstance& channel, bool) { channel.setMute(mute); });
}

void AudioSource::SetSpatialize(bool spatialize)
{
    m_Spatialize = spatialize;
    // SetupGroups creates or releases the spatializer unit, so it is needed only when the wish and
    // the presence of the unit disagree. This also keeps the call from ApplyParameters cheap.
    if (spatialize != (m_SpatializerDSP != nullptr))
        SetupGroups();
}

// Replays the stored settings onto the live channels. Volume comes after the 3D update, because
// SetVolume reads the spatial blend which that update writes into the spatializer block.
void AudioSource::ApplyParameters()
{
    ApplyOutputRouting();
    SetDopplerLevel(m_DopplerLevel);
    SetPitch(m_Pitch);
    SetPriority(m_Priority);
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    m_Pan = Clamp(m_Pan, -1.0f, 1.0f);
    UpdateAllChannels3D();
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
    SetSpatialize(m_Spatialize);
}

// ---- Groups and routing ----

FMOD::ChannelGroup* AudioSource::TargetGroup() const
{
    AudioManager& manager = GetAudioManager();
    // A mixer group takes the source's output; one that cannot start
    // leaves the source on the engine groups.
    if (AudioMixerGroup* group = m_OutputAudioMixerGroup)
        if (FMOD::ChannelGroup* channelGroup = group->GetChannelGroup())
            return channelGroup;
    // Two independent choices pick one of four engine groups: whether the listener's effects apply
    // and whether its volume does. Neither counts once a mixer group has been returned above.
    if (m_BypassListenerEffects)
        return m_IgnoreListenerVolume ? manager.GetChannelGroup_NoFX_IgnoreVolume()
                                      : manager.GetChannelGroup_NoFX_UseVolume();
    return m_IgnoreListenerVolume ? manager.GetChannelGroup_FX_IgnoreVolume() : manager.GetChannelGroup_FX_UseVolume();
}

// Creates only what does not exist yet, so Play and PlayOneShot can call it each time. Without a
// manager or a running FMOD system it does nothing and the groups stay null, which the routing
// code checks for.
void AudioSource::SetupGroups()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetFMODSystem() == nullptr)
        return;
    if (m_dryGroup == nullptr)
        SOURCE_CALL("GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcDryGroup\", &m_dryGroup)",
            manager->GetFMODSystem()->createChannelGroup("ASrcDryGroup", &m_dryGroup));
    if (m_wetGroup == nullptr)
        SOURCE_CALL("GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcWetGroup\", &m_wetGroup)",
            manager->GetFMODSystem()->createChannelGroup("ASrcWetGroup", &m_wetGroup));
    if (!m_Spatialize)
    {
        // The block was reached through the unit's own state, so the pointer is dropped before the
        // unit is released.
        m_SpatializerBlock = nullptr;
        if (m_SpatializerDSP != nullptr)
            m_SpatializerDSP->release();
        m_SpatializerDSP = nullptr;
    }
    else if (m_SpatializerDSP == nullptr)
    {
        DSPEffectEntry* effect = manager->GetSpatializerEffect();
        if (effect == nullptr)
            LogWarning("Failed to initialize spatializer. No plugin has been selected. Please check that the project "
                       "audio settings and the plugin importer settings have been set up correctly.");
        else if ((m_SpatializerDSP = CreateDSP(*effect, manager->GetFMODSystem(), nullptr, nullptr)) != nullptr)
        {
            void* state = nullptr;
            if (m_SpatializerDSP->getUserData(&state) == FMOD_OK && state != nullptr)
                m_SpatializerBlock = static_cast<DSPEffectState*>(state)->spatializerdata;
            // On the dry group the unit processes the main channel and the one-shots together,
            // ahead of the script filters on the wet group.
            if (m_dryGroup != nullptr)
                m_dryGroup->addDSP(m_SpatializerDSP, nullptr);
        }
    }
    ApplyOutputRouting();
    UpdateAllChannels3D();
}

// Relinks groups only where the parent differs from the wanted one. Normally the path is dry
// group, wet group, target; with effects bypassed the dry group goes straight to the target, which
// leaves the wet group and its filters out of the signal.
void AudioSource::ApplyOutputRouting()
{
    if (m_dryGroup == nullptr || m_wetGroup == nullptr)
        return;
    FMOD::ChannelGroup* newParentGroup = TargetGroup();
    if (newParentGroup == nullptr)
        return;
    FMOD::ChannelGroup* parentGroup = nullptr;
    if (m_BypassEffects)
    {
        SOURCE_CHECKED(m_dryGroup->getParentGroup(&parentGroup));
        if (parentGroup != newParentGroup)
            SOURCE_CHECKED(newParentGroup->addGroup(m_dryGroup));
        return;
    }
    SOURCE_CHECKED(m_dryGroup->getParentGroup(&parentGroup));
    if (parentGroup != m_wetGroup)
        SOURCE_CHECKED(m_wetGroup->addGroup(m_dryGroup));
    // Cleared so that a failed query cannot leave the dry group's parent behind for the comparison
    // below.
    parentGroup = nullptr;
    SOURCE_CHECKED(m_wetGroup->getParentGroup(&parentGroup));
    if (parentGroup != newParentGroup)
        SOURCE_CHECKED(newParentGroup->addGroup(m_wetGroup));
}

// Appends the filter units in component order and answers whether the list holds any. With
// createFilters units are made where needed, as for playing; without it only existing ones are
// found, which is what Stop wants when it detaches them.
bool AudioSource::GetFilterDSPs(dynamic_array<FMOD::DSP*>& list, bool createFilters)
{
    if (GetGameObjectPtr() == nullptr)
        return false;
    const AudioScriptingHooks& hooks = GetAudioScriptingHooks();
    if (hooks.customFilterOf == nullptr)
        return !list.empty();
    // Script code may add or remove components: re-read the count every time.
    Kemra::GameObject& gameObject = GetGameObject();
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->IsDerivedFromClassID(kMonoBehaviourClassID))
            continue;
        AudioCustomFilter* filter = hooks.customFilterOf(*component, createFilters);
        FMOD::DSP* dsp = filter == nullptr ? nullptr : createFilters ? filter->GetOrCreateDSP() : filter->GetDSP();
        if (dsp != nullptr)
            list.push_back(dsp);
    }
    return !list.empty();
}

void AudioSource::AttachFiltersToWetGroup()
{
    if (m_wetGroup == nullptr)
        return;
    dynamic_array<FMOD::DSP*> dsps(kMemTempAlloc);
    if (!GetFilterDSPs(dsps, true))
        return;
    for (FMOD::DSP* dsp : dsps)
    {
        // This unit is the sound itself and runs on its own channel. Moving it to the wet group
        // would pull it away from there.
        if (dsp == m_PlayingDSP)
            continue;
        // Each unit is taken out before it is added, so repeated calls do not link it twice.
        SOURCE_CHECKED(dsp->remove());
        SOURCE_CHECKED(m_wetGroup->addDSP(dsp, 0));
    }
}

// ---- Playback ----

// The first filter DSP of the game object as the source's sound: its unit
// leaves the wet group and plays on a channel of its own. False when nothing
// plays (the reason logged).
bool AudioSource::PlayFilterAsGenerator(AudioManager& manager, FMOD::DSP* dsp)
{
    void* userData = nullptr;
    dsp->getUserData(&userData);
    AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(userData);
    if (filter == nullptr)
    {
        LogWarning(FormatString("Only custom filters can be played. Please add a custom filter or an audioclip to the "
                                "audiosource (%s).",
            GetGameObject().GetName()));
        return false;
    }
    if (filter->GetListener() != nullptr)
    {
        LogString("GameObject has both an AudioSource and an AudioListener attached. While built-in filters like "
                  "lowpass are instantiated separately, the custom script DSP filter components may only be used by "
                  "either the AudioSource or AudioListener at a time. In this case it was attached to the "
                  "AudioListener first, so it remains connected to this.",
            0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return false;
    }
    filter->SetPlayingSource(this);
    m_PlayingDSP = dsp;
    SOURCE_CHECKED(dsp->remove());
    FMOD::System* system = manager.GetFMODSystem();
    FMOD::Channel* channel = nullptr;
    // The channel starts paused, so that mode, frequency, group and settings are in place before
    // the first sample is heard.
    const FMOD_RESULT result = system->playDSP(FMOD_CHANNEL_FREE, dsp, true, &channel);
    if (result != FMOD_OK)
    {
        LogFailedChannelStart(result, GetInstanceID());
        // Nothing plays the unit: it goes back to the wet group at the next attach.
        filter->SetPlayingSource(nullptr);
        m_PlayingDSP = nullptr;
        return false;
    }
    SOURCE_CHECKED(channel->setMode(FMOD_LOOP_NORMAL | FMOD_3D | FMOD_SOFTWARE));
    int rate = 0;
    SOURCE_CHECKED(system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
    // The filter is called for samples at the mixer's output rate, so the channel runs at that
    // rate too. Any other frequency would ask for resampling.
    SOURCE_CHECKED(channel->setFrequency(float(rate)));
    SoundChannelInstance* instance = KEMRA_NEW(SoundChannelInstance, kMemAudio)(SoundHandle(), true);
    m_Channel = instance->GetHandle();
    instance->SetFMODChannel(channel);
    instance->SetOwner(this);
    return true;
}

// The common gate of Play and PlayOneShot. It is silent when audio as a whole is unavailable, but
// warns when only this source is disabled.
AudioManager* AudioSource::ManagerToPlayOn()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr)
        return nullptr;
    if (!IsAddedToManager())
    {
        LogString("Can not play a disabled audio source", 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return nullptr;
    }
    return manager;
}

// Resumes the main channel if it is paused, otherwise ends it and starts a new one. One-shots play
// on in both cases. The delay counts only for a new start, since the resume branch returns without
// scheduling.
void AudioSource::Play(double delay)
{
    AudioManager* manager = ManagerToPlayOn();
    if (manager == nullptr)
        return;
    SetupGroups();
    if (AudioMixerGroup* group = m_OutputAudioMixerGroup)
        if (AudioMixer* mixer = group->GetAudioMixer())
            mixer->WakeChain();
    AudioClip* clip = m_AudioClip;
    // A clip whose data has not been requested yet is loaded on first use.
    if (clip != nullptr && clip->GetLoadState() == SoundHandle::kLoadStateNone)
        clip->LoadAudioData();

    if (SoundChannelInstance* main = m_Channel.GetInstance())
    {
        main->setChannelGroup(m_dryGroup);
        if (main->GetPaused())
        {
            ApplyParameters();
            m_Paused = false;
            UpdatePauseState();
            return;
        }
        Stop(false);
    }

    if (clip != nullptr)
    {
        m_Channel = clip->CreateChannel(true, 0);
        SoundChannelInstance* instance = m_Channel.GetInstance();
        // No channel could be made. The handle has no instance, which the other methods treat as
        // no main sound.
        if (instance == nullptr)
            return;
        clip->CountChannel();
        instance->SetOwner(this);
    }
    else
    {
        // Only the first unit becomes the sound. The others are attached to the wet group below
        // and process what it produces.
        dynamic_array<FMOD::DSP*> dsps(kMemTempAlloc);
        // Without a script filter a generator has nothing to play: silently.
        if (!GetFilterDSPs(dsps, true) || !PlayFilterAsGenerator(*manager, dsps[0]))
            return;
    }

    SoundChannelInstance* instance = m_Channel.GetInstance();
    if (instance == nullptr)
        return;
    instance->setChannelGroup(m_dryGroup);
    // Runs after PlayFilterAsGenerator has set m_PlayingDSP, because that is how the generator's
    // unit is recognised and passed over.
    AttachFiltersToWetGroup();
    ApplyParameters();
    m_Paused = false;
    instance->SetPositionPCM(m_StartSample);
    // Unlike the resume branch, this one does not call UpdatePauseState: the start is handed to
    // the manager together with the delay.
    manager->ScheduleSource(m_ScheduledNode, delay);
}

// Each shot gets a record and channel of its own, so shots overlap instead of cutting off each
// other or the main sound. volumeScale is given to this shot's channel alone.
void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    AudioManager* manager = ManagerToPlayOn();
    if (manager == nullptr)
        return;
    SetupGroups();
    if (clip.GetLoadState() == SoundHandle::kLoadStateNone)
        clip.LoadAudioData();

    OneShot* record = KEMRA_NEW(OneShot, kMemAudio)();
    record->channel = clip.CreateChannel(true, 0);
    SoundChannelInstance* instance = record->channel.GetInstance();
    if (instance == nullptr)
    {
        // The record is not in m_OneShots yet, so it can be deleted directly and a failed shot
        // leaves no entry behind.
        record->node.RemoveFromList();
        record->channel.Release();
        KEMRA_DELETE(record, kMemAudio);
        return;
    }
    clip.CountChannel();
    // The scale has to be known before UpdateVolume, or the shot would begin with the wrong
    // loudness.
    instance->SetOneShot(true, volumeScale);
    instance->UpdateVolume();
    instance->SetLoop(false);
    instance->SetOwner(this);
    AttachFiltersToWetGroup();
    if (m_dryGroup != nullptr)
        instance->setChannelGroup(m_dryGroup);
    // Places the shot at the source from the beginning. A null velocity leaves that value
    // untouched until UpdateChannel3D works it out.
    const FMOD_VECTOR position = ToKit(GetWorldPosition());
    instance->set3DAttributes(&position, nullptr);
    // The shot must be listed before ApplyParameters, because the setters find one-shots only
    // through m_OneShots.
    m_OneShots.push_back(record->node);
    ApplyParameters();
    UpdateChannel3D(record->channel);
    manager->AddPlayingSource(m_PlayingNode);
    // The main channel and the one-shots share this flag, so UpdatePauseState lets them all run
    // unless the manager reports a pause.
    m_Paused = false;
    UpdatePauseState();
}

// Lets go of a handle without stopping the sound. The owner is cleared only while it is still this
// source, so that a link to another owner is not cut.
void AudioSource::DropChannel(SoundChannel& channel)
{
    if (SoundChannelInstance* instance = channel.GetInstance())
        if (instance->GetOwner() == this)
            instance->SetOwner(nullptr);
    channel.ClearTarget();
    channel.Release();
}

// The record is gone afterwards, so callers must not use an iterator or pointer that still refers
// to it.
void AudioSource::FreeOneShot(OneShot* record)
{
    record->node.RemoveFromList();
    DropChannel(record->channel);
    KEMRA_DELETE(record, kMemAudio);
}

void AudioSource::Stop(bool stopOneShots)
{
    m_HasScheduledStart = false;
    m_HasScheduledEnd = false;
    if (SoundChannelInstance* main = m_Channel.GetInstance())
    {
        // Not our channel any more: its end callback must not reach us.
        main->SetOwner(nullptr);
        main->Stop();
    }
    DropChannel(m_Channel);

    if (stopOneShots)
    {
        // Stopping may end channels, which changes the list: stop from copies.
        std::vector<SoundChannel> stopList;
        for (auto it = m_OneShots.begin(); it != m_OneShots.end(); ++it)
            stopList.push_back(it->GetData()->channel);
        // These channels keep their owner, unlike the main one above, so that their end comes back
        // through OnChannelFinished, which frees the records. A copy whose instance has already
        // ended is passed over.
        for (SoundChannel& channel : stopList)
            if (SoundChannelInstance* instance = channel.GetInstance())
                instance->Stop();
    }

    if (m_PlayingDSP != nullptr)
    {
        SOURCE_CHECKED(m_PlayingDSP->remove());
        m_PlayingDSP = nullptr;
    }

    // While one-shots still play they sound through the wet group, so the filters stay attached
    // and the source stays in the manager's list. Stop(false) with a running shot ends here.
    if (m_OneShots.empty())
    {
        dynamic_array<FMOD::DSP*> dsps(kMemTempAlloc);
        if (GetFilterDSPs(dsps, false))
            for (FMOD::DSP* dsp : dsps)
                SOURCE_CHECKED(dsp->remove());
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->RemovePlayingSource(m_PlayingNode, m_ScheduledNode);
        else
        {
            // With no manager to do it, the nodes are unlinked directly, so no list keeps them.
            m_PlayingNode.RemoveFromList();
            m_ScheduledNode.RemoveFromList();
        }
    }
}

// Reports the source's own state: a start that is only scheduled counts as playing, and so do
// one-shots without a main sound. A pause that comes from the manager does not change the answer
// while m_Paused is clear.
bool AudioSource::IsPlaying()
{
    if (m_ScheduledNode.IsInList() && !m_Paused)
        return true;
    if (!m_OneShots.empty() && !m_Paused)
        return true;
    SoundChannelInstance* main = m_Channel.GetInstance();
    if (main == nullptr)
        return false;
    bool playing = false;
    // An error means that the kit no longer knows the channel, so the sound has ended even if the
    // instance still exists.
    if (main->isPlaying(&playing) != FMOD_OK)
        return false;
    if (!m_Paused)
        return true;
    return playing && !main->GetPaused();
}

// Joins the source's own pause with the manager's and applies the result to the channels. It also
// times the manager's pause on the DSP clock, to correct scheduled times when it ends.
void AudioSource::UpdatePauseState()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    const bool paused = manager->IsPaused(m_IgnoreListenerPause ? 1 : 0);
    // Zero means that no pause is being timed. Only the first call during a pause stores the
    // clock; later ones keep that beginning.
    if (paused && m_PauseStartClock == 0)
        m_PauseStartClock = manager->GetDSPClock();
    else if (!paused && m_PauseStartClock != 0)
    {
        // Scheduled times are absolute clock values and the clock runs on during a pause. For a
        // start at 96000 and a pause from 48000 to 72000 the shift is 24000, and the sound starts
        // at 120000 with its remaining wait intact.
        if (m_HasScheduledStart || m_HasScheduledEnd)
            ShiftScheduledTimes(manager->GetDSPClock() - m_PauseStartClock);
        m_PauseStartClock = 0;
    }
    const bool channelPaused = m_Paused || paused;
    ForEachChannel([channelPaused](SoundChannelInstance& channel, bool) {
        channel.SetPaused(channelPaused);
        channel.UpdatePauseState();
    });
}

void AudioSource::ShiftScheduledTimes(uint64_t delta)
{
    SoundChannelInstance* main = m_Channel.GetInstance();
    if (main == nullptr)
        return;
    auto shift = [main, delta](FMOD_DELAYTYPE type) {
        unsigned int hi = 0, lo = 0;
        main->getDelay(type, &hi, &lo);
        // The kit splits the 64-bit clock into two halves. They are joined before the addition so
        // that a carry reaches the upper one: 0 and 0xffffffff plus 1 become 1 and 0.
        const uint64_t clock = (uint64_t(hi) << 32 | lo) + delta;
        main->setDelay(type, unsigned(clock >> 32), unsigned(clock & 0xffffffffu));
    };
    if (m_HasScheduledStart)
        shift(FMOD_DELAYTYPE_DSPCLOCK_START);
    if (m_HasScheduledEnd)
        shift(FMOD_DELAYTYPE_DSPCLOCK_END);
}

// Returns false when the main channel is gone, for example stopped before its start came. Setting
// the flag makes UpdatePauseState move this start if a pause comes in between.
bool AudioSource::ApplyScheduledStart(uint64_t dspClock)
{
    SoundChannelInstance* main = m_Channel.GetInstance();
    if (main == nullptr)
        return false;
    main->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, unsigned(dspClock >> 32), unsigned(dspClock & 0xffffffffu));
    m_HasScheduledStart = true;
    return true;
}

void AudioSource::OnChannelFinished(const SoundChannel& channel)
{
    // The main channel has no record to free. Its handle is emptied and the schedule forgotten, so
    // that a later pause does not try to shift times of a sound that has ended.
    if (channel == m_Channel)
    {
        m_Channel.ClearTarget();
        m_Channel.Release();
        m_HasScheduledStart = false;
        m_HasScheduledEnd = false;
        m_ScheduledNode.RemoveFromList();
        return;
    }
    for (auto it = m_OneShots.begin(); it != m_OneShots.end();)
    {
        OneShot* record = it->GetData();
        // The iterator moves on first, because the node it stands on is part of the record that
        // may be deleted below.
        ++it;
        if (record->channel == channel)
        {
            record->node.RemoveFromList();
            record->channel.Release();
            KEMRA_DELETE(record, kMemAudio);
        }
    }
}

// Index 0 is the oldest shot still listed, since new ones are added at the end. An index that is
// negative or too large gives an empty handle.
SoundChannel AudioSource::GetOneShotChannel(int index)
{
    for (auto it = m_OneShots.begin(); it != m_OneShots.end(); ++it, --index)
        if (index == 0)
            return it->GetData()->channel;
    return SoundChannel();
}

// Sound is stopped first, so that no channel of this source plays into a group being released.
// Each pointer is nulled, so a second call finds nothing to release and SetupGroups can build
// everything again.
void AudioSource::Cleanup()
{
    Stop(true);
    m_SpatializerBlock = nullptr;
    if (m_SpatializerDSP != nullptr)
        m_SpatializerDSP->release();
    m_SpatializerDSP = nullptr;
    if (m_dryGroup != nullptr)
        SOURCE_CHECKED(m_dryGroup->release());
    m_dryGroup = nullptr;
    if (m_wetGroup != nullptr)
        SOURCE_CHECKED(m_wetGroup->release());
    m_wetGroup = nullptr;
}

void AudioSource::AddToManager()
{
    // Taken before playing starts, so that the first velocity is not computed from a position the
    // source had earlier.
    m_LastPosition = GetWorldPosition();
    if (m_PlayOnAwake && IsWorldPlaying())
        Play(0.0);
}

void AudioSource::RemoveFromManager()
{
    Stop(true);
    Cleanup();
}

// The mode is settled on the first update with a game object and then kept. Update serves the
// dynamic mode and FixedUpdate the fixed one, so a source is refreshed by one of them and its
// position differences come from one kind of step.
void AudioSource::Update()
{
    if (m_VelocityUpdateMode == AudioListener::kVelocityUndecided && GetGameObjectPtr() != nullptr)
        m_VelocityUpdateMode = GetAudioVelocityUpdateMode(GetGameObject());
    if (m_VelocityUpdateMode == AudioListener::kVelocityDynamic && IsAddedToManager())
        UpdateAllChannels3D();
}

void AudioSource::FixedUpdate()
{
    if (m_VelocityUpdateMode == AudioListener::kVelocityUndecided && GetGameObjectPtr() != nullptr)
        m_VelocityUpdateMode = GetAudioVelocityUpdateMode(GetGameObject());
    if (m_VelocityUpdateMode == AudioListener::kVelocityFixed && IsAddedToManager())
        UpdateAllChannels3D();
}

// ---- Spatial update ----

Vector3f AudioSource::GetWorldPosition() const
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().GetTransformComponent() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f::zero;
}

void AudioSource::UpdateAllChannels3D()
{
    for (auto it = m_OneShots.begin(); it != m_OneShots.end();)
    {
        OneShot* record = it->GetData();
        // Moves on before the record is used, so the walk does not depend on that record during
        // the update.
        ++it;
        if (record->channel.IsValid())
            UpdateChannel3D(record->channel);
    }
    if (m_Channel.IsValid())
        UpdateChannel3D(m_Channel);
}

// Curve time is the distance as a fraction of the maximum: 125 with a maximum of 500 is read at
// 0.25. A single key is a constant and needs no evaluation, the first key also serves when the
// maximum is 0, and a curve without keys gives 0.
float AudioSource::EvaluateDistanceCurve(AnimationCurve& curve, float distance)
{
    if (m_MaxDistance > 0.0f && curve.GetKeyCount() != 1)
        return curve.Evaluate(distance / m_MaxDistance);
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f;
}

void AudioSource::UpdateChannel3D(SoundChannel handle)
{
    SoundChannelInstance* channel = handle.GetInstance();
    if (channel == nullptr)
        return;
    bool playing = false;
    // Only an invalid kit handle ends the update. The playing flag is not looked at, so a channel
    // that has yet to start is positioned as well.
    if (channel->isPlaying(&playing) == FMOD_ERR_INVALID_HANDLE)
        return;
    const Vector3f position = GetWorldPosition();
    Vector3f velocity = Vector3f::zero;
    // A rigidbody can state its velocity directly. Without one, or without the physics module,
    // velocity comes from the movement since the last update.
    Component* body = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentByExactClassID(kExactRigidbodyClassID)
                                                    : nullptr;
    IPhysics* physics = GetIPhysics();
    if (body != nullptr && physics != nullptr)
        velocity = physics->GetRigidbodyVelocity(*body);
    else
    {
        TimeManager* time = GetTimeManagerPtr();
        const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
        // Moving 0.5 units in 0.02 seconds gives 25 units per second. For a delta near zero the
        // factor is 1, which avoids a division by zero or an enormous Doppler shift.
        const float inverse = delta > 0.00001f ? 1.0f / delta : 1.0f;
        velocity = (position - m_LastPosition) * inverse;
    }
    const FMOD_VECTOR pos = ToKit(position);
    const FMOD_VECTOR vel = ToKit(velocity);
    channel->set3DAttributes(&pos, &vel);

    // Without a listener the distance stays 0, so the curves are read at their beginning.
    float distance = 0.0f;
    if (AudioManager* manager = GetAudioManagerPtr())
        if (AudioListener* listener = manager->GetActiveListener())
            if (listener->GetGameObjectPtr() != nullptr && listener->GetGameObject().GetTransformComponent() != nullptr)
                distance = Magnitude(position - listener->GetGameObject().GetTransformComponent()->GetPosition());
    ApplySpatialParameters(*channel, distance);
    ApplyReverbZoneMix(*channel, distance);
    UpdateSpatializerMatrices();
    m_LastPosition = position;
    // Comes last, because the distance gain and the blend it may depend on have just changed.
    SetVolume(m_Volume);
}

void AudioSource::ApplySpatialParameters(SoundChannelInstance& channel, float distance)
{
    const float spatialBlendLevel = Clamp(EvaluateDistanceCurve(m_PanLevelCustomCurve, distance), 0.0f, 1.0f);
    const float s = EvaluateDistanceCurve(m_SpreadCustomCurve, distance);
    const float spread = s < 0.0f ? 0.0f : std::min(s, 1.0f);
    const float stereoPan = Clamp(m_Pan, -1.0f, 1.0f);
    // The spatializer does the placing itself, so the kit's panning is neutralised and the signal
    // reaches the unit unplaced. The computed values go to the unit through the block below
    // instead.
    if (m_SpatializerDSP != nullptr)
    {
        SOURCE_CALL("channel->set3DPanLevel (0.0f)", channel.set3DPanLevel(0.0f));
        SOURCE_CALL("channel->set3DSpread (180.0f)", channel.set3DSpread(180.0f));
        SOURCE_CALL("channel->setPan (0.0f)", channel.setPan(0.0f));
    }
    else
    {
        SOURCE_CALL("channel->set3DPanLevel (spatialBlendLevel)", channel.set3DPanLevel(spatialBlendLevel));
        // The curve holds a fraction of a full circle: 0.25 becomes 90 degrees.
        SOURCE_CALL("channel->set3DSpread (spread * 360.0f)", channel.set3DSpread(spread * 360.0f));
        SOURCE_CALL("channel->setPan (stereoPan)", channel.setPan(stereoPan));
    }
    if (m_SpatializerBlock != nullptr)
    {
        m_SpatializerBlock->spatialblend = spatialBlendLevel;
        m_SpatializerBlock->spread = spread * 360.0f;
        m_SpatializerBlock->stereopan = stereoPan;
    }
}

void AudioSource::ApplyReverbZoneMix(SoundChannelInstance& channel, float distance)
{
    float mix = 0.0f;
    if (!m_BypassReverbZones)
        mix = std::min(1.1f, std::max(0.0f, EvaluateDistanceCurve(m_ReverbZoneMixCustomCurve, distance)));
    FMOD_REVERB_CHANNELPROPERTIES props;
    // The current properties are read so that only Room changes. Zeroing them first gives defined
    // values should the read fail.
    std::memset(&props, 0, sizeof(props));
    SOURCE_CALL("channel->getReverbProperties (&props)", channel.getReverbProperties(&props));
    // Room is in hundredths of a decibel. A mix of 0.5 gives 2000 * log10(0.5), about -602, and 1
    // gives 0. Zero has no logarithm and takes the kit's minimum of -10000. Above 1 the scale is
    // linear, so the ceiling of 1.1 gives 1000, a boost of 10 decibels.
    if (mix <= 0.0f)
        props.Room = -10000;
    else if (mix <= 1.0f)
        props.Room = int(2000.0f * std::log10(mix));
    else
        props.Room = int((mix - 1.0f) * 10000.0f);
    SOURCE_CALL("channel->setReverbProperties(&props)", channel.setReverbProperties(&props));
    if (m_SpatializerBlock != nullptr)
        m_SpatializerBlock->reverbzonemix = mix;
}

void AudioSource::UpdateSpatializerMatrices()
{
    if (m_SpatializerDSP == nullptr || m_SpatializerBlock == nullptr)
        return;
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().GetTransformComponent() : nullptr;
    if (transform == nullptr)
        return;
    const Matrix4x4f source = transform->GetLocalToWorldMatrix();
    std::memcpy(m_SpatializerBlock->sourcematrix, source.GetPtr(), sizeof(m_SpatializerBlock->sourcematrix));
    AudioListener* listener = GetAudioManager().GetActiveListener();
    // Without a listener the source's own matrix is used for both, so the unit sees the two in the
    // same place.
    const Matrix4x4f& listenerMatrix = listener != nullptr ? listener->GetListenerMatrix() : source;
    std::memcpy(m_SpatializerBlock->listenermatrix, listenerMatrix.GetPtr(), sizeof(m_SpatializerBlock->listenermatrix));
}

float AudioSource::GetDistanceGain()
{
    float distance = 0.0f;
    if (AudioManager* manager = GetAudioManagerPtr())
        if (AudioListener* listener = manager->GetActiveListener())
            if (listener->GetGameObjectPtr() != nullptr && listener->GetGameObject().GetTransformComponent() != nullptr)
                distance = Magnitude(GetWorldPosition() - listener->GetGameObject().GetTransformComponent()->GetPosition());
    return GetDistanceGainAt(distance);
}

// Computes the gain from the rolloff settings first and then lets the spatializer override it.
// Without a unit, block, callback or state the computed gain stands.
float AudioSource::GetDistanceGainAt(float distance)
{
    AudioManager* manager = GetAudioManagerPtr();
    const float rolloffScale = manager != nullptr ? manager->GetRolloffScale() : 1.0f;
    const float gain = ComputeDistanceAttenuation(m_RolloffMode, m_MinDistance, m_MaxDistance, rolloffScale, distance,
        &CustomCurveEvaluate, &m_RolloffCustomCurve);
    if (m_SpatializerDSP == nullptr || m_SpatializerBlock == nullptr ||
        m_SpatializerBlock->distanceattenuationcallback == nullptr)
        return gain;
    void* state = nullptr;
    if (m_SpatializerDSP->getUserData(&state) != FMOD_OK || state == nullptr)
        return gain;
    float out = gain;
    const float answer = m_SpatializerBlock->distanceattenuationcallback(static_cast<DSPEffectState*>(state), distance,
        gain, &out);
    // An answer of 0 means that the callback succeeded and its output counts; otherwise the
    // rolloff gain is kept.
    return answer == 0.0f ? out : gain;
}

// Stops one-shots as well, but leaves the groups in place, so the sources can play again without
// being added anew.
void StopAllAudioSources()
{
    ObjectArray sources;
    Object::FindObjectsOfClass(AudioSource::kClassID, sources, false);
    for (Object* source : sources)
        static_cast<AudioSource*>(source)->Stop(true);
}

IMPLEMENT_OBJECT_SERIALIZE(AudioSource)
