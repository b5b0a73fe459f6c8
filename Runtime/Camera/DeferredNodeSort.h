#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "Runtime/Camera/ParallelIntroSort.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/dynamic_array.h"

// The order both deferred paths draw their opaque nodes in, the first
// difference deciding: sorting key, queue, (front to back only) the top byte
// of the distance's bits, lightmaps, static batch (descending), material,
// then nearer first, and on the legacy path the renderer's sort value
// (descending). Distances are compared as a total order (NaN after every
// number), and equal nodes by index, so any distances give a strict weak order.
struct DeferredSortOptions
{
    bool frontToBack;
    bool bySortValue;
};
bool DeferredNodeLess(const RenderNode& a, const RenderNode& b, DeferredSortOptions options);

// Compares node indices by DeferredNodeLess.
struct DeferredNodeOrder
{
    const RenderNode* nodes;
    DeferredSortOptions options;
    bool operator()(uint32_t a, uint32_t b) const
    {
        const RenderNode& na = nodes[a];
        const RenderNode& nb = nodes[b];
        if (DeferredNodeLess(na, nb, options))
            return true;
        return !DeferredNodeLess(nb, na, options) && a < b;
    }
};

// Whether the deferred passes sort by distance bucket: a camera's opaque
// sort mode of 0 (default) or 1 (front to back). No device of this build
// reports hidden-surface removal, which would turn the default off.
bool DeferredSortsFrontToBack(int opaqueSortMode);

// SortRenderNodesForDeferred: the node indices 0..n-1 sorted over jobs by
// DeferredNodeOrder. Start schedules the sort; Wait returns the indices once
// every job is done. The nodes must stay put until then.
// Thread safety: Start and Wait on one thread; the jobs read the nodes only.
class DeferredNodeSort
{
public:
    DeferredNodeSort() = default;
    DeferredNodeSort(const DeferredNodeSort&) = delete;
    DeferredNodeSort& operator=(const DeferredNodeSort&) = delete;
    ~DeferredNodeSort() { WaitForJobFence(m_Fence); }

    void Start(const RenderNode* nodes, size_t count, DeferredSortOptions options);
    const dynamic_array<uint32_t>& Wait();
    int GetJobsStarted() const { return m_Sort ? m_Sort->GetJobsStarted() : 0; }

private:
    typedef ParallelIntroSort<uint32_t, DeferredNodeOrder> Sort;

    dynamic_array<uint32_t> m_Indices{kMemTempAlloc};
    std::optional<Sort> m_Sort;
    JobFence m_Fence;
};
