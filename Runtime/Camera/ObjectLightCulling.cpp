/*
 * Splits the visible nodes among jobs that test every light against each node, then joins the
 * results into one pair list with offsets per node. ScheduleObjectLightCullingJobs computes the
 * spot planes and the split up front; ObjectLightJob fills a list of its own and writes offsets
 * relative to it; ObjectLightCombine shifts those offsets, appends the lists and frees the shared
 * data. The nodes, lights and output arrays are held by pointer, so they must stay alive and
 * unresized until the fence completes.
 */
#include <algorithm>

#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/ClippingPlanes.h"
#include "Runtime/Lighting/LightmapSettings.h"

// Which visible lights touch each visible node, ranked by importance: jobs of
// about 500 node-light pairs, each with its own pair list, joined after.

namespace
{
// A first guess for the reserve, not a limit: a node touched by more lights makes the list grow.
constexpr int kReservedPairsPerNode = 5;

struct ObjectLightJobData
{
    int renderingPath;
    dynamic_array<VisibleNode>* nodes;
    const VisibleLights* lights;
    dynamic_array<ObjectLightPair>* outPairs;
    dynamic_array<int>* outOffsets;
    int nodesPerJob;
    int jobCount;
    // Per job, its pairs; node offsets are written relative to them first.
    dynamic_array<dynamic_array<ObjectLightPair>*> jobPairs{kMemTempJobAlloc};
    // Spot frustum planes per light (six each), computed once.
    dynamic_array<Plane> spotPlanes{kMemTempJobAlloc};
};

bool IsSpotGroup(int group)
{
    return group == kSpotLightGroup || group == kExtraSpotLightGroup;
}

void ComputeSpotPlanes(const VisibleLight& light, Plane planes[kPlaneCount])
{
    Matrix4x4f projection;
    // The near plane follows the range so that the ratio of far to near stays bounded: a range of
    // 10 or less uses 0.0001, a range of 1000 uses 0.01.
    projection.SetPerspective(light.spotAngle, 1.0f, std::max(0.0001f, light.range * 0.00001f), light.range);
    ExtractProjectionPlanes(projection * light.worldToLight, planes);
}

bool IsLightmapped(const BaseRenderer& renderer, int renderingPath)
{
    // Indices from 0xFFFE up mean no baked lightmap. The vertex-lit path looks at the baked index
    // alone and ignores realtime lightmaps.
    if (renderer.GetLightmapIndex() < 0xFFFE)
        return true;
    if (renderingPath == kCullingPathVertexLit)
        return false;
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr && settings->IsRealtimeLightmapped(renderer.GetRealtimeLightmapIndex());
}

bool LightTouchesNode(const ObjectLightJobData& data, int lightIndex, const VisibleNode& node)
{
    const VisibleLight& light = data.lights->lights[size_t(lightIndex)];
    const AABB& bounds = node.transformInfo.worldAABB;
    if (light.group == kDirectionalLightGroup)
        return true;
    // The cheap box-sphere test goes first and throws out most far lights before the costlier test
    // for the light's kind: frustum planes for spots, the renderer's own oriented box for the
    // rest.
    const Sphere sphere(light.position, light.range);
    if (!IntersectAABBSphere(bounds, sphere))
        return false;
    if (IsSpotGroup(light.group))
        return IntersectAABBPlanes(bounds, data.spotPlanes.data() + size_t(lightIndex) * kPlaneCount, kPlaneCount);
    return IntersectSphereTransformedAABB(node.transformInfo.localAABB, node.transformInfo.worldMatrix,
                                          node.transformInfo.transformType, sphere);
}

bool IsCandidate(const ObjectLightJobData& data, const BaseRenderer& renderer)
{
    if (data.renderingPath == kCullingPathVertexLit || data.renderingPath == kCullingPathForward)
        return true;
    const SceneCullingHooks& hooks = GetSceneCullingHooks();
    // Without the hook every renderer counts as drawn forward, so nodes get pairs they may not
    // need rather than miss some.
    return hooks.isDrawnForward == nullptr || hooks.isDrawnForward(renderer, data.renderingPath);
}

void ObjectLightJob(void* userData, unsigned jobIndex)
{
    ObjectLightJobData& data = *static_cast<ObjectLightJobData*>(userData);
    dynamic_array<ObjectLightPair>& pairs = *data.jobPairs[jobIndex];
    dynamic_array<VisibleNode>& nodes = *data.nodes;
    const int first = int(jobIndex) * data.nodesPerJob;
    const int last = std::min(first + data.nodesPerJob, int(nodes.size()));
    pairs.reserve(size_t(last - first) * kReservedPairsPerNode);
    const int lightCount = int(data.lights->lights.size());
    for (int n = first; n < last; ++n)
    {
        // The offset is written before any skip, so a node without a renderer or without lights
        // still gets a valid, empty range.
        const size_t start = pairs.size();
        (*data.outOffsets)[size_t(n)] = int(start);
        VisibleNode& node = nodes[size_t(n)];
        if (node.renderer == nullptr || !IsCandidate(data, *node.renderer))
            continue;
        const bool lightmapped = IsLightmapped(*node.renderer, data.renderingPath);
        // Layers wrap at 32, which keeps the shift defined for any layer number.
        const uint32_t layerBit = 1u << (uint32_t(node.renderer->GetLayer()) & 31u);
        for (int l = 0; l < lightCount; ++l)
        {
            const VisibleLight& light = data.lights->lights[size_t(l)];
            if ((lightmapped && light.baked) || (light.cullingMask & layerBit) == 0)
                continue;
            if (!LightTouchesNode(data, l, node))
                continue;
            pairs.push_back(ObjectLightPair{l, ComputeLightImportance(light, node.transformInfo.worldAABB.m_Center)});
            // Written without a lock: each node belongs to exactly one job.
            if (light.group == kExtraSpotLightGroup || light.group == kExtraPointLightGroup)
                node.touchedByExtraLights = 1;
        }
        // Sorts this node's pairs alone, most important first. Being stable, it leaves lights of
        // equal importance in the order of the light list, so the result does not vary between
        // runs.
        std::stable_sort(pairs.begin() + start, pairs.end(),
                         [](const ObjectLightPair& a, const ObjectLightPair& b) { return a.importance > b.importance; });
    }
}

void ObjectLightCombine(void* userData)
{
    ObjectLightJobData* data = static_cast<ObjectLightJobData*>(userData);
    dynamic_array<ObjectLightPair>& out = *data->outPairs;
    dynamic_array<int>& offsets = *data->outOffsets;
    out.clear();
    const int nodeCount = int(data->nodes->size());
    for (int job = 0; job < data->jobCount; ++job)
    {
        // Pairs already joined come before this job's. If earlier jobs left 40 pairs, a node at
        // relative offset 3 ends up at 43.
        const int shift = int(out.size());
        const int first = job * data->nodesPerJob;
        const int last = std::min(first + data->nodesPerJob, nodeCount);
        for (int n = first; n < last; ++n)
            offsets[size_t(n)] += shift;
        const dynamic_array<ObjectLightPair>& pairs = *data->jobPairs[size_t(job)];
        for (const ObjectLightPair& pair : pairs)
            out.push_back(pair);
        KEMRA_DELETE(data->jobPairs[size_t(job)], kMemTempJobAlloc);
    }
    // The closing entry: node n's pairs run from offsets[n] up to offsets[n + 1], the last node's
    // included.
    offsets[size_t(nodeCount)] = int(out.size());
    KEMRA_DELETE(data, kMemTempJobAlloc);
}
}

float ComputeLightImportance(const VisibleLight& light, const Vector3f& center)
{
    float importance;
    if (light.group == kDirectionalLightGroup)
        importance = light.brightness * 16.0f;
    else
    {
        const float d2 = SqrMagnitude(center - light.position);
        // Falls from 1 at the light's position to about 0.138 at half the range and 1/26, about
        // 0.038, at the full range. Directional lights have no distance and get a fixed factor of
        // 16 instead.
        const float attenuation = 1.0f / (1.0f + 25.0f * d2 / (light.range * light.range));
        importance = light.brightness * attenuation;
    }
    return importance + GetRenderModeImportanceBias(light.renderMode);
}

void ScheduleObjectLightCullingJobs(JobFence& fence, int renderingPath, dynamic_array<VisibleNode>& nodes,
                                    const VisibleLights& lights, dynamic_array<ObjectLightPair>& outPairs,
                                    dynamic_array<int>& outOffsets)
{
    const int nodeCount = int(nodes.size());
    const int lightCount = int(lights.lights.size());
    outPairs.clear();
    outOffsets.clear();
    // Both outputs stay empty and no job is scheduled, so there is not even a closing offset to
    // read.
    if (nodeCount == 0 || lightCount == 0)
        return;
    ObjectLightJobData* data = KEMRA_NEW(ObjectLightJobData, kMemTempJobAlloc)();
    data->renderingPath = renderingPath;
    data->nodes = &nodes;
    data->lights = &lights;
    data->outPairs = &outPairs;
    data->outOffsets = &outOffsets;
    // About 500 node-light pairs per job.
    const int64_t pairCount = int64_t(lightCount) * nodeCount;
    // Rounded up. With 500 pairs a job, 1000 nodes and 3 lights give 6 divisions and 166 nodes per
    // job; the 4 nodes left over make a seventh job, which is why jobCount is derived again from
    // nodesPerJob.
    const int divisions = int((pairCount + kNodeLightPairsPerJob - 1) / kNodeLightPairsPerJob);
    data->nodesPerJob = std::max(1, nodeCount / std::max(1, divisions));
    data->jobCount = (nodeCount + data->nodesPerJob - 1) / data->nodesPerJob;
    // Slots of lights that are not spots stay uninitialized; LightTouchesNode reads planes for the
    // spot groups alone.
    data->spotPlanes.resize_uninitialized(size_t(lightCount) * kPlaneCount);
    for (int l = 0; l < lightCount; ++l)
        if (IsSpotGroup(lights.lights[size_t(l)].group))
            ComputeSpotPlanes(lights.lights[size_t(l)], data->spotPlanes.data() + size_t(l) * kPlaneCount);
    for (int job = 0; job < data->jobCount; ++job)
        data->jobPairs.push_back(KEMRA_NEW(dynamic_array<ObjectLightPair>, kMemTempJobAlloc)(kMemCulling));
    // Sized before the jobs start, since they write into it side by side and it must not move.
    outOffsets.resize_uninitialized(size_t(nodeCount) + 1);
    ScheduleJobForEach(fence, ObjectLightJob, data, unsigned(data->jobCount), ObjectLightCombine);
}
