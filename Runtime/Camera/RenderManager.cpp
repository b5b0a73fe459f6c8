#include "Runtime/Camera/RenderManager.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"

namespace
{
void RemoveID(dynamic_array<int32_t>& list, int32_t id)
{
    int32_t* end = std::remove(list.begin(), list.end(), id);
    list.resize_uninitialized(end - list.begin());
}

Camera* CameraFromID(int32_t id)
{
    Object* object = id != 0 ? Object::IDToPointer(id) : nullptr;
    return object != nullptr && object->GetClassID() == Camera::kClassID ? static_cast<Camera*>(object) : nullptr;
}
}

RenderManager::RenderManager()
    : m_Cameras(kMemRenderer),
      m_OffScreenCameras(kMemRenderer),
      m_CamerasToAdd(kMemRenderer),
      m_CamerasToRemove(kMemRenderer),
      m_RenderOffscreenCalls(0),
      m_RenderCamerasCalls(0),
      m_BatchModeCalls(0),
      m_LastDisplay(-1)
{
}

void RenderManager::RenderOffscreenCameras()
{
    ++m_RenderOffscreenCalls;
    m_InsideRenderOrCull = true;
    m_InsideRenderOrCull = false;
    ApplyPendingCameraChanges();
}

void RenderManager::RenderCameras(int display)
{
    ++m_RenderCamerasCalls;
    m_LastDisplay = display;
    m_InsideRenderOrCull = true;
    InvokeOnRenderObjectCallbacks();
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
        RemoveID(m_CamerasToRemove, id);
        m_CamerasToAdd.push_back(id);
        return;
    }
    RemoveID(m_CamerasToAdd, id);
    RemoveID(m_CamerasToRemove, id);
    RemoveID(m_Cameras, id);
    RemoveID(m_OffScreenCameras, id);
    if (camera == nullptr)
        return;
    InsertByDepth(camera->GetTargetTexture() != nullptr ? m_OffScreenCameras : m_Cameras, *camera);
}

void RenderManager::InsertByDepth(CameraContainer& list, Camera& camera)
{
    const float depth = camera.GetDepth();
    size_t at = 0;
    while (at < list.size())
    {
        Camera* listed = CameraFromID(list[at]);
        if (listed != nullptr && listed->GetDepth() > depth)
            break;
        ++at;
    }
    list.push_back(0);
    std::copy_backward(list.begin() + at, list.end() - 1, list.end());
    list[at] = camera.GetInstanceID();
}

void RenderManager::RemoveCamera(Camera* camera)
{
    const int32_t id = camera != nullptr ? camera->GetInstanceID() : 0;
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
    for (int32_t id : removals)
        RemoveCamera(CameraFromID(id));
    CameraContainer additions(m_CamerasToAdd);
    m_CamerasToAdd.clear();
    for (int32_t id : additions)
        AddCamera(CameraFromID(id));
}

void RenderManager::UpdateAllCameraAspects()
{
    for (int32_t id : m_Cameras)
        if (Camera* camera = CameraFromID(id))
            camera->ResetAspectIfAutomatic();
}

void RenderManager::OnRenderTextureReleased(RenderSurfaceHandle surface, RenderTexture* texture)
{
    CameraContainer cameras(m_OffScreenCameras);
    for (int32_t id : cameras)
        if (Camera* camera = CameraFromID(id))
            camera->OnRenderTextureReleased(surface, texture);
}

Camera* RenderManager::GetCurrentCamera() const
{
    return CameraFromID(m_CurrentCameraID);
}

void RenderManager::SetCurrentCamera(Camera* camera)
{
    m_CurrentCameraID = camera != nullptr ? camera->GetInstanceID() : 0;
}

void RenderManager::InvokeOnRenderObjectCallbacks()
{
    List<Behaviour> toVisit;
    toVisit.append(m_OnRenderObjects);
    while (ListNode<Behaviour>* node = toVisit.front())
    {
        // Back in the list before the call, so the behaviour may unlink
        // itself; a node unlinked by another call has left `toVisit`.
        m_OnRenderObjects.push_back(*node);
        static_cast<RenderObjectNode*>(node)->Invoke();
    }
}

RenderManager& GetRenderManager()
{
    // Built on first use and kept for the process: it owns no engine objects,
    // and its empty lists hold no memory.
    static RenderManager s_RenderManager;
    return s_RenderManager;
}
