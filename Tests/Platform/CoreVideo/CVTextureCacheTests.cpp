/*
 * Follows pixels from a CPU buffer through a texture cache into a GL or a Metal texture. A buffer
 * is created and filled, the cache makes a texture from it, and the texture is read back or asked
 * for its size and format. Objects are released by hand, and live counts show at the end that none
 * is left. The creation-failure switches are static and so outlast a test unless they are turned
 * off again.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "Platform/CoreVideo/CVPixelBuffer.h"
#include "Platform/CoreVideo/CVTextureCache.h"
#include "Platform/EAGL/EAGLContext.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLTexture.h"

TEST(CVPixelBufferTests, BGRABuffersOfThePositiveSizeOnly)
{
    CVPixelBufferAttributes attributes;
    CVPixelBuffer* buffer = nullptr;
    ASSERT_EQ(kCVReturnSuccess, CVPixelBuffer::Create(5, 3, kCVPixelFormatType_32BGRA, attributes, &buffer));
    EXPECT_EQ(5, buffer->GetWidth());
    // Four bytes per pixel and no padding at the end of the row: 5 * 4 = 20.
    EXPECT_EQ(20u, buffer->GetBytesPerRow());
    EXPECT_EQ(0x42475241u, buffer->GetPixelFormat());
    buffer->Release();
    EXPECT_EQ(kCVReturnInvalidArgument, CVPixelBuffer::Create(0, 3, kCVPixelFormatType_32BGRA, attributes, &buffer));
    // The pointer still held the released buffer, so this also shows that a refused creation
    // resets it.
    EXPECT_EQ(nullptr, buffer);
    EXPECT_EQ(kCVReturnInvalidArgument, CVPixelBuffer::Create(2, 2, 0x34323076, attributes, &buffer));
    // The arguments of the next call are valid, so only this switch can make it fail.
    CVPixelBuffer::SetCreateFailsForTesting(true);
    EXPECT_EQ(kCVReturnAllocationFailed, CVPixelBuffer::Create(2, 2, kCVPixelFormatType_32BGRA, attributes, &buffer));
    CVPixelBuffer::SetCreateFailsForTesting(false);
    EXPECT_EQ(0, CVPixelBuffer::GetLiveCount());
}

TEST(CVTextureCacheTests, TheGLCacheUploadsTheBuffersPixels)
{
    EAGLContext* context = EAGLContext::Create(EAGLContext::kOpenGLES3);
    ASSERT_NE(nullptr, context);
    // GL calls act on the current context, so this must come before the upload and the read-back,
    // and last until the final glIsTexture.
    EAGLContext::SetCurrentContext(context);
    CVTextureCache* cache = nullptr;
    ASSERT_EQ(0, CVTextureCache::CreateGLES(context, &cache));
    CVPixelBuffer* buffer = nullptr;
    ASSERT_EQ(0, CVPixelBuffer::Create(2, 2, kCVPixelFormatType_32BGRA, CVPixelBufferAttributes(), &buffer));
    // B, G, R, A.
    const uint8_t pixel[4] = {10, 20, 30, 255};
    // The four pixels are written as one run of 16 bytes, which relies on rows of exactly 8 bytes.
    for (int i = 0; i < 4; ++i)
        std::memcpy(buffer->GetBaseAddress() + i * 4, pixel, 4);
    CVTexture* texture = nullptr;
    ASSERT_EQ(0, cache->CreateGLTextureFromImage(buffer, GL_TEXTURE_2D, GL_RGBA, 2, 2, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                     0, &texture));
    ASSERT_NE(0u, texture->GetGLName());
    EXPECT_EQ(buffer, texture->GetPixelBuffer());
    // OpenGL ES cannot read a texture's pixels directly, so the texture is attached to a
    // framebuffer and read from there.
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->GetGLName(), 0);
    uint8_t read[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, read);
    // Read back as R, G, B, A, the stored bytes 10, 20, 30 appear as 30, 20, 10; a swapped upload
    // would show 10 first.
    EXPECT_EQ(30, read[0]);
    EXPECT_EQ(20, read[1]);
    EXPECT_EQ(10, read[2]);
    glDeleteFramebuffers(1, &framebuffer);
    // A size other than the buffer's, or another plane, makes nothing.
    CVTexture* refused = nullptr;
    EXPECT_NE(0, cache->CreateGLTextureFromImage(buffer, GL_TEXTURE_2D, GL_RGBA, 4, 2, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                     0, &refused));
    EXPECT_NE(0, cache->CreateGLTextureFromImage(buffer, GL_TEXTURE_2D, GL_RGBA, 2, 2, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                     1, &refused));
    EXPECT_EQ(nullptr, refused);
    // Kept aside because the texture object cannot be asked once it is released.
    const GLuint name = texture->GetGLName();
    // The texture still refers to the buffer here, so the buffer's live count is checked only
    // after both releases.
    buffer->Release();
    texture->Release();
    EXPECT_EQ(GL_FALSE, glIsTexture(name));
    EXPECT_EQ(0, CVPixelBuffer::GetLiveCount());
    cache->Flush(0);
    EXPECT_EQ(1, cache->GetFlushCount());
    cache->Release();
    EXPECT_EQ(0, CVTextureCache::GetLiveCount());
    // Without a context there is no GL cache; a switch makes creation fail.
    EXPECT_NE(0, CVTextureCache::CreateGLES(nullptr, &cache));
    // The context is valid this time, so the error comes from the switch alone, and the cache
    // pointer must end up null as well.
    CVTextureCache::SetCreateFailsForTesting(true);
    EXPECT_EQ(kCVReturnError, CVTextureCache::CreateGLES(context, &cache));
    CVTextureCache::SetCreateFailsForTesting(false);
    EXPECT_EQ(nullptr, cache);
    EAGLContext::SetCurrentContext(nullptr);
    delete context;
}

TEST(CVTextureCacheTests, TheMetalCacheMakesTexturesOfTheDevice)
{
    MTLDevice* device = MTLCreateSystemDefaultDeviceObject();
    ASSERT_NE(nullptr, device);
    CVTextureCache* cache = nullptr;
    ASSERT_EQ(0, CVTextureCache::CreateMetal(device, &cache));
    EXPECT_TRUE(cache->IsMetal());
    CVPixelBuffer* buffer = nullptr;
    ASSERT_EQ(0, CVPixelBuffer::Create(4, 2, kCVPixelFormatType_32BGRA, CVPixelBufferAttributes(), &buffer));
    CVTexture* texture = nullptr;
    ASSERT_EQ(0, cache->CreateMetalTextureFromImage(buffer, kMTLPixelFormatBGRA8Unorm, 4, 2, 0, &texture));
    ASSERT_NE(nullptr, texture->GetMetalTexture());
    EXPECT_EQ(4, texture->GetMetalTexture()->GetWidth());
    // The value of the BGRA8Unorm format that was asked for above.
    EXPECT_EQ(80, texture->GetMetalTexture()->GetPixelFormat());
    // A GL texture from a Metal cache is refused.
    CVTexture* refused = nullptr;
    EXPECT_NE(0, cache->CreateGLTextureFromImage(buffer, GL_TEXTURE_2D, GL_RGBA, 4, 2, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                     0, &refused));
    texture->Release();
    buffer->Release();
    cache->Release();
    // The device goes last, after the texture and the cache that were made from it; both counts
    // then have to be zero.
    device->Release();
    EXPECT_EQ(0, MTLTexture::GetLiveCount());
    EXPECT_EQ(0, MTLDevice::GetLiveCount());
}
