#pragma once

#include <cstdint>

#include "Runtime/Camera/CameraClasses.h"
#include "Runtime/Core/dynamic_array.h"

// The cameras the frame renders: on-screen cameras in depth order and
// off-screen cameras (those with a target texture). Cameras join the lists
// when the render loop builds them; until then both lists stay empty and each
// pass walks nothing. Every pass counts its calls so headless runs and tests
// can see the frame reach it.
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

    const CameraContainer& GetOnscreenCameras() const { return m_Cameras; }
    const CameraContainer& GetOffscreenCameras() const { return m_OffScreenCameras; }

    int GetRenderOffscreenCallCount() const { return m_RenderOffscreenCalls; }
    int GetRenderCamerasCallCount() const { return m_RenderCamerasCalls; }
    int GetBatchModeCallCount() const { return m_BatchModeCalls; }
    int GetLastRenderedDisplay() const { return m_LastDisplay; }

private:
    CameraContainer m_Cameras;
    CameraContainer m_OffScreenCameras;
    int m_RenderOffscreenCalls;
    int m_RenderCamerasCalls;
    int m_BatchModeCalls;
    int m_LastDisplay;
};

RenderManager& GetRenderManager();
