#pragma once

#include "Runtime/Camera/ImageFilters.h"

class Camera;
class RenderTexture;

// A camera's render-loop record: the built-in render texture slots 0 to 14
// of the current render and the image filters. The render loop itself fills
// the slots; until then they stay empty.
// Thread safety: main thread only.
struct RenderLoop
{
    static constexpr int kBuiltinTextureCount = 15;

    explicit RenderLoop(Camera& camera) : camera(camera) {}

    Camera& camera;
    RenderTexture* builtinTextures[kBuiltinTextureCount] = {};
    ImageFilters imageFilters;
};

RenderLoop* CreateRenderLoop(Camera& camera);
void DeleteRenderLoop(RenderLoop* loop);
