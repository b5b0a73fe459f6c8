/*
 * Keeps the cameras as instance IDs in two depth-sorted lists and renders one list per pass. A
 * pass walks a copy of its list with m_InsideRenderOrCull set, looking each ID up again because
 * scripts run by an earlier camera may have destroyed it. While the flag is set, AddCamera and
 * RemoveCamera only queue IDs; at the end the pass clears the flag and ApplyPendingCameraChanges
 * replays the queues through the same two paths. Renderables and on-render-object behaviours are
 * kept beside the cameras, in containers of their own.
 */
#include "Runtime/Camera/RenderManager.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingScene.h"
#include "Runtime/Core/HookSlot.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderKeywords.h"

KEMRA_DEFINE_HOOKS(RenderManagerHooks)

namespace
{
// Drops every occurrence and keeps the order of the rest, which the depth-sorted lists rely on. An
// ID that is not listed leaves the list as it was.
void RemoveID(dynamic_array<int32_t>& list, int32_t id)
{
    int32_t* end = std::remove(list.begin(), list.end(), id);
    list.resize_uninitialized(end - list.begin());
}

bool IsEnabledCamera(Camera* camera)
{
    return camera != nullptr && camera->GetEnabled();
}

// Culls an enabled camera, then renders it if it is still there and enabled:
// culling runs scripts, which may destroy or disable it.
void CullAndRender(Camera* camera, int32_t id)
{
    CullResults results;
    if (IsEnabledCamera(camera))
    {
        camera->CullWrapper(results);
        camera = Camera::FindByInstanceID(id);
        if (IsEnabledCamera(camera))
            camera->RenderWithCullResults(results, GetShaderPassContext(), Camera::kRenderFlagSetupTarget);
    }
    // Reached on every path, also when the camera vanished after its cull, so the jobs are waited
    // for before `results` goes out of scope.
    results.WaitForJobs();
}
}

RenderManager::RenderManager()
    : m_Cameras(kMemRenderer),
      m_OffScreenCameras(kMemRenderer),
      m_CamerasToAdd(kMemRenderer),
      m_CamerasToRemove(kMemRenderer),
      m_PassCameras(kMemRenderer),
      m_RenderOffscreenCalls(0),
      m_RenderCamerasCalls(0),
      m_BatchModeCalls(0),
      m_LastDisplay(-1)
{
}

void RenderManager::Reset()
{
    m_Cameras.clear();
    m_OffScreenCameras.clear();
    m_CamerasToAdd.clear();
    m_CamerasToRemove.clear();
    m_InsideRenderOrCull = false;
    m_CurrentCameraID = 0;
    m_Renderables.clear();
}

void RenderManager::StaticInitialize(void*)
{
    // Reset empties the renderables, so it has to run before the halo manager is made: that one
    // joins them itself and would be dropped again.
    GetRenderManager().Reset();
    if (GetRenderManagerHooks().createHaloManager != nullptr)
        GetRenderManagerHooks().createHaloManager();
    GetGfxDeviceEventCallbacks().beforeDeviceCleanup.Register(&RenderManager::ClearAllIntermediateRenderers);
}

void RenderManager::StaticDestroy(void*)
{
    GetGfxDeviceEventCallbacks().beforeDeviceCleanup.Unregister(&RenderManager::ClearAllIntermediateRenderers);
    if (GetRenderManagerHooks().destroyHaloManager != nullptr)
        GetRenderManagerHooks().destroyHaloManager();
    GetRenderManager().Reset();
}

void RenderManager::ClearAllIntermediateRenderers()
{
    GetCullingScene().ClearIntermediateRenderers();
    ClearCameraIntermediateRenderers();
}

void RenderManager::ClearCameraIntermediateRenderers()
{
    GetCullingScene().UpdateDirtyBounds();
    RenderManager& manager = GetRenderManager();
    for (const CameraContainer* list : {&manager.m_OffScreenCameras, &manager.m_Cameras})
        for (int32_t id : *list)
            if (Camera* camera = Camera::FindByInstanceID(id))
                camera->ClearIntermediateRenderers();
}

void RenderManager::AddCameraRenderable(Renderable* renderable, int renderQueue)
{
    m_Renderables.insert(std::make_pair(renderQueue, renderable));
}

void RenderManager::RemoveCameraRenderable(Renderable* renderable)
{
    // The map is keyed by queue, so finding a renderable takes a full scan; erase returns the
    // following entry, which keeps the iterator valid.
    for (CameraRenderables::iterator it = m_Renderables.begin(); it != m_Renderables.end();)
        it = it->second == renderable ? m_Renderables.erase(it) : std::next(it);
}

void RenderManager::RenderOffscreenCameras()
{
    ++m_RenderOffscreenCalls;
    m_InsideRenderOrCull = true;
    // A copy (kept with its memory): the list itself only changes once the
    // pass ends.
    m_PassCameras.assign(m_OffScreenCameras.begin(), m_OffScreenCameras.end());
    for (int32_t id : m_PassCameras)
    {
        Camera* camera = Camera::FindByInstanceID(id);
        m_CurrentCameraID = camera != nullptr ? id : 0;
        CullAndRender(camera, id);
    }
    if (GetRenderManagerHooks().updateReflectionProbes != nullptr)
        GetRenderManagerHooks().updateReflectionProbes();
    // Must be cleared before the pending changes are applied, or RemoveCameraID and AddCamera
    // would queue them all over again.
    m_InsideRenderOrCull = false;
    ApplyPendingCameraChanges();
}

void RenderManager::RenderCameras(int display)
{
    ++m_RenderCamerasCalls;
    m_LastDisplay = display;
    m_InsideRenderOrCull = true;
    // Both passes share m_PassCameras, so no pass may start inside another: it would overwrite the
    // list being walked.
    m_PassCameras.assign(m_Cameras.begin(), m_Cameras.end());
    CullingScene& scene = GetCullingScene();
    for (int32_t id : m_PassCameras)
    {
        // Existence first: a camera destroyed by an earlier camera's scripts
        // in this pass is gone, and its fields must not be read.
        Camera* camera = Camera::FindByInstanceID(id);
        if (camera == nullptr)
        {
            m_CurrentCameraID = 0;
            continue;
        }
        if (camera->GetTargetDisplay() != display || display != 0)
            continue;
        scene.RebuildIfNeeded();
        m_CurrentCameraID = id;
        if (camera->GetEnabled() && camera->GetStereoEnabled())
            camera->StereoRender(Camera::kRenderFlagSetupTarget);
        else
            CullAndRender(camera, id);
        scene.ApplyPendingRemovals();
    }
    m_InsideRenderOrCull = false;
    ApplyPendingCameraChanges();
}

void RenderManager::UpdateCamerasWithoutRendering()
{
    ++m_BatchModeCalls;
    InvokeOnRenderObjectCallbacks();
}

void RenderManager::AddCamera(Camera* camera)
{
    const int32_t id = camera != nullptr ? camera->GetInstanceID() : 0;
    if (m_InsideRenderOrCull)
    {
        // The latest request wins: a join cancels a waiting departure, as RemoveCameraID cancels a
        // waiting join. An ID therefore never waits in both lists.
        RemoveID(m_CamerasToRemove, id);
        m_CamerasToAdd.push_back(id);
        return;
    }
    // Leaving all lists first means that adding a listed camera again moves it, to its new place
    // after a depth change or to the other list after a target texture change.
    RemoveID(m_CamerasToAdd, id);
    RemoveID(m_CamerasToRemove, id);
    RemoveID(m_Cameras, id);
    RemoveID(m_OffScreenCameras, id);
    if (camera == nullptr)
        return;
    InsertByDepth(camera->GetTargetTexture() != nullptr ? m_OffScreenCameras : m_Cameras, *camera);
}

// With listed depths 0, 1, 1, 2 and a new camera of depth 1, the walk stops at index 3, the first
// greater depth; the 2 moves to index 4 and the new ID takes 3. IDs of destroyed cameras have no
// depth and are stepped over.
void RenderManager::InsertByDepth(CameraContainer& list, Camera& camera)
{
    const float depth = camera.GetDepth();
    size_t at = 0;
    while (at < list.size())
    {
        Camera* listed = Camera::FindByInstanceID(list[at]);
        if (listed != nullptr && listed->GetDepth() > depth)
            break;
        ++at;
    }
    // Grows the list before any iterator is taken, since growing may move its memory.
    list.push_back(0);
    std::copy_backward(list.begin() + at, list.end() - 1, list.end());
    list[at] = camera.GetInstanceID();
}

void RenderManager::RemoveCamera(Camera* camera)
{
    RemoveCameraID(camera != nullptr ? camera->GetInstanceID() : 0);
}

void RenderManager::RemoveCameraID(int32_t id)
{
    RemoveID(m_CamerasToAdd, id);
    RemoveID(m_CamerasToRemove, id);
    if (m_InsideRenderOrCull)
    {
        m_CamerasToRemove.push_back(id);
    }
    else
    {
        RemoveID(m_Cameras, id);
        RemoveID(m_OffScreenCameras, id);
    }
    if (m_CurrentCameraID == id)
        m_CurrentCameraID = m_Cameras.empty() ? 0 : m_Cameras[0];
}

void RenderManager::ApplyPendingCameraChanges()
{
    // Copies: each call edits the pending lists.
    CameraContainer removals(m_CamerasToRemove);
    m_CamerasToRemove.clear();
    // By ID: a camera destroyed while it waited is gone, and its ID must
    // still leave the lists.
    for (int32_t id : removals)
        RemoveCameraID(id);
    // Taken after the departures ran, which strike their IDs from m_CamerasToAdd too; no join is
    // lost, as the two lists share no ID.
    CameraContainer additions(m_CamerasToAdd);
    m_CamerasToAdd.clear();
    // A camera destroyed while it waited comes back as null, and AddCamera then lists nothing.
    for (int32_t id : additions)
        AddCamera(Camera::FindByInstanceID(id));
}

void RenderManager::UpdateAllCameraAspects()
{
    // Walks the list itself, not a copy, so ResetAspectIfAutomatic must not add or remove cameras.
    for (int32_t id : m_Cameras)
        if (Camera* camera = Camera::FindByInstanceID(id))
            camera->ResetAspectIfAutomatic();
}

void RenderManager::OnRenderTextureReleased(RenderSurfaceHandle surface, RenderTexture* texture)
{
    // A copy, because outside a pass a camera that reacts by joining or leaving changes the list
    // at once, which would break the loop.
    CameraContainer cameras(m_OffScreenCameras);
    for (int32_t id : cameras)
        if (Camera* camera = Camera::FindByInstanceID(id))
            camera->OnRenderTextureReleased(surface, texture);
}

Camera* RenderManager::GetCurrentCamera() const
{
    return Camera::FindByInstanceID(m_CurrentCameraID);
}

void RenderManager::SetCurrentCamera(Camera* camera)
{
    m_CurrentCameraID = camera != nullptr ? camera->GetInstanceID() : 0;
}

void RenderManager::InvokeOnRenderObjectCallbacks()
{
    List<Behaviour> toVisit;
    // Takes over all nodes, leaving m_OnRenderObjects empty. Each visited node goes back there, so
    // the loop ends when `toVisit` runs dry, and nodes that join meanwhile are not visited in this
    // walk.
    toVisit.append(m_OnRenderObjects);
    while (ListNode<Behaviour>* node = toVisit.front())
    {
        // Back in the list before the call, so the behaviour may unlink
        // itself; a node unlinked by another call has left `toVisit`.
        m_OnRenderObjects.push_back(*node);
        // The cast holds because AddOnRenderObject, the way into this list, accepts
        // RenderObjectNodes only.
        static_cast<RenderObjectNode*>(node)->Invoke();
    }
}

RenderManager* GetRenderManagerPtr()
{
    return &GetRenderManager();
}

RenderManager& GetRenderManager()
{
    // Built on first use and kept for the process: it owns no engine objects,
    // and its empty lists hold no memory.
    static RenderManager s_RenderManager;
    return s_RenderManager;
}
