#pragma once

#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Material;
class RenderTexture;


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

// The render-loop slot of the normals-spec texture.
constexpr int kNormalsSpecSlot = 7;
// The render-path group of legacy deferred subshaders.
constexpr int kLegacyDeferredGroup = 3;

// The legacy lighting material (pass 0 adds one light into the LDR light
// buffer, pass 1 into the HDR one): the graphics settings' custom shader,
// else the built-in "Hidden/Internal-PrePassLighting"; made once; null when
// neither can be had.
Material* GetLegacyDeferredMaterial();

// Draws the camera's opaque nodes with legacy deferred lighting: their
// normals and specular power into "Deferred NormalsSpec", every visible
// light into the light buffer, then each node again with its final pass,
// which reads the light buffer. Nodes without a legacy deferred subshader go
// to `leftoverNodes` for the forward loop. False (nothing drawn) when the
// camera has no intermediate target or the normals-spec texture cannot be
// had: the caller then draws every opaque node forward. Without the lighting
// material the final pass reads the fake light buffer (unlit by lamps).
bool DoLegacyDeferredRenderLoop(RenderLoop& loop, dynamic_array<RenderNode>& opaqueNodes,
    dynamic_array<RenderNode>& leftoverNodes, RenderTexture*& outDepthTexture, bool& outDepthIsResolved);
