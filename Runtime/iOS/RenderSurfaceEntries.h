#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/gles/FramebufferCacheGLES.h"

class EAGLContext;
class MTLTexture;

// The engine's render-surface entries that the shell's display surfaces are
// built on: records that describe the shell's own GL and Metal objects
// (never owning them), the render target the shell's framebuffers become,
// the final blit into the display's buffer, and the device's master context.
// Thread safety: main thread only, with the display's context current for
// the GL entries.

// One display's engine surface: what the device knows of a shell-owned
// buffer. GL textures are registered in the texture map under `textureID`,
// so the device's framebuffer cache finds them like its own.
struct DisplayRenderSurface : RenderSurfaceGLES
{
    // The shell's GL texture and its internal format (0 none).
    uint32_t glTexture;
    uint32_t glFormat;
    // The framebuffer the shell renders this surface through (0 none yet).
    uint32_t framebuffer;
    // The descriptor's last word, kept as a boolean.
    uint8_t descriptorFlag;
    // Metal: the textures the surface renders into (held with a reference).
    MTLTexture* metalTexture;
    MTLTexture* metalResolveTexture;
    MTLTexture* metalStencilTexture;
};

#ifdef __cplusplus
extern "C" {
#endif

// Five 32-bit words: width, height, a word always 1, the sample count and a
// flag always 1.
typedef struct SurfaceSizeDesc
{
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint32_t samples;
    uint32_t flag;
} SurfaceSizeDesc;

// Whether the current GL context reports the extension.
int KemraHasGLESExtension(const char* name);
// Behind a render thread, the device's GL context lent to the calling thread
// (1) until KemraReturnGLESDeviceContext(1); 0, lending nothing, otherwise.
int KemraBorrowGLESDeviceContext(void);
void KemraReturnGLESDeviceContext(int borrowed);
// Kind 0 the draw framebuffer, 1 the read framebuffer, 2 both; through the
// OpenGL ES device's state cache when that device is current.
void KemraBindGLFramebuffer(int kind, uint32_t framebuffer);
// `surface` re-initialised in place, or a new record when null; describes
// the shell's texture or renderbuffer (colour 1, depth 0) of the descriptor's
// size. The sample count is clamped to what GL allows.
RenderSurfaceBase* KemraCreateRenderSurfaceGLES(RenderSurfaceBase* surface, int color, uint32_t texture,
    uint32_t renderbuffer, uint32_t format, const SurfaceSizeDesc* desc);
// An empty surface of the descriptor's size; an existing one lets go of
// what it described and is re-initialised empty.
RenderSurfaceBase* KemraCreateOrResetRenderSurface(RenderSurfaceBase* surface, int color, const SurfaceSizeDesc* desc);
// Null does nothing.
void KemraDestroyRenderSurface(RenderSurfaceBase* surface);
// The pair, drawn through `framebuffer`, becomes the active render target.
void KemraSetRenderTargetGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer);
// The pair becomes the device's back buffer; the screen takes its size.
void KemraReplaceMainDisplaySurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// No camera class exists yet to detach: GL work on the surfaces is finished.
void KemraDetachSurfaceFromCameras(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// The pair becomes the active render target through its framebuffer; 0.
int KemraSetPresentBlitTarget(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// The source's texture drawn over the whole destination pair, which becomes
// the active render target.
void KemraBlitToSystemBuffer(RenderSurfaceBase* source, RenderSurfaceBase* color, RenderSurfaceBase* depth);
// Before an interface rotation: the device finishes the work queued on the
// surfaces the rotation rebuilds (the orientation, -1 when not yet known, is
// the device's to use).
void KemraPrepareOrientationChange(int orientation);
// The context the engine's OpenGL ES device was created with: the shell's
// initial context.
EAGLContext* GLESGetMasterContext(void);

// The graphics device's current Metal command buffer (none outside a frame).
void* KemraCurrentMetalCommandBuffer(void);

// Metal records over the shell's textures, holding a reference to each.
RenderSurfaceBase* KemraCreateColorSurfaceMTL(RenderSurfaceBase* surface, MTLTexture* texture,
    MTLTexture* resolveTexture, const SurfaceSizeDesc* desc);
RenderSurfaceBase* KemraCreateDepthSurfaceMTL(RenderSurfaceBase* surface, MTLTexture* depthTexture,
    MTLTexture* stencilTexture, const SurfaceSizeDesc* desc);

#ifdef __cplusplus
}
#endif

// The pair becomes the device's back buffer, drawn through the display's
// framebuffer where the device renders in the display's context.
void MakeDisplayBackBuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth);

// The active render target the entries set, for the device and for tests.
RenderSurfaceBase* GetActiveDisplayColorSurface();
RenderSurfaceBase* GetActiveDisplayDepthSurface();
uint32_t GetActiveDisplayFramebuffer();
// Records made by the entries and not destroyed.
int GetLiveDisplayRenderSurfaceCount();
// The blit program goes with the contexts (the engine's clean-up).
void ReleaseDisplayBlitProgram();
