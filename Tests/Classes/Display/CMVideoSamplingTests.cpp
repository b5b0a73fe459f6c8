/*
 * Runs video sampling through set-up, frame taking and tear-down, under OpenGL ES and with Metal
 * selected, and checks the texture handles, printed errors and live object counts that come out.
 * The contexts and the shell's answers come from the shared GLES fixture, the frames from one
 * helper that fills a shared pixel buffer. SetUpFor has to come first in a test, because it
 * installs the hooks and contexts the sampling calls depend on. A sampling that was set up is torn
 * down before the test ends, while those contexts still exist.
 */
#include <gtest/gtest.h>

#include "Classes/Display/CMVideoSampling.h"
#include "Classes/Display/CVTextureCache.h"
#include "Platform/CoreVideo/CVPixelBuffer.h"
#include "Platform/CoreVideo/CVTextureCache.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLTexture.h"
#include "Tests/Classes/Display/DisplayTestSupport.h"

namespace
{
// Sets bytes 0 and 3 of each four-byte pixel, blue and alpha in BGRA order, and leaves the two
// between as they were made. Null when the buffer cannot be made. The caller owns the reference
// and releases it.
CVPixelBuffer* Frame(int width, int height, uint8_t blue)
{
    CVPixelBuffer* buffer = MakeSharedPixelBuffer(width, height);
    if (buffer != nullptr)
    {
        // Whole rows are walked, any padding included, so the width is not needed. The row length
        // has to be a multiple of four for `i + 3` to stay inside the buffer.
        for (size_t i = 0; i < buffer->GetBytesPerRow() * size_t(height); i += 4)
        {
            buffer->GetBaseAddress()[i] = blue;
            buffer->GetBaseAddress()[i + 3] = 255;
        }
    }
    return buffer;
}

class CMVideoSamplingTests : public GLESSurfaceFixture
{
};

TEST_F(CMVideoSamplingTests, OneFrameAtATimeWithTheBindingRestored)
{
    SetUpFor(apiOpenGLES3);
    // Declared before the sampling so that the display's context stays current for every GL call
    // up to the end of the test.
    ScopedGLESContext scope(m_Context);
    CMVideoSampling sampling;
    VideoSamplingSetUp(&sampling);
    ASSERT_NE(nullptr, sampling.cvTextureCache);
    EXPECT_EQ(0u, VideoSamplingCurrentTexture(&sampling));

    // A texture of the test's own is bound first: a binding that was restored can then be told
    // from one left at 0 or at the frame's texture.
    GLuint bound = 0;
    glGenTextures(1, &bound);
    glBindTexture(GL_TEXTURE_2D, bound);
    CVPixelBuffer* first = Frame(8, 4, 200);
    int width = 0;
    int height = 0;
    const uintptr_t texture = VideoSamplingTakeFrame(&sampling, first, &width, &height);
    EXPECT_EQ(8, width);
    EXPECT_EQ(4, height);
    ASSERT_NE(0u, texture);
    EXPECT_EQ(texture, VideoSamplingCurrentTexture(&sampling));
    GLint after = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &after);
    EXPECT_EQ(GLint(bound), after);
    // Filter and wrap belong to the texture object, so the frame's texture must be bound to be
    // asked. This gives up the binding checked just above, which is no longer needed.
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(GL_LINEAR, filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &filter);
    EXPECT_EQ(GL_CLAMP_TO_EDGE, filter);
    // The frame's pixels arrive in the texture: blue from BGRA.
    GLuint reader = 0;
    // OpenGL ES cannot read a texture back directly, so it is attached to a framebuffer and read
    // from there. The read is in RGBA order: the 200 written to byte 0 of each BGRA pixel arrives
    // at index 2, and index 0 holds the red that was never written.
    glGenFramebuffers(1, &reader);
    glBindFramebuffer(GL_FRAMEBUFFER, reader);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLuint(texture), 0);
    uint8_t pixel[4] = {};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(0, pixel[0]);
    EXPECT_EQ(200, pixel[2]);
    glDeleteFramebuffers(1, &reader);
    EXPECT_EQ(0, sampling.cvTextureCache->GetFlushCount());

    // The next frame replaces the first: its texture goes, the cache is flushed.
    CVPixelBuffer* second = Frame(8, 4, 10);
    EXPECT_NE(0u, VideoSamplingTakeFrame(&sampling, second, &width, &height));
    EXPECT_EQ(1, sampling.cvTextureCache->GetFlushCount());
    EXPECT_EQ(1, CVTexture::GetLiveCount());
    EXPECT_EQ(second, sampling.cvImageBuffer);
    // The test gives up its own references before the tear-down, so the zero counts afterwards
    // show that the sampling kept neither a buffer nor a texture.
    first->Release();
    second->Release();
    VideoSamplingTearDown(&sampling);
    EXPECT_EQ(nullptr, sampling.cvTextureCache);
    EXPECT_EQ(nullptr, sampling.cvTextureCacheTexture);
    EXPECT_EQ(nullptr, sampling.cvImageBuffer);
    EXPECT_EQ(0, CVPixelBuffer::GetLiveCount());
    EXPECT_EQ(0, CVTexture::GetLiveCount());
    glDeleteTextures(1, &bound);
}

TEST_F(CMVideoSamplingTests, FailuresPrintTheirTextsAndYieldNone)
{
    SetUpFor(apiOpenGLES3);
    ScopedGLESContext scope(m_Context);
    CMVideoSampling sampling;
    // The switch is static and outlives the call, so it is turned off again straight after the one
    // set-up that has to fail.
    CVTextureCache::SetCreateFailsForTesting(true);
    ::testing::internal::CaptureStdout();
    VideoSamplingSetUp(&sampling);
    CVTextureCache::SetCreateFailsForTesting(false);
    EXPECT_EQ("Error at CVOpenGLESTextureCacheCreate: -6660\n", ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(nullptr, sampling.cvTextureCache);
    // Tearing down after a failed set-up has to work with a null cache, and the same record is
    // then set up again.
    VideoSamplingTearDown(&sampling);

    VideoSamplingSetUp(&sampling);
    CVPixelBuffer* frame = Frame(4, 4, 1);
    CVTextureCache::SetTextureCreateFailsForTesting(true);
    ::testing::internal::CaptureStdout();
    // The size outputs are optional: null is passed for both here.
    EXPECT_EQ(0u, VideoSamplingTakeFrame(&sampling, frame, nullptr, nullptr));
    CVTextureCache::SetTextureCreateFailsForTesting(false);
    EXPECT_EQ("Error at CVOpenGLESTextureCacheCreateTextureFromImage: -6660\n", ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(0u, VideoSamplingCurrentTexture(&sampling));
    frame->Release();
    VideoSamplingTearDown(&sampling);
    // A pixel buffer that cannot be made leaves no cache-backed target.
    CVPixelBuffer::SetCreateFailsForTesting(true);
    EXPECT_EQ(nullptr, MakeSharedPixelBuffer(4, 4));
    CVPixelBuffer::SetCreateFailsForTesting(false);
}

TEST_F(CMVideoSamplingTests, TheOtherAPIsTextureIsAProgrammingError)
{
    SetUpFor(apiOpenGLES3);
    // The assertion handler only records the text and returns, so the call comes back and the test
    // can count one new entry for each wrong call.
    GetMetalTextureFromCVTextureCache(nullptr);
    ASSERT_EQ(1u, DisplayTestShell::assertions.size());
    EXPECT_EQ("KemraSelectedRenderingAPI() == apiMetal", DisplayTestShell::assertions[0]);
    DisplayTestShell::api = apiMetal;
    GetGLTextureFromCVTextureCache(nullptr);
    ASSERT_EQ(2u, DisplayTestShell::assertions.size());
    EXPECT_EQ("KemraSelectedRenderingAPI() != apiMetal", DisplayTestShell::assertions[1]);
}

TEST_F(CMVideoSamplingTests, MetalFramesAreBGRATexturesOfTheDevice)
{
    SetUpFor(apiOpenGLES3);
    // The fixture's GL contexts are made first, as its tear-down works with them. Only then is the
    // selection switched, which the hook reports from the next question on.
    DisplayTestShell::api = apiMetal;
    MTLDevice* device = MTLCreateSystemDefaultDeviceObject();
    // The device has to be in place before the set-up asks for it, and the field is cleared before
    // the device is released, so the hook cannot hand out a dead pointer.
    DisplayTestShell::metalDevice = device;
    CMVideoSampling sampling;
    VideoSamplingSetUp(&sampling);
    ASSERT_NE(nullptr, sampling.cvTextureCache);
    EXPECT_TRUE(sampling.cvTextureCache->IsMetal());
    CVPixelBuffer* frame = Frame(6, 2, 0);
    EXPECT_TRUE(frame->GetAttributes().metalCompatible);
    const uintptr_t handle = VideoSamplingTakeFrame(&sampling, frame, nullptr, nullptr);
    ASSERT_NE(0u, handle);
    // With Metal the handle is the texture object's address, not a GL name, so it is read before
    // the tear-down lets the texture go.
    const MTLTexture* texture = reinterpret_cast<const MTLTexture*>(handle);
    EXPECT_EQ(80, texture->GetPixelFormat());
    EXPECT_EQ(6, texture->GetWidth());
    frame->Release();
    VideoSamplingTearDown(&sampling);
    DisplayTestShell::metalDevice = nullptr;
    device->Release();
    EXPECT_EQ(0, MTLDevice::GetLiveCount());
}
} // namespace
