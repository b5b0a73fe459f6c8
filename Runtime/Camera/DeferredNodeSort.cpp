/*
 * Sorts opaque nodes for deferred drawing by index, leaving the nodes themselves in place. Start
 * fills the index list and schedules the jobs, which compare nodes key by key; Wait blocks on the
 * same fence and then hands out that list.
 */
#include "Runtime/Camera/DeferredNodeSort.h"

#include "Runtime/Camera/SortableDistance.h"
#include "Runtime/Graphics/Material.h"

namespace
{
int InstanceIDOf(const Material* material)
{
    return material != nullptr ? material->GetInstanceID() : 0;
}
}

bool DeferredNodeLess(const RenderNode& a, const RenderNode& b, DeferredSortOptions options)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.queue != b.queue)
        return a.queue < b.queue;
    if (options.frontToBack)
    {
        // Sign and upper seven exponent bits, so a bucket spans a factor of four: -5 gives 0xC0,
        // -10 and -20 both give 0xC1, and -5 draws first.
        const uint32_t bucketA = FloatBits(a.sortDistance) >> 24, bucketB = FloatBits(b.sortDistance) >> 24;
        if (bucketA != bucketB)
            return bucketA < bucketB;
    }
    if (a.lightmapIndices != b.lightmapIndices)
        return a.lightmapIndices < b.lightmapIndices;
    if (a.staticBatchKey != b.staticBatchKey)
        return a.staticBatchKey > b.staticBatchKey;
    if (a.material != b.material)
    {
        const int materialA = InstanceIDOf(a.material), materialB = InstanceIDOf(b.material);
        if (materialA != materialB)
            return materialA < materialB;
    }
    // Nearer (larger) first; NaN distances last.
    const uint32_t distanceA = SortableDistance(a.sortDistance), distanceB = SortableDistance(b.sortDistance);
    if (distanceA != distanceB)
    {
        // The keys differ, so at most one is the NaN key; a goes first exactly when that one is
        // b's.
        if (distanceA == 0xFFFFFFFFu || distanceB == 0xFFFFFFFFu)
            return distanceB == 0xFFFFFFFFu;
        return distanceA > distanceB;
    }
    return options.bySortValue && a.rendererSortValue > b.rendererSortValue;
}

bool DeferredSortsFrontToBack(int opaqueSortMode)
{
    return opaqueSortMode == 0 || opaqueSortMode == 1;
}

void DeferredNodeSort::Start(const RenderNode* nodes, size_t count, DeferredSortOptions options)
{
    // A sort still running works on m_Indices, so it must end before the list is resized and
    // m_Sort replaced.
    WaitForJobFence(m_Fence);
    m_Indices.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        m_Indices[i] = uint32_t(i);
    m_Sort.emplace(m_Indices.data(), count, DeferredNodeOrder{nodes, options});
    m_Sort->Schedule(m_Fence);
}

const dynamic_array<uint32_t>& DeferredNodeSort::Wait()
{
    WaitForJobFence(m_Fence);
    return m_Indices;
}
