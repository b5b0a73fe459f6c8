/*
 * Turns a stored mixer definition into a running FMOD graph on first use and keeps its routing,
 * levels and suspend state current. A source asks its AudioMixerGroup for a channel group; the
 * request passes to the mixer's GetGroupChannelGroup and on to EnsureInitialized, which makes the
 * runtime. m_Runtime is the state these methods share: while it is null, Update, RouteOutput and
 * ApplyGroupStates do nothing. Runtimes have to be released while the FMOD system still exists,
 * and a released mixer can start again on the next request.
 */
#include "Runtime/Audio/AudioMixer.h"

#include <cmath>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioMixerMath.h"
#include "Runtime/Audio/AudioMixerRuntime.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
FMOD::System* ActiveKit()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled())
        return nullptr;
    return manager->GetFMODSystem();
}
}

AudioMixerGroup::AudioMixerGroup(MemoryLabel label) : NamedObject(label), m_GroupIndex(0)
{
}

AudioMixerGroup::~AudioMixerGroup()
{
}

AudioMixer* AudioMixerGroup::GetAudioMixer() const
{
    return m_AudioMixer;
}

void AudioMixerGroup::SetAudioMixer(AudioMixer* mixer)
{
    m_AudioMixer = mixer;
}

// Although const, this can start the mixer: the lookup creates the runtime if there is none yet.
FMOD::ChannelGroup* AudioMixerGroup::GetChannelGroup() const
{
    AudioMixer* mixer = m_AudioMixer;
    return mixer != nullptr ? mixer->GetGroupChannelGroup(m_GroupIndex) : nullptr;
}

template<class TransferFunction>
void AudioMixerGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    transfer.Transfer(m_GroupIndex, "m_GroupIndex");
}

AudioMixer::AudioMixer(MemoryLabel label)
    : NamedObject(label), m_Definition(label), m_StartSnapshot(0), m_EnableSuspend(false),
      m_SuspendThreshold(-80.0f), m_Runtime(nullptr)
{
}

AudioMixer::~AudioMixer()
{
    ReleaseRuntime();
}

void AudioMixer::SetDefinition(const uint32_t* words, size_t count)
{
    // The old runtime goes before its words are replaced, because a MixerDefinition borrows its
    // block. Nothing is rebuilt here; the next EnsureInitialized does that.
    ReleaseRuntime();
    m_Definition.assign(words, words + count);
}

bool AudioMixer::EnsureInitialized()
{
    // Tested before m_Runtime, so the result is false while audio is disabled even if a runtime
    // exists.
    FMOD::System* kit = ActiveKit();
    if (kit == nullptr)
        return false;
    if (m_Runtime != nullptr)
        return true;
    m_Runtime = CreateAudioMixerRuntime(m_Definition.data(), m_Definition.size() * sizeof(uint32_t), kit,
        kMemAudio, m_StartSnapshot, m_EnableSuspend);
    // A failed start leaves m_Runtime null, so a later call tries again.
    if (m_Runtime == nullptr)
        return false;
    // These steps need m_Runtime set. RouteOutput can start the output's mixer; if that one routes
    // back here, the nested EnsureInitialized finds the runtime and returns true instead of
    // recursing.
    ApplyGroupStates();
    ApplyEffectBypass(m_Runtime->definition, *m_Runtime);
    RouteOutput();
    return true;
}

void AudioMixer::ApplyGroupStates()
{
    if (m_Runtime == nullptr)
        return;
    ::ApplyGroupStates(m_Runtime->definition, *m_Runtime);
    GetAudioManager().ApplyOutputRouting();
}

void AudioMixer::RouteOutput()
{
    if (m_Runtime == nullptr)
        return;
    FMOD::ChannelGroup* target = GetAudioManager().GetChannelGroup_FX_UseVolume();
    AudioMixerGroup* output = m_OutputGroup;
    // An output group of this same mixer is passed over, so the mixer keeps the manager's group as
    // its target rather than feeding itself.
    if (output != nullptr && output->GetAudioMixer() != this)
    {
        FMOD::ChannelGroup* group = output->GetChannelGroup();
        if (group != nullptr)
            target = group;
        else
            LogError(FormatString("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.",
                GetName()));
    }
    RouteMixerOutput(*m_Runtime, target);
}

FMOD::ChannelGroup* AudioMixer::GetGroupChannelGroup(int index)
{
    if (!EnsureInitialized())
    {
        // Disabled audio gives null without a log entry; an error is logged only when FMOD is
        // available and the start still failed.
        if (ActiveKit() != nullptr)
            LogError("Mixer is not initialized");
        return nullptr;
    }
    const MixerDefinition& definition = m_Runtime->definition;
    if (index < 0 || uint32_t(index) >= definition.GroupCount())
        return nullptr;
    return GetGroupOutput(definition, *m_Runtime, definition.Group(uint32_t(index)).guid);
}

void AudioMixer::WakeChain()
{
    // A chain of outputs ends at the device; a loop of mixers is cut at the
    // first repeat by the bound of one step per loaded mixer's group.
    AudioMixer* mixer = this;
    for (int steps = 0; mixer != nullptr && steps < 64; ++steps)
    {
        // A mixer that cannot start ends the walk, leaving those further along untouched.
        if (!mixer->EnsureInitialized())
            return;
        SetMixerSuspended(*mixer->m_Runtime, false);
        AudioMixerGroup* output = mixer->m_OutputGroup;
        mixer = output != nullptr ? output->GetAudioMixer() : nullptr;
    }
}

void AudioMixer::Update(float elapsed)
{
    if (m_Runtime == nullptr || ActiveKit() == nullptr)
        return;
    // Dividing dB by 10 gives a power ratio, not an amplitude: -80 dB becomes the exponent -8,
    // about 0.00000001. With suspending off the threshold is 0.
    const float threshold = m_EnableSuspend ? float(MixerFastPow10(m_SuspendThreshold / 10.0)) : 0.0f;
    UpdateAudioMixerRuntime(m_Runtime->definition, *m_Runtime, elapsed, ActiveKit(), threshold);
}

void AudioMixer::ReleaseRuntime()
{
    if (m_Runtime == nullptr)
        return;
    // Asks the manager directly instead of through ActiveKit, so the system is still passed on
    // when audio is disabled.
    AudioManager* manager = GetAudioManagerPtr();
    DestroyAudioMixerRuntime(m_Runtime, m_Runtime->definition, manager != nullptr ? manager->GetFMODSystem() : nullptr,
        kMemAudio);
    m_Runtime = nullptr;
}

template<class TransferFunction>
void AudioMixer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Definition, "m_Definition");
    transfer.Transfer(m_StartSnapshot, "m_StartSnapshot");
    transfer.Transfer(m_EnableSuspend, "m_EnableSuspend");
    transfer.Align();
    transfer.Transfer(m_SuspendThreshold, "m_SuspendThreshold");
    transfer.Transfer(m_OutputGroup, "m_OutputGroup");
}

IMPLEMENT_OBJECT_SERIALIZE(AudioMixerGroup)
IMPLEMENT_OBJECT_SERIALIZE(AudioMixer)

void UpdateAudioMixers(float elapsed)
{
    ObjectArray mixers;
    Object::FindObjectsOfClass(AudioMixer::kClassID, mixers, false);
    for (Object* mixer : mixers)
        static_cast<AudioMixer*>(mixer)->Update(elapsed);
}

void ReleaseAudioMixerRuntimes()
{
    ObjectArray mixers;
    Object::FindObjectsOfClass(AudioMixer::kClassID, mixers, false);
    for (Object* mixer : mixers)
        static_cast<AudioMixer*>(mixer)->ReleaseRuntime();
}
