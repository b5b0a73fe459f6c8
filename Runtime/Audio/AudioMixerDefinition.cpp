/*
 * Reads, checks and writes the relocatable block that holds a compiled mixer.
 * MixerDefinitionBuilder::Build lays records out through BlockWriter, which stores each array
 * reference as a distance from its own field, so the block can move without patching.
 * ValidateMixerDefinition goes the other way, proving that arrays and indices stay in range before
 * the unchecked accessors of MixerDefinition are used on them. Its checks run from the header
 * inwards, since each stage reads through arrays that an earlier one has accepted.
 */
#include "Runtime/Audio/AudioMixerDefinition.h"

#include <cstring>

namespace
{
// Finds a name by stepping over `index` terminators, so the cost grows with the position in the
// list. For "A", "BC" stored in 5 bytes, index 1 finds the first zero at 1 and returns the text at
// 2; index 2 finds the zero at 4, moves to 5, which is the size, and gives null.
const char* NameAt(const char* names, uint32_t size, uint32_t index)
{
    if (names == nullptr)
        return nullptr;
    uint32_t at = 0;
    for (uint32_t n = 0; n < index; ++n)
    {
        const void* end = std::memchr(names + at, 0, size - at);
        if (end == nullptr)
            return nullptr;
        at = uint32_t(static_cast<const char*>(end) - names) + 1;
        if (at >= size)
            return nullptr;
    }
    // The name itself must end inside the list too, or a caller treating it as a C string would
    // read past it.
    return std::memchr(names + at, 0, size - at) != nullptr ? names + at : nullptr;
}

// Appends records to a growing block and points offset fields at them.
class BlockWriter
{
public:
    // Grows the block by `bytes` rounded up to a multiple of 4, so 5 bytes take 8 and the next
    // record stays aligned. New bytes are zero, which leaves unlinked array fields reading as "no
    // array". The result is an offset, not a pointer, because a later resize may move the storage.
    size_t Reserve(size_t bytes)
    {
        const size_t at = m_Bytes.size();
        m_Bytes.resize(at + ((bytes + 3) & ~size_t(3)), 0);
        return at;
    }
    size_t Append(const void* data, size_t bytes)
    {
        const size_t at = Reserve(bytes);
        // An empty vector may hand over a null pointer, which memcpy must not receive even for
        // zero bytes.
        if (bytes > 0)
            std::memcpy(m_Bytes.data() + at, data, bytes);
        return at;
    }
    // Writes at `field` (an offset field inside the record at `record`) the
    // distance to `target`; nothing for an empty array.
    void Link(size_t record, size_t fieldOffset, size_t target, size_t count)
    {
        // Appending an empty array returns the current end of the block, where something else may
        // be written next; leaving the field 0 keeps it from pointing there.
        if (count == 0)
            return;
        const size_t field = record + fieldOffset;
        // Measured from the field, not from the record or the block. The groups field lies at byte
        // 12 of the 68-byte header, so an array placed at 68 gets the offset 68 - 12 = 56.
        const int32_t offset = int32_t(int64_t(target) - int64_t(field));
        std::memcpy(m_Bytes.data() + field, &offset, sizeof(offset));
    }
    void Put32(size_t at, uint32_t value) { std::memcpy(m_Bytes.data() + at, &value, sizeof(value)); }
    std::vector<uint32_t> Words() const
    {
        // Reserve keeps the size a multiple of 4, so the division drops no bytes.
        std::vector<uint32_t> words(m_Bytes.size() / 4);
        std::memcpy(words.data(), m_Bytes.data(), m_Bytes.size());
        return words;
    }
    size_t Size() const { return m_Bytes.size(); }

private:
    std::vector<uint8_t> m_Bytes;
};

// Ends each name with a zero, the last one included, as NameAt requires. A name containing a zero
// byte would read back as two entries and shift those after it.
std::string JoinNames(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names)
    {
        joined += name;
        joined.push_back('\0');
    }
    return joined;
}

// True when `count` records of `T` at the array lie inside the block.
template<class T>
bool Inside(const MixerRelativeArray<T>& array, size_t count, const void* block, size_t size)
{
    // An empty array passes whatever its offset holds, so callers must not read through it when
    // the count is 0.
    if (count == 0)
        return true;
    if (array.offset == 0)
        return false;
    const char* base = static_cast<const char*>(block);
    // Adds the field's own position to its offset: a field at 12 holding 56 starts at 68, and two
    // 32-byte group records then end at 132, which must not exceed `size`. The sums are 64-bit so
    // that a huge count cannot wrap round to a small end. `array` must itself lie inside the
    // block.
    const int64_t start = int64_t(reinterpret_cast<const char*>(&array) - base) + array.offset;
    return start >= 0 && start % 4 == 0 && uint64_t(start) + uint64_t(count) * sizeof(T) <= size;
}

std::string ValidateGroups(const MixerDefinition& definition)
{
    const uint32_t groups = definition.GroupCount();
    const uint32_t parameters = definition.ParameterCount();
    if (groups == 0)
        return "the mixer has no groups";
    // NameAt walks from the start, so finding the last name proves that the earlier ones exist as
    // well.
    if (definition.GroupName(groups - 1) == nullptr)
        return "the group names are short";
    for (uint32_t g = 0; g < groups; ++g)
    {
        const MixerGroupRecord& group = definition.Group(g);
        if (group.volumeParameter >= parameters || group.pitchParameter >= parameters)
            return "group " + std::to_string(g) + " names a parameter out of range";
        // Both directions are tested: group 0 must have parent -1, and no other group may.
        if ((g == 0) != (group.parent == -1))
            return "group " + std::to_string(g) + " has a wrong parent";
        // A chain longer than the group count repeats a group: a cycle.
        int32_t at = int32_t(g);
        // Climbs until it reaches group 0. With three groups where 1 and 2 are each other's
        // parent, the climb from 1 goes 2, 1, 2 and is refused at step 3. The range test on
        // `parent` comes before it is used as the next index.
        for (uint32_t steps = 0; at > 0; ++steps)
        {
            const int32_t parent = definition.Group(uint32_t(at)).parent;
            if (parent < 0 || uint32_t(parent) >= groups || steps >= groups)
                return "the parents of group " + std::to_string(g) + " do not lead to the top group";
            at = parent;
        }
    }
    return {};
}

// Accepts -1 as "none"; other negative values are refused before the cast could turn them into
// large indices.
bool OptionalIndex(int32_t index, uint32_t count) { return index == -1 || (index >= 0 && uint32_t(index) < count); }

std::string ValidateEffects(const MixerDefinition& definition, const void* block, size_t size)
{
    const uint32_t effects = definition.EffectCount();
    const uint32_t parameters = definition.ParameterCount();
    for (uint32_t e = 0; e < effects; ++e)
    {
        const MixerEffectRecord& effect = definition.Effect(e);
        const std::string which = "effect " + std::to_string(e);
        if (effect.group >= definition.GroupCount())
            return which + " names a group out of range";
        if (!OptionalIndex(effect.sendTarget, effects) || !OptionalIndex(effect.drySource, effects))
            return which + " names an effect out of range";
        if (!OptionalIndex(effect.wetParameter, parameters))
            return which + " names a parameter out of range";
        // Has to pass before the loop below reads the list.
        if (!Inside(effect.parameters, effect.parameterCount, block, size))
            return which + " has its parameter list outside the block";
        for (uint32_t p = 0; p < effect.parameterCount; ++p)
            if (effect.parameters.Get()[p] >= parameters)
                return which + " names a parameter out of range";
    }
    return {};
}

std::string ValidateSnapshots(const MixerDefinition& definition, const void* block, size_t size)
{
    const uint32_t parameters = definition.ParameterCount();
    if (definition.SnapshotCount() == 0)
        return "the mixer has no snapshots";
    for (uint32_t s = 0; s < definition.SnapshotCount(); ++s)
    {
        const MixerSnapshotRecord& snapshot = definition.Snapshot(s);
        // The record stores no count for its values: there must be one per mixer parameter, so the
        // definition's parameter count sets the length.
        if (!Inside(snapshot.values, parameters, block, size) ||
            !Inside(snapshot.overrides, snapshot.overrideCount, block, size))
            return "snapshot " + std::to_string(s) + " lies outside the block";
        for (uint32_t o = 0; o < snapshot.overrideCount; ++o)
            if (snapshot.overrides.Get()[o].parameter >= parameters)
                return "snapshot " + std::to_string(s) + " names a parameter out of range";
    }
    for (uint32_t x = 0; x < definition.ExposedCount(); ++x)
        if (definition.Exposed(x) >= parameters)
            return "exposed parameter " + std::to_string(x) + " is out of range";
    return {};
}
}

const char* MixerDefinition::GroupName(uint32_t index) const
{
    return NameAt(m_Header->groupNames.Get(), m_Header->groupNamesSize, index);
}

const char* MixerDefinition::PluginName(uint32_t index) const
{
    // Group names have no such test and depend on NameAt reaching the end of the list.
    if (index >= m_Header->pluginNameCount)
        return nullptr;
    return NameAt(m_Header->pluginNames.Get(), m_Header->pluginNamesSize, index);
}

std::string ValidateMixerDefinition(const void* block, size_t size)
{
    // A misaligned block is refused with the same reason as a short one, since the records are
    // read in place as 32-bit fields.
    if (block == nullptr || size < sizeof(MixerDefinitionHeader) || reinterpret_cast<uintptr_t>(block) % 4 != 0)
        return "the block is too short";
    const MixerDefinition definition(block);
    const MixerDefinitionHeader& header = definition.Header();
    // The stored size may be smaller than the buffer, so trailing bytes are accepted. The array
    // checks below use the caller's `size` as their limit.
    if (header.magic != MixerDefinitionHeader::kMagic || header.size > size)
        return "the block is not a mixer definition";
    if (!Inside(header.groups, header.groupCount, block, size) ||
        !Inside(header.groupNames, header.groupNamesSize, block, size) ||
        !Inside(header.effects, header.effectCount, block, size) ||
        !Inside(header.snapshots, header.snapshotCount, block, size) ||
        !Inside(header.exposed, header.exposedCount, block, size) ||
        !Inside(header.pluginNames, header.pluginNamesSize, block, size))
        return "an array lies outside the block";
    // The first reason found is returned and the later stages are skipped, because they index the
    // groups and effects already checked.
    std::string reason = ValidateGroups(definition);
    if (reason.empty())
        reason = ValidateEffects(definition, block, size);
    if (reason.empty())
        reason = ValidateSnapshots(definition, block, size);
    return reason;
}

std::vector<uint32_t> MixerDefinitionBuilder::Build() const
{
    BlockWriter writer;
    // Reserved first, so the header sits at offset 0; its links and sizes are filled in as the
    // arrays are placed.
    const size_t header = writer.Reserve(sizeof(MixerDefinitionHeader));
    writer.Put32(header + offsetof(MixerDefinitionHeader, magic), MixerDefinitionHeader::kMagic);
    writer.Put32(header + offsetof(MixerDefinitionHeader, groupCount), uint32_t(groups.size()));
    writer.Put32(header + offsetof(MixerDefinitionHeader, effectCount), uint32_t(effects.size()));
    writer.Put32(header + offsetof(MixerDefinitionHeader, sharedBufferCount), sharedBufferCount);
    writer.Put32(header + offsetof(MixerDefinitionHeader, parameterCount), parameterCount);
    writer.Put32(header + offsetof(MixerDefinitionHeader, snapshotCount), uint32_t(snapshots.size()));
    writer.Put32(header + offsetof(MixerDefinitionHeader, exposedCount), uint32_t(exposed.size()));
    writer.Put32(header + offsetof(MixerDefinitionHeader, pluginNameCount), uint32_t(pluginNames.size()));

    std::vector<MixerGroupRecord> groupRecords;
    std::vector<std::string> names;
    for (const MixerGroupDescription& group : groups)
    {
        // Value-initialised so that the padding byte is zero and equal descriptions give equal
        // blocks.
        MixerGroupRecord record{};
        record.parent = group.parent;
        record.volumeParameter = group.volumeParameter;
        record.pitchParameter = group.pitchParameter;
        record.mute = group.mute;
        record.solo = group.solo;
        record.bypassEffects = group.bypassEffects;
        std::memcpy(record.guid, group.guid, sizeof(record.guid));
        groupRecords.push_back(record);
        names.push_back(group.name);
    }
    const size_t groupsAt = writer.Append(groupRecords.data(), groupRecords.size() * sizeof(MixerGroupRecord));
    writer.Link(header, offsetof(MixerDefinitionHeader, groups), groupsAt, groupRecords.size());
    const std::string groupNames = JoinNames(names);
    const size_t groupNamesAt = writer.Append(groupNames.data(), groupNames.size());
    // Counts the terminators but not the alignment bytes Append may add after them.
    writer.Put32(header + offsetof(MixerDefinitionHeader, groupNamesSize), uint32_t(groupNames.size()));
    writer.Link(header, offsetof(MixerDefinitionHeader, groupNames), groupNamesAt, groupNames.size());

    // All records are reserved before any parameter list is appended, because Effect(index) needs
    // them side by side. With two effects the records take 64 bytes and the first list starts at
    // 64; record 0 has its field at 28, so a non-empty list gets the offset 36.
    const size_t effectsAt = writer.Reserve(effects.size() * sizeof(MixerEffectRecord));
    writer.Link(header, offsetof(MixerDefinitionHeader, effects), effectsAt, effects.size());
    for (size_t e = 0; e < effects.size(); ++e)
    {
        const MixerEffectDescription& effect = effects[e];
        const size_t record = effectsAt + e * sizeof(MixerEffectRecord);
        writer.Put32(record + offsetof(MixerEffectRecord, type), uint32_t(effect.type));
        writer.Put32(record + offsetof(MixerEffectRecord, group), effect.group);
        // The cast keeps the bit pattern, so -1 is read back as -1 from the signed field.
        writer.Put32(record + offsetof(MixerEffectRecord, sendTarget), uint32_t(effect.sendTarget));
        writer.Put32(record + offsetof(MixerEffectRecord, wetParameter), uint32_t(effect.wetParameter));
        writer.Put32(record + offsetof(MixerEffectRecord, drySource), uint32_t(effect.drySource));
        // Covers the bypass byte and its three padding bytes in one write; on a little-endian
        // machine the 1 lands in the bypass byte.
        writer.Put32(record + offsetof(MixerEffectRecord, bypass), effect.bypass ? 1u : 0u);
        writer.Put32(record + offsetof(MixerEffectRecord, parameterCount), uint32_t(effect.parameters.size()));
        const size_t list = writer.Append(effect.parameters.data(), effect.parameters.size() * sizeof(uint32_t));
        writer.Link(record, offsetof(MixerEffectRecord, parameters), list, effect.parameters.size());
    }

    // Same arrangement as the effects: 16-byte records together, then their arrays. For one
    // snapshot with three values, the values start at 16 and the overrides at 28; the overrides
    // field is at 12, so its offset is 16 too.
    const size_t snapshotsAt = writer.Reserve(snapshots.size() * sizeof(MixerSnapshotRecord));
    writer.Link(header, offsetof(MixerDefinitionHeader, snapshots), snapshotsAt, snapshots.size());
    for (size_t s = 0; s < snapshots.size(); ++s)
    {
        const MixerSnapshotDescription& snapshot = snapshots[s];
        const size_t record = snapshotsAt + s * sizeof(MixerSnapshotRecord);
        writer.Put32(record + offsetof(MixerSnapshotRecord, curve), uint32_t(snapshot.curve));
        writer.Put32(record + offsetof(MixerSnapshotRecord, overrideCount), uint32_t(snapshot.overrides.size()));
        // The number of values is not stored, so a description with fewer than parameterCount
        // values produces a block whose snapshot reads on into whatever follows.
        const size_t values = writer.Append(snapshot.values.data(), snapshot.values.size() * sizeof(float));
        writer.Link(record, offsetof(MixerSnapshotRecord, values), values, snapshot.values.size());
        const size_t overrides =
            writer.Append(snapshot.overrides.data(), snapshot.overrides.size() * sizeof(MixerCurveOverride));
        writer.Link(record, offsetof(MixerSnapshotRecord, overrides), overrides, snapshot.overrides.size());
    }

    const size_t exposedAt = writer.Append(exposed.data(), exposed.size() * sizeof(uint32_t));
    writer.Link(header, offsetof(MixerDefinitionHeader, exposed), exposedAt, exposed.size());
    const std::string plugins = JoinNames(pluginNames);
    const size_t pluginsAt = writer.Append(plugins.data(), plugins.size());
    writer.Put32(header + offsetof(MixerDefinitionHeader, pluginNamesSize), uint32_t(plugins.size()));
    writer.Link(header, offsetof(MixerDefinitionHeader, pluginNames), pluginsAt, plugins.size());

    // Written last, when no more bytes will be added and the total is final.
    writer.Put32(header + offsetof(MixerDefinitionHeader, size), uint32_t(writer.Size()));
    return writer.Words();
}
