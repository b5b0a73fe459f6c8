#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Object.h"

// An object of the loading table: created, possibly not yet read.
// On this host the fields are ordered so that the record keeps 16 bytes.
// The state a reader changes is mutable, the ID (the key) is not.
struct LoadingObjectRecord
{
    int32_t instanceID;
    mutable uint8_t read;
    mutable uint8_t claimed;
    // The object's class, taken while the new object is at hand: integration
    // queues a whole table of records without touching each object for it.
    // It and the object are filled in after the record's slot is taken.
    mutable uint16_t classID;
    mutable Object* object;
};
static_assert(sizeof(LoadingObjectRecord) == 16, "a loading record is 16 bytes");
static_assert(32 - Object::kClassIDShift <= 16, "an object's class ID fits a loading record");

// The records of objects read on a loading thread and not yet integrated,
// keyed by instance ID. The records lie in one array in the order they were
// entered, so a walk visits only what is there: a bulk load enters its file's
// objects in ID order, the order integration wants them in. Beside them, an
// index of buckets, each holding a record's position plus one (0: empty),
// is probed linearly from the ID halved: instance IDs are handed out two
// apart, so a file's IDs fall into neighbouring buckets without colliding.
// An erase shifts the probe run back instead of leaving deleted buckets, and
// moves the last record into the freed position.
// A record stays where it is until the next insert or erase.
// Thread safety: none of its own (the persistent manager holds its lock).
class LoadingTable
{
public:
    static constexpr size_t kMinBuckets = 32;
    // The share of the buckets the records may fill before the index doubles:
    // a file's records take 1.25 to 2.5 buckets each, not 2 to 4.
    static constexpr float kFill = 0.8f;

    explicit LoadingTable(MemoryLabel label);
    LoadingTable(const LoadingTable&) = delete;
    LoadingTable& operator=(const LoadingTable&) = delete;

    // The record of `record.instanceID`, with true when `record` was entered
    // now, false when a record was there already (left as it was).
    std::pair<const LoadingObjectRecord*, bool> Insert(const LoadingObjectRecord& record);
    // The ID's record, null when there is none.
    const LoadingObjectRecord* Find(int32_t instanceID) const
    {
        const uint32_t slot = m_Buckets[Probe(instanceID)];
        return slot != 0 ? &m_Records[slot - 1] : nullptr;
    }
    // Takes a record of this table out.
    void Erase(const LoadingObjectRecord* record);
    // Takes the ID's record out, if there is one.
    void Erase(int32_t instanceID);
    // Room for `count` more records, made at once: no growth on the way there.
    void Reserve(size_t count);
    // Empties the table and gives back its room, down to kMinBuckets.
    void Clear();

    size_t Size() const { return m_Records.size(); }
    bool Empty() const { return m_Records.empty(); }
    size_t BucketCount() const { return m_Buckets.size(); }
    const LoadingObjectRecord* begin() const { return m_Records.begin(); }
    const LoadingObjectRecord* end() const { return m_Records.end(); }

private:
    size_t HomeOf(int32_t instanceID) const { return ((uint32_t)instanceID >> 1) & m_Mask; }
    size_t Next(size_t bucket) const { return (bucket + 1) & m_Mask; }
    // The bucket holding the ID's record, else the empty bucket its probe ends at.
    size_t Probe(int32_t instanceID) const
    {
        size_t bucket = HomeOf(instanceID);
        for (uint32_t slot = m_Buckets[bucket]; slot != 0 && m_Records[slot - 1].instanceID != instanceID;
             slot = m_Buckets[bucket])
            bucket = Next(bucket);
        return bucket;
    }
    // Insert past the count the index holds: doubles it first.
    std::pair<const LoadingObjectRecord*, bool> InsertGrowing(const LoadingObjectRecord& record);
    // Rebuilds the index at `buckets` (a power of two) from the records.
    void Rehash(size_t buckets);
    static size_t BucketsFor(size_t records);

    dynamic_array<LoadingObjectRecord> m_Records;
    dynamic_array<uint32_t> m_Buckets;
    size_t m_Mask = 0;
    // The record count the index holds at its fill.
    size_t m_Capacity = 0;
};

// Inlined into its callers: a bulk load enters every object of its file
// through here, and as a call of its own the set-up took as much as the probe.
[[gnu::always_inline]] inline std::pair<const LoadingObjectRecord*, bool> LoadingTable::Insert(
    const LoadingObjectRecord& record)
{
    const size_t bucket = Probe(record.instanceID);
    if (const uint32_t slot = m_Buckets[bucket]; slot != 0)
        return {&m_Records[slot - 1], false};
    if (m_Records.size() >= m_Capacity) [[unlikely]]
        return InsertGrowing(record);
    m_Buckets[bucket] = (uint32_t)m_Records.size() + 1;
    m_Records.push_back(record);
    return {&m_Records.back(), true};
}
