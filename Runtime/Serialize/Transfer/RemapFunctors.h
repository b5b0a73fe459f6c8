#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <utility>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/GenerateIDFunctor.h"

typedef std::set<int32_t, std::less<int32_t>, stl_allocator<int32_t, kMemSerialization>> InstanceIDSet;

// Pairs (source instance ID, clone instance ID), sorted by source before use.
class CloneRemapTable
{
public:
    struct Entry
    {
        int32_t first;
        int32_t second;
    };

    CloneRemapTable() : m_Entries(kMemSerialization) {}

    void Reserve(size_t count) { m_Entries.reserve(count); }
    void Add(int32_t source, int32_t clone) { m_Entries.push_back(Entry{source, clone}); }
    // Ascending by source ID; required before Find.
    void Sort();
    // The pair whose source is `source`, or end().
    const Entry* Find(int32_t source) const;

    const Entry* begin() const { return m_Entries.begin(); }
    const Entry* end() const { return m_Entries.end(); }
    size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }
    void clear() { m_Entries.clear(); }

private:
    dynamic_array<Entry> m_Entries;
};

// Answers the clone of every source in the table; other IDs unchanged.
// Borrows the table.
class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const CloneRemapTable& table) : m_Table(table) {}
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override;

private:
    const CloneRemapTable& m_Table;
};
