#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/iOS/RenderingAPIs.h"

class CVPixelBuffer;
class CVTexture;
class CVTextureCache;
class EAGLContext;
class EAGLDrawable;
class CAMetalLayer;
class MTLDevice;
class MTLCommandQueue;
class MTLDrawable;
class MTLTexture;
struct RenderSurfaceBase;

// The head every display surface record begins with, field for field, so
// that code knowing only the head works on either record and tells them
// apart by `api`. Written out once and spelled into each record: the records
// stay standard-layout, and their common head is the same in all three.
#define KEMRA_DISPLAY_SURFACE_BASE_FIELDS                                                                            \
    RenderSurfaceBase* engineColorBuffer;                                                                             \
    RenderSurfaceBase* engineDepthBuffer;                                                                             \
    RenderSurfaceBase* systemColorBuffer;                                                                             \
    RenderSurfaceBase* systemDepthBuffer;                                                                             \
    CVTextureCache* cvTextureCache;                                                                                   \
    CVTexture* cvTextureCacheTexture;                                                                                 \
    CVPixelBuffer* cvImageBuffer;                                                                                     \
    uint32_t targetWidth;                                                                                             \
    uint32_t targetHeight;                                                                                            \
    uint32_t systemWidth;                                                                                             \
    uint32_t systemHeight;                                                                                            \
    int32_t sampleCount;                                                                                              \
    int32_t cvCacheTarget;                                                                                            \
    int32_t srgbFormats;                                                                                              \
    int32_t disableDepthAndStencilBuffers;                                                                            \
    int32_t screenshotCapture;                                                                                        \
    int32_t api;

// One display's buffers: what the engine renders the frame into, what the
// screen shows, and the engine surfaces describing both. Allocated
// zero-filled by the display connection; owns everything it holds.
struct KemraDisplaySurfaceBase
{
    KEMRA_DISPLAY_SURFACE_BASE_FIELDS
};

struct KemraDisplaySurfaceGLES
{
    KEMRA_DISPLAY_SURFACE_BASE_FIELDS
    EAGLDrawable* eaglLayer;
    EAGLContext* eaglContext;
    uint32_t systemFramebuffer;
    uint32_t systemColorRenderbuffer;
    uint32_t targetFramebuffer;
    uint32_t targetColorTexture;
    uint32_t msaaFramebuffer;
    uint32_t msaaColorRenderbuffer;
    RenderSurfaceBase* msaaResolveBuffer;
    uint32_t depthRenderbuffer;
    uint32_t colorRenderbufferFormat;
    uint32_t depthRenderbufferFormat;
};

struct KemraDisplaySurfaceMTL
{
    KEMRA_DISPLAY_SURFACE_BASE_FIELDS
    CAMetalLayer* metalLayer;
    MTLDevice* metalDevice;
    MTLCommandQueue* commandQueue;
    MTLDrawable* drawable;
    MTLTexture* drawableTexture;
    MTLTexture* targetColorTexture;
    MTLTexture* msaaColorTexture;
    MTLTexture* depthTexture;
    MTLTexture* stencilTexture;
    uint32_t colorPixelFormat;
    uint32_t spareFormatWord;
};

#undef KEMRA_DISPLAY_SURFACE_BASE_FIELDS

// The head is one layout in all three records.
static_assert(offsetof(KemraDisplaySurfaceGLES, api) == offsetof(KemraDisplaySurfaceBase, api));
static_assert(offsetof(KemraDisplaySurfaceMTL, api) == offsetof(KemraDisplaySurfaceBase, api));
static_assert(offsetof(KemraDisplaySurfaceGLES, eaglLayer) >= sizeof(KemraDisplaySurfaceBase));
static_assert(offsetof(KemraDisplaySurfaceMTL, metalLayer) >= sizeof(KemraDisplaySurfaceBase));

// The common head of either record.
inline KemraDisplaySurfaceBase* AsSurfaceBase(KemraDisplaySurfaceGLES* surface)
{
    return reinterpret_cast<KemraDisplaySurfaceBase*>(surface);
}
inline KemraDisplaySurfaceBase* AsSurfaceBase(KemraDisplaySurfaceMTL* surface)
{
    return reinterpret_cast<KemraDisplaySurfaceBase*>(surface);
}

// What rebuilds a surface, six ints in this order; a width or height of 0 or
// less means the drawable's own.
struct RenderingSurfaceParams
{
    int32_t sampleCount;
    int32_t width;
    int32_t height;
    int32_t srgbFormats;
    int32_t disableDepthAndStencilBuffers;
    int32_t cvCacheTarget;
};
static_assert(sizeof(RenderingSurfaceParams) == 24);

// The capability flags read once after the graphics device is up.
struct GLESCapabilityFlags
{
    bool discard = false;
    bool multisample = false;
    bool packedDepthStencil = false;
};
GLESCapabilityFlags& GetGLESCapabilityFlags();
