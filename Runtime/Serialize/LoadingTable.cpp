#include "Runtime/Serialize/LoadingTable.h"

LoadingTable::LoadingTable(MemoryLabel label) : m_Records(label), m_Buckets(label)
{
    Rehash(kMinBuckets);
}

void LoadingTable::Erase(const LoadingObjectRecord* record)
{
    const uint32_t position = (uint32_t)(record - m_Records.begin());
    // Later records of the probe run move back into the hole unless their
    // home lies between it and them: no probe then meets a gap before its
    // record, and no bucket is left marked deleted.
    size_t hole = Probe(record->instanceID);
    for (size_t at = Next(hole); m_Buckets[at] != 0; at = Next(at))
    {
        const size_t home = HomeOf(m_Records[m_Buckets[at] - 1].instanceID);
        if (((at - home) & m_Mask) >= ((at - hole) & m_Mask))
        {
            m_Buckets[hole] = m_Buckets[at];
            hole = at;
        }
    }
    m_Buckets[hole] = 0;
    const uint32_t last = (uint32_t)m_Records.size() - 1;
    if (position != last)
    {
        m_Buckets[Probe(m_Records[last].instanceID)] = position + 1;
        m_Records[position] = m_Records[last];
    }
    m_Records.pop_back();
}

void LoadingTable::Erase(int32_t instanceID)
{
    if (const LoadingObjectRecord* record = Find(instanceID))
        Erase(record);
}

void LoadingTable::Reserve(size_t count)
{
    const size_t records = m_Records.size() + count;
    const size_t buckets = BucketsFor(records);
    if (buckets > m_Buckets.size())
        Rehash(buckets);
    m_Records.reserve(records);
}

void LoadingTable::Clear()
{
    // Integration clears the table after every load, mostly a small one:
    // the room is given back only past the smallest index.
    if (m_Buckets.size() > kMinBuckets)
    {
        m_Records.clear_dealloc();
        m_Buckets.clear_dealloc();
    }
    m_Records.clear();
    Rehash(kMinBuckets);
}

std::pair<const LoadingObjectRecord*, bool> LoadingTable::InsertGrowing(const LoadingObjectRecord& record)
{
    Rehash(2 * m_Buckets.size());
    return Insert(record);
}

void LoadingTable::Rehash(size_t buckets)
{
    m_Buckets.clear();
    m_Buckets.resize_initialized(buckets, 0);
    m_Mask = buckets - 1;
    m_Capacity = (size_t)((float)buckets * kFill);
    for (size_t i = 0; i < m_Records.size(); ++i)
        m_Buckets[Probe(m_Records[i].instanceID)] = (uint32_t)i + 1;
}

size_t LoadingTable::BucketsFor(size_t records)
{
    size_t buckets = kMinBuckets;
    while ((size_t)((float)buckets * kFill) < records)
        buckets *= 2;
    return buckets;
}
