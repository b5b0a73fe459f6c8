/*
 * Builds a running mixer from a validated definition: a tree of kit channel groups, the effect
 * units in their chains, and one value array indexed by parameter. UpdateAudioMixerRuntime blends
 * the values from startValues towards the current snapshot, lays exposed overrides over them, and
 * pushes just the values that changed to faders, pitches, connections and units. Creation has a
 * fixed order of groups, effects, fader units and dry connections, since each stage reads what the
 * one before it made. The units work on states stored inside the runtime's arrays, so destruction
 * releases the units before the arrays. Group 0 is the root and carries the meter and the silence
 * detector behind auto-suspend.
 */
#include "Runtime/Audio/AudioMixerRuntime.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Platform/FMOD/FMODErrors.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioMixerMath.h"
#include "Runtime/Audio/DSPEffectHolder.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"

namespace
{
// Kit failures inside the runtime are printed and the step goes on.
bool KitCall(FMOD_RESULT result, int line)
{
    if (result == FMOD_OK)
        return true;
    ConsolePrintf("FMOD error in %s line %d: code=%s (%d)\n", "AudioMixerRuntime.cpp", line,
        FMOD_ErrorString(result), int(result));
    return false;
}
// A macro, so that __LINE__ is the line of the failing call. The result is true for FMOD_OK, which
// lets a call stand inside a condition.
#define MIXER_KIT(call) KitCall((call), __LINE__)

template<class T>
T* NewArray(MemoryLabel label, size_t count)
{
    // An empty definition list gives null, which DeleteArray accepts.
    if (count == 0)
        return nullptr;
    // Each element is built with T(), so the float and byte arrays start at zero. The caller keeps
    // the count, as DeleteArray needs it again.
    T* array = static_cast<T*>(KEMRA_MALLOC_ALIGNED(label, sizeof(T) * count, alignof(T)));
    for (size_t n = 0; n < count; ++n)
        new (array + n) T();
    return array;
}

template<class T>
void DeleteArray(MemoryLabel label, T* array, size_t count)
{
    if (array == nullptr)
        return;
    for (size_t n = 0; n < count; ++n)
        array[n].~T();
    KEMRA_FREE(label, array);
}

// A code is either a kit effect (1 up to the plug-in base), a plug-in (the base and above) or,
// below 0, neither of the two. Code 0 counts as a plug-in but matches no name.
bool IsPlugin(int32_t type) { return type == 0 || type >= kMixerEffectPluginBase; }
bool IsBuiltIn(int32_t type) { return type >= 1 && type < kMixerEffectPluginBase; }
// The two engine effects that read a shared buffer, and therefore own one that sends can write to.
bool IsEngineBuffered(int32_t type) { return type == kMixerEffectDuckVolume || type == kMixerEffectReceive; }

// Searches quietly and returns null when nothing matches; PluginForCode adds the error message. A
// returned entry has a holder, so callers can use it untested.
DSPEffectEntry* FindPluginEffect(const char* name)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || name == nullptr)
        return nullptr;
    for (DSPEffectEntry* entry : manager->GetEffectList())
        if (entry != nullptr && entry->holder != nullptr && entry->holder->HasName(name))
            return entry;
    return nullptr;
}

// The plug-in of a code, or null. Code 0 and codes past the name list name
// no entry: they leave the effect without a unit rather than read outside the list.
DSPEffectEntry* PluginForCode(const MixerDefinition& definition, int32_t type)
{
    // Widened to 64 bits so that the subtraction cannot overflow for a very low code.
    const int64_t index = int64_t(type) - kMixerEffectPluginBase;
    if (index < 0 || index >= int64_t(definition.PluginNameCount()))
        return nullptr;
    const char* name = definition.PluginName(uint32_t(index));
    DSPEffectEntry* entry = FindPluginEffect(name);
    if (entry == nullptr)
        LogError(FormatString("Audio effect %s could not be found. Check that the project contains the correct "
                              "native audio plugin libraries and that the importer settings are set up correctly.",
            name));
    return entry;
}

// Makes the unit for one effect record, or returns null when it cannot. Engine effects get a
// pointer to their state inside `runtime`, so the groups and effects arrays must not move or be
// freed while the units exist.
FMOD::DSP* CreateEffectUnit(const MixerDefinition& definition, AudioMixerRuntime& runtime, uint32_t index,
    FMOD::System* system)
{
    const MixerEffectRecord& record = definition.Effect(index);
    AudioMixerRuntime::Effect& effect = runtime.effects[index];
    AudioMixerRuntime::Group& group = runtime.groups[record.group];
    switch (record.type)
    {
    case kMixerEffectDuckVolume:
        // The state must hold its defaults before a unit can process with it; a zeroed ratio would
        // be divided by.
        ResetDuckVolume(effect.duck);
        return CreateDSP(*runtime.duckEntry, system, &effect.duck, effect.buffer);
    case kMixerEffectReceive:
        return CreateDSP(*runtime.receiveEntry, system, nullptr, effect.buffer);
    case kMixerEffectSend:
    {
        // A negative target means that the send feeds nothing, so it gets no unit.
        if (record.sendTarget < 0)
            return nullptr;
        // Buffers are allocated for the whole definition before the first unit is made, so this
        // also works for a target later in the list. It is null if the target is not an effect
        // that reads a sidechain.
        float* shared = runtime.effects[record.sendTarget].buffer;
        return shared != nullptr ? CreateDSP(*runtime.sendEntry, system, &effect.send, shared) : nullptr;
    }
    case kMixerEffectEmbeddedFader:
    {
        // The embedded fader sits inside the effect chain and takes the volume over from the
        // group's own fader. Moving the flag from faders[0] to faders[1] keeps the gain from being
        // applied twice, and tells PushGroups which of the two to drive.
        FaderState& second = group.faders[1];
        second.flags |= kFaderFlagFader;
        group.faders[0].flags &= ~kFaderFlagFader;
        return CreateDSP(*runtime.embeddedFaderEntry, system, &second, nullptr);
    }
    default:
        break;
    }
    if (IsBuiltIn(record.type))
    {
        FMOD::DSP* unit = nullptr;
        if (system->createDSPByType(FMOD_DSP_TYPE(record.type), &unit) != FMOD_OK)
        {
            LogError("Could not initialise internal audio effect");
            return nullptr;
        }
        return unit;
    }
    // What is left is a plug-in code or an unknown one below 0; the latter ends as null.
    DSPEffectEntry* plugin = IsPlugin(record.type) ? PluginForCode(definition, record.type) : nullptr;
    return plugin != nullptr ? CreateDSP(*plugin, system, nullptr, effect.buffer) : nullptr;
}

// Creates the channel groups in index order. A parent has to come before its children, because its
// channel group is read here to attach them.
void CreateGroups(const MixerDefinition& definition, AudioMixerRuntime& runtime, FMOD::System* system, int rate)
{
    for (uint32_t g = 0; g < definition.GroupCount(); ++g)
    {
        AudioMixerRuntime::Group& group = runtime.groups[g];
        group.faders[0].flags = kFaderFlagFader;
        if (g == 0)
        {
            // Only group 0 meters, so only its own fader needs the ballistics here; the faders of
            // the other groups just ramp.
            SetupFaderForRate(group.faders[0], rate);
            group.faders[0].flags |= kFaderFlagMeter;
        }
        MIXER_KIT(system->createChannelGroup(definition.GroupName(g), &group.channelGroup));
        if (group.channelGroup == nullptr)
            continue;
        // The root hangs below the muted group, so the mixer stays silent until RouteMixerOutput
        // attaches it to a real output.
        FMOD::ChannelGroup* parent =
            g == 0 ? runtime.muteGroup : runtime.groups[definition.Group(g).parent].channelGroup;
        if (parent != nullptr)
            MIXER_KIT(parent->addGroup(group.channelGroup));
    }
}

// Works in two passes, buffers first and units second, because a send may point to an effect
// further down the list.
void CreateEffects(const MixerDefinition& definition, AudioMixerRuntime& runtime, FMOD::System* system,
    size_t bufferFloats, int rate)
{
    for (uint32_t e = 0; e < definition.EffectCount(); ++e)
    {
        const MixerEffectRecord& record = definition.Effect(e);
        // A plug-in asks for a sidechain through its description's flags. The lookup here avoids
        // PluginForCode so that a missing plug-in is logged once, in the second pass.
        const bool pluginReadsSidechain = [&] {
            if (!IsPlugin(record.type))
                return false;
            const int64_t index = int64_t(record.type) - kMixerEffectPluginBase;
            if (index < 0 || index >= int64_t(definition.PluginNameCount()))
                return false;
            DSPEffectEntry* entry = FindPluginEffect(definition.PluginName(uint32_t(index)));
            return entry != nullptr && (entry->holder->GetDescription().flags & kDSPEffectFlagAuxiliaryBuffer) != 0;
        }();
        if (IsEngineBuffered(record.type) || pluginReadsSidechain)
        {
            // The buffer belongs to the effect that reads it; sends merely borrow the pointer.
            runtime.effects[e].buffer = NewArray<float>(runtime.label, bufferFloats);
            ++runtime.sharedBufferCount;
        }
    }
    for (uint32_t e = 0; e < definition.EffectCount(); ++e)
    {
        const MixerEffectRecord& record = definition.Effect(e);
        AudioMixerRuntime::Effect& effect = runtime.effects[e];
        // CreateEffectUnit sets the flag of this second fader but not its rate-dependent values.
        if (record.type == kMixerEffectEmbeddedFader)
            SetupFaderForRate(runtime.groups[record.group].faders[1], rate);
        effect.unit = CreateEffectUnit(definition, runtime, e, system);
        if (effect.unit == nullptr)
        {
            LogError(FormatString("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform "
                                  "does not seem to support it.\n",
                record.type));
            // One effect that fails does not stop the mixer: its unit stays null, and later steps
            // skip it.
            continue;
        }
        // Units stay bypassed while the graph is still being wired; CreateAudioMixerRuntime
        // switches them on at the end.
        MIXER_KIT(effect.unit->setBypass(true));
        FMOD::ChannelGroup* channelGroup = runtime.groups[record.group].channelGroup;
        if (channelGroup != nullptr)
            MIXER_KIT(channelGroup->addDSP(effect.unit, nullptr));
    }
}

// Must follow CreateEffects, which clears the fader flag of faders[0] in groups with an embedded
// fader. Such a group needs no unit here unless it meters, as group 0 does.
void CreateFaderUnits(const MixerDefinition& definition, AudioMixerRuntime& runtime, FMOD::System* system)
{
    for (uint32_t g = 0; g < definition.GroupCount(); ++g)
    {
        AudioMixerRuntime::Group& group = runtime.groups[g];
        if ((group.faders[0].flags & (kFaderFlagFader | kFaderFlagMeter)) == 0 || group.channelGroup == nullptr)
            continue;
        group.vuFader = CreateDSP(*runtime.faderEntry, system, &group.faders[0], nullptr);
        if (group.vuFader != nullptr)
            MIXER_KIT(group.channelGroup->addDSP(group.vuFader, nullptr));
    }
}

// Each unit's wet connection (into the unit above it, read once the chains
// are complete: every insertion replaces the link it splits), and a path
// from its input straight to that unit beside it, so that a wet level mixes
// processed and unprocessed signal.
void AddDryConnections(const MixerDefinition& definition, AudioMixerRuntime& runtime)
{
    for (uint32_t e = 0; e < definition.EffectCount(); ++e)
    {
        const MixerEffectRecord& record = definition.Effect(e);
        AudioMixerRuntime::Effect& effect = runtime.effects[e];
        FMOD::DSP* above = nullptr;
        // The wet connection is stored for each unit that has one above it, also for those that
        // get no dry path below.
        if (effect.unit == nullptr || !MIXER_KIT(effect.unit->getOutput(0, &above, &effect.wet)) ||
            above == nullptr)
            continue;
        // Without a wet parameter there is nothing to mix. Duck, receive and send pass their input
        // on themselves, so a dry path would add the signal a second time.
        if (record.wetParameter < 0 || record.type == kMixerEffectDuckVolume || record.type == kMixerEffectReceive ||
            record.type == kMixerEffectSend)
            continue;
        FMOD::DSP* below = nullptr;
        if (MIXER_KIT(effect.unit->getInput(0, &below, nullptr)) && below != nullptr)
            MIXER_KIT(above->addInput(below, &effect.dry));
    }
}

// Decides from the current wet gain and the bypass flags of effect and group. An effect with a
// code below 0 ignores the flags, so that faders keep the group's volume and ducks and receives
// keep working; a send may rest, but only at wet 0.
bool ShouldBypass(const MixerDefinition& definition, const AudioMixerRuntime& runtime, uint32_t e)
{
    const MixerEffectRecord& record = definition.Effect(e);
    // The test against exactly 0 works because MixerDecibelsToGain returns 0 itself at -80 dB and
    // below.
    const float wet = runtime.effects[e].wetGain;
    const bool off = wet == 0.0f || definition.Group(record.group).bypassEffects != 0 || record.bypass != 0;
    return off && (record.type >= 0 || (record.type == kMixerEffectSend && wet == 0.0f));
}

// Asks the unit for its present state first and calls the kit again only when it has to change.
void UpdateBypass(const MixerDefinition& definition, AudioMixerRuntime& runtime, uint32_t e)
{
    FMOD::DSP* unit = runtime.effects[e].unit;
    bool bypassed = false;
    if (unit == nullptr || !MIXER_KIT(unit->getBypass(&bypassed)))
        return;
    const bool wanted = ShouldBypass(definition, runtime, e);
    if (wanted != bypassed)
        MIXER_KIT(unit->setBypass(wanted));
}

// Computes the value of each parameter at the current progress. The blend runs in the parameter's
// own unit, decibels for a volume, since the conversion to a gain comes later. From -20 to 0 at
// progress 0.25 the linear curve gives -15, the square curve -18.75 and the square root curve -10.
void AdvanceValues(const MixerDefinition& definition, AudioMixerRuntime& runtime)
{
    const uint32_t count = definition.ParameterCount();
    const float t = runtime.progress;
    // Frozen targets replace the snapshot and move in a straight line, without curves or
    // overrides.
    if (runtime.frozen)
    {
        for (uint32_t p = 0; p < count; ++p)
            runtime.values[p] =
                runtime.startValues[p] + (runtime.frozenTargets[p] - runtime.startValues[p]) * t;
        return;
    }
    const MixerSnapshotRecord& snapshot = definition.Snapshot(runtime.snapshot);
    const float* targets = snapshot.values.Get();
    auto valueOf = [&](uint32_t p, int curve) {
        const float start = runtime.startValues[p];
        // Equal ends skip the curve, so a parameter that does not move keeps its exact value
        // whatever the curve type.
        return start == targets[p] ? targets[p] : MixerTransitionValue(curve, start, targets[p], t);
    };
    for (uint32_t p = 0; p < count; ++p)
        runtime.values[p] = valueOf(p, snapshot.curve);
    // A parameter with its own curve is computed again from its start value, so this pass must
    // come after the general one to win.
    for (uint32_t o = 0; o < snapshot.overrideCount; ++o)
    {
        const MixerCurveOverride& override = snapshot.overrides.Get()[o];
        runtime.values[override.parameter] = valueOf(override.parameter, override.curve);
    }
}

// Passes changed volumes and pitches on to the groups. The changed flags are those of the current
// update and must be set before the call.
void PushGroups(const MixerDefinition& definition, AudioMixerRuntime& runtime)
{
    for (uint32_t g = 0; g < definition.GroupCount(); ++g)
    {
        const MixerGroupRecord& record = definition.Group(g);
        AudioMixerRuntime::Group& group = runtime.groups[g];
        if (runtime.changed[record.volumeParameter])
        {
            const float gain = MixerDecibelsToGain(runtime.values[record.volumeParameter]);
            FaderState& fader = (group.faders[1].flags & kFaderFlagFader) != 0 ? group.faders[1] : group.faders[0];
            // The fader's process function ramps to this target over its next block, so the step
            // is not heard as a click.
            fader.targetGain = gain;
            if (group.channelGroup != nullptr)
                MIXER_KIT(group.channelGroup->setMixerVolume(gain));
        }
        if (runtime.changed[record.pitchParameter] && group.channelGroup != nullptr)
            MIXER_KIT(group.channelGroup->setPitch(runtime.values[record.pitchParameter]));
    }
}

// The dry path's share beside a wet gain: with a dry-level source that has a
// dry connection, that source's stored wet gain is read as a level in decibels.
float DryFactor(const MixerDefinition& definition, const AudioMixerRuntime& runtime, const MixerEffectRecord& record)
{
    if (record.drySource < 0 || runtime.effects[record.drySource].dry == nullptr)
        return 1.0f;
    (void)definition;
    const float g = runtime.effects[record.drySource].wetGain;
    return g > -80.0f ? float(MixerFastPow10(g / 20.0)) : 0.0f;
}

// Passes changed wet levels and effect parameters on. Effects without a unit are skipped.
void PushEffects(const MixerDefinition& definition, AudioMixerRuntime& runtime)
{
    for (uint32_t e = 0; e < definition.EffectCount(); ++e)
    {
        const MixerEffectRecord& record = definition.Effect(e);
        AudioMixerRuntime::Effect& effect = runtime.effects[e];
        if (effect.unit == nullptr)
            continue;
        if (record.wetParameter >= 0 && runtime.changed[record.wetParameter])
        {
            // Stored before the mix and bypass calls below, which read it.
            effect.wetGain = MixerDecibelsToGain(runtime.values[record.wetParameter]);
            effect.send.target.store(effect.wetGain, std::memory_order_relaxed);
            // The wet connection is the group chain's own link: scaled without
            // a dry path beside it, it would scale the whole group (a send's
            // level goes to its state instead).
            if (effect.wet != nullptr && effect.dry != nullptr)
            {
                MIXER_KIT(effect.wet->setMix(effect.wetGain));
                // The two shares add up to 1 while DryFactor is 1: a wet gain of 0.25 leaves 0.75
                // for the unprocessed path.
                MIXER_KIT(effect.dry->setMix((1.0f - effect.wetGain) * DryFactor(definition, runtime, record)));
            }
            // The wet gain may have reached or left 0, which changes whether the unit should run.
            UpdateBypass(definition, runtime, e);
        }
        // The position p is the unit's own parameter index; the number stored there is the index
        // into the mixer's value array.
        const uint32_t* parameters = record.parameters.Get();
        for (uint32_t p = 0; p < record.parameterCount; ++p)
            if (runtime.changed[parameters[p]])
                MIXER_KIT(effect.unit->setParameter(int(p), runtime.values[parameters[p]]));
    }
}

// Takes the pointer by reference and clears it, so a second call does nothing.
void ReleaseUnit(FMOD::DSP*& unit)
{
    if (unit != nullptr)
        MIXER_KIT(unit->release());
    unit = nullptr;
}

void DeleteEntry(DSPEffectEntry*& entry)
{
    if (entry != nullptr)
        KEMRA_DELETE(entry, kMemAudio);
    entry = nullptr;
}
}

// Returns a mixer whose start snapshot is already applied but whose output is still muted, or null
// if the definition does not validate. The caller owns the result and hands it back to
// DestroyAudioMixerRuntime with the same definition and label.
AudioMixerRuntime* CreateAudioMixerRuntime(const void* block, size_t size, FMOD::System* system,
    MemoryLabel label, int startSnapshot, bool autoSuspend)
{
    // Comes before anything reads the block: the later code takes indices such as parents and
    // parameters from it without checking them again.
    const std::string problem = ValidateMixerDefinition(block, size);
    if (!problem.empty())
    {
        LogError(FormatString("AudioMixer: the mixer definition cannot be used: %s.", problem.c_str()));
        return nullptr;
    }
    const MixerDefinition definition(block);
    const uint32_t parameters = definition.ParameterCount();
    // Clamped to the list: with 3 snapshots, 5 becomes 2 and -1 becomes 0.
    startSnapshot = std::max(0, std::min(startSnapshot, int(definition.SnapshotCount()) - 1));

    // Allocated as an array of one, to match the DeleteArray call at the end of
    // DestroyAudioMixerRuntime.
    AudioMixerRuntime* runtime = NewArray<AudioMixerRuntime>(label, 1);
    runtime->definition = definition;
    runtime->label = label;
    runtime->groups = NewArray<AudioMixerRuntime::Group>(label, definition.GroupCount());
    runtime->effects = NewArray<AudioMixerRuntime::Effect>(label, definition.EffectCount());
    runtime->startValues = NewArray<float>(label, parameters);
    runtime->frozenTargets = NewArray<float>(label, parameters);
    runtime->values = NewArray<float>(label, parameters);
    runtime->previousValues = NewArray<float>(label, parameters);
    runtime->changed = NewArray<uint8_t>(label, parameters);
    runtime->exposedOverrides = NewArray<float>(label, parameters);
    // The entries must outlive the units made from them; DestroyAudioMixerRuntime deletes them
    // after the units.
    runtime->faderEntry = KEMRA_NEW(DSPEffectEntry, kMemAudio)(FaderEffectDescription(false), false);
    runtime->embeddedFaderEntry = KEMRA_NEW(DSPEffectEntry, kMemAudio)(FaderEffectDescription(true), false);
    runtime->duckEntry = KEMRA_NEW(DSPEffectEntry, kMemAudio)(DuckVolumeEffectDescription(), false);
    runtime->sendEntry = KEMRA_NEW(DSPEffectEntry, kMemAudio)(SendEffectDescription(), false);
    runtime->receiveEntry = KEMRA_NEW(DSPEffectEntry, kMemAudio)(ReceiveEffectDescription(), false);

    // Serves as the root's first parent and as the output that GetGroupOutput hands out for muted
    // groups.
    MIXER_KIT(system->createChannelGroup("MuteGroup", &runtime->muteGroup));
    if (runtime->muteGroup != nullptr)
        MIXER_KIT(runtime->muteGroup->setMute(true));

    int rate = 48000;
    int channels = 8;
    FMOD_SOUND_FORMAT format;
    FMOD_DSP_RESAMPLER resampler;
    int bits = 0;
    int inputChannels = 0;
    // A failed call may have left anything in rate, so the default is set again. The channel count
    // is raised to at least 8 where it is used.
    if (system->getSoftwareFormat(&rate, &format, &channels, &inputChannels, &resampler, &bits) != FMOD_OK)
        rate = 48000;
    // Stands if the call below fails and leaves it alone. With 1024 frames and 8 channels a shared
    // buffer has 8192 floats.
    unsigned int bufferLength = 1024;
    int bufferCount = 0;
    MIXER_KIT(system->getDSPBufferSize(&bufferLength, &bufferCount));

    CreateGroups(definition, *runtime, system, rate);
    // A shared buffer holds one block of the widest output the kit renders.
    CreateEffects(definition, *runtime, system, size_t(bufferLength) * size_t(std::max(channels, 8)), rate);
    CreateFaderUnits(definition, *runtime, system);

    // Has to wait for the fader units, as adding one can still change the unit above an effect.
    AddDryConnections(definition, *runtime);
    for (uint32_t e = 0; e < definition.EffectCount(); ++e)
    {
        AudioMixerRuntime::Effect& effect = runtime->effects[e];
        // Effects without a wet parameter keep this 1. The others get their level from the first
        // update below. With level and target equal, a send starts without a ramp.
        effect.wetGain = effect.unit != nullptr ? 1.0f : 0.0f;
        effect.send.level = effect.wetGain;
        effect.send.target.store(effect.wetGain, std::memory_order_relaxed);
        if (effect.unit != nullptr)
            MIXER_KIT(effect.unit->setBypass(false));
    }
    for (uint32_t g = 0; g < definition.GroupCount(); ++g)
        if (runtime->groups[g].vuFader != nullptr)
            MIXER_KIT(runtime->groups[g].vuFader->setBypass(false));

    // The start snapshot serves as start and, through runtime->snapshot, as target, so the first
    // update yields its values directly.
    const float* start = definition.Snapshot(uint32_t(startSnapshot)).values.Get();
    for (uint32_t p = 0; p < parameters; ++p)
    {
        runtime->startValues[p] = start[p];
        // Negative infinity marks a parameter that has no exposed override.
        runtime->exposedOverrides[p] = -std::numeric_limits<float>::infinity();
        // Every value counts as changed at the first update, so that a group
        // at 0 dB gets its unity gain instead of the fader's zeroed target.
        runtime->previousValues[p] = std::numeric_limits<float>::quiet_NaN();
    }
    runtime->snapshot = uint32_t(startSnapshot);
    runtime->progress = 1.0f;
    runtime->duration = 0.0f;
    if (autoSuspend)
        runtime->groups[0].faders[0].flags |= kFaderFlagAutoSuspend;
    // The first update pushes the start values to the kit. The flag above must already be set:
    // with nothing playing, a level of 0 and a countdown of 0, this call suspends an
    // auto-suspending mixer at once.
    UpdateAudioMixerRuntime(definition, *runtime, 0.0f, system, 10000.0f);
    return runtime;
}

// Takes the mixer apart in the order of its dependencies: units, channel groups, buffers, entries,
// arrays. The definition must be the one used at creation, since its counts give the array sizes.
void DestroyAudioMixerRuntime(AudioMixerRuntime* runtime, const MixerDefinition& definition, FMOD::System*,
    MemoryLabel label)
{
    if (runtime == nullptr)
        return;
    const uint32_t parameters = definition.ParameterCount();
    // Units go first, because they hold pointers into the effects and groups arrays and into the
    // shared buffers.
    for (uint32_t e = 0; e < definition.EffectCount(); ++e)
        ReleaseUnit(runtime->effects[e].unit);
    for (uint32_t g = 0; g < definition.GroupCount(); ++g)
        ReleaseUnit(runtime->groups[g].vuFader);
    // Children first: the kit moves a released group's children to its parent.
    for (uint32_t g = definition.GroupCount(); g-- > 0;)
        if (runtime->groups[g].channelGroup != nullptr)
            MIXER_KIT(runtime->groups[g].channelGroup->release());
    if (runtime->muteGroup != nullptr)
        MIXER_KIT(runtime->muteGroup->release());
    for (uint32_t e = 0; e < definition.EffectCount(); ++e)
        DeleteArray(label, runtime->effects[e].buffer, 0);
    DeleteEntry(runtime->faderEntry);
    DeleteEntry(runtime->embeddedFaderEntry);
    DeleteEntry(runtime->duckEntry);
    DeleteEntry(runtime->sendEntry);
    DeleteEntry(runtime->receiveEntry);
    DeleteArray(label, runtime->groups, definition.GroupCount());
    DeleteArray(label, runtime->effects, definition.EffectCount());
    DeleteArray(label, runtime->startValues, parameters);
    DeleteArray(label, runtime->frozenTargets, parameters);
    DeleteArray(label, runtime->values, parameters);
    DeleteArray(label, runtime->previousValues, parameters);
    DeleteArray(label, runtime->changed, parameters);
    DeleteArray(label, runtime->exposedOverrides, parameters);
    DeleteArray(label, runtime, 1);
}

// One step of the mixer, with `elapsed` in the same unit as the transition's duration. Values are
// computed, overridden, compared and pushed in that order, and the suspend decision comes last.
void UpdateAudioMixerRuntime(const MixerDefinition& definition, AudioMixerRuntime& runtime, float elapsed,
    FMOD::System*, float suspendThreshold)
{
    // A duration of 2 with steps of 0.5 moves progress by 0.25 each time, up to 1. A duration of 0
    // or less jumps straight to the end and avoids the division.
    runtime.progress =
        runtime.duration <= 0.0f ? 1.0f : std::min(1.0f, runtime.progress + elapsed / runtime.duration);
    AdvanceValues(definition, runtime);
    const uint32_t parameters = definition.ParameterCount();
    for (uint32_t p = 0; p < parameters; ++p)
    {
        // An exposed override beats the snapshot. It is applied before the comparison, so setting
        // or clearing it counts as a change.
        if (runtime.exposedOverrides[p] != -std::numeric_limits<float>::infinity())
            runtime.values[p] = runtime.exposedOverrides[p];
        // The NaN that creation stores here equals nothing, which marks each parameter as changed
        // in the first update.
        runtime.changed[p] = !(runtime.values[p] == runtime.previousValues[p]);
    }
    PushGroups(definition, runtime);
    PushEffects(definition, runtime);
    // Must follow the pushes and the comparison, both of which depend on the difference from the
    // last update.
    std::memcpy(runtime.previousValues, runtime.values, sizeof(float) * parameters);

    AudioMixerRuntime::Group& top = runtime.groups[0];
    FaderState& detector = top.faders[0];
    // Anything playing below the root keeps the mixer awake. Otherwise it is suspended once the
    // level is under the threshold and the countdown has run out, which leaves time for tails such
    // as echoes.
    if (IsChannelGroupTreePlaying(top.channelGroup))
        SetMixerSuspended(runtime, false);
    else if ((detector.flags & kFaderFlagAutoSuspend) != 0 && detector.suspendLevel < suspendThreshold &&
             detector.suspendCountdown == 0)
    {
        // With -1 the test for 0 fails, so a suspended mixer is not suspended again on each
        // update.
        detector.suspendCountdown = -1;
        SetMixerSuspended(runtime, true);
    }
}

// Only sets up the transition; the values move with the next update. An unknown snapshot index is
// ignored.
void TransitionToSnapshot(const MixerDefinition& definition, AudioMixerRuntime& runtime, uint32_t snapshot,
    float duration)
{
    if (snapshot >= definition.SnapshotCount())
        return;
    // Starting from the current values, overrides included, lets a transition that interrupts
    // another one go on without a jump.
    std::memcpy(runtime.startValues, runtime.values, sizeof(float) * definition.ParameterCount());
    runtime.snapshot = snapshot;
    // A transition ends the frozen state, in which AdvanceValues would not look at the snapshot.
    runtime.frozen = false;
    runtime.progress = 0.0f;
    runtime.duration = duration;
}

// Switches processing for the whole mixer through the DSP head of the root group, and restarts the
// countdown when the mixer is already awake.
void SetMixerSuspended(AudioMixerRuntime& runtime, bool suspended)
{
    FMOD::ChannelGroup* top = runtime.groups[0].channelGroup;
    FMOD::DSP* head = nullptr;
    if (top == nullptr || !MIXER_KIT(top->getDSPHead(&head)) || head == nullptr)
        return;
    bool active = false;
    MIXER_KIT(head->getActive(&active));
    if (!suspended && active)
    {
        FMOD::System* system = nullptr;
        int rate = 48000;
        if (MIXER_KIT(head->getSystemObject(&system)) && system != nullptr)
            MIXER_KIT(system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
        // One second of frames at the output rate. While sounds play, each update sets it anew, so
        // the countdown really starts when the last one stops.
        runtime.groups[0].faders[0].suspendCountdown = rate;
    }
    MIXER_KIT(head->setActive(!suspended));
}

// Searches depth first and stops at the first group that holds a channel. A null group counts as
// silent.
bool IsChannelGroupTreePlaying(FMOD::ChannelGroup* group)
{
    if (group == nullptr)
        return false;
    int channels = 0;
    if (group->getNumChannels(&channels) == FMOD_OK && channels > 0)
        return true;
    int children = 0;
    group->getNumGroups(&children);
    for (int c = 0; c < children; ++c)
    {
        FMOD::ChannelGroup* child = nullptr;
        if (group->getGroup(c, &child) == FMOD_OK && IsChannelGroupTreePlaying(child))
            return true;
    }
    return false;
}

// Finds the channel group that sounds for this group should play into, comparing all four words of
// the guid. Returns null if no group has it.
FMOD::ChannelGroup* GetGroupOutput(const MixerDefinition& definition, const AudioMixerRuntime& runtime,
    const uint32_t guid[4])
{
    for (uint32_t g = 0; g < definition.GroupCount(); ++g)
    {
        const uint32_t* own = definition.Group(g).guid;
        // Muting works by routing: a muted group's sounds are sent to the muted channel group
        // instead of its own.
        if (own[0] == guid[0] && own[1] == guid[1] && own[2] == guid[2] && own[3] == guid[3])
            return runtime.groups[g].muted ? runtime.muteGroup : runtime.groups[g].channelGroup;
    }
    return nullptr;
}

// Moves the root, and with it the whole tree, from its present parent to `target`. With a null
// target the mixer stays where it is.
void RouteMixerOutput(AudioMixerRuntime& runtime, FMOD::ChannelGroup* target)
{
    if (target != nullptr && runtime.groups[0].channelGroup != nullptr)
        MIXER_KIT(target->addGroup(runtime.groups[0].channelGroup));
}

// Changes the flag alone. It takes effect when GetGroupOutput is asked for the output again. An
// index outside the list is ignored.
void SetGroupMuted(const MixerDefinition& definition, AudioMixerRuntime& runtime, uint32_t group, bool muted)
{
    if (group < definition.GroupCount())
        runtime.groups[group].muted = muted;
}

// For changes to the bypass flags of effects or groups, which the regular update does not notice
// because it looks at wet levels only.
void ApplyEffectBypass(const MixerDefinition& definition, AudioMixerRuntime& runtime)
{
    for (uint32_t e = 0; e < definition.EffectCount(); ++e)
        UpdateBypass(definition, runtime, e);
}

// Derives the muted flag of each group from the solo and mute flags in the definition. One solo
// anywhere makes the mute flags count for nothing.
void ApplyGroupStates(const MixerDefinition& definition, AudioMixerRuntime& runtime)
{
    const uint32_t count = definition.GroupCount();
    bool anySolo = false;
    for (uint32_t g = 0; g < count; ++g)
        anySolo = anySolo || definition.Group(g).solo != 0;
    // Parent chains end at group 0: the definition was validated at creation.
    for (uint32_t g = 0; g < count; ++g)
    {
        bool flagged = false;
        // A group inherits the flag from its ancestors. In a chain 0, 1, 2 with group 1 on solo,
        // group 2 finds it one step up and both stay audible, while group 0 is muted. With group 1
        // on mute instead, 1 and 2 are muted and 0 is not.
        for (int32_t at = int32_t(g); at >= 0 && !flagged; at = definition.Group(uint32_t(at)).parent)
            flagged = anySolo ? definition.Group(uint32_t(at)).solo != 0 : definition.Group(uint32_t(at)).mute != 0;
        // A flag found means audible under solo and muted otherwise. Muting a parent under solo
        // does not silence the soloed child, as only the output for the parent's own sounds
        // changes.
        SetGroupMuted(definition, runtime, g, anySolo ? !flagged : flagged);
    }
}
