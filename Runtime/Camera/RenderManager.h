#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Camera/CameraClasses.h"
#include "Runtime/Camera/RenderManagerHooks.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BehaviourManager.h"

// The cameras the frame renders: on-screen cameras and off-screen cameras
// (those with a target texture), each list by instance ID in depth order; a
// camera joins before the first camera of strictly greater depth, so cameras
// of equal depth keep the order they joined in. A destroyed camera's ID
// dereferences to null and is skipped. While cameras render, joins and
// departures wait in two pending lists and are applied when the pass ends,
// departures first. Every pass counts its calls so headless runs and tests
// can see the frame reach it.
// Behaviours that render something of their own after the cameras (script
// components with an OnRenderObject method) join a list of their own; it is
// walked after the cameras of a display rendered (and, in batch mode, where
// the cameras' per-frame state is kept).
// Thread safety: main thread only.

// A behaviour's entry in the on-render-object list: its list node and the
// call the walk makes on it, which the behaviour's own subsystem supplies.
class RenderTexture;

class RenderObjectNode : public BehaviourListNode
{
public:
    typedef void (*Callback)(Behaviour& behaviour);

    RenderObjectNode(Behaviour* behaviour, Callback callback) : BehaviourListNode(behaviour), m_Callback(callback) {}

    void Invoke() const { m_Callback(*GetData()); }

private:
    Callback m_Callback;
};

class ShaderPropertySheet;

// Something the forward walk draws between render queues (the halos at
// 3000): called once per walk with the camera's instance ID and the global
// property sheet.
class Renderable
{
public:
    virtual ~Renderable() {}
    virtual void RenderRenderable(int32_t cameraInstanceID, ShaderPropertySheet& sheet) = 0;
};

class RenderManager
{
public:
    typedef dynamic_array<int32_t> CameraContainer;
    // Equal queues keep the order they were added in.
    typedef std::multimap<int, Renderable*> CameraRenderables;

    RenderManager();

    // The runtime initialise table's pair: the record emptied, the halo
    // manager made, and the intermediate renderers cleared before the device
    // cleans up; the other undoes it.
    static void StaticInitialize(void* userData);
    static void StaticDestroy(void* userData);
    // The culling scene's intermediate renderers, then every camera's.
    static void ClearAllIntermediateRenderers();
    // Every camera's intermediate renderers, after the culling scene's dirty
    // bounds were copied.
    static void ClearCameraIntermediateRenderers();

    void AddCameraRenderable(Renderable* renderable, int renderQueue);
    // Every entry holding `renderable`.
    void RemoveCameraRenderable(Renderable* renderable);
    const CameraRenderables& GetCameraRenderables() const { return m_Renderables; }

    // Renders every off-screen camera.
    void RenderOffscreenCameras();
    // Renders the on-screen cameras of `display`.
    void RenderCameras(int display);
    // In batch mode: what rendering keeps per camera (its state and events)
    // without drawing anything.
    void UpdateCamerasWithoutRendering();

    // Moves a behaviour's node to the end of the list; the behaviour leaves by
    // unlinking its node. Borrows the node, which unlinks itself when destroyed.
    void AddOnRenderObject(RenderObjectNode& node) { m_OnRenderObjects.push_back(node); }
    // Makes each listed node's call once. Behaviours may leave (or make others
    // leave) during the walk; those that join wait for the next.
    void InvokeOnRenderObjectCallbacks();
    bool HasOnRenderObjects() const { return !m_OnRenderObjects.empty(); }

    // Lists the camera by its depth (off-screen with a target texture), or
    // queues it while cameras render. A camera is never listed twice.
    void AddCamera(Camera* camera);
    // Takes the camera out of both lists, or queues its departure while
    // cameras render.
    void RemoveCamera(Camera* camera);
    // The queued departures, then the queued joins.
    void ApplyPendingCameraChanges();
    // Lets every on-screen camera with an automatic aspect follow its pixel rectangle.
    void UpdateAllCameraAspects();
    // Tells every off-screen camera that a render texture released its surfaces.
    void OnRenderTextureReleased(RenderSurfaceHandle surface, RenderTexture* texture);

    const CameraContainer& GetOnscreenCameras() const { return m_Cameras; }
    const CameraContainer& GetOffscreenCameras() const { return m_OffScreenCameras; }
    bool IsRendering() const { return m_InsideRenderOrCull; }
    // Marks a render pass running, as the passes do; joins and departures made
    // meanwhile wait for ApplyPendingCameraChanges.
    void SetRendering(bool rendering) { m_InsideRenderOrCull = rendering; }

    // The camera culled or rendered now (grab passes copy its picture); null
    // outside a camera's render.
    Camera* GetCurrentCamera() const;
    int32_t GetCurrentCameraID() const { return m_CurrentCameraID; }
    void SetCurrentCamera(Camera* camera);

    int GetRenderOffscreenCallCount() const { return m_RenderOffscreenCalls; }
    int GetRenderCamerasCallCount() const { return m_RenderCamerasCalls; }
    int GetBatchModeCallCount() const { return m_BatchModeCalls; }
    int GetLastRenderedDisplay() const { return m_LastDisplay; }

private:
    void InsertByDepth(CameraContainer& list, Camera& camera);
    void RemoveCameraID(int32_t id);
    void Reset();

    CameraContainer m_Cameras;
    CameraContainer m_OffScreenCameras;
    CameraContainer m_CamerasToAdd;
    CameraContainer m_CamerasToRemove;
    // The cameras of the pass running now.
    CameraContainer m_PassCameras;
    bool m_InsideRenderOrCull = false;
    int32_t m_CurrentCameraID = 0;
    CameraRenderables m_Renderables;
    // Holds RenderObjectNodes only.
    List<Behaviour> m_OnRenderObjects;
    int m_RenderOffscreenCalls;
    int m_RenderCamerasCalls;
    int m_BatchModeCalls;
    int m_LastDisplay;
};

RenderManager& GetRenderManager();
RenderManager* GetRenderManagerPtr();
