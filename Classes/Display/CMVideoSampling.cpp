/*
 * Each video frame replaces the one before it in a record that the caller owns. Setting up makes
 * the texture cache, taking a frame swaps the held pixel buffer and texture, and tearing down
 * releases whatever is left. A frame that gives no texture yields handle 0.
 */
#include "Classes/Display/CMVideoSampling.h"

#include <GLES2/gl2.h>

#include "Classes/Display/CVTextureCache.h"
#include "Classes/Display/GlesHelper.h"
#include "Classes/Kemra/KemraApplication.h"
#include "Platform/CoreVideo/CVPixelBuffer.h"
#include "Platform/CoreVideo/CVTextureCache.h"

namespace
{
template<class T>
void ReleaseAndClear(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

// In OpenGL ES 2 the default minifying filter needs mipmaps and the default wrapping needs
// power-of-two sizes, so a video-sized texture without mipmaps could not be sampled until these
// are set.
void SetSamplingParameters(uint32_t texture)
{
    // The binding found here is put back at the end, so the caller's bound texture stays as it
    // was.
    GLint previous = 0;
    GLESCHK(glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous));
    GLESCHK(glBindTexture(GL_TEXTURE_2D, texture));
    GLESCHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR));
    GLESCHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR));
    GLESCHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE));
    GLESCHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE));
    GLESCHK(glBindTexture(GL_TEXTURE_2D, GLuint(previous)));
}
}

// Overwrites the fields without releasing them, so a record still in use must be torn down first.
void VideoSamplingSetUp(CMVideoSampling* sampling)
{
    sampling->cvTextureCache = nullptr;
    sampling->cvTextureCacheTexture = nullptr;
    sampling->cvImageBuffer = nullptr;
    sampling->cvTextureCache = MakeVideoTextureCache();
}

void VideoSamplingTearDown(CMVideoSampling* sampling)
{
    ReleaseAndClear(sampling->cvImageBuffer);
    ReleaseAndClear(sampling->cvTextureCacheTexture);
    ReleaseAndClear(sampling->cvTextureCache);
}

uintptr_t VideoSamplingTakeFrame(CMVideoSampling* sampling, CVPixelBuffer* sampleBuffer, int* width, int* height)
{
    ReleaseAndClear(sampling->cvImageBuffer);
    if (sampleBuffer != nullptr)
        sampleBuffer->Retain();
    sampling->cvImageBuffer = sampleBuffer;
    const int frameWidth = sampleBuffer != nullptr ? sampleBuffer->GetWidth() : 0;
    const int frameHeight = sampleBuffer != nullptr ? sampleBuffer->GetHeight() : 0;
    if (width != nullptr)
        *width = frameWidth;
    if (height != nullptr)
        *height = frameHeight;
    // The old texture is released before the flush, so this record no longer holds it when the
    // cache is flushed. The first frame skips both.
    if (sampling->cvTextureCacheTexture != nullptr)
    {
        ReleaseAndClear(sampling->cvTextureCacheTexture);
        FlushVideoTextureCache(sampling->cvTextureCache);
    }
    sampling->cvTextureCacheTexture =
        MakeCacheTextureFromImage(sampling->cvTextureCache, sampleBuffer, frameWidth, frameHeight);
    if (sampling->cvTextureCacheTexture == nullptr)
        return 0;
    const uintptr_t handle = GetTextureHandleFromCVTextureCache(sampling->cvTextureCacheTexture);
    // A Metal handle is a pointer, not a GL name, and must not reach the GL calls.
    if (KemraSelectedRenderingAPI() != apiMetal)
        SetSamplingParameters(uint32_t(handle));
    return handle;
}

uintptr_t VideoSamplingCurrentTexture(const CMVideoSampling* sampling)
{
    if (sampling->cvTextureCacheTexture == nullptr)
        return 0;
    return GetTextureHandleFromCVTextureCache(sampling->cvTextureCacheTexture);
}
