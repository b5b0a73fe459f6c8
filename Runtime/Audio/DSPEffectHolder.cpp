/*
 * Adapts effects written against the engine's own callback format to FMOD DSP units, and keeps the
 * audio manager's effect list in step with what the plug-ins offer. A holder pairs a private copy
 * of the effect description with a kit description whose callbacks are the Kit functions here.
 * CreateDSP hangs a fresh state on the new unit as user data; each Kit function recovers that
 * state, finds the effect through its holder and forwards the call. Both the list entry and each
 * state hold a reference on the holder, so a description outlives the units that use it.
 */
#include "Runtime/Audio/DSPEffectHolder.h"

#include <cstring>

#include "Runtime/Audio/AudioDSPContext.h"
#include "Runtime/Audio/AudioEffectProviderHooks.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/MemoryManager.h"

namespace
{
// Copies a fixed-size name and always terminates it.
template<size_t N, size_t M>
void CopyFixedName(char (&out)[N], const char (&in)[M])
{
    // The last byte of the shorter array is left out, so an unterminated source is cut instead of
    // overrun. With a 32-byte target and a 16-byte source, 15 bytes are copied and the remaining
    // 17 are zeroed.
    constexpr size_t n = (N < M ? N : M) - 1;
    std::memcpy(out, in, n);
    std::memset(out + n, 0, N - n);
}

// Null for a missing handle, a missing unit or a failed query, and also once KitRelease has
// cleared the user data. The callbacks turn null into an invalid-handle error before touching the
// state.
DSPEffectState* StateOf(FMOD_DSP_STATE* kitState)
{
    if (kitState == nullptr)
        return nullptr;
    void* userData = nullptr;
    FMOD::DSP* unit = reinterpret_cast<FMOD::DSP*>(kitState->instance);
    if (unit == nullptr || unit->getUserData(&userData) != FMOD_OK)
        return nullptr;
    return static_cast<DSPEffectState*>(userData);
}

void RefreshFromContext(DSPEffectState& state)
{
    const AudioDSPContext& context = GetAudioDSPContext();
    state.samplerate = context.sampleRate.load(std::memory_order_relaxed);
    state.currdsptick = context.dspClock.load(std::memory_order_relaxed);
    state.dspbuffersize = uint32_t(context.dspBufferSize.load(std::memory_order_relaxed));
    // Only bits 0-1 follow the context; the higher bits belong to the unit and must survive each
    // refresh. State flags 9 (bits 3 and 0) with context flags 2 give 10: bit 3 is kept, the low
    // bits are replaced.
    state.flags = (state.flags & ~3u) | (context.flags.load(std::memory_order_relaxed) & 3u);
}

// A non-zero answer of the effect is "unsupported" to the kit.
FMOD_RESULT EffectResult(int answer)
{
    return answer != 0 ? FMOD_ERR_UNSUPPORTED : FMOD_OK;
}

void FreeState(DSPEffectState* state)
{
    if (state->spatializerdata != nullptr)
        KEMRA_FREE(kMemAudio, state->spatializerdata);
    // The ring node lives inside the state, so it has to leave the entry's list before the memory
    // goes.
    state->ringNode.RemoveFromList();
    // This may be the last reference and delete the holder, so callers must be finished with its
    // description.
    if (state->holder != nullptr)
        state->holder->Release();
    KEMRA_DELETE(state, kMemAudio);
}

FMOD_RESULT KitCreate(FMOD_DSP_STATE* kitState)
{
    DSPEffectState* state = StateOf(kitState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    RefreshFromContext(*state);
    // The entry's destructor releases units through this pointer; until it is set, the state
    // counts as having no unit.
    state->dsp = reinterpret_cast<FMOD::DSP*>(kitState->instance);
    const DSPEffectDescription& description = state->holder->GetDescription();
    // Allocated ahead of the effect's own create callback, so that callback already finds the
    // block in place.
    if ((description.flags & kDSPEffectFlagSpatializer) != 0 && state->spatializerdata == nullptr)
    {
        void* memory = KEMRA_MALLOC(kMemAudio, sizeof(DSPEffectSpatializerData));
        std::memset(memory, 0, sizeof(DSPEffectSpatializerData));
        DSPEffectSpatializerData* data = static_cast<DSPEffectSpatializerData*>(memory);
        for (int i = 0; i < 4; ++i)
        {
            // Index i * 5 walks the diagonal of a 4x4 matrix (0, 5, 10, 15), which makes both
            // matrices identity; the other fields stay zero and the distance callback null.
            data->listenermatrix[i * 5] = 1.0f;
            data->sourcematrix[i * 5] = 1.0f;
        }
        state->spatializerdata = data;
    }
    FMOD_RESULT result = FMOD_OK;
    if (description.create != nullptr)
        result = EffectResult(description.create(state));
    kitState->plugindata = state;
    return result;
}

FMOD_RESULT KitRelease(FMOD_DSP_STATE* kitState)
{
    DSPEffectState* state = StateOf(kitState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // Cleared first, so a later lookup on this unit yields null and not a freed state.
    reinterpret_cast<FMOD::DSP*>(kitState->instance)->setUserData(nullptr);
    const DSPEffectDescription& description = state->holder->GetDescription();
    FMOD_RESULT result = FMOD_OK;
    if (description.release != nullptr)
        result = EffectResult(description.release(state));
    // Has to follow the effect's release callback: that callback still uses the state, and the
    // description it was read from may go with the holder.
    FreeState(state);
    kitState->plugindata = nullptr;
    return result;
}

FMOD_RESULT KitReset(FMOD_DSP_STATE* kitState)
{
    DSPEffectState* state = StateOf(kitState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    const DSPEffectDescription& description = state->holder->GetDescription();
    return description.reset != nullptr ? EffectResult(description.reset(state)) : FMOD_OK;
}

FMOD_RESULT KitSetPosition(FMOD_DSP_STATE* kitState, unsigned int position)
{
    DSPEffectState* state = StateOf(kitState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    const DSPEffectDescription& description = state->holder->GetDescription();
    return description.setposition != nullptr ? EffectResult(description.setposition(state, position)) : FMOD_OK;
}

FMOD_RESULT KitSetParameter(FMOD_DSP_STATE* kitState, int index, float value)
{
    DSPEffectState* state = StateOf(kitState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    const DSPEffectDescription& description = state->holder->GetDescription();
    return description.setfloatparameter != nullptr ? EffectResult(description.setfloatparameter(state, index, value))
                                                    : FMOD_OK;
}

FMOD_RESULT KitGetParameter(FMOD_DSP_STATE* kitState, int index, float* value, char* valuestr)
{
    DSPEffectState* state = StateOf(kitState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    const DSPEffectDescription& description = state->holder->GetDescription();
    // Without a getter the call succeeds and leaves value and valuestr as the caller passed them.
    return description.getfloatparameter != nullptr
               ? EffectResult(description.getfloatparameter(state, index, value, valuestr))
               : FMOD_OK;
}

FMOD_RESULT KitRead(FMOD_DSP_STATE* kitState, float* in, float* out, unsigned int length, int inchannels,
    int outchannels)
{
    DSPEffectState* state = StateOf(kitState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // Must come before the contiguity test, which compares the fresh clock with the one stored by
    // the previous block.
    RefreshFromContext(*state);
    const bool auxiliary = (state->flags & DSPEffectState::kFlagAuxiliaryBuffer) != 0 && state->sidechainbuffer != nullptr;
    // Sized by the output channels: 1024 frames in stereo take 1024 * 2 * 4 = 8192 bytes. The
    // buffer given to CreateDSP must be at least this large.
    const size_t auxiliaryBytes = size_t(length) * size_t(outchannels) * sizeof(float);
    // After a skipped block (a pause) the buffer holds stale audio: clear it
    // first; otherwise clear it after use for the next block.
    const bool contiguous = state->currdsptick == state->prevdsptick + length;
    // With a previous tick of 4096 and 1024 frames, a clock of 5120 is contiguous, while 8192
    // means blocks were skipped. One of the two clears runs per call, not both.
    if (auxiliary && !contiguous)
        std::memset(state->sidechainbuffer, 0, auxiliaryBytes);
    const DSPEffectDescription& description = state->holder->GetDescription();
    FMOD_RESULT result = FMOD_OK;
    if (description.process != nullptr)
        result = EffectResult(description.process(state, in, out, length, inchannels, outchannels));
    if (auxiliary && contiguous)
        std::memset(state->sidechainbuffer, 0, auxiliaryBytes);
    // Stored even when the effect reported an error, so one failed block does not make the next
    // one look like a gap.
    state->prevdsptick = state->currdsptick;
    return result;
}
}

DSPEffectHolder* DSPEffectHolder::Create(const DSPEffectDescription& description)
{
    // The new holder starts with one reference, which belongs to the caller.
    return KEMRA_NEW(DSPEffectHolder, kMemAudio)(description);
}

DSPEffectHolder::DSPEffectHolder(const DSPEffectDescription& description)
    : m_Description(description), m_Parameters(kMemAudio), m_KitParameters(kMemAudio), m_Strings(kMemAudio),
      m_References(1)
{
    // The member copy took the name as it came; this pass guarantees the terminator that later
    // readers of the name rely on.
    CopyFixedName(m_Description.name, description.name);
    std::memset(&m_KitDescription, 0, sizeof(m_KitDescription));
    CopyFixedName(m_KitDescription.name, m_Description.name);
    m_KitDescription.create = &KitCreate;
    m_KitDescription.release = &KitRelease;
    m_KitDescription.reset = &KitReset;
    m_KitDescription.read = &KitRead;
    m_KitDescription.setposition = &KitSetPosition;
    m_KitDescription.setparameter = &KitSetParameter;
    m_KitDescription.getparameter = &KitGetParameter;

    // A count without a parameter table is treated as no parameters.
    const uint32_t count = description.paramdefs != nullptr ? description.numparameters : 0;
    // Both tables get their final size here, before their addresses go into the descriptions
    // below; resizing them later would leave those pointers dangling. The elements start
    // uninitialized, so the loop has to fill every field.
    m_Parameters.resize_uninitialized(count);
    m_KitParameters.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        DSPEffectParameter& parameter = m_Parameters[i];
        parameter = description.paramdefs[i];
        CopyFixedName(parameter.name, description.paramdefs[i].name);
        CopyFixedName(parameter.unit, description.paramdefs[i].unit);
        char* text = nullptr;
        if (parameter.description != nullptr)
        {
            const size_t length = std::strlen(parameter.description);
            // One copy of the text serves both tables and is freed once, through m_Strings. The
            // plug-in's own string need not outlive this constructor; a null description stays
            // null.
            text = static_cast<char*>(KEMRA_MALLOC(kMemAudio, length + 1));
            std::memcpy(text, parameter.description, length + 1);
            m_Strings.push_back(text);
        }
        parameter.description = text;
        FMOD_DSP_PARAMETERDESC& kit = m_KitParameters[i];
        kit.min = parameter.min;
        kit.max = parameter.max;
        kit.defaultval = parameter.defaultval;
        CopyFixedName(kit.name, parameter.name);
        CopyFixedName(kit.label, parameter.unit);
        kit.description = text;
    }
    m_Description.numparameters = count;
    m_Description.paramdefs = count > 0 ? m_Parameters.data() : nullptr;
    m_KitDescription.numparameters = int(count);
    m_KitDescription.paramdesc = count > 0 ? m_KitParameters.data() : nullptr;
}

DSPEffectHolder::~DSPEffectHolder()
{
    for (char* text : m_Strings)
        KEMRA_FREE(kMemAudio, text);
}

void DSPEffectHolder::Release()
{
    // An entry with two live units accounts for three references; whoever drops the last one
    // deletes the holder, so nothing may touch it afterwards.
    if (--m_References == 0)
        KEMRA_DELETE(this, kMemAudio);
}

bool DSPEffectHolder::HasName(const char* name) const
{
    return std::strncmp(m_Description.name, name, sizeof(m_Description.name)) == 0;
}

// The holder's initial reference becomes the entry's. An entry starts unseen, so code that adds
// one during an enumeration must mark it, or the sweep removes it.
DSPEffectEntry::DSPEffectEntry(const DSPEffectDescription& description, bool track)
    : holder(DSPEffectHolder::Create(description)), seen(false), builtinType(0), trackInstances(track)
{
}

DSPEffectEntry::~DSPEffectEntry()
{
    // Releasing a unit runs its release callback, which unlinks its state.
    while (!instances.empty())
    {
        DSPEffectState* state = instances.begin()->GetData();
        FMOD::DSP* dsp = state->dsp;
        // A state without a unit, or whose unit refuses release, would stay in the ring and keep
        // this loop running, so it is freed directly.
        if (dsp == nullptr || dsp->release() != FMOD_OK)
            FreeState(state);
    }
    // Untracked units may still be alive; their own references keep the holder until they are
    // released.
    holder->Release();
}

FMOD::DSP* CreateDSP(DSPEffectEntry& entry, FMOD::System* system, void* effectData, float* auxiliaryBuffer)
{
    FMOD::DSP* dsp = nullptr;
    // Built-in types have no engine state, so effectData and auxiliaryBuffer are ignored for them.
    if (entry.builtinType != 0)
        return system->createDSPByType(entry.builtinType, &dsp) == FMOD_OK ? dsp : nullptr;

    DSPEffectState* state = KEMRA_NEW(DSPEffectState, kMemAudio)();
    // Stops at holder because the ring node behind it has already been constructed and must not be
    // overwritten. The fields from there on are set one by one.
    std::memset(static_cast<void*>(state), 0, offsetof(DSPEffectState, holder));
    state->structsize = sizeof(DSPEffectState);
    state->version = DSPEffectState::kVersion;
    state->hostcontext = &GetAudioDSPContext();
    state->effectdata = effectData;
    state->sidechainbuffer = auxiliaryBuffer;
    if ((entry.holder->GetDescription().flags & kDSPEffectFlagAuxiliaryBuffer) != 0)
        state->flags |= DSPEffectState::kFlagAuxiliaryBuffer;
    state->holder = entry.holder;
    state->dsp = nullptr;
    state->ringNode.SetData(state);
    // Balanced by the Release in FreeState.
    entry.holder->Retain();
    if (entry.trackInstances)
        entry.instances.push_back(state->ringNode);

    FMOD_DSP_DESCRIPTION& description = entry.holder->GetKitDescription();
    // The kit description is shared by all units of this effect, so the user data is set anew for
    // each creation, and two creations from one holder must not overlap. The state has to be
    // complete by now, as KitCreate reads it.
    description.userdata = state;
    if (system->createDSP(&description, &dsp) != FMOD_OK)
    {
        // A unit whose create failed never ran its release: free the state here.
        if (dsp == nullptr)
            FreeState(state);
        return nullptr;
    }
    return dsp;
}

DSPEffectEntry** EnumerateEffects(int& count)
{
    count = 0;
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled())
        return nullptr;
    dynamic_array<DSPEffectEntry*>& effects = manager->GetEffectList();
    // Built-in entries count as seen from the start, so the sweep below keeps them; the others
    // must be offered again.
    for (DSPEffectEntry* entry : effects)
        entry->seen = entry->builtinType != 0;
    // Both hooks are needed. If either is missing, no provider is asked and every entry that isn't
    // built-in is removed.
    const AudioEffectProviderHooks& providers = GetAudioEffectProviderHooks();
    const int providerCount =
        providers.getProviderCount != nullptr && providers.getAudioDefinitions != nullptr ? providers.getProviderCount() : 0;
    for (int plugin = 0; plugin < providerCount; ++plugin)
    {
        void* definitions = nullptr;
        const int offered = providers.getAudioDefinitions(plugin, &definitions);
        const DSPEffectDescription* descriptions = static_cast<const DSPEffectDescription*>(definitions);
        for (int i = 0; descriptions != nullptr && i < offered; ++i)
        {
            // The search includes entries added earlier in this pass, so a name offered by two
            // plug-ins gets one entry, with the first description. An entry already listed keeps
            // its old description too.
            bool known = false;
            for (DSPEffectEntry* entry : effects)
                if (entry->holder->HasName(descriptions[i].name))
                    entry->seen = known = true;
            if (!known)
            {
                DSPEffectEntry* entry = KEMRA_NEW(DSPEffectEntry, kMemAudio)(descriptions[i], true);
                entry->seen = true;
                effects.push_back(entry);
            }
        }
    }
    for (size_t i = 0; i < effects.size();)
    {
        if (effects[i]->seen)
        {
            ++i;
            continue;
        }
        // Deleting the entry also releases its tracked units. The last entry then fills the gap
        // and the index stays put so that it is checked too: dropping A from A, B, C leaves C, B
        // and looks at C next. List order is therefore not stable.
        KEMRA_DELETE(effects[i], kMemAudio);
        effects[i] = effects.back();
        effects.pop_back();
    }
    count = int(effects.size());
    // Points into the manager's own list, so it holds only until that list next changes.
    return effects.data();
}

void GetSpatializerEffects(dynamic_array<DSPEffectEntry*>& out)
{
    // The collected pointers are borrowed from the effect list; a later enumeration may delete the
    // entries behind them.
    out.clear();
    int count = 0;
    DSPEffectEntry** entries = EnumerateEffects(count);
    for (int i = 0; i < count; ++i)
        if ((entries[i]->holder->GetDescription().flags & kDSPEffectFlagSpatializer) != 0)
            out.push_back(entries[i]);
}
