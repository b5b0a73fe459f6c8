#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Camera/ParallelIntroSort.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Core/dynamic_array.h"

// An item's place in the forward order as one 320-bit integer, most
// significant word first: the fields that OpaqueItemLess (or
// TransparentItemLess) compares, in the order it compares them, each as
// unsigned bits that order as the field does, then zeros, and the item's
// position in its list in the low 32 bits. Comparing two records compares
// what the order compares without reaching into the nodes, their shaders
// and their materials again on every comparison. The sort keeps only the
// words that differ somewhere in its list (K of them, the last always).
template <int K>
struct PackedSortRecord
{
    uint64_t words[K];

    uint32_t Position() const { return uint32_t(words[K - 1]); }
};

template <int K>
struct PackedRecordLess
{
    bool operator()(const PackedSortRecord<K>& a, const PackedSortRecord<K>& b) const
    {
        for (int i = 0; i < K - 1; ++i)
            if (a.words[i] != b.words[i])
                return a.words[i] < b.words[i];
        return a.words[K - 1] < b.words[K - 1];
    }
};

typedef PackedSortRecord<5> ForwardSortRecord;
typedef PackedRecordLess<5> ForwardRecordLess;

ForwardSortRecord MakeForwardSortRecord(const ForwardSortData& data, const ForwardDrawItem& item, uint32_t position);

// The forward sort: one job makes the items' records, sorts them with the
// record introsort (its sub-jobs within ParallelSortJobBudget) and writes
// the items back in their order. Under 2 items nothing is scheduled; the
// items, the order's data and the sort must outlive its fence.
class ParallelForwardSort
{
public:
    ParallelForwardSort(ForwardDrawItem* items, size_t count, ForwardItemOrder order);
    ~ParallelForwardSort();
    ParallelForwardSort(const ParallelForwardSort&) = delete;
    ParallelForwardSort& operator=(const ParallelForwardSort&) = delete;

    void Schedule(JobFence& fence);
    // Sub-jobs that the last sort started (for tests).
    int GetJobsStarted() const { return m_JobsStarted; }

private:
    static void Run(void* userData);
    template <int K>
    void SortPacked(const int* keptWords);

    ForwardDrawItem* m_Items;
    size_t m_Count;
    ForwardItemOrder m_Order;
    // Sized here on the scheduling thread, so that the job allocates nothing.
    dynamic_array<ForwardSortRecord> m_Records;
    dynamic_array<ForwardDrawItem> m_Unsorted;
    // Room for the records cut to at most four words.
    void* m_Packed = nullptr;
    int m_JobsStarted = 0;
};
