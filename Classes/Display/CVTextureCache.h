#pragma once

#include <cstdint>

#include "Classes/Display/DisplaySurface.h"

// The texture cache that turns pixel buffers into textures of the selected
// API: for cache-backed render targets and for video frames.
// Thread safety: main thread only; the OpenGL ES cache is bound to the main
// display's context.

// None (with "Error at CVOpenGLESTextureCacheCreate: %d" printed, for both
// APIs) when the cache cannot be made.
CVTextureCache* MakeVideoTextureCache();
void FlushVideoTextureCache(CVTextureCache* cache);
// A BGRA texture of the image buffer (plane 0); none, with "Error at
// CVOpenGLESTextureCacheCreateTextureFromImage: %d" printed, on failure.
CVTexture* MakeCacheTextureFromImage(CVTextureCache* cache, CVPixelBuffer* image, int width, int height);
// OpenGL ES only, and Metal only (the other API is reported through the
// assertion handler).
uint32_t GetGLTextureFromCVTextureCache(CVTexture* texture);
MTLTexture* GetMetalTextureFromCVTextureCache(CVTexture* texture);
// The GL name or the Metal texture, by the selected API.
uintptr_t GetTextureHandleFromCVTextureCache(CVTexture* texture);
// A 32BGRA pixel buffer compatible with the selected API; none on failure.
CVPixelBuffer* MakeSharedPixelBuffer(int width, int height);
// A pixel buffer (into `image`) and its cache texture.
CVTexture* MakeCacheBackedTarget(CVTextureCache* cache, int width, int height, CVPixelBuffer** image);
// Releases and clears the record's cache texture, pixel buffer and cache.
void ReleaseCacheBackedTarget(KemraDisplaySurfaceBase* surface);

extern const char* const kCVTextureCacheFile;
