/*
 * Culls each node source against a camera and turns the survivors into draw records, with
 * CullResults as the state that every stage shares. CullScenePostProcess drives it: range jobs
 * filter node indices, a combine step joins them in visibleIndices, and the partition job gives
 * each survivor a record in visibleNodes. The main thread then runs the callbacks, copies
 * transforms and waits for the light jobs. sourceStarts ties the stages together, since it leads
 * from a record index back to its source and node. Each stage needs the fence of the one before
 * it, and the scene lock spans them all.
 */
#include "Runtime/Camera/SceneCulling.h"

#include <algorithm>
#include <numeric>

#include "Runtime/Camera/CullingScene.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/JobRange.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/Object.h"

namespace
{
// Stands in when no table is set, so the pointer below is never null and callers test only the
// members.
const SceneCullingHooks kNoSceneCullingHooks = {nullptr, nullptr};
const SceneCullingHooks* s_SceneCullingHooks = &kNoSceneCullingHooks;

// A box entirely on the outer side of the far plane moved out by `distance`
// fails.
bool IsInsideMovedFarPlane(const Plane& farPlane, float distance, const AABB& bounds)
{
    const Plane moved(farPlane.normal, farPlane.distance + distance);
    return IntersectAABBPlanes(bounds, &moved, 1);
}
}

// Keeps the pointer, not a copy: the table must stay alive until another one, or null, replaces
// it.
void SetSceneCullingHooks(const SceneCullingHooks* hooks)
{
    s_SceneCullingHooks = hooks != nullptr ? hooks : &kNoSceneCullingHooks;
}

const SceneCullingHooks& GetSceneCullingHooks()
{
    return *s_SceneCullingHooks;
}

bool IsLayerAndLODVisible(const SceneCullingParameters& parameters, const SceneNode& node)
{
    // Masking with 31 keeps the shift inside the 32-bit mask, where a larger shift would be
    // undefined; layer 33 tests bit 1.
    if ((parameters.cullingMask & (1u << (uint32_t(node.layer) & 31u))) == 0)
        return false;
    // PrepareVisibleNodesJob dereferences the renderer of every survivor without a null test and
    // relies on this line.
    if (node.renderer == nullptr || ReadPendingRemoval(node))
        return false;
    // A node without LOD levels ignores the group data, so its group index may be invalid.
    if (node.lodMask == 0)
        return true;
    const CullingLODData& lod = parameters.lodData;
    // A node that has LOD levels but no usable group is hidden, and the index is checked before it
    // reads the mask array.
    if (node.lodGroupIndex < 0 || node.lodGroupIndex >= lod.groupCount || lod.visibleMasks == nullptr)
        return false;
    // One shared level is enough: a group mask of 0b0110 shows a node with 0b0100 and hides one
    // with 0b0001.
    return (lod.visibleMasks[node.lodGroupIndex] & node.lodMask) != 0;
}

bool IsLayerDistanceVisible(const SceneCullingParameters& parameters, int layer, const AABB& bounds)
{
    const float distance = parameters.layerCullDistances[uint32_t(layer) & 31u];
    // Zero means the layer has no distance limit, not that it is culled at once.
    if (distance == 0.0f)
        return true;
    switch (parameters.layerCullMode)
    {
    case kLayerCullSpherical:
        // Only the box's centre counts, so a large box can fail while part of it is in range.
        // Squares avoid the root: at distance 10, a centre offset by (6, 8, 0) gives 100 <= 100
        // and passes.
        return SqrMagnitude(bounds.m_Center - parameters.cameraPosition) <= distance * distance;
    case kLayerCullPlanar:
        return IsInsideMovedFarPlane(parameters.layerFarCullPlane, distance, bounds);
    default:
        return true;
    }
}

// Works in place: `kept` never passes `i`, so a write only lands on entries already read, and the
// survivors keep their order.
int CullObjectsWithPlanes(const SceneCullingParameters& parameters, const AABB* bounds, int* indices, int count)
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const int index = indices[i];
        if (IntersectAABBPackedPlanes(bounds[index], parameters.packedPlanes, parameters.planeCount))
            indices[kept++] = index;
    }
    return kept;
}

int FilterNodesByLayerAndDistance(const SceneCullingParameters& parameters, const SceneNode* nodes,
                                  const AABB* bounds, int* indices, int count)
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const int index = indices[i];
        // The layer and LOD test runs first and spares rejected nodes the distance test.
        if (IsLayerAndLODVisible(parameters, nodes[index]) &&
            IsLayerDistanceVisible(parameters, nodes[index].layer, bounds[index]))
            indices[kept++] = index;
    }
    return kept;
}

// The tests mirror the camera's layer and distance tests but read the light's own data, and LOD
// and pending removal are not looked at here.
bool IsShadowCasterVisible(const ShadowCasterCullingData& data, const SceneNode& node, const AABB& bounds)
{
    const BaseRenderer* renderer = node.renderer;
    if (renderer == nullptr || renderer->GetCastShadows() == 0)
        return false;
    if (data.excludeLightmapped && renderer->GetLightmapIndex() != BaseRenderer::kNoLightmap)
        return false;
    if ((data.casterLayerMask & (1u << (uint32_t(node.layer) & 31u))) == 0)
        return false;
    // A null distance array acts like a zero distance for every layer: no limit.
    const float distance = data.layerCullDistances != nullptr ? data.layerCullDistances[uint32_t(node.layer) & 31u] : 0.0f;
    if (distance == 0.0f)
        return true;
    if (data.sphericalDistances)
        return SqrMagnitude(bounds.m_Center - data.cameraPosition) <= distance * distance;
    return IsInsideMovedFarPlane(data.farPlane, distance, bounds);
}

bool IsShadowReceiverVisible(const ShadowReceiverCullingData& data, const AABB& bounds)
{
    // Without a sphere, the shadow distance is a single plane and the sphere fields are not read.
    if (!data.useSphere)
        return IntersectAABBPlanes(bounds, &data.shadowDistancePlane, 1);
    // A centre within the inner radius accepts the box without the costlier box test; other boxes
    // can still pass below by touching the full sphere.
    if (SqrMagnitude(bounds.m_Center - data.sphereCenter) < data.innerRadiusSquared)
        return true;
    return IntersectAABBSphere(bounds, Sphere(data.sphereCenter, data.sphereRadius));
}

// ---------------------------------------------------------------------------
// Scene culling: one job per range of a source, then a combine step that
// joins the ranges' survivors into one list.

namespace
{
// One per source with nodes, shared by all its range jobs. ScheduleSceneCullingJobs allocates it
// and SceneCullingCombine frees it, so nothing may use it after the combine step.
struct SceneCullingJobData
{
    CullResults* results;
    const SceneCullingParameters* parameters;
    int source;
    const AABB* bounds;
    const SceneNode* nodes;
    JobRange ranges[kMaxJobRanges];
    // Each range's job writes only its own entry, so the counts need no lock.
    int survivors[kMaxJobRanges];
    int rangeCount;
};

// Each filter shortens the list that the next one reads: layer and LOD, then planes, then layer
// distance, then the optional callback. FilterNodesByLayerAndDistance isn't used here because the
// plane test sits between its two halves.
void SceneCullingJob(void* userData, unsigned rangeIndex)
{
    SceneCullingJobData& data = *static_cast<SceneCullingJobData*>(userData);
    const JobRange& range = data.ranges[rangeIndex];
    const SceneCullingParameters& parameters = *data.parameters;
    // The range writes only its own stretch of the list, sized to the source.
    int* indices = data.results->visibleIndices[data.source].data() + range.startIndex;
    int count = 0;
    for (int i = 0; i < range.itemCount; ++i)
    {
        // Indices count from the source's start, not the range's: in a range starting at 256, item
        // 3 is node 259.
        const int index = range.startIndex + i;
        if (IsLayerAndLODVisible(parameters, data.nodes[index]))
            indices[count++] = index;
    }
    count = CullObjectsWithPlanes(parameters, data.bounds, indices, count);
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (IsLayerDistanceVisible(parameters, data.nodes[indices[i]].layer, data.bounds[indices[i]]))
            indices[kept++] = indices[i];
    // The callback runs on the job's thread and sees one range at a time. It must leave its
    // survivors at the front of `indices`, because the combine step copies as many entries as it
    // returns.
    if (parameters.cullingCallback != nullptr)
        kept = parameters.cullingCallback(parameters.cullingCallbackUserData, parameters, data.bounds, indices, kept);
    data.survivors[rangeIndex] = kept;
}

// Closes the gaps between the ranges' stretches. With ranges starting at 0 and 256 and 100 and 50
// survivors, the second moves to 100..149 and the list ends at 150. Ranges must go in ascending
// order, so that no move overwrites survivors still to be read.
void SceneCullingCombine(void* userData)
{
    SceneCullingJobData* data = static_cast<SceneCullingJobData*>(userData);
    dynamic_array<int>& list = data->results->visibleIndices[data->source];
    int total = 0;
    for (int r = 0; r < data->rangeCount; ++r)
    {
        const int* first = list.data() + data->ranges[r].startIndex;
        std::copy(first, first + data->survivors[r], list.data() + total);
        total += data->survivors[r];
    }
    list.resize_uninitialized(size_t(total));
    KEMRA_DELETE(data, kMemTempJobAlloc);
}
}

void ScheduleSceneCullingJobs(JobFenceGroupHolder& group, JobFence& fence, CullResults& results,
                              const SceneCullingParameters& parameters)
{
    int sourcesWithNodes = 0;
    // The group is created with its job count, so the sources with nodes are counted before
    // anything is scheduled.
    for (const CullingNodeArrays& source : parameters.nodeSources)
        sourcesWithNodes += source.count > 0 ? 1 : 0;
    JobFenceGroup::Create(group, sourcesWithNodes);
    for (int source = 0; source < kNodeSourceCount; ++source)
    {
        const CullingNodeArrays& arrays = parameters.nodeSources[source];
        dynamic_array<int>& list = results.visibleIndices[source];
        // Must come before the skip below: an empty source would otherwise keep old indices, which
        // the partition would turn into records.
        list.clear();
        if (arrays.count <= 0)
            continue;
        // Full size up front, because the jobs write through raw pointers and cannot grow the
        // list.
        list.resize_uninitialized(size_t(arrays.count));
        SceneCullingJobData* data = KEMRA_NEW(SceneCullingJobData, kMemTempJobAlloc)();
        // The results and parameters are held by pointer, so both must outlive the fence and stay
        // unchanged until it completes.
        data->results = &results;
        data->parameters = &parameters;
        data->source = source;
        data->bounds = arrays.bounds;
        data->nodes = arrays.nodes;
        data->rangeCount = SplitIntoJobRanges(data->ranges, arrays.count, kMinNodesPerCullingJob);
        JobFenceGroup::ScheduleJobForEach(group, SceneCullingJob, data, unsigned(data->rangeCount),
                                          SceneCullingCombine, JobFence());
    }
    JobFenceGroup::ScheduleRelease(group);
    // The caller's fence takes over the group's, and the holder's copy is cleared so that only one
    // stands for the work.
    fence = group.fence;
    group.fence.Clear();
}

// ---------------------------------------------------------------------------
// Partition: the visible node records, each source's part after the
// previous one's, and the renderers that want "OnWillRenderObject" or have
// per-kind hooks.

namespace
{
float NodeFade(const CullingLODData& lod, const SceneNode& node)
{
    // CalculateLODFade indexes the masks and fades unchecked, so missing arrays and bad group
    // indices have to stop here.
    if (node.lodMask == 0 || lod.fades == nullptr || lod.visibleMasks == nullptr || node.lodGroupIndex < 0 ||
        node.lodGroupIndex >= lod.groupCount)
        return 0.0f;
    return CalculateLODFade(node.lodGroupIndex, uint32_t(node.lodMask), lod.visibleMasks, lod.fades);
}
}

PrepareVisibleNodesJobData::PrepareVisibleNodesJobData()
{
    for (dynamic_array<int>& list : outputLists)
        list.set_memory_label(kMemTempJobAlloc);
}

void PrepareVisibleNodesJobData::Set(CullResults& results, int source, const uint8_t* hooks)
{
    visibleList = &results.visibleIndices[source];
    sceneNodes = results.parameters.nodeSources[source].nodes;
    cullResults = &results;
    firstRecord = results.sourceStarts[source];
    hasHooks = hooks;
    rangeCount = SplitIntoJobRanges(ranges, int(visibleList->size()), kMinNodesPerPartitionJob);
    // Goes over all lists, not just those in use, so that a second Set with fewer ranges leaves no
    // old positions behind. A job appends at most once per entry, so the reserved size is enough
    // and its push_back never allocates.
    for (int j = 0; j < kMaxJobRanges; ++j)
    {
        outputLists[j].clear();
        if (j < rangeCount)
            outputLists[j].reserve(size_t(ranges[j].itemCount));
    }
}

void PrepareVisibleNodesJob(void* userData, unsigned jobIndex)
{
    PrepareVisibleNodesJobData& data = *static_cast<PrepareVisibleNodesJobData*>(userData);
    const JobRange& range = data.ranges[jobIndex];
    if (range.itemCount <= 0)
        return;
    const int* visible = data.visibleList->data();
    const CullingLODData& lod = data.cullResults->parameters.lodData;
    VisibleNode* records = data.cullResults->visibleNodes.data() + data.firstRecord;
    dynamic_array<int>& collected = data.outputLists[jobIndex];
    // `p` indexes both the visible list and the source's records, which keeps the records in the
    // order of the list.
    for (int p = range.startIndex; p < range.startIndex + range.itemCount; ++p)
    {
        const SceneNode& node = data.sceneNodes[visible[p]];
        BaseRenderer* renderer = node.renderer;
        const int type = renderer->GetRendererType();
        // The type is range-checked before it indexes the flags; a renderer of another type still
        // gets its record.
        if (node.wantsWillRender || (type >= 0 && type < kRendererTypeCount && data.hasHooks[type]))
            collected.push_back(p);
        // transformInfo stays uninitialized here until CopyTransformInfo fills it on the main
        // thread.
        VisibleNode& record = records[p];
        record.renderer = renderer;
        record.lodFade = NodeFade(lod, node);
        record.touchedByExtraLights = 0;
    }
}

namespace
{
void PartitionJob(void* userData)
{
    CullResults& results = *static_cast<CullResults*>(userData);
    int total = 0;
    for (int source = 0; source < kNodeSourceCount; ++source)
    {
        // A running sum: sizes 3, 0 and 5 give starts 0, 3 and 3, and the next start is 8. An
        // empty source shares its start with the next one.
        results.sourceStarts[source] = total;
        total += int(results.visibleIndices[source].size());
    }
    // The extra last entry lets the end of any source be read as sourceStarts[source + 1].
    results.sourceStarts[kNodeSourceCount] = total;
    // Sized before any job starts, since the jobs write into this array through pointers that a
    // later resize could leave dangling.
    results.visibleNodes.resize_uninitialized(size_t(total));
    results.willRenderList.clear();
    results.willRenderRecords.clear();
    for (int type = 0; type < kRendererTypeCount; ++type)
    {
        results.rendererTypeLists[type].clear();
        results.rendererTypeRecords[type].clear();
    }

    // The jobs read this copy, never the hook lists themselves.
    uint8_t hasHooks[kRendererTypeCount];
    for (int type = 0; type < kRendererTypeCount; ++type)
        hasHooks[type] = GlobalCallbacks::Get().cullingKind[type].Count() > 0 ? 1 : 0;
    // The job data and `hasHooks` live on this stack frame, so the function must not return before
    // the waits below.
    PrepareVisibleNodesJobData data[kNodeSourceCount];
    JobFence fences[kNodeSourceCount];
    for (int source = 0; source < kNodeSourceCount; ++source)
    {
        data[source].Set(results, source, hasHooks);
        if (data[source].rangeCount > 0)
            ScheduleJobForEach(fences[source], PrepareVisibleNodesJob, &data[source], unsigned(data[source].rangeCount),
                               nullptr);
    }

    // In record order: sources in order, each source's jobs in order.
    for (int source = 0; source < kNodeSourceCount; ++source)
    {
        WaitForJobFence(fences[source]);
        const PrepareVisibleNodesJobData& d = data[source];
        for (int j = 0; j < d.rangeCount; ++j)
        {
            for (int p : d.outputLists[j])
            {
                const int recordIndex = d.firstRecord + p;
                const SceneNode& node = d.sceneNodes[(*d.visibleList)[size_t(p)]];
                const int type = node.renderer->GetRendererType();
                // An entry may have been collected for either reason, so both are tested again.
                if (node.wantsWillRender)
                {
                    results.willRenderList.push_back(node.renderer);
                    results.willRenderRecords.push_back(recordIndex);
                }
                // Stores the record index only; InvokeRendererKindHooks looks up the pointer
                // later, after removed renderers have been dropped.
                if (type >= 0 && type < kRendererTypeCount && hasHooks[type])
                    results.rendererTypeRecords[type].push_back(recordIndex);
            }
        }
    }
}
}

float CalculateLODFade(int group, uint32_t lodMask, const uint8_t* activeMasks, const float* fades)
{
    if (lodMask == 0)
        return 0.0f;
    const uint32_t active = activeMasks[group];
    const float fade = fades[group];
    const int levels = __builtin_popcount(active);
    // One active level: a stored fade of 0.3 returns -0.3, and a negative one means no fade.
    if (levels == 1)
        return fade < 0.0f ? 0.0f : -fade;
    // A node that belongs to both active levels is drawn throughout the transition, so it doesn't
    // fade. Past this line exactly two bits are set, which __builtin_clz needs, as it is undefined
    // for zero.
    if (levels != 2 || (active & ~lodMask) == 0)
        return 0.0f;
    const int highest = 31 - __builtin_clz(active);
    const uint32_t below = highest > 0 ? 1u << (highest - 1) : 0u;
    // The two levels get complementary fades: with active levels 0b0110 and fade 0.3, a node of
    // level 0b0010 gets 0.3 and one of 0b0100 gets 0.7.
    const float v = (lodMask & below) != 0 ? fade : 1.0f - fade;
    // The clamps keep the result away from 0, which would read as no fade, and from exactly 0.5
    // and 1. A fade of 0 gives 0.0001 on one level and 0.9999 on the other.
    if (v <= 0.5f)
        return v < 0.0001f ? 0.0001f : std::min(v, 0.4999f);
    return v < 0.5001f ? 0.5001f : std::min(v, 0.9999f);
}

void ScheduleCullScenePartitionJob(JobFence& fence, CullResults& results, const JobFence& dependency)
{
    // No culling jobs before it means no source had nodes: the partition
    // only empties the lists, far less work than waking a worker for it
    // (a system call here, the worker's wake-up and its look for more work
    // after), which a camera over an empty scene would pay every frame.
    if (dependency.IsEmpty())
    {
        // Finishes work the fence may still stand for before the same results are rewritten.
        WaitForJobFence(fence);
        PartitionJob(&results);
        return;
    }
    ScheduleJobDepends(fence, PartitionJob, &results, dependency);
}

// ---------------------------------------------------------------------------
// The post-process on the main thread.

namespace
{
// The scene handle of a record, or -1 for records of sources the scene does
// not own (intermediate renderers).
int RecordSceneHandle(const CullResults& results, int recordIndex)
{
    for (int source : {int(kStaticNodes), int(kDynamicNodes)})
    {
        const int start = results.sourceStarts[source];
        if (recordIndex < start || recordIndex >= results.sourceStarts[source + 1])
            continue;
        const int local = results.visibleIndices[source][size_t(recordIndex - start)];
        // Scene handles number the static nodes first: with 100 of them, dynamic node 4 has handle
        // 104.
        return source == kDynamicNodes ? local + results.scene->GetStaticNodeCount() : local;
    }
    return -1;
}

bool IsRecordRemoved(const CullResults& results, int recordIndex)
{
    if (results.scene == nullptr)
        return false;
    return results.scene->IsPendingRemoval(RecordSceneHandle(results, recordIndex));
}

// A handler may destroy renderers, its own or others': their removal waits
// for the lock, so a renderer whose node is pending removal is never sent to.
void SendWillRenderObject(CullResults& results)
{
    for (size_t i = 0; i < results.willRenderList.size(); ++i)
    {
        // Checked right before each send, because the handler called just before may have removed
        // this renderer.
        if (IsRecordRemoved(results, results.willRenderRecords[i]))
            continue;
        results.willRenderList[i]->SendWillRenderObject();
    }
}

// Records of renderers removed so far lose their renderer, so that nothing
// after this (the kind hooks, the transform copy, the render loop) touches
// one that may already be freed.
void DropRemovedRenderers(CullResults& results)
{
    if (results.scene == nullptr)
        return;
    // One loop covers both scene-owned sources, as their records are adjacent. The records stay in
    // place with a null renderer, so record indices held elsewhere remain valid.
    for (int recordIndex = results.sourceStarts[kStaticNodes]; recordIndex < results.sourceStarts[kDynamicNodes + 1];
         ++recordIndex)
        if (IsRecordRemoved(results, recordIndex))
            results.visibleNodes[size_t(recordIndex)].renderer = nullptr;
    size_t kept = 0;
    for (size_t i = 0; i < results.willRenderList.size(); ++i)
    {
        if (results.visibleNodes[size_t(results.willRenderRecords[i])].renderer == nullptr)
            continue;
        // The two lists are parallel and must be compacted together; `kept` advances only after
        // both writes.
        results.willRenderList[kept] = results.willRenderList[i];
        results.willRenderRecords[kept++] = results.willRenderRecords[i];
    }
    results.willRenderList.resize_uninitialized(kept);
    results.willRenderRecords.resize_uninitialized(kept);
}

void InvokeRendererKindHooks(CullResults& results, Object& camera)
{
    for (int type = 0; type < kRendererTypeCount; ++type)
    {
        dynamic_array<BaseRenderer*>& list = results.rendererTypeLists[type];
        // Rebuilt from the record indices, leaving out dropped renderers. A type whose renderers
        // are all gone doesn't invoke its hooks.
        list.clear();
        for (int recordIndex : results.rendererTypeRecords[type])
            if (BaseRenderer* renderer = results.visibleNodes[size_t(recordIndex)].renderer)
                list.push_back(renderer);
        if (!list.empty())
            GlobalCallbacks::Get().cullingKind[type].Invoke(list.data(), int(list.size()), camera);
    }
}

void CopyTransformInfo(CullResults& results)
{
    for (VisibleNode& record : results.visibleNodes)
    {
        if (record.renderer == nullptr)
            continue;
        // Runs after the handlers and hooks, so transforms they changed are brought up to date
        // before the copy. Records without a renderer keep an unset transformInfo.
        record.renderer->EnsureTransformInfoUpToDate();
        record.transformInfo = record.renderer->GetTransformInfo();
    }
}
}

void CullScenePostProcess(CullResults& results, Object& camera)
{
    CullingScene* scene = results.scene;
    // Taken before the first job is scheduled, since the jobs read the scene's node arrays and
    // removals must wait.
    if (scene != nullptr)
        scene->BeginCullingLock(true);

    JobFenceGroupHolder group;
    ScheduleSceneCullingJobs(group, results.sceneCullFence, results, results.parameters);
    ScheduleCullScenePartitionJob(results.partitionFence, results, results.sceneCullFence);

    // Cleared even when lights aren't culled, so that no earlier lights remain.
    results.visibleLights.Clear();
    // The culling jobs may still be running at this point, so the hook can't count on finished
    // visible lists.
    if (results.cullLights && GetSceneCullingHooks().setupVisibleLightsAndShadows != nullptr)
        GetSceneCullingHooks().setupVisibleLightsAndShadows(results, camera);

    // The callbacks get completed index lists, but the partition may be reading those lists at the
    // same time.
    WaitForJobFence(results.sceneCullFence);
    GlobalCallbacks::Get().cullingPostProcess.Invoke(results);

    // The steps below read the records and lists that the partition writes. Their order matters:
    // handlers may remove renderers, the drop then nulls them, and only after that do the hooks
    // and the transform copy use the records.
    WaitForJobFence(results.partitionFence);
    SendWillRenderObject(results);
    DropRemovedRenderers(results);
    InvokeRendererKindHooks(results, camera);
    CopyTransformInfo(results);

    results.objectLightPairs.clear();
    results.objectLightOffsets.clear();
    if (results.cullLights)
    {
        ScheduleObjectLightCullingJobs(results.lightCullFence, results.renderingPath, results.visibleNodes,
                                       results.visibleLights, results.objectLightPairs, results.objectLightOffsets);
        // The light jobs read the renderers: the lock stays until they end.
        WaitForJobFence(results.lightCullFence);
    }
    // So do the shadow casters' culling jobs.
    for (ShadowedLight& shadowed : results.visibleLights.shadowedLights)
        WaitForJobFence(shadowed.cullFence);

    if (scene != nullptr)
    {
        scene->BeginCullingLock(false);
        // Another lock may still be held, in which case the removals stay pending.
        if (!scene->IsLocked())
            scene->ApplyPendingRemovals();
    }
}
