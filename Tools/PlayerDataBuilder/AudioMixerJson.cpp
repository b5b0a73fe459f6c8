/*
 * Turns a mixer's JSON into a binary definition and the engine objects that use it. ReadGroups
 * runs first and fills the builder, the groups' starting values and the name-to-index map;
 * ReadSnapshots needs the last two to lay out its values. The block built from them is validated
 * before an object is made. A group's index ties the parts together: it is the group's place in
 * the builder, fixes its two parameter slots and is stored in its AudioMixerGroup.
 */
#include "Tools/PlayerDataBuilder/AudioMixerJson.h"

#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioMixerDefinition.h"
#include "Tools/PlayerDataBuilder/AssetImporters.h"

namespace
{
// Stops at the first key outside the set. A false return has always written a message, which the
// callers use to tell this failure from an entry that is no object.
bool OnlyKeys(const nlohmann::json& object, const std::set<std::string>& keys, const std::string& where,
    std::string& error)
{
    for (auto it = object.begin(); it != object.end(); ++it)
        if (keys.count(it.key()) == 0)
        {
            error = where + ": unknown key \"" + it.key() + "\"";
            return false;
        }
    return true;
}

// A missing key succeeds and leaves `value` at the default its owner gave it. A key that is there
// must have the right kind, so an explicit null is an error.
template<class T>
bool Optional(const nlohmann::json& object, const char* key, T& value, const std::string& where, std::string& error)
{
    if (!object.contains(key))
        return true;
    const nlohmann::json& field = object[key];
    // bool is asked about first because it is an arithmetic type too and would otherwise want a
    // number. Whole numbers pass for floats: "pitch": 1 reads as 1.0.
    const bool fits = std::is_same_v<T, bool> ? field.is_boolean()
                      : std::is_arithmetic_v<T> ? field.is_number()
                                                : field.is_string();
    if (!fits)
    {
        error = where + ": \"" + key + "\" has the wrong kind of value";
        return false;
    }
    value = field.get<T>();
    return true;
}

// The starting volume (in decibels) and pitch of a group. They are held apart from the group's
// description, which stores only parameter indices; the values themselves go into the snapshots.
struct GroupValues
{
    float volume = 0.0f;
    float pitch = 1.0f;
};

bool ReadGroups(const nlohmann::json& root, MixerDefinitionBuilder& mixer, std::vector<GroupValues>& values,
    std::map<std::string, int32_t>& byName, std::string& error)
{
    if (!root.contains("groups") || !root["groups"].is_array() || root["groups"].empty())
    {
        error = "\"groups\" must be a list of at least one group";
        return false;
    }
    for (const nlohmann::json& entry : root["groups"])
    {
        const std::string where = "group " + std::to_string(mixer.groups.size());
        // OnlyKeys fails with a message, so an error that is still empty here means the entry was
        // no object. This relies on `error` being empty on entry.
        if (!entry.is_object() ||
            !OnlyKeys(entry, {"name", "parent", "volume", "pitch", "mute", "solo", "bypassEffects"}, where, error))
        {
            if (error.empty())
                error = where + " must be an object";
            return false;
        }
        MixerGroupDescription group;
        GroupValues value;
        std::string parent;
        if (!Optional(entry, "name", group.name, where, error) || !Optional(entry, "parent", parent, where, error) ||
            !Optional(entry, "volume", value.volume, where, error) ||
            !Optional(entry, "pitch", value.pitch, where, error) || !Optional(entry, "mute", group.mute, where, error) ||
            !Optional(entry, "solo", group.solo, where, error) ||
            !Optional(entry, "bypassEffects", group.bypassEffects, where, error))
            return false;
        const int32_t index = int32_t(mixer.groups.size());
        // Names must differ because parents and snapshot volumes find their group by name.
        if (group.name.empty() || byName.count(group.name) != 0)
        {
            error = where + ": every group needs a name of its own";
            return false;
        }
        // The first test fails a first group with a parent and a later group without one. A
        // group's own name enters the map only further down, so it cannot be its own parent, and
        // parents that come earlier rule out cycles.
        if ((index == 0) != parent.empty() || (index > 0 && byName.count(parent) == 0))
        {
            error = where + ": the first group has no parent, every other names an earlier group";
            return false;
        }
        group.parent = index == 0 ? -1 : byName[parent];
        // Each group owns two neighbouring parameters, volume then pitch: group 3 has 6 and 7.
        // ReadSnapshots pushes its values in the same order, so the two must change together.
        group.volumeParameter = uint32_t(2 * index);
        group.pitchParameter = uint32_t(2 * index + 1);
        group.guid[0] = uint32_t(index + 1);
        byName[group.name] = index;
        mixer.groups.push_back(group);
        values.push_back(value);
    }
    mixer.parameterCount = uint32_t(2 * mixer.groups.size());
    return true;
}

bool ReadSnapshots(const nlohmann::json& root, MixerDefinitionBuilder& mixer, const std::vector<GroupValues>& values,
    const std::map<std::string, int32_t>& byName, std::string& error)
{
    // One value per parameter, in the order of the groups' parameter indices; the starting point
    // of every snapshot.
    MixerSnapshotDescription base;
    for (const GroupValues& value : values)
    {
        base.values.push_back(value.volume);
        base.values.push_back(value.pitch);
    }
    if (!root.contains("snapshots"))
    {
        mixer.snapshots.push_back(base);
        return true;
    }
    if (!root["snapshots"].is_array() || root["snapshots"].empty())
    {
        error = "\"snapshots\" must be a list of at least one snapshot";
        return false;
    }
    for (const nlohmann::json& entry : root["snapshots"])
    {
        const std::string where = "snapshot " + std::to_string(mixer.snapshots.size());
        if (!entry.is_object() || !OnlyKeys(entry, {"name", "volumes"}, where, error))
        {
            if (error.empty())
                error = where + " must be an object";
            return false;
        }
        MixerSnapshotDescription snapshot = base;
        if (entry.contains("volumes"))
        {
            if (!entry["volumes"].is_object())
            {
                error = where + ": \"volumes\" maps group names to decibels";
                return false;
            }
            for (auto it = entry["volumes"].begin(); it != entry["volumes"].end(); ++it)
            {
                auto group = byName.find(it.key());
                if (group == byName.end() || !it.value().is_number())
                {
                    error = where + ": \"" + it.key() + "\" is not a group with a number of decibels";
                    return false;
                }
                // Only the volume slot, the even one, is replaced: a volume of -20 for group 1
                // goes into values[2], and its pitch in values[3] stays as the group gave it.
                snapshot.values[size_t(2 * group->second)] = it.value().get<float>();
            }
        }
        mixer.snapshots.push_back(snapshot);
    }
    return true;
}
}

bool ImportMixerDescription(const AssetImportSource& source, std::string& error)
{
    const nlohmann::json root = nlohmann::json::parse(source.bytes, nullptr, false);
    if (root.is_discarded() || !root.is_object())
    {
        error = "a mixer description is a JSON object";
        return false;
    }
    if (!OnlyKeys(root, {"groups", "snapshots", "startSnapshot"}, "mixer", error))
        return false;
    MixerDefinitionBuilder mixer;
    std::vector<GroupValues> values;
    std::map<std::string, int32_t> byName;
    int startSnapshot = 0;
    if (!ReadGroups(root, mixer, values, byName, error) || !ReadSnapshots(root, mixer, values, byName, error) ||
        !Optional(root, "startSnapshot", startSnapshot, "mixer", error))
        return false;
    const std::vector<uint32_t> block = mixer.Build();
    // The size is given in bytes here, whereas SetDefinition below gets the number of 32-bit
    // words.
    const std::string problem = ValidateMixerDefinition(block.data(), block.size() * sizeof(uint32_t));
    if (!problem.empty())
    {
        error = "the mixer cannot be used: " + problem;
        return false;
    }

    std::vector<AudioMixerGroup*> groups;
    for (const MixerGroupDescription& description : mixer.groups)
    {
        AudioMixerGroup* group = static_cast<AudioMixerGroup*>(source.create(AudioMixerGroup::kClassID));
        if (group == nullptr)
        {
            error = "no mixer group could be made";
            return false;
        }
        group->SetName(description.name.c_str());
        // The size before the push is the group's index in the builder, so object and definition
        // agree.
        group->SetGroupIndex(int(groups.size()));
        groups.push_back(group);
    }
    AudioMixer* asset = static_cast<AudioMixer*>(source.create(AudioMixer::kClassID));
    if (asset == nullptr)
    {
        error = "no mixer could be made";
        return false;
    }
    asset->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    asset->SetDefinition(block.data(), block.size());
    asset->SetStartSnapshot(startSnapshot);
    // The link back needs the mixer, which is made after its groups, hence a second pass.
    for (AudioMixerGroup* group : groups)
        group->SetAudioMixer(asset);
    return true;
}
