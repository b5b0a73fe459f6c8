#pragma once

#include <cstddef>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class RenderTexture;

// The process-wide map from the device surfaces a render texture made (colour
// and depth, never the resolve surface or the back buffer's) to that render
// texture, so that the device's active surface names the active render
// texture. Made once with the first graphics device and never destroyed; the
// handles -1 and -2 are the table's own marks and cannot be entered.
// Thread safety: main thread only.
void CreateRenderSurfaceRegistry();
bool RenderSurfaceRegistryExists();
// A null surface is ignored; a second registration of a surface overwrites the first.
void RegisterRenderSurface(RenderSurfaceHandle surface, RenderTexture* texture);
// Nothing for a surface that was never registered.
void UnregisterRenderSurface(RenderSurfaceHandle surface);
// Null for an unknown surface, for null and before the registry exists.
RenderTexture* FindRenderTextureForSurface(RenderSurfaceHandle surface);
size_t GetRenderSurfaceRegistrySize();
