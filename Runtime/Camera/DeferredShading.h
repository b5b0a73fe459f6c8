#pragma once

struct RenderLoop;
class RenderTexture;

// The deferred shading path's pieces built so far; its render loop is not:
// a camera on that path still draws every node forward.

constexpr int kGBufferCount = 4;
// The render-loop slots the G-buffers are registered in: 10 to 13.
constexpr int kGBufferFirstSlot = 10;

// Where the G-buffers come from: a temporary of the camera's full size, no
// depth buffer, of `format` and `readWrite`; null on failure. The default
// asks the temporary pool.
typedef RenderTexture* (*GBufferTextureSource)(int format, int readWrite);
RenderTexture* GetPooledGBufferTexture(int format, int readWrite);

// The four G-buffers of a deferred shading frame, created at once, named
// "Deferred GBuffer", point-filtered and registered in the loop's slots 10 to
// 13: 0 and 1 of format 0 (sRGB in linear colour space unless the device asks
// for linear G-buffers), 2 and 3 of format 8 when the device supports it,
// else 0, linear. In HDR the camera's current target is G-buffer 3 (the
// lighting buffer), registered as borrowed so that the loop never gives it to
// the pool. When any cannot be had, the others go back, no slot is filled,
// the camera logs one warning and false tells the caller to draw its opaque
// nodes forward.
bool GetGBufferTextures(RenderLoop& loop, bool hdr, RenderTexture* (&gbuffers)[kGBufferCount],
    GBufferTextureSource source = &GetPooledGBufferTexture);
