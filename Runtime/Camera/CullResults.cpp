/*
 * Holds the upkeep of a camera's culling data: its planes and node sources, the visible light
 * records and the fences of the jobs that fill the results. Sources are set first, which sizes the
 * visible lists, then the jobs run, and WaitForJobs must return before the results are read or
 * destroyed. Lights are added one by one and become addressable by group after FinishGrouping.
 */
#include "Runtime/Camera/CullResults.h"

#include <algorithm>

#include "Runtime/Camera/CullingScene.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Core/MemoryManager.h"

void SceneCullingParameters::SetCullingPlanes(const Plane* planes, int count)
{
    // A count of 12 becomes 10 and a negative one 0, so the copy stays inside cullingPlanes;
    // planes past the tenth are dropped.
    planeCount = std::clamp(count, 0, kMaxCullingPlanes);
    std::copy(planes, planes + planeCount, cullingPlanes);
    if (planeCount > 0)
        TransposePlanesToSoA(cullingPlanes, planeCount, packedPlanes);
}

float GetRenderModeImportanceBias(int renderMode)
{
    if (renderMode == kLightRenderImportant)
        return 1000.0f;
    if (renderMode == kLightRenderNotImportant)
        return -1000.0f;
    return 0.0f;
}

VisibleLights::~VisibleLights()
{
    Clear();
}

void VisibleLights::Clear()
{
    for (VisibleLight& light : lights)
        if (light.lightData != nullptr)
            light.lightData->Release(kMemRenderer);
    lights.clear();
    localLightSpheres.clear();
    for (ShadowedLight& shadowed : shadowedLights)
    {
        // The caster lists are final only once this fence completes, so they must not be freed
        // before it.
        WaitForJobFence(shadowed.cullFence);
        for (int*& indices : shadowed.casterIndices)
        {
            if (indices != nullptr)
                KEMRA_FREE(kMemTempJobAlloc, indices);
            indices = nullptr;
        }
    }
    shadowedLights.clear();
    hasMainLight = false;
    directionalShadows = false;
    std::fill(std::begin(groupStarts), std::end(groupStarts), 0);
}

void VisibleLights::FinishGrouping()
{
    // Stability keeps the order of Add within a group, which is what keeps a main light added
    // first at record 0.
    std::stable_sort(lights.begin(), lights.end(),
                     [](const VisibleLight& a, const VisibleLight& b) { return a.group < b.group; });
    // Groups 0, 0, 2 give the starts 0, 2, 2, 3, 3, 3: an empty group starts where the next one
    // does, and the last entry is the total.
    size_t next = 0;
    for (int group = 0; group <= kVisibleLightGroupCount; ++group)
    {
        while (next < lights.size() && lights[next].group < group)
            ++next;
        groupStarts[group] = int(next);
    }
}

CullResults::CullResults()
{
    for (dynamic_array<int>& list : visibleIndices)
        list.set_memory_label(kMemCulling);
    for (dynamic_array<BaseRenderer*>& list : rendererTypeLists)
        list.set_memory_label(kMemCulling);
    for (dynamic_array<int>& list : rendererTypeRecords)
        list.set_memory_label(kMemCulling);
}

CullResults::~CullResults()
{
    // Jobs may still be using the members, so they must finish before those are destroyed.
    WaitForJobs();
}

void CullResults::WaitForJobs()
{
    WaitForJobFence(sceneCullFence);
    WaitForJobFence(partitionFence);
    WaitForJobFence(lightCullFence);
    WaitForJobFence(cullingGroupFence);
}

void CullResults::AllocateVisibleLists()
{
    for (int source = 0; source < kNodeSourceCount; ++source)
    {
        visibleIndices[source].clear();
        // A negative count is raised to 0 first, as the cast to size_t would make it huge.
        visibleIndices[source].reserve(size_t(std::max(parameters.nodeSources[source].count, 0)));
    }
}

void CullResults::SetIntermediateSources(const IntermediateRenderers& global, const IntermediateRenderers& camera)
{
    // Pointers and counts are taken as they are now, so renderers added later are not covered.
    parameters.nodeSources[kGlobalIntermediateNodes] =
        CullingNodeArrays{global.GetBounds(), global.GetNodes(), int(global.GetRendererCount())};
    parameters.nodeSources[kCameraIntermediateNodes] =
        CullingNodeArrays{camera.GetBounds(), camera.GetNodes(), int(camera.GetRendererCount())};
    AllocateVisibleLists();
}

void CullResults::SetSceneSources(CullingScene& cullingScene)
{
    scene = &cullingScene;
    parameters.nodeSources[kStaticNodes] =
        CullingNodeArrays{cullingScene.GetBounds(), cullingScene.GetNodes(), cullingScene.GetStaticNodeCount()};
    parameters.nodeSources[kDynamicNodes] = CullingNodeArrays{cullingScene.GetDynamicBounds(),
                                                              cullingScene.GetDynamicNodes(),
                                                              cullingScene.GetDynamicNodeCount()};
    // This empties the lists of every source, so sources must be set before any culling fills
    // them.
    AllocateVisibleLists();
}
