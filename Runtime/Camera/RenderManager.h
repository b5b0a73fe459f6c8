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
// Script components with an OnRenderObject method join a list of their own;
// it is walked after the cameras of a display rendered (and, in batch mode,
// where the cameras' per-frame state is kept).
// Thread safety: main thread only.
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

    // Moves a behaviour's OnRenderObject node to the end of the list; the
    // behaviour leaves by unlinking its node.
    void AddOnRenderObject(BehaviourListNode& node) { m_OnRenderObjects.push_back(node); }
    // Calls each listed behaviour's OnRenderObject once. Behaviours may leave
    // (or make others leave) during the walk; those that join wait for the next.
    void InvokeOnRenderObjectCallbacks();
    bool HasOnRenderObjects() const { return !m_OnRenderObjects.empty(); }

    const CameraContainer& GetOnscreenCameras() const { return m_Cameras; }
    const CameraContainer& GetOffscreenCameras() const { return m_OffScreenCameras; }

    int GetRenderOffscreenCallCount() const { return m_RenderOffscreenCalls; }
    int GetRenderCamerasCallCount() const { return m_RenderCamerasCalls; }
    int GetBatchModeCallCount() const { return m_BatchModeCalls; }
    int GetLastRenderedDisplay() const { return m_LastDisplay; }

private:
    CameraContainer m_Cameras;
    CameraContainer m_OffScreenCameras;
    List<Behaviour> m_OnRenderObjects;
    int m_RenderOffscreenCalls;
    int m_RenderCamerasCalls;
    int m_BatchModeCalls;
    int m_LastDisplay;
};

RenderManager& GetRenderManager();
