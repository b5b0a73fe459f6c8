#pragma once

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class RenderTexture;

// What render textures ask of the cameras, which stand above them (installed
// by the camera class). Null members: no current camera, none rendering, and
// nobody to tell of a released surface.
struct RenderTextureCameraHooks
{
    // The render manager's current camera's pixel rectangle; false without one.
    bool (*getCurrentCameraPixelRect)(RectInt& rect);
    // The current camera's pixel viewport while it renders; false otherwise.
    bool (*getRenderingCameraViewport)(RectInt& rect);
    // Detaches the cameras that target `surface` of `texture`.
    void (*onRenderTextureReleased)(RenderSurfaceHandle surface, RenderTexture* texture);
};
void SetRenderTextureCameraHooks(const RenderTextureCameraHooks* hooks);
const RenderTextureCameraHooks& GetRenderTextureCameraHooks();
