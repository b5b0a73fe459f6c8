#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/FMOD/fmod.hpp"
#include "Runtime/Core/LinkedList.h"
#include "Runtime/Core/dynamic_array.h"

struct AudioDSPContext;
struct DSPEffectState;

// The engine's own effect format: what effects (the master DSP, spatializers,
// mixer effects, plug-ins) are written against. Each callback answers 0 on
// success.
typedef int (*DSPEffectStateCallback)(DSPEffectState* state);
typedef int (*DSPEffectProcessCallback)(DSPEffectState* state, float* inbuffer, float* outbuffer, unsigned int length,
    int inchannels, int outchannels);
typedef int (*DSPEffectPositionCallback)(DSPEffectState* state, unsigned int position);
typedef int (*DSPEffectSetFloatCallback)(DSPEffectState* state, int index, float value);
typedef int (*DSPEffectGetFloatCallback)(DSPEffectState* state, int index, float* value, char* valuestr);
typedef float (*DSPEffectDistanceAttenuationCallback)(DSPEffectState* state, float distanceIn, float attenuationIn,
    float* attenuationOut);

// One parameter of an effect.
struct DSPEffectParameter
{
    char name[16];
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultval;
    float displayscale;
    float displayexponent;
};

// Bits of DSPEffectDescription::flags.
enum : uint64_t
{
    kDSPEffectFlagAuxiliaryBuffer = 1u << 0,
    kDSPEffectFlagSpatializer = 1u << 1,
};

struct DSPEffectDescription
{
    uint32_t structsize;
    uint32_t paramstructsize;
    // Not read by this system.
    uint32_t apiversion;
    uint32_t pluginversion;
    uint32_t channels;
    uint32_t numparameters;
    uint64_t flags;
    char name[32];
    DSPEffectStateCallback create;
    DSPEffectStateCallback release;
    DSPEffectStateCallback reset;
    DSPEffectProcessCallback process;
    DSPEffectPositionCallback setposition;
    DSPEffectParameter* paramdefs;
    DSPEffectSetFloatCallback setfloatparameter;
    DSPEffectGetFloatCallback getfloatparameter;
    // Not called by this system.
    void* getfloatbuffer;
};

// The 32-bit layout's 100 and 56 bytes widen with the pointers.
static_assert(sizeof(DSPEffectParameter) == 64, "an effect parameter is 64 bytes on a 64-bit host");
static_assert(sizeof(DSPEffectDescription) == 136, "an effect description is 136 bytes on a 64-bit host");

// What a spatializer effect reads and writes: the listener and source
// matrices, the source's blend settings and the distance callback.
struct DSPEffectSpatializerData
{
    float listenermatrix[16];
    float sourcematrix[16];
    float spatialblend;
    float reverbzonemix;
    float spread;
    float stereopan;
    DSPEffectDistanceAttenuationCallback distanceattenuationcallback;
};
static_assert(sizeof(DSPEffectSpatializerData) == 38 * sizeof(float), "36 floats and the callback pointer");

class DSPEffectHolder;

// One per kit unit, passed to every callback of its effect. The fields up to
// `version` are the effect's view; the rest is the adapter's.
struct DSPEffectState
{
    static constexpr uint32_t kVersion = 0x10300;
    // Bits 0-1 come from the DSP context; bit 3 marks an auxiliary buffer.
    static constexpr uint32_t kFlagAuxiliaryBuffer = 1u << 3;

    uint32_t structsize;
    int32_t samplerate;
    uint64_t currdsptick;
    uint64_t prevdsptick;
    float* sidechainbuffer;
    void* effectdata;
    uint32_t flags;
    AudioDSPContext* hostcontext;
    DSPEffectSpatializerData* spatializerdata;
    uint32_t dspbuffersize;
    uint32_t version;

    DSPEffectHolder* holder;
    ListNode<DSPEffectState> ringNode;
    FMOD::DSP* dsp;
};

// An effect description made usable by the kit: the kit description that
// routes every kit callback to the effect's, with copies of the name,
// parameters and description strings. Shared by retain and release; freed
// at the last release. Allocated with the "Audio" label.
class DSPEffectHolder
{
public:
    static DSPEffectHolder* Create(const DSPEffectDescription& description);
    void Retain() { ++m_References; }
    void Release();

    const DSPEffectDescription& GetDescription() const { return m_Description; }
    FMOD_DSP_DESCRIPTION& GetKitDescription() { return m_KitDescription; }
    // True when the names agree within their 32 bytes.
    bool HasName(const char* name) const;

    // Through Create and Release only.
    explicit DSPEffectHolder(const DSPEffectDescription& description);
    ~DSPEffectHolder();

private:

    DSPEffectDescription m_Description;
    FMOD_DSP_DESCRIPTION m_KitDescription;
    dynamic_array<DSPEffectParameter> m_Parameters;
    dynamic_array<FMOD_DSP_PARAMETERDESC> m_KitParameters;
    dynamic_array<char*> m_Strings;
    std::atomic<int> m_References;
};

// An entry of the audio manager's effect list: a holder, and optionally the
// ring of its live units, which the entry releases when it goes.
class DSPEffectEntry
{
public:
    DSPEffectEntry(const DSPEffectDescription& description, bool trackInstances);
    ~DSPEffectEntry();
    DSPEffectEntry(const DSPEffectEntry&) = delete;
    DSPEffectEntry& operator=(const DSPEffectEntry&) = delete;

    DSPEffectHolder* holder;
    bool seen;
    // 0 for engine effects.
    FMOD_DSP_TYPE builtinType;
    bool trackInstances;
    List<DSPEffectState> instances;
};

// A kit unit for the entry's effect, or null (a failed creation frees its
// state). `effectData` and `auxiliaryBuffer` go into the unit's state.
FMOD::DSP* CreateDSP(DSPEffectEntry& entry, FMOD::System* system, void* effectData, float* auxiliaryBuffer);

// The effects the native plug-ins offer, merged into the audio manager's
// effect list: entries seen again stay, new names are added with instance
// tracking, entries no longer offered are removed. None with audio disabled.
DSPEffectEntry** EnumerateEffects(int& count);
// The enumerated entries whose effect is a spatializer.
void GetSpatializerEffects(dynamic_array<DSPEffectEntry*>& out);
