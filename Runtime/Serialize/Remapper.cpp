/*
 * Translates between objects in files and instance IDs through two maps that mirror each other, so
 * an insertion or removal touches both. One file at a time may instead hold a preset block, whose
 * IDs are computed before the maps are tried. New IDs and blocks are cut from one counter that
 * only rises, so they cannot collide. Batch requests first try a sorted copy of one file's
 * entries, then pass the rest to the maps; a change counter tells when that copy is stale.
 */
#include "Runtime/Serialize/Remapper.h"

#include <algorithm>
#include <iterator>

#include "Runtime/Core/LogAssert.h"

namespace
{
#if defined(__GLIBCXX__)
template<class Value>
constexpr size_t MapNodeSize()
{
    return sizeof(std::_Rb_tree_node<Value>);
}
#else
// A red-black node: colour word, three links, then the value.
template<class Value>
constexpr size_t MapNodeSize()
{
    // Rounds the total up to the value's alignment: with 8-byte pointers and a 24-byte value
    // aligned to 8, (32 + 24 + 7) / 8 * 8 = 56.
    return (4 * sizeof(void*) + sizeof(Value) + alignof(Value) - 1) / alignof(Value) * alignof(Value);
}
#endif

constexpr size_t kBubbleSize = 0x4000;
constexpr int64_t kHighestPositiveID = 0x7FFFFFFF;
}

const size_t Remapper::kNodeSize = std::max(MapNodeSize<Remapper::ForwardValue>(), MapNodeSize<Remapper::ReverseValue>());

// The pool is declared before the maps because both allocators point at it, and the maps must give
// their nodes back before it is destroyed.
Remapper::Remapper()
    : m_Pool(kNodeSize, kBubbleSize, kMemPoolAlloc, 16, "Remapper pool")
    , m_Forward(std::less<SerializedObjectIdentifier>(), RemapperPoolAllocator<ForwardValue>(&m_Pool))
    , m_Reverse(std::less<int32_t>(), RemapperPoolAllocator<ReverseValue>(&m_Pool))
    , m_HighestInstanceID(0)
    , m_PresetFirstID(0)
    , m_PresetLastID(0)
    , m_PresetFileIndex(-1)
    , m_FileTable(kMemSerialization)
    , m_FileTableIndex(-1)
    , m_FileTableChanges(0)
    , m_ForwardChanges(0)
{
}

int32_t Remapper::GetOrGenerateInstanceID(const SerializedObjectIdentifier& identifier)
{
    if (identifier.serializedFileIndex == -1)
        return 0;
    // Only path IDs inside the block's range map through it; anything else
    // would land on IDs that are negative or belong to later objects.
    if (m_PresetFileIndex != -1 && identifier.serializedFileIndex == m_PresetFileIndex &&
        identifier.localIdentifierInFile >= 0 &&
        identifier.localIdentifierInFile <= (int64_t)(m_PresetLastID - m_PresetFirstID) / 2)
        return (int32_t)(m_PresetFirstID + 2 * identifier.localIdentifierInFile);

    ForwardMap::iterator found = m_Forward.find(identifier);
    if (found != m_Forward.end())
        return found->second;
    // Summed in 64 bits so that it cannot overflow: with the counter at 2147483646 the sum is
    // 2147483648, so the request gets 0 and neither map changes.
    if ((int64_t)m_HighestInstanceID + 2 > kHighestPositiveID)
    {
        LogError("The persistent manager has run out of instance IDs.");
        return 0;
    }
    m_HighestInstanceID += 2;
    m_Forward.insert(ForwardValue(identifier, m_HighestInstanceID));
    ForwardMapChanged();
    m_Reverse.insert(ReverseValue(m_HighestInstanceID, identifier));
    return m_HighestInstanceID;
}

void Remapper::GetOrGenerateInstanceIDs(int32_t fileIndex, const int64_t* pathIDs, size_t count, int32_t* out)
{
    // A preset block answers by arithmetic, not from the maps.
    size_t found = 0;
    if (fileIndex != -1 && fileIndex != m_PresetFileIndex)
        found = FindInFileTable(fileIndex, pathIDs, count, out);
    // Goes on from the first path ID the table lacked. Later ones that the table does hold are
    // found in the maps as well.
    if (found < count)
        GetOrGenerateFromMaps(fileIndex, pathIDs + found, count - found, out + found);
}

size_t Remapper::FindInFileTable(int32_t fileIndex, const int64_t* pathIDs, size_t count, int32_t* out)
{
    // The table serves one file and one state of the forward map. An insertion or removal for
    // another file makes it stale too, since the counter is shared.
    if (m_FileTableIndex != fileIndex || m_FileTableChanges != m_ForwardChanges)
    {
        m_FileTable.clear();
        ForwardMap::const_iterator i = m_Forward.lower_bound(SerializedObjectIdentifier{fileIndex, INT64_MIN});
        for (; i != m_Forward.end() && i->first.serializedFileIndex == fileIndex; ++i)
            m_FileTable.push_back(FileTableEntry{i->first.localIdentifierInFile, i->second});
        m_FileTableIndex = fileIndex;
        m_FileTableChanges = m_ForwardChanges;
    }
    const FileTableEntry* const begin = m_FileTable.begin();
    const FileTableEntry* const end = m_FileTable.end();
    const FileTableEntry* at = begin;
    constexpr int kMaxSteps = 4;
    for (size_t i = 0; i < count; ++i)
    {
        const int64_t pathID = pathIDs[i];
        // A whole file's IDs, listed from its table, mostly are the table's
        // next entry each.
        if (at != end && at->pathID == pathID)
        {
            out[i] = at->instanceID;
            ++at;
            continue;
        }
        // Ascending runs step forward; anything else searches.
        int steps = 0;
        // With table path IDs 1, 2, 5, 9, a request for 1 then 5 takes one step, from 2 to 5. A
        // following 2 finds the position at 9, takes no step and is searched for from the
        // beginning.
        while (at != end && at->pathID < pathID && steps < kMaxSteps)
        {
            ++at;
            ++steps;
        }
        if (at == end || at->pathID != pathID)
            at = std::lower_bound(begin, end, pathID,
                [](const FileTableEntry& entry, int64_t key) { return entry.pathID < key; });
        if (at == end || at->pathID != pathID)
            return i;
        out[i] = at->instanceID;
        ++at;
    }
    return count;
}

void Remapper::GetOrGenerateFromMaps(int32_t fileIndex, const int64_t* pathIDs, size_t count, int32_t* out)
{
    // The entries of consecutive requests lie next to each other in the map:
    // keep the position past the last one and step forward from it, looking
    // the key up afresh only when the order breaks or the gap is wide.
    constexpr int kMaxSteps = 4;
    ForwardMap::iterator next = m_Forward.end();
    bool positioned = false;
    for (size_t i = 0; i < count; ++i)
    {
        const SerializedObjectIdentifier identifier = {fileIndex, pathIDs[i]};
        const bool preset = m_PresetFileIndex != -1 && fileIndex == m_PresetFileIndex && identifier.localIdentifierInFile >= 0 &&
            identifier.localIdentifierInFile <= (int64_t)(m_PresetLastID - m_PresetFirstID) / 2;
        if (fileIndex == -1 || preset)
        {
            out[i] = GetOrGenerateInstanceID(identifier);
            positioned = false;
            continue;
        }
        // Only a strictly ascending path ID may step: `next` already lies past the previous key,
        // so a repeated or smaller one would be missed.
        if (positioned && i > 0 && pathIDs[i - 1] < pathIDs[i])
        {
            int steps = 0;
            while (next != m_Forward.end() && next->first < identifier && steps < kMaxSteps)
            {
                ++next;
                ++steps;
            }
            if (next != m_Forward.end() && next->first < identifier)
                next = m_Forward.lower_bound(identifier);
        }
        else
        {
            next = m_Forward.lower_bound(identifier);
        }
        positioned = true;
        // Here `next` is the first entry not below the key, so a mismatch proves the key absent.
        if (next != m_Forward.end() && next->first == identifier)
        {
            out[i] = next->second;
            ++next;
            continue;
        }
        if ((int64_t)m_HighestInstanceID + 2 > kHighestPositiveID)
        {
            LogError("The persistent manager has run out of instance IDs.");
            out[i] = 0;
            continue;
        }
        m_HighestInstanceID += 2;
        // `next` is the first entry past the new key: the exact hint.
        next = std::next(m_Forward.emplace_hint(next, identifier, m_HighestInstanceID));
        ForwardMapChanged();
        // The new ID is above every ID in the reverse map, which makes the end the exact hint.
        m_Reverse.emplace_hint(m_Reverse.end(), m_HighestInstanceID, identifier);
        out[i] = m_HighestInstanceID;
    }
}

bool Remapper::InstanceIDToSerializedObject(int32_t instanceID, SerializedObjectIdentifier& out) const
{
    // Undoes first + 2P: a block from 12 to 18 covers path IDs 0 to 3, and ID 16 gives (16 - 12) /
    // 2 = 2.
    if (m_PresetFileIndex != -1 && instanceID >= m_PresetFirstID && instanceID <= m_PresetLastID)
    {
        out.serializedFileIndex = m_PresetFileIndex;
        out.localIdentifierInFile = (instanceID - m_PresetFirstID) / 2;
        return true;
    }
    ReverseMap::const_iterator found = m_Reverse.find(instanceID);
    if (found == m_Reverse.end())
    {
        out.serializedFileIndex = -1;
        out.localIdentifierInFile = 0;
        return false;
    }
    out = found->second;
    return true;
}

void Remapper::RemoveInstanceID(int32_t instanceID)
{
    ReverseMap::iterator found = m_Reverse.find(instanceID);
    if (found == m_Reverse.end())
        return;
    // The key passed here lives in the reverse node, so that node must be erased second.
    m_Forward.erase(found->second);
    m_Reverse.erase(found);
    ForwardMapChanged();
}

void Remapper::RemoveFile(int32_t fileIndex)
{
    ForwardMap::iterator i = m_Forward.lower_bound(SerializedObjectIdentifier{fileIndex, INT64_MIN});
    ForwardMap::iterator end = m_Forward.upper_bound(SerializedObjectIdentifier{fileIndex, INT64_MAX});
    while (i != end)
    {
        if (i->first.serializedFileIndex != fileIndex)
            LogString("i->first.serializedFileIndex != serializedFileIndex", 0, __FILE__, __LINE__, kLogModeAssert);
        // The ID is read from the forward node, so this must come before that node is erased.
        m_Reverse.erase(i->second);
        i = m_Forward.erase(i);
        ForwardMapChanged();
    }
}

void Remapper::GetInstanceIDsOfFile(int32_t fileIndex, std::vector<int32_t>& out) const
{
    ForwardMap::const_iterator i = m_Forward.lower_bound(SerializedObjectIdentifier{fileIndex, INT64_MIN});
    for (; i != m_Forward.end() && i->first.serializedFileIndex == fileIndex; ++i)
        out.push_back(i->second);
}

// The limit is halved rather than highestPathID doubled, since doubling a large 64-bit path ID
// could overflow.
bool Remapper::SetupPresetBlock(int32_t fileIndex, int64_t highestPathID, int32_t& firstID)
{
    // In 64-bit: path IDs are 64-bit from format version 14 on.
    if (highestPathID < 0 || highestPathID > (kHighestPositiveID - (int64_t)m_HighestInstanceID - 2) / 2)
        return false;
    // With the counter at 10 and highestPathID 3, the block runs from 12 to 12 + 6 = 18, and the
    // next ID from the maps is 20.
    m_PresetFirstID = m_HighestInstanceID + 2;
    m_PresetLastID = (int32_t)(m_PresetFirstID + 2 * highestPathID);
    m_PresetFileIndex = fileIndex;
    m_HighestInstanceID = m_PresetLastID;
    firstID = m_PresetFirstID;
    return true;
}

void Remapper::ClearPresetBlock()
{
    // The counter stays past the block, so its IDs are not issued again, though they no longer
    // resolve to an object.
    m_PresetFirstID = 0;
    m_PresetLastID = 0;
    m_PresetFileIndex = -1;
}

void Remapper::RaiseHighestInstanceID(int32_t instanceID)
{
    // A lower value is ignored, because moving the counter back would issue IDs a second time.
    if (m_HighestInstanceID < instanceID)
        m_HighestInstanceID = instanceID;
}
