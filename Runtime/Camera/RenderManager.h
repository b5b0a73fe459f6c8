#pragma once

#include <cstdint>

#include "Runtime/Camera/CameraClasses.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BehaviourManager.h"

// The cameras the frame renders: on-screen cameras in depth order and
// off-screen cameras (those with a target texture). Cameras join the lists
// when the render loop builds them; until then both lists stay empty and each
// pass walks nothing. Every pass counts its calls so headless runs and tests
// can see the frame reach it.
// Behaviours that render something of their own after the cameras (script
// components with an OnRenderObject method) join a list of their own; it is
// walked after the cameras of a display rendered (and, in batch mode, where
// the cameras' per-frame state is kept).
// Thread safety: main thread only.

// A behaviour's entry in the on-render-object list: its list node and the
// call the walk makes on it, which the behaviour's own subsystem supplies.
class RenderObjectNode : public BehaviourListNode
{
public:
    typedef void (*Callback)(Behaviour& behaviour);

    RenderObjectNode(Behaviour* behaviour, Callback callback) : BehaviourListNode(behaviour), m_Callback(callback) {}

    void Invoke() const { m_Callback(*GetData()); }

private:
    Callback m_Callback;
};

class RenderManager
{
public:
    typedef dynamic_array<Camera*> CameraContainer;

    RenderManager();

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

    const CameraContainer& GetOnscreenCameras() const { return m_Cameras; }
    const CameraContainer& GetOffscreenCameras() const { return m_OffScreenCameras; }

    // The camera rendering now (grab passes copy its picture); null outside
    // a camera's render, which is all the time until the render loop sets it.
    Camera* GetCurrentCamera() const { return m_CurrentCamera; }
    void SetCurrentCamera(Camera* camera) { m_CurrentCamera = camera; }

    int GetRenderOffscreenCallCount() const { return m_RenderOffscreenCalls; }
    int GetRenderCamerasCallCount() const { return m_RenderCamerasCalls; }
    int GetBatchModeCallCount() const { return m_BatchModeCalls; }
    int GetLastRenderedDisplay() const { return m_LastDisplay; }

private:
    CameraContainer m_Cameras;
    CameraContainer m_OffScreenCameras;
    // Holds RenderObjectNodes only.
    List<Behaviour> m_OnRenderObjects;
    Camera* m_CurrentCamera = nullptr;
    int m_RenderOffscreenCalls;
    int m_RenderCamerasCalls;
    int m_BatchModeCalls;
    int m_LastDisplay;
};

RenderManager& GetRenderManager();
