/*
 * Exercises the C entry points through which an iOS shell handles GL extensions, render surface
 * records and screenshots. Surface records are created, re-initialised at the same address and
 * destroyed, and the texture's retain count shows who still holds it. Metal views hang on those
 * records and hold references of their own. A screenshot is requested first, captured next and
 * finished last, with failures read from the log. GL calls need a current context, so the tests
 * that use one install it first and remove it before deleting it.
 */
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "Platform/EAGL/EAGLContext.h"
#include "Platform/Metal/MTLTexture.h"
#include "Runtime/iOS/MetalDeviceEntries.h"
#include "Runtime/iOS/RenderSurfaceEntries.h"
#include "Runtime/iOS/ScreenManagerIPhone.h"
#include "Runtime/iOS/ScreenshotCapture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
TEST(RenderSurfaceEntriesTests, ExtensionsAreMatchedByWholeName)
{
    // Without a current context there is nothing to ask, and the answer is 0.
    EXPECT_EQ(0, KemraHasGLESExtension("GL_OES_packed_depth_stencil"));
    EAGLContext* context = EAGLContext::Create(EAGLContext::kOpenGLES2);
    ASSERT_NE(nullptr, context);
    EAGLContext::SetCurrentContext(context);
    EXPECT_EQ(1, KemraHasGLESExtension("GL_OES_packed_depth_stencil"));
    // A leading part of a supported name. A plain substring search in the extension list would
    // wrongly find it.
    EXPECT_EQ(0, KemraHasGLESExtension("GL_OES_packed_depth"));
    EXPECT_EQ(0, KemraHasGLESExtension("GL_APPLE_framebuffer_multisample"));
    EXPECT_EQ(0, KemraHasGLESExtension(nullptr));
    EAGLContext::SetCurrentContext(nullptr);
    delete context;
}

TEST(RenderSurfaceEntriesTests, RecordsDescribeTheShellsObjectsAndAreReinitialisedInPlace)
{
    // Counts are compared with the value at the start, so records alive from elsewhere do not
    // disturb the test.
    const int live = GetLiveDisplayRenderSurfaceCount();
    const SurfaceSizeDesc size = {64, 32, 1, 4, 1};
    RenderSurfaceBase* color = KemraCreateRenderSurfaceGLES(nullptr, 1, 7, 0, 0x8058, &size);
    const DisplayRenderSurface* record = static_cast<const DisplayRenderSurface*>(color);
    EXPECT_EQ(64, color->width);
    EXPECT_EQ(32, color->height);
    EXPECT_EQ(1, color->colorSurface);
    EXPECT_EQ(7u, record->glTexture);
    EXPECT_EQ(1, record->descriptorFlag);
    // Without a context GL allows no multisampling to clamp to: one sample.
    EXPECT_EQ(1, color->samples);
    EXPECT_NE(0, color->textureID);
    const SurfaceSizeDesc smaller = {16, 8, 1, 1, 1};
    // The same pointer comes back, so `record` remains valid and shows the new state: size
    // changed, texture name and ID gone, surface marked empty.
    EXPECT_EQ(color, KemraCreateOrResetRenderSurface(color, 1, &smaller));
    EXPECT_EQ(16, color->width);
    EXPECT_EQ(0u, record->glTexture);
    EXPECT_EQ(0, color->textureID);
    EXPECT_NE(0u, color->flags & kSurfaceEmpty);
    // Metal records hold a reference to each texture until re-initialised.
    MTLTexture* texture = MTLTexture::Create(MTLTextureDescriptor::Texture2D(80, 16, 8, false));
    // The creator holds one reference and the record adds one, making 2. Repeating the call with
    // the same texture must drop the old reference as it takes the new one, or the count would
    // rise to 3.
    EXPECT_EQ(color, KemraCreateColorSurfaceMTL(color, texture, nullptr, &smaller));
    EXPECT_EQ(2, texture->GetRetainCount());
    EXPECT_EQ(color, KemraCreateColorSurfaceMTL(color, texture, nullptr, &smaller));
    EXPECT_EQ(2, texture->GetRetainCount());
    KemraDestroyRenderSurface(color);
    EXPECT_EQ(1, texture->GetRetainCount());
    texture->Release();
    // Null is accepted and must not lower the live count.
    KemraDestroyRenderSurface(nullptr);
    EXPECT_EQ(live, GetLiveDisplayRenderSurfaceCount());
}

// A record's Metal view holds a reference of its own to the record's texture:
// the view and that reference go with the record, and every view with the
// device, so an engine that starts and stops leaves no view behind.
TEST(RenderSurfaceEntriesTests, MetalViewsGoWithTheirRecordAndEveryViewWithTheDevice)
{
    const int views = GetLiveMetalViewCount();
    const SurfaceSizeDesc size = {80, 16, 1, 1, 1};
    MTLTexture* texture = MTLTexture::Create(MTLTextureDescriptor::Texture2D(80, 16, 8, false));
    RenderSurfaceBase* first = KemraCreateColorSurfaceMTL(nullptr, texture, nullptr, &size);
    RenderSurfaceBase* second = KemraCreateColorSurfaceMTL(nullptr, texture, nullptr, &size);
    // The count is 3 here: the test's own reference and one for each record. The two views raise
    // it to 5, destroying the first record takes away two, forgetting the views one more, and
    // destroying the second record leaves 1.
    const int held = texture->GetRetainCount();
    RenderSurfaceBase* view = GetMetalViewOfSurface(first);
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(view, GetMetalViewOfSurface(first)) << "one view a record, refreshed in place";
    EXPECT_NE(nullptr, GetMetalViewOfSurface(second));
    EXPECT_EQ(views + 2, GetLiveMetalViewCount());
    EXPECT_EQ(held + 2, texture->GetRetainCount());

    KemraDestroyRenderSurface(first);
    EXPECT_EQ(views + 1, GetLiveMetalViewCount());
    EXPECT_EQ(held, texture->GetRetainCount()) << "the record's and its view's references";
    ForgetAllMetalViews();
    // Zero and not the starting count, since views that existed before this test are dropped too.
    EXPECT_EQ(0, GetLiveMetalViewCount());
    EXPECT_EQ(held - 1, texture->GetRetainCount());
    KemraDestroyRenderSurface(second);
    EXPECT_EQ(1, texture->GetRetainCount());
    texture->Release();
}

TEST(RenderSurfaceEntriesTests, ACaptureWithoutAContextIsReportedAndNothingIsPending)
{
    EXPECT_EQ(0, KemraIsCapturingScreenshot());
    RequestScreenshotCapture("unused.png");
    EXPECT_EQ(1, KemraIsCapturingScreenshot());
    // A size is set, so the missing context is what makes the capture fail.
    SetScreenSizeAndUpdateCameras(8, 8);
    LogCapture log;
    KemraCaptureScreenshot();
    EXPECT_TRUE(log.Contains("Failed to capture screen shot"));
    // A failed capture uses up its request, so it is not tried again in the next frame.
    EXPECT_EQ(0, KemraIsCapturingScreenshot());
    RequestScreenshotCapture(nullptr);
    EXPECT_EQ(0, KemraIsCapturingScreenshot());
}

TEST(RenderSurfaceEntriesTests, AFileThatCannotBeWrittenIsReported)
{
    EAGLContext* context = EAGLContext::Create(EAGLContext::kOpenGLES3);
    ASSERT_NE(nullptr, context);
    EAGLContext::SetCurrentContext(context);
    GLuint renderbuffer = 0;
    GLuint framebuffer = 0;
    // An 8 by 8 buffer bound as the framebuffer gives the capture pixels to read, which leaves the
    // path of the file as the thing that fails.
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, 8, 8);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    SetScreenSizeAndUpdateCameras(8, 8);
    RequestScreenshotCapture("/nonexistent-folder/shot.png");
    LogCapture log;
    KemraCaptureScreenshot();
    EXPECT_FALSE(FinishScreenshotCapture());
    EXPECT_TRUE(log.Contains("Failed to store screen shot"));
    // GL objects are deleted while their context is still current, since GL calls act on the
    // current one.
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &renderbuffer);
    EAGLContext::SetCurrentContext(nullptr);
    delete context;
}
} // namespace
