#pragma once

class Camera;
class IVRDevice;

// What the camera asks of layers above it: the player setting's rendering
// path, the number of connected displays and a display's rendering size;
// for rendering, the script camera class's static callbacks, the frame's
// reciprocal delta time, the render settings' ambient probe and the
// particle module's pending work. The player installs them; without them the
// path is forward (1), one display is connected and no other display has a
// size, no script hears a camera, the velocity stays 0, the ambient is black
// and no particle work waits.
struct CameraHooks
{
    int (*defaultRenderingPath)();
    unsigned (*displayCount)();
    // False when the display does not exist; else its rendering size.
    bool (*displayRenderingSize)(int display, int& width, int& height);
    // Only while scripting runs; exceptions are logged there.
    void (*fireScriptCallback)(int callback, Camera& camera);
    float (*invDeltaTime)();
    // 27 coefficients (9 per channel r, g, b); null for none.
    const float* (*ambientProbe)();
    void (*finishPendingParticleWork)();
    // The stereo device; null (or a null answer) for none.
    IVRDevice* (*vrDevice)();
    // The clock and frame step the LOD cross-fades run on; null falls back
    // to the process's steady clock and a step of 0 (no animated fades).
    double (*realtimeSinceStartup)();
    float (*deltaTime)();
    // After each render: the real-time GI debug view's per-camera step;
    // null when the GI module is not there.
    void (*giRealtimeCameraUpdate)();
};
void SetCameraHooks(const CameraHooks* hooks);
const CameraHooks& GetCameraHooks();
