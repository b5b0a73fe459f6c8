/*
 * Wraps pixel buffers as textures of the selected API, choosing between the Metal and OpenGL ES
 * calls in one place. A cache is made first, then textures are made from it, either for an
 * existing image or for a shared buffer allocated here as a render target. Failures come back as
 * null, and results passed out are released by whoever holds them.
 */
#include "Classes/Display/CVTextureCache.h"

#include <cstdio>

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "Classes/Kemra/KemraApplication.h"
#include "Platform/CoreVideo/CVPixelBuffer.h"
#include "Platform/CoreVideo/CVTextureCache.h"
#include "Platform/EAGL/EAGLContext.h"
#include "Platform/Foundation/NSException.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLTexture.h"

const char* const kCVTextureCacheFile = "Classes/Kemra/CVTextureCache";

namespace
{
bool IsMetal()
{
    return KemraSelectedRenderingAPI() == apiMetal;
}

// The text is used as the printf format, so it must contain exactly one integer conversion.
void PrintStatus(const char* text, int status)
{
    std::printf(text, status);
    std::fflush(stdout);
}

template<class T>
void ReleaseAndClear(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}
}

CVTextureCache* MakeVideoTextureCache()
{
    CVTextureCache* cache = nullptr;
    const int status = IsMetal() ? CVTextureCache::CreateMetal(static_cast<MTLDevice*>(KemraGetMetalDevice()), &cache)
                                 : CVTextureCache::CreateGLES(
                                       static_cast<EAGLContext*>(KemraGetMainDisplayGLESContext()), &cache);
    if (status != 0)
    {
        PrintStatus("Error at CVOpenGLESTextureCacheCreate: %d\n", status);
        return nullptr;
    }
    return cache;
}

void FlushVideoTextureCache(CVTextureCache* cache)
{
    if (cache != nullptr)
        cache->Flush(0);
}

// A null cache returns null without printing, since MakeVideoTextureCache has already reported
// that failure.
CVTexture* MakeCacheTextureFromImage(CVTextureCache* cache, CVPixelBuffer* image, int width, int height)
{
    if (cache == nullptr)
        return nullptr;
    CVTexture* texture = nullptr;
    // Both branches read the pixels as BGRA, which matches the 32BGRA buffers of
    // MakeSharedPixelBuffer.
    const int status = IsMetal()
                           ? cache->CreateMetalTextureFromImage(image, kMTLPixelFormatBGRA8Unorm, width, height, 0, &texture)
                           : cache->CreateGLTextureFromImage(image, GL_TEXTURE_2D, GL_RGBA, width, height, GL_BGRA_EXT,
                                 GL_UNSIGNED_BYTE, 0, &texture);
    if (status != 0)
    {
        PrintStatus("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d\n", status);
        return nullptr;
    }
    return texture;
}

uint32_t GetGLTextureFromCVTextureCache(CVTexture* texture)
{
    if (IsMetal())
        NSHandleAssertionFailure(kCVTextureCacheFile, 60, "KemraSelectedRenderingAPI() != apiMetal");
    return texture != nullptr ? texture->GetGLName() : 0;
}

MTLTexture* GetMetalTextureFromCVTextureCache(CVTexture* texture)
{
    if (!IsMetal())
        NSHandleAssertionFailure(kCVTextureCacheFile, 66, "KemraSelectedRenderingAPI() == apiMetal");
    return texture != nullptr ? texture->GetMetalTexture() : nullptr;
}

// Picks the getter by the selected API, so neither getter's assertion fires from here. A GL name
// is widened to pointer size, and a null texture gives 0 under both APIs.
uintptr_t GetTextureHandleFromCVTextureCache(CVTexture* texture)
{
    if (IsMetal())
        return reinterpret_cast<uintptr_t>(GetMetalTextureFromCVTextureCache(texture));
    return GetGLTextureFromCVTextureCache(texture);
}

CVPixelBuffer* MakeSharedPixelBuffer(int width, int height)
{
    CVPixelBufferAttributes attributes;
    attributes.pixelFormat = kCVPixelFormatType_32BGRA;
    attributes.width = width;
    attributes.height = height;
    // Exactly one of the two compatibility flags is set, following the selected API.
    attributes.metalCompatible = IsMetal();
    attributes.openGLESCompatible = !IsMetal();
    attributes.ioSurfaceProperties = true;
    // Starts null, so a Create that stores nothing gives the null that MakeCacheBackedTarget tests
    // for.
    CVPixelBuffer* buffer = nullptr;
    CVPixelBuffer::Create(width, height, kCVPixelFormatType_32BGRA, attributes, &buffer);
    return buffer;
}

CVTexture* MakeCacheBackedTarget(CVTextureCache* cache, int width, int height, CVPixelBuffer** image)
{
    CVPixelBuffer* buffer = MakeSharedPixelBuffer(width, height);
    // Written before the checks below, so a null texture can still come with a live buffer in
    // image, which the caller has to release.
    if (image != nullptr)
        *image = buffer;
    if (buffer == nullptr)
        return nullptr;
    return MakeCacheTextureFromImage(cache, buffer, width, height);
}

// Goes from the texture back to the cache it came from. The cleared pointers make a second call
// harmless, and DisplayConnection::Present reads a null cvTextureCache as a target that is not
// cache-backed.
void ReleaseCacheBackedTarget(KemraDisplaySurfaceBase* surface)
{
    ReleaseAndClear(surface->cvTextureCacheTexture);
    ReleaseAndClear(surface->cvImageBuffer);
    ReleaseAndClear(surface->cvTextureCache);
}
