#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The compiled form of one mixer: a single relocatable block (it may be
// copied or mapped anywhere) whose arrays are reached through 32-bit offsets
// relative to the offset field itself. Every record is 4-byte aligned.
//
// Layout: MixerDefinitionHeader, then the arrays in the order of its fields.
// Readers check the block with ValidateMixerDefinition before any other use.

// An offset from its own address; 0 means "no array".
template<class T>
struct MixerRelativeArray
{
    int32_t offset;
    const T* Get() const
    {
        return offset == 0 ? nullptr
                           : reinterpret_cast<const T*>(reinterpret_cast<const char*>(this) + offset);
    }
};

struct MixerGroupRecord
{
    int32_t parent;
    uint32_t volumeParameter;
    uint32_t pitchParameter;
    uint8_t mute;
    uint8_t solo;
    uint8_t bypassEffects;
    uint8_t padding;
    uint32_t guid[4];
};

struct MixerEffectRecord
{
    int32_t type;
    uint32_t group;
    int32_t sendTarget;
    int32_t wetParameter;
    int32_t drySource;
    uint8_t bypass;
    uint8_t padding[3];
    uint32_t parameterCount;
    MixerRelativeArray<uint32_t> parameters;
};

struct MixerCurveOverride
{
    uint32_t parameter;
    int32_t curve;
};

struct MixerSnapshotRecord
{
    MixerRelativeArray<float> values;
    int32_t curve;
    uint32_t overrideCount;
    MixerRelativeArray<MixerCurveOverride> overrides;
};

struct MixerDefinitionHeader
{
    static constexpr uint32_t kMagic = 0x5844584d; // "MXDX"

    uint32_t magic;
    uint32_t size;
    uint32_t groupCount;
    MixerRelativeArray<MixerGroupRecord> groups;
    uint32_t groupNamesSize;
    MixerRelativeArray<char> groupNames;
    uint32_t effectCount;
    MixerRelativeArray<MixerEffectRecord> effects;
    uint32_t sharedBufferCount;
    uint32_t parameterCount;
    uint32_t snapshotCount;
    MixerRelativeArray<MixerSnapshotRecord> snapshots;
    uint32_t exposedCount;
    MixerRelativeArray<uint32_t> exposed;
    uint32_t pluginNameCount;
    uint32_t pluginNamesSize;
    MixerRelativeArray<char> pluginNames;
};

// Effect type codes below 1.
enum MixerEffectType : int32_t
{
    kMixerEffectDuckVolume = -5,
    kMixerEffectReceive = -4,
    kMixerEffectSend = -3,
    kMixerEffectEmbeddedFader = -2,
    kMixerEffectPluginBase = 1000,
};

// A read view over a block. Borrows the block, which must outlive the view.
class MixerDefinition
{
public:
    MixerDefinition() : m_Header(nullptr) {}
    explicit MixerDefinition(const void* block) : m_Header(static_cast<const MixerDefinitionHeader*>(block)) {}

    const MixerDefinitionHeader& Header() const { return *m_Header; }
    uint32_t GroupCount() const { return m_Header->groupCount; }
    const MixerGroupRecord& Group(uint32_t index) const { return m_Header->groups.Get()[index]; }
    uint32_t EffectCount() const { return m_Header->effectCount; }
    const MixerEffectRecord& Effect(uint32_t index) const { return m_Header->effects.Get()[index]; }
    uint32_t ParameterCount() const { return m_Header->parameterCount; }
    uint32_t SnapshotCount() const { return m_Header->snapshotCount; }
    const MixerSnapshotRecord& Snapshot(uint32_t index) const { return m_Header->snapshots.Get()[index]; }
    uint32_t ExposedCount() const { return m_Header->exposedCount; }
    uint32_t Exposed(uint32_t index) const { return m_Header->exposed.Get()[index]; }
    uint32_t PluginNameCount() const { return m_Header->pluginNameCount; }
    // Entry `index` of a list of consecutive zero-terminated strings; null
    // outside the list.
    const char* GroupName(uint32_t index) const;
    const char* PluginName(uint32_t index) const;

private:
    const MixerDefinitionHeader* m_Header;
};

// Empty when the block can be used: every array inside the block, every
// index inside its array, every parent chain ending at group 0 (the only
// group without a parent), and at least one snapshot. Otherwise the reason.
std::string ValidateMixerDefinition(const void* block, size_t size);

// The plain description a mixer asset is written from.
struct MixerGroupDescription
{
    std::string name;
    int32_t parent = -1;
    uint32_t volumeParameter = 0;
    uint32_t pitchParameter = 0;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;
    uint32_t guid[4] = {};
};

struct MixerEffectDescription
{
    int32_t type = 0;
    uint32_t group = 0;
    int32_t sendTarget = -1;
    int32_t wetParameter = -1;
    int32_t drySource = -1;
    bool bypass = false;
    std::vector<uint32_t> parameters;
};

struct MixerSnapshotDescription
{
    std::vector<float> values;
    int32_t curve = 0;
    std::vector<MixerCurveOverride> overrides;
};

// Writes the block of a description. Writes what it is given: checking is
// ValidateMixerDefinition's, so a damaged description can be built for tests.
class MixerDefinitionBuilder
{
public:
    std::vector<MixerGroupDescription> groups;
    std::vector<MixerEffectDescription> effects;
    std::vector<MixerSnapshotDescription> snapshots;
    std::vector<uint32_t> exposed;
    std::vector<std::string> pluginNames;
    uint32_t parameterCount = 0;
    uint32_t sharedBufferCount = 0;

    // The block, as 32-bit words so that it is aligned.
    std::vector<uint32_t> Build() const;
};
