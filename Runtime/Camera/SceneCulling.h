#pragma once

#include <cstdint>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/SceneCullingHooks.h"
#include "Runtime/Core/JobFenceGroup.h"
#include "Runtime/Core/JobRange.h"

class Object;

// A camera's culling over the culling scene, after the camera filled the
// parameters of its CullResults: the node tests, the scene culling jobs, the
// partition into draw records and per-kind lists, and the object-light jobs.

// Node tests, shared with shadow-caster culling.
bool IsLayerAndLODVisible(const SceneCullingParameters& parameters, const SceneNode& node);
bool IsLayerDistanceVisible(const SceneCullingParameters& parameters, int layer, const AABB& bounds);
// Compacts `indices` to those whose box passes the planes; answers the count.
int CullObjectsWithPlanes(const SceneCullingParameters& parameters, const AABB* bounds, int* indices, int count);
// Compacts `indices` to the nodes passing the layer-and-LOD and the layer
// distance tests; answers the count.
int FilterNodesByLayerAndDistance(const SceneCullingParameters& parameters, const SceneNode* nodes,
                                  const AABB* bounds, int* indices, int count);

struct ShadowCasterCullingData
{
    uint32_t casterLayerMask = 0xFFFFFFFFu;
    bool excludeLightmapped = false;
    bool sphericalDistances = false;
    Vector3f cameraPosition;
    const float* layerCullDistances = nullptr;
    // The far plane's normal with its own offset; a layer's distance d
    // moves it out by d.
    Plane farPlane;
};
bool IsShadowCasterVisible(const ShadowCasterCullingData& data, const SceneNode& node, const AABB& bounds);
bool IsShadowReceiverVisible(const ShadowReceiverCullingData& data, const AABB& bounds);

// Job counts per source: the node count split by ComputeJobCount with at
// least this many nodes per job.
constexpr int kMinNodesPerCullingJob = 256;
// At most this many jobs per source, for the culling and the partition.
constexpr int kMaxJobRanges = 16;
constexpr int kMinNodesPerPartitionJob = 500;
constexpr int kNodeLightPairsPerJob = 500;

// Schedules one job per range of each source with nodes, and a combine step
// per source; `group` completes after all of them. Each source's survivors
// end in results.visibleIndices[source].
void ScheduleSceneCullingJobs(JobFenceGroupHolder& group, JobFence& fence, CullResults& results,
                              const SceneCullingParameters& parameters);
// The LOD fade of a renderer in LOD group `group` whose levels are
// `lodMask`: 0 without a fade, negative to fade one level out, in
// [0.0001, 0.4999] or [0.5001, 0.9999] to cross-fade two levels.
float CalculateLODFade(int group, uint32_t lodMask, const uint8_t* activeMasks, const float* fades);
// The partition's job data for one source's visible entries, filled by Set
// before any of its jobs runs.
struct PrepareVisibleNodesJobData
{
    PrepareVisibleNodesJobData();
    PrepareVisibleNodesJobData(const PrepareVisibleNodesJobData&) = delete;
    PrepareVisibleNodesJobData& operator=(const PrepareVisibleNodesJobData&) = delete;
    // Points the data at `source` of `results`, whose sourceStarts are set
    // and whose visibleNodes are sized to the total visible count; splits
    // the source's visible entries into ranges and reserves each range's
    // output list to its count. `hasHooks` holds one flag per renderer type.
    void Set(CullResults& results, int source, const uint8_t* hasHooks);

    const dynamic_array<int>* visibleList = nullptr;
    const SceneNode* sceneNodes = nullptr;
    CullResults* cullResults = nullptr;
    // The source's first record in cullResults->visibleNodes.
    int firstRecord = 0;
    const uint8_t* hasHooks = nullptr;
    // Per job, the visible-list positions it collected (increasing).
    dynamic_array<int> outputLists[kMaxJobRanges];
    JobRange ranges[kMaxJobRanges];
    int rangeCount = 0;
};
// Job `jobIndex` of a source: each entry of its range gets its renderer and
// LOD fade (0 for LOD mask 0) in record firstRecord + p, and its position p
// is appended to the job's output list when the node wants
// "OnWillRenderObject" or its renderer's type has hooks. Writes only its own
// records and list; takes no lock and allocates nothing.
void PrepareVisibleNodesJob(void* userData, unsigned jobIndex);
// Schedules the partition into visible node records and per-kind lists
// after `dependency`; with an empty dependency (no culling jobs) it runs on
// the caller at once and `fence` stays empty.
void ScheduleCullScenePartitionJob(JobFence& fence, CullResults& results, const JobFence& dependency);
// Schedules the per-node light lists of the visible nodes; nothing without
// nodes or lights.
void ScheduleObjectLightCullingJobs(JobFence& fence, int renderingPath, dynamic_array<VisibleNode>& nodes,
                                    const VisibleLights& lights, dynamic_array<ObjectLightPair>& outPairs,
                                    dynamic_array<int>& outOffsets);
// The importance of a light for a node centred at `center`, render-mode bias included.
float ComputeLightImportance(const VisibleLight& light, const Vector3f& center);

// Everything after the camera set up its parameters: culling, visible
// lights, the after-culling hooks, "OnWillRenderObject", the per-kind hooks,
// the records' transform info and the object lights. The scene is locked
// from the first scheduling to the last wait; records whose renderer was
// removed meanwhile are left with a null renderer.
void CullScenePostProcess(CullResults& results, Object& camera);
