#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "Runtime/Core/JobQueue.h"

// How many jobs beside the first a sort of `count` records may use:
// clamp(floor(log2 count) - 5, 0, 4).
int ParallelSortJobBudget(size_t count);

// An introsort whose larger partitions may go to jobs of their own: at most
// ParallelSortJobBudget(count) sub-jobs beside the first. Ranges of 31
// records or fewer are insertion-sorted; larger ones are split around a
// median of three (of nine above 64 records) into the records before the
// pivot, those equal to it and those after; a range whose depth budget
// (count at first, a/4 + a/2 one level down) runs out is heap-sorted.
// Every job waits for the sub-jobs it started, so `fence` completes after
// the whole sort. Under 2 records nothing is scheduled.
// Thread safety: the records and this object must outlive the fence.
template <class T, class Less>
class ParallelIntroSort
{
public:
    static constexpr size_t kInsertionLimit = 31;
    static constexpr size_t kJobMinimum = 32;
    static constexpr size_t kNinetherAbove = 64;
    static constexpr int kMaxJobs = 4;

    ParallelIntroSort(T* items, size_t count, Less less) : m_Items(items), m_Count(count), m_Less(less) {}
    ParallelIntroSort(const ParallelIntroSort&) = delete;
    ParallelIntroSort& operator=(const ParallelIntroSort&) = delete;

    void Schedule(JobFence& fence)
    {
        ResetBudget();
        if (m_Count < 2)
            return;
        m_Ranges[0] = Range{this, 0, m_Count, m_Count};
        ScheduleJob(fence, &RunRange, &m_Ranges[0]);
    }
    // The same sort with its first range on the calling thread (a job of a
    // caller's own that has more to do around the sort); its sub-jobs are
    // done when this returns.
    void SortHere()
    {
        ResetBudget();
        if (m_Count >= 2)
            SortRange(0, m_Count, m_Count);
    }
    // Sub-jobs that the last sort started (for tests).
    int GetJobsStarted() const { return m_JobsStarted.load(); }

private:
    struct Range
    {
        ParallelIntroSort* owner;
        size_t begin;
        size_t end;
        size_t depth;
    };

    void ResetBudget()
    {
        m_JobsLeft.store(ParallelSortJobBudget(m_Count));
        m_NextRange.store(1);
        m_JobsStarted.store(0);
    }

    static void RunRange(void* userData)
    {
        const Range& range = *static_cast<const Range*>(userData);
        range.owner->SortRange(range.begin, range.end, range.depth);
    }

    bool TakeJob()
    {
        int left = m_JobsLeft.load();
        while (left > 0)
            if (m_JobsLeft.compare_exchange_weak(left, left - 1))
                return true;
        return false;
    }

    size_t MedianOfThree(size_t a, size_t b, size_t c) const
    {
        const T* items = m_Items;
        if (m_Less(items[b], items[a]))
            std::swap(a, b);
        if (m_Less(items[c], items[b]))
        {
            b = c;
            if (m_Less(items[b], items[a]))
                b = a;
        }
        return b;
    }

    size_t Pivot(size_t begin, size_t end) const
    {
        const size_t count = end - begin, last = end - 1, middle = begin + count / 2;
        if (count <= kNinetherAbove)
            return MedianOfThree(begin, middle, last);
        const size_t step = count / 8;
        return MedianOfThree(MedianOfThree(begin, begin + step, begin + 2 * step),
            MedianOfThree(middle - step, middle, middle + step), MedianOfThree(last - 2 * step, last - step, last));
    }

    void InsertionSort(size_t begin, size_t end)
    {
        for (size_t i = begin + 1; i < end; ++i)
        {
            T value = m_Items[i];
            size_t j = i;
            for (; j > begin && m_Less(value, m_Items[j - 1]); --j)
                m_Items[j] = m_Items[j - 1];
            m_Items[j] = value;
        }
    }

    void SortRange(size_t begin, size_t end, size_t depth)
    {
        JobFence children[kMaxJobs];
        int childCount = 0;
        Less& less = m_Less;
        while (end - begin > kInsertionLimit)
        {
            if (depth == 0)
            {
                std::make_heap(m_Items + begin, m_Items + end, less);
                std::sort_heap(m_Items + begin, m_Items + end, less);
                begin = end;
                break;
            }
            depth = depth / 4 + depth / 2;
            const T pivot = m_Items[Pivot(begin, end)];
            // Before, equal to and after the pivot: the pivot's own group is
            // never empty, so both sides always shrink.
            T* const lowEnd =
                std::partition(m_Items + begin, m_Items + end, [&](const T& item) { return less(item, pivot); });
            T* const highBegin =
                std::partition(lowEnd, m_Items + end, [&](const T& item) { return !less(pivot, item); });
            size_t lowBegin = begin, lowStop = size_t(lowEnd - m_Items);
            size_t highStart = size_t(highBegin - m_Items), highStop = end;
            // The smaller side is sorted here; the larger goes to a job when
            // it is worth one and the budget lasts, else it is sorted here too.
            if (lowStop - lowBegin > highStop - highStart)
            {
                std::swap(lowBegin, highStart);
                std::swap(lowStop, highStop);
            }
            if (highStop - highStart >= kJobMinimum && childCount < kMaxJobs && TakeJob())
            {
                const int slot = m_NextRange.fetch_add(1);
                m_Ranges[slot] = Range{this, highStart, highStop, depth};
                ScheduleJob(children[childCount++], &RunRange, &m_Ranges[slot]);
                m_JobsStarted.fetch_add(1);
                begin = lowBegin;
                end = lowStop;
                continue;
            }
            SortRange(lowBegin, lowStop, depth);
            begin = highStart;
            end = highStop;
        }
        if (end > begin)
            InsertionSort(begin, end);
        for (int i = 0; i < childCount; ++i)
            WaitForJobFence(children[i]);
    }

    T* m_Items;
    size_t m_Count;
    Less m_Less;
    std::atomic<int> m_JobsLeft{0};
    std::atomic<int> m_NextRange{1};
    std::atomic<int> m_JobsStarted{0};
    Range m_Ranges[1 + kMaxJobs];
};
