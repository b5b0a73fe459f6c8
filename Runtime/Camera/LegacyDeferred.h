#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct RenderLoop;
class RenderTexture;

// The legacy deferred lighting path's pieces built so far; its render loop
// is not: a camera on that path still draws every node forward.

// The render-loop slot of the light buffer.
constexpr int kLightBufferSlot = 8;
constexpr int kFakeLightBufferSize = 16;

// Where the light buffers come from: a temporary without depth buffer of
// `format`, linear, `size` wide and high (-1: the camera's full size); null
// on failure. The default asks the temporary pool.
typedef RenderTexture* (*LightBufferSource)(int size, int format);
RenderTexture* GetPooledLightBuffer(int size, int format);

// The buffer the lights of one legacy deferred frame accumulate into: made
// when the first light is drawn ("Light Buffer", the camera's size, format
// 0 or in HDR the device's HDR format), active with the camera target's depth
// surface and cleared to white (black in HDR). A buffer that could not be
// made stays missing for the frame and no light draws (into whatever target
// happened to be active). Finish hands the frame's buffer to the final pass,
// made up when no light made one: the 16 x 16 "Fake Light Buffer" cleared to
// the same colour. Either is registered in slot 8.
// Thread safety: main thread, within one camera render.
class LegacyLightBuffer
{
public:
    LegacyLightBuffer(RenderLoop& loop, bool hdr, RenderSurfaceHandle depthSurface,
        LightBufferSource source = &GetPooledLightBuffer);

    // The buffer the next light draws into, made active (with the camera
    // target's depth); null: draw no light.
    RenderTexture* BeginLight();
    // After the lights: the light buffer, else the fake one (null when even
    // that could not be made; the final pass then reads a built-in texture).
    RenderTexture* Finish();

private:
    void Activate(RenderTexture& buffer);
    void Clear();

    RenderLoop& m_Loop;
    bool m_HDR;
    RenderSurfaceHandle m_DepthSurface;
    LightBufferSource m_Source;
    RenderTexture* m_Buffer = nullptr;
    bool m_Tried = false;
};
