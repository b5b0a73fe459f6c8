/*
 * Checks the OpenGL ES display surface code against a live GL context, from the record's memory
 * layout to the pixels that reach the layer and the screenshot file. The fixture tests call
 * SetUpFor with an API and, where buffers are needed, Build, which fills m_Surface; they then
 * inspect the record or ask GL about the names in it. The pixel tests clear four coloured
 * quadrants into the engine's colour buffer, present the surface and compare the layer's image, a
 * PNG read back from disk, or both. Failed runtime assertions are collected in
 * DisplayTestShell::assertions, so misuse is tested by reading that list.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>
#include <unistd.h>

#include <png.h>

#include "Classes/Display/CVTextureCache.h"
#include "Platform/CoreVideo/CVPixelBuffer.h"
#include "Platform/CoreVideo/CVTextureCache.h"
#include "Runtime/Player/ScreenshotWriter.h"
#include "Runtime/iOS/ScreenManagerIPhone.h"
#include "Runtime/iOS/ScreenshotCapture.h"
#include "Tests/Classes/Display/DisplayTestSupport.h"

namespace
{
// The record's head and its extensions, at the offsets the field order gives.
TEST(DisplaySurfaceTests, RecordsKeepTheirFieldOrder)
{
    // Offsets are written in pointer sizes so that they hold for 32-bit and 64-bit builds alike.
    // With p = 8 the seven leading pointers end at 56, systemHeight lies at 68, api at 92, and the
    // base is 96 bytes long.
    constexpr size_t p = sizeof(void*);
    EXPECT_EQ(0u, offsetof(KemraDisplaySurfaceBase, engineColorBuffer));
    EXPECT_EQ(3 * p, offsetof(KemraDisplaySurfaceBase, systemDepthBuffer));
    EXPECT_EQ(6 * p, offsetof(KemraDisplaySurfaceBase, cvImageBuffer));
    EXPECT_EQ(7 * p, offsetof(KemraDisplaySurfaceBase, targetWidth));
    EXPECT_EQ(7 * p + 12, offsetof(KemraDisplaySurfaceBase, systemHeight));
    EXPECT_EQ(7 * p + 16, offsetof(KemraDisplaySurfaceBase, sampleCount));
    EXPECT_EQ(7 * p + 36, offsetof(KemraDisplaySurfaceBase, api));
    EXPECT_EQ(7 * p + 40, sizeof(KemraDisplaySurfaceBase));
    // Each API's own fields start right where the base ends, so a field added to the base moves
    // them all. With p = 8, eaglLayer is at 96 and systemFramebuffer, two pointers later, at 112.
    EXPECT_EQ(sizeof(KemraDisplaySurfaceBase), offsetof(KemraDisplaySurfaceGLES, eaglLayer));
    EXPECT_EQ(sizeof(KemraDisplaySurfaceBase) + 2 * p, offsetof(KemraDisplaySurfaceGLES, systemFramebuffer));
    // The 24 bytes leave room for six 32-bit words between systemFramebuffer and the resolve
    // buffer pointer. With p = 8 that pointer is at 136, which is already aligned, so no padding
    // creeps in.
    EXPECT_EQ(offsetof(KemraDisplaySurfaceGLES, systemFramebuffer) + 24, offsetof(KemraDisplaySurfaceGLES, msaaResolveBuffer));
    EXPECT_EQ(offsetof(KemraDisplaySurfaceGLES, msaaResolveBuffer) + p, offsetof(KemraDisplaySurfaceGLES, depthRenderbuffer));
    EXPECT_EQ(offsetof(KemraDisplaySurfaceGLES, depthRenderbuffer) + 8,
        offsetof(KemraDisplaySurfaceGLES, depthRenderbufferFormat));
    EXPECT_EQ(sizeof(KemraDisplaySurfaceBase), offsetof(KemraDisplaySurfaceMTL, metalLayer));
    EXPECT_EQ(sizeof(KemraDisplaySurfaceBase) + 9 * p, offsetof(KemraDisplaySurfaceMTL, colorPixelFormat));
    EXPECT_EQ(offsetof(KemraDisplaySurfaceMTL, colorPixelFormat) + 4, offsetof(KemraDisplaySurfaceMTL, spareFormatWord));
    EXPECT_EQ(20u, sizeof(SurfaceSizeDesc));
    EXPECT_EQ(24u, sizeof(RenderingSurfaceParams));
}

// Declared ahead because the fixture's check takes a row by reference, while the row type is
// defined further down beside its table.
struct SurfaceRow;

class GlesHelperTests : public GLESSurfaceFixture
{
protected:
    // The buffers, formats and engine surfaces the row's build made.
    void ExpectBuffersOf(const SurfaceRow& row);
};

TEST_F(GlesHelperTests, CapabilityFlagsFollowTheAPI)
{
    SetUpFor(apiOpenGLES3);
    EXPECT_TRUE(GetGLESCapabilityFlags().discard);
    EXPECT_TRUE(GetGLESCapabilityFlags().multisample);
    EXPECT_TRUE(GetGLESCapabilityFlags().packedDepthStencil);
    // The first context has to go before SetUpFor builds another. googletest calls TearDown again
    // after the body, and that call takes care of the second one.
    TearDown();
    // Mesa answers the ES 2 request with a context that has the discard and
    // packed depth-stencil extensions but not the APPLE multisampling one.
    SetUpFor(apiOpenGLES2);
    EXPECT_TRUE(GetGLESCapabilityFlags().discard);
    EXPECT_FALSE(GetGLESCapabilityFlags().multisample);
    EXPECT_TRUE(GetGLESCapabilityFlags().packedDepthStencil);
    // Confirms that the flags above came from an ES 2 context and not from a fallback to ES 3,
    // which would have multisampling.
    EXPECT_EQ(2, m_Context->GetAPI());
    EXPECT_TRUE(DisplayTestShell::assertions.empty());
}

TEST_F(GlesHelperTests, MetalSelectedIsAProgrammingError)
{
    SetUpFor(apiOpenGLES3);
    // The API is switched only after a normal ES 3 set-up, so the call below is the one step that
    // sees Metal selected. The handler records the failed condition's text and returns, which lets
    // the test go on and compare it.
    DisplayTestShell::api = apiMetal;
    InitRenderingGLES();
    ASSERT_EQ(1u, DisplayTestShell::assertions.size());
    EXPECT_EQ("api == apiOpenGLES2 || api == apiOpenGLES3", DisplayTestShell::assertions[0]);
}

TEST_F(GlesHelperTests, ScopedContextRestoresTheCallersContextNoneIncluded)
{
    SetUpFor(apiOpenGLES3);
    // Starting with no current context covers the case where the scope must restore null rather
    // than leave its own context current. The nested scope then shows that each level restores
    // what it found, not what the outermost caller had.
    EAGLContext::SetCurrentContext(nullptr);
    {
        ScopedGLESContext scope(m_Context);
        EXPECT_EQ(m_Context, EAGLContext::GetCurrentContext());
        {
            ScopedGLESContext inner(m_Master);
            EXPECT_EQ(m_Master, EAGLContext::GetCurrentContext());
        }
        EXPECT_EQ(m_Context, EAGLContext::GetCurrentContext());
    }
    EXPECT_EQ(nullptr, EAGLContext::GetCurrentContext());
    // A Metal record changes nothing.
    KemraDisplaySurfaceBase metal = {};
    metal.api = apiMetal;
    // The master context is made current first, so that a scope which switched to another context,
    // or to none, would show up both inside the block and after it.
    EAGLContext::SetCurrentContext(m_Master);
    {
        ScopedGLESContext scope(&metal);
        EXPECT_EQ(m_Master, EAGLContext::GetCurrentContext());
    }
    EXPECT_EQ(m_Master, EAGLContext::GetCurrentContext());
}

TEST_F(GlesHelperTests, GLErrorsArePrintedWithTheirSourcePosition)
{
    SetUpFor(apiOpenGLES3);
    ::testing::internal::CaptureStdout();
    // No GL capability has this value, so GL records an invalid enum error without changing any
    // state.
    glEnable(0xFFFF);
    CheckGLESError("Classes/Kemra/GlesHelper.mm", 42);
    // Reading a GL error also clears it. The first check has consumed the error, so this one must
    // stay silent, and the expected output holds position 42 but not 43.
    CheckGLESError("Classes/Kemra/GlesHelper.mm", 43);
    EXPECT_EQ("OpenGLES error 0x0500 in Classes/Kemra/GlesHelper.mm:42\n", ::testing::internal::GetCapturedStdout());
}

// One case for the build steps. The sizes, samples, cvCacheTarget and disableDepth are what is
// asked for; target and msaa are what should come out. They can differ from the request: the ES 2
// rows ask for 4 samples and expect no multisampling.
struct SurfaceRow
{
    int api;
    int drawableWidth, drawableHeight;
    int targetWidth, targetHeight;
    int samples;
    int cvCacheTarget;
    int disableDepth;
    // A target is expected when the rendering size differs from the drawable's or when a
    // cache-backed one is requested. The fifth row has 64x48 for both sizes and still expects a
    // target, because cvCacheTarget is 1.
    bool target, msaa;
};

// Rows: plain, another resolution, MSAA alone, MSAA with a target, a
// cache-backed target, no depth, and OpenGL ES 2 (no multisampling here).
const SurfaceRow kSurfaceRows[] = {
    {apiOpenGLES3, 64, 48, 64, 48, 1, 0, 0, false, false},
    {apiOpenGLES3, 64, 48, 32, 24, 0, 0, 0, true, false},
    {apiOpenGLES3, 64, 48, 64, 48, 4, 0, 0, false, true},
    {apiOpenGLES3, 64, 48, 32, 24, 4, 0, 0, true, true},
    {apiOpenGLES3, 64, 48, 64, 48, 1, 1, 0, true, false},
    {apiOpenGLES3, 64, 48, 32, 24, 0, 0, 1, true, false},
    {apiOpenGLES2, 64, 48, 64, 48, 4, 0, 0, false, false},
    {apiOpenGLES2, 64, 48, 32, 24, 4, 0, 1, true, false},
};

TEST_F(GlesHelperTests, BuildStepsMakeTheBuffersEachRowAsksFor)
{
    for (const SurfaceRow& row : kSurfaceRows)
    {
        SCOPED_TRACE(::testing::Message() << "api " << row.api << " target " << row.targetWidth << "x"
                                          << row.targetHeight << " samples " << row.samples << " cv "
                                          << row.cvCacheTarget << " noDepth " << row.disableDepth);
        // Each row gets a fresh context and record, so buffers left by one row cannot satisfy the
        // checks of the next. The rows also switch between ES 3 and ES 2, which needs a new
        // context anyway.
        SetUpFor(row.api);
        Build(row.drawableWidth, row.drawableHeight, row.targetWidth, row.targetHeight, row.samples,
            row.cvCacheTarget, row.disableDepth);
        EXPECT_TRUE(DisplayTestShell::assertions.empty());
        ExpectBuffersOf(row);
        TearDown();
    }
}

// Compares the built record, the GL objects it names and the engine surfaces with what the row
// expects. A fatal ASSERT leaves only this function, so the caller still tears the row down.
void GlesHelperTests::ExpectBuffersOf(const SurfaceRow& row)
{
    {
        // GL names mean something only in their own context, so it has to be current for the
        // status and parameter queries.
        ScopedGLESContext scope(m_Context);
        EXPECT_NE(0u, m_Surface.systemFramebuffer);
        EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), Status(m_Surface.systemFramebuffer));
        EXPECT_EQ(row.drawableWidth, RenderbufferParameter(m_Surface.systemColorRenderbuffer, GL_RENDERBUFFER_WIDTH));
        EXPECT_EQ(GL_RGBA8_OES,
            RenderbufferParameter(m_Surface.systemColorRenderbuffer, GL_RENDERBUFFER_INTERNAL_FORMAT));
        EXPECT_EQ(0x8058u, m_Surface.colorRenderbufferFormat);
        EXPECT_FALSE(m_Layer.GetRetainedBacking());
        EXPECT_TRUE(m_Layer.IsOpaque());

        // Target objects must be absent, not merely unused, when the row renders straight into the
        // drawable's buffer; a zero name stands for absent.
        EXPECT_EQ(row.target, m_Surface.targetFramebuffer != 0);
        EXPECT_EQ(row.target, m_Surface.targetColorTexture != 0);
        if (row.target)
        {
            EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), Status(m_Surface.targetFramebuffer));
        }
        EXPECT_EQ(row.cvCacheTarget != 0, m_Surface.cvTextureCache != nullptr);
        EXPECT_EQ(row.cvCacheTarget != 0, m_Surface.cvImageBuffer != nullptr);

        EXPECT_EQ(row.msaa, m_Surface.msaaFramebuffer != 0);
        if (row.msaa)
        {
            EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), Status(m_Surface.msaaFramebuffer));
            // GL may give a renderbuffer more samples than were requested, but this check accepts
            // only the row's exact number.
            EXPECT_EQ(row.samples, RenderbufferParameter(m_Surface.msaaColorRenderbuffer, GL_RENDERBUFFER_SAMPLES));
            EXPECT_EQ(row.targetWidth, RenderbufferParameter(m_Surface.msaaColorRenderbuffer, GL_RENDERBUFFER_WIDTH));
        }

        EXPECT_EQ(row.disableDepth == 0, m_Surface.depthRenderbuffer != 0);
        if (row.disableDepth == 0)
        {
            EXPECT_EQ(0x88F0u, m_Surface.depthRenderbufferFormat);
            // Depth and colour must agree in sample count or the framebuffer is incomplete. GL
            // reports 0 samples for a plain renderbuffer, whereas the engine surface below says 1
            // for the same case.
            EXPECT_EQ(row.msaa ? row.samples : 0,
                RenderbufferParameter(m_Surface.depthRenderbuffer, GL_RENDERBUFFER_SAMPLES));
            // Depth follows the rendering size, not the drawable: a 32x24 target on a 64x48
            // drawable has a depth buffer 32 wide.
            EXPECT_EQ(row.targetWidth, RenderbufferParameter(m_Surface.depthRenderbuffer, GL_RENDERBUFFER_WIDTH));
        }

        // The engine surfaces describe the buffers the frame is rendered into.
        const DisplayRenderSurface* color = static_cast<const DisplayRenderSurface*>(m_Surface.engineColorBuffer);
        const DisplayRenderSurface* depth = static_cast<const DisplayRenderSurface*>(m_Surface.engineDepthBuffer);
        ASSERT_NE(nullptr, color);
        ASSERT_NE(nullptr, depth);
        EXPECT_EQ(row.targetWidth, color->width);
        EXPECT_EQ(row.targetHeight, color->height);
        EXPECT_EQ(row.msaa ? row.samples : 1, color->samples);
        // The engine draws into the multisampled framebuffer if there is one, otherwise into the
        // target, otherwise into the system framebuffer. The fourth row has both of the first two
        // and so expects msaaFramebuffer.
        const uint32_t renderFramebuffer = row.msaa ? m_Surface.msaaFramebuffer
                                                    : (row.target ? m_Surface.targetFramebuffer
                                                                  : m_Surface.systemFramebuffer);
        EXPECT_EQ(renderFramebuffer, color->framebuffer);
        // The engine surface carries a texture only when it renders directly into the target. With
        // multisampling it draws into a renderbuffer, so 0 is expected even if a target texture
        // exists.
        EXPECT_EQ(!row.msaa && row.target ? m_Surface.targetColorTexture : 0u, color->glTexture);
        // The depth surface exists even when depth is disabled. It is then flagged empty and names
        // no renderbuffer, so users of the pair need no null check.
        EXPECT_EQ(row.disableDepth != 0, (depth->flags & kSurfaceEmpty) != 0);
        EXPECT_EQ(row.disableDepth == 0 ? m_Surface.depthRenderbuffer : 0u, depth->renderbuffer);

        // The system pair is the destination of the last copy into the drawable's buffer. When the
        // engine already draws there, no copy is needed and both pointers stay null.
        EXPECT_EQ(row.msaa || row.target, m_Surface.systemColorBuffer != nullptr);
        EXPECT_EQ(row.msaa || row.target, m_Surface.systemDepthBuffer != nullptr);
        if (m_Surface.systemColorBuffer != nullptr)
        {
            EXPECT_EQ(row.drawableWidth, m_Surface.systemColorBuffer->width);
            EXPECT_EQ(1, m_Surface.systemColorBuffer->samples);
            // The system pair was set last: it is the active target.
            EXPECT_EQ(m_Surface.systemColorBuffer, GetActiveDisplayColorSurface());
            EXPECT_EQ(m_Surface.systemFramebuffer, GetActiveDisplayFramebuffer());
        }
        else
        {
            EXPECT_EQ(m_Surface.engineColorBuffer, GetActiveDisplayColorSurface());
        }
        // A separate resolve surface is needed only when samples must first be resolved into the
        // target. Without a target they resolve straight into the system buffer.
        EXPECT_EQ(row.msaa && row.target, m_Surface.msaaResolveBuffer != nullptr);
    }
}

TEST_F(GlesHelperTests, ReleasesClearEveryFieldAndDeleteTheGLNames)
{
    SetUpFor(apiOpenGLES3);
    const int surfacesBefore = GetLiveDisplayRenderSurfaceCount();
    // Four samples, a smaller target and a cache together make every kind of buffer the releases
    // have to deal with, the resolve surface included.
    Build(64, 48, 32, 24, 4, 1, 0);
    // A copy is kept because the releases zero the names in the record, and those names are needed
    // afterwards to ask GL whether the objects are gone.
    const KemraDisplaySurfaceGLES built = m_Surface;
    ASSERT_NE(nullptr, built.msaaResolveBuffer);
    ReleaseAll();
    ScopedGLESContext scope(m_Context);
    for (GLuint renderbuffer : {built.systemColorRenderbuffer, built.msaaColorRenderbuffer, built.depthRenderbuffer})
        EXPECT_EQ(GL_FALSE, glIsRenderbuffer(renderbuffer));
    for (GLuint framebuffer : {built.systemFramebuffer, built.targetFramebuffer, built.msaaFramebuffer})
        EXPECT_EQ(GL_FALSE, glIsFramebuffer(framebuffer));
    EXPECT_EQ(GL_FALSE, glIsTexture(built.targetColorTexture));
    // The expected record is built from zero and then given only the fields that survive a
    // release: the layer, the context, the API and the settings below.
    KemraDisplaySurfaceGLES cleared = {};
    cleared.eaglLayer = &m_Layer;
    cleared.eaglContext = m_Context;
    cleared.api = apiOpenGLES3;
    // Sizes and parameters stay: only what was built goes.
    cleared.targetWidth = 32;
    cleared.targetHeight = 24;
    cleared.systemWidth = 64;
    cleared.systemHeight = 48;
    cleared.sampleCount = 4;
    cleared.cvCacheTarget = 1;
    cleared.colorRenderbufferFormat = built.colorRenderbufferFormat;
    cleared.depthRenderbufferFormat = built.depthRenderbufferFormat;
    // Comparing the bytes of the whole record means that a field added later and forgotten by the
    // releases fails here too, without a check of its own.
    EXPECT_EQ(0, std::memcmp(&cleared, &m_Surface, sizeof(m_Surface)));
    EXPECT_EQ(surfacesBefore, GetLiveDisplayRenderSurfaceCount());
    EXPECT_EQ(0, CVTexture::GetLiveCount());
    EXPECT_EQ(0, CVPixelBuffer::GetLiveCount());
    EXPECT_EQ(0, CVTextureCache::GetLiveCount());
}

TEST_F(GlesHelperTests, TheDepthBufferOnTheSystemFramebufferGoesWithTheSystemSurface)
{
    SetUpFor(apiOpenGLES3);
    // One sample at the drawable's own size means no target and no multisampling, so the depth
    // buffer hangs on the system framebuffer itself.
    Build(64, 48, 64, 48, 1, 0, 0);
    const GLuint depth = m_Surface.depthRenderbuffer;
    ASSERT_NE(0u, depth);
    ReleaseSystemSurfaceGLES(&m_Surface);
    EXPECT_EQ(0u, m_Surface.depthRenderbuffer);
    {
        // The scope is closed before TearDown below, so its restore runs while the context still
        // exists.
        ScopedGLESContext scope(m_Context);
        EXPECT_EQ(GL_FALSE, glIsRenderbuffer(depth));
    }
    TearDown();
    // With a target the depth buffer is left to its own release.
    SetUpFor(apiOpenGLES3);
    // Here the rendering size is 32x24, so the depth buffer belongs to the target's framebuffer
    // and must outlive the system surface.
    Build(64, 48, 32, 24, 1, 0, 0);
    ReleaseSystemSurfaceGLES(&m_Surface);
    EXPECT_NE(0u, m_Surface.depthRenderbuffer);
}

TEST_F(GlesHelperTests, ACacheThatCannotBeMadeLeavesAPlainTexture)
{
    SetUpFor(apiOpenGLES3);
    // This switch is global to the class. Nothing between here and the reset can leave the test
    // early, so the failure does not spill over into other tests.
    CVTextureCache::SetCreateFailsForTesting(true);
    ::testing::internal::CaptureStdout();
    Build(64, 48, 64, 48, 1, 1, 0);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    CVTextureCache::SetCreateFailsForTesting(false);
    // The message is searched for instead of compared whole, so other output of the build does not
    // matter.
    EXPECT_NE(std::string::npos, printed.find("Error at CVOpenGLESTextureCacheCreate: -6660\n"));
    EXPECT_EQ(nullptr, m_Surface.cvTextureCache);
    // The sizes are equal, so the target exists only because a cache was requested. Losing the
    // cache must not lose the target as well.
    EXPECT_NE(0u, m_Surface.targetColorTexture);
    ScopedGLESContext scope(m_Context);
    EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), Status(m_Surface.targetFramebuffer));
}

// x and y are 0 or 1 and pick the left or right and the lower or upper half. The colour channels
// are only 0 or 1, which map to bytes 0 and 255 exactly and let the pixels be compared without a
// tolerance.
struct Quadrant
{
    int x, y;
    float rgba[4];
};
// GL's origin is the bottom left: the first two are the lower quadrants.
const Quadrant kQuadrants[] = {
    {0, 0, {1, 0, 0, 1}},
    {1, 0, {0, 1, 0, 1}},
    {0, 1, {0, 0, 1, 1}},
    {1, 1, {1, 1, 1, 1}},
};

// Standing in for the engine: each quadrant of the engine's colour buffer
// cleared to its colour.
void ClearQuadrants(const KemraDisplaySurfaceGLES& surface)
{
    // Draws wherever the engine surface points, be it the system, target or multisampled
    // framebuffer, so the same helper serves each set-up. The surface's context must be current.
    const DisplayRenderSurface* color = static_cast<const DisplayRenderSurface*>(surface.engineColorBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, color->framebuffer);
    // glClear ignores the viewport but honours the scissor, which is what confines each clear to
    // its quadrant. For a 320x240 buffer the upper right one covers 160x120 from (160, 120).
    glEnable(GL_SCISSOR_TEST);
    const int width = color->width / 2;
    const int height = color->height / 2;
    for (const Quadrant& quadrant : kQuadrants)
    {
        glScissor(quadrant.x * width, quadrant.y * height, width, height);
        glClearColor(quadrant.rgba[0], quadrant.rgba[1], quadrant.rgba[2], quadrant.rgba[3]);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // If the scissor stayed on, it would clip the blits and draws that follow to the last
    // quadrant.
    glDisable(GL_SCISSOR_TEST);
}

// Compares four bytes with a colour exactly. The product is truncated, which is harmless for 0 and
// 1 but would make channels in between depend on the driver's rounding.
void ExpectPixel(const uint8_t* pixel, const float rgba[4])
{
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(int(rgba[c] * 255.f), int(pixel[c])) << "channel " << c;
}

// The presented image: each quadrant's colour inside it (away from the
// edges the linear filter blends).
void ExpectPresentedQuadrants(const EAGLDrawable& layer)
{
    const int width = layer.GetPresentedWidth();
    const int height = layer.GetPresentedHeight();
    const std::vector<uint8_t>& image = layer.GetPresentedImage();
    for (const Quadrant& quadrant : kQuadrants)
    {
        // Takes two points on the quadrant's diagonal, at a quarter and three quarters of its
        // extent. In a 640x480 image the lower left is read at (80, 60) and (240, 180), well clear
        // of its edge at 320.
        for (int fx : {1, 3})
        {
            const int x = quadrant.x * width / 2 + fx * width / 8;
            const int y = quadrant.y * height / 2 + fx * height / 8;
            SCOPED_TRACE(::testing::Message() << "presented pixel " << x << "," << y);
            // Four bytes per pixel, with row 0 at the bottom as in GL, so y needs no flip here.
            // Pixel (80, 60) of a 640 wide image starts at byte 153920.
            ExpectPixel(&image[(size_t(y) * width + x) * 4], quadrant.rgba);
        }
    }
}

// A width and height of 0 mean that reading failed. Callers assert the size before they index the
// pixels.
struct PNGImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

PNGImage ReadPNG(const std::string& path)
{
    PNGImage image;
    png_image reader = {};
    // libpng's simplified API checks the version before anything else and refuses a structure
    // without it.
    reader.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&reader, path.c_str()))
        return image;
    // The format is chosen after the header is read and before the size is taken, because
    // PNG_IMAGE_SIZE depends on it: 320x240 in RGBA needs 307200 bytes.
    reader.format = PNG_FORMAT_RGBA;
    image.rgba.resize(PNG_IMAGE_SIZE(reader));
    // The buffer is already sized at this point, so a failed read answers a new empty image rather
    // than blank pixels. The stride of 0 asks for tightly packed rows, top row first.
    if (!png_image_finish_read(&reader, nullptr, image.rgba.data(), 0, nullptr))
        return PNGImage();
    image.width = int(reader.width);
    image.height = int(reader.height);
    return image;
}

// A picture file's rows go top first: its top rows hold GL's upper quadrants.
void ExpectScreenshotQuadrants(const PNGImage& image)
{
    for (const Quadrant& quadrant : kQuadrants)
    {
        const int x = quadrant.x * image.width / 2 + image.width / 4;
        // Flips y to match the file's row order. With a height of 240 the upper quadrants are read
        // at row 60 and the lower ones at row 180, each in the middle of its half.
        const int row = (1 - quadrant.y) * image.height / 2 + image.height / 4;
        SCOPED_TRACE(::testing::Message() << "screenshot pixel " << x << ", row " << row);
        ExpectPixel(&image.rgba[(size_t(row) * image.width + x) * 4], quadrant.rgba);
    }
}

std::string TemporaryPNG(const char* name)
{
    // The process id keeps test processes running side by side from writing to the same file.
    return ::testing::TempDir() + name + std::to_string(getpid()) + ".png";
}

// Presents a frame whose picture is asked for; it is written in the
// background.
void PresentCapturedFrame(KemraDisplaySurfaceGLES& surface, const std::string& screenshot, int32_t superSize = 1)
{
    // Both the surface's flag and the request with its path have to be in place before presenting,
    // since the picture is taken during the two calls at the end.
    surface.screenshotCapture = 1;
    RequestScreenshotCapture(screenshot.c_str(), superSize);
    // The engine's screen is the rendering size (its back buffer).
    KemraReplaceMainDisplaySurfaces(surface.engineColorBuffer, surface.engineDepthBuffer);
    // Preparing comes first because it makes the final blit into the system buffer, which
    // presenting then shows.
    PreparePresentGLES(&surface);
    PresentSurfaceGLES(&surface);
}

void PresentFrame(KemraDisplaySurfaceGLES& surface, const std::string& screenshot, int32_t superSize = 1)
{
    PresentCapturedFrame(surface, screenshot, superSize);
    EXPECT_EQ(0, KemraIsCapturingScreenshot());
    // Waits for the background writer and reports whether the picture was written. Reading the
    // file before this could find it missing or half done.
    EXPECT_TRUE(FinishScreenshotCapture());
}

// Clears the four quadrants, presents them with a picture asked for and
// answers the picture as written.
PNGImage PresentQuadrants(KemraDisplaySurfaceGLES& surface, const char* name, int32_t superSize = 1)
{
    {
        // Clearing needs the context current, while presenting happens after the scope has closed
        // and so has to manage with whatever context the caller had.
        ScopedGLESContext scope(surface.eaglContext);
        ClearQuadrants(surface);
    }
    const std::string path = TemporaryPNG(name);
    PresentFrame(surface, path, superSize);
    PNGImage shot = ReadPNG(path);
    // The file is removed even if reading it failed. The caller then sees an image of width 0, and
    // a later call may use the same name.
    std::remove(path.c_str());
    return shot;
}

TEST_F(GlesHelperTests, ATargetOfHalfTheSizeIsBlittedOverTheWholeDrawable)
{
    SetUpFor(apiOpenGLES3);
    // Only the differing size causes a target here: 320x240 without multisampling, stretched by
    // two in each direction onto the 640x480 drawable.
    Build(640, 480, 320, 240, 0, 0, 0);
    const PNGImage shot = PresentQuadrants(m_Surface, "quadrants-target");
    EXPECT_TRUE(DisplayTestShell::assertions.empty());
    ASSERT_EQ(1, m_Layer.GetPresentCount());
    ASSERT_EQ(640, m_Layer.GetPresentedWidth());
    ASSERT_EQ(480, m_Layer.GetPresentedHeight());
    ExpectPresentedQuadrants(m_Layer);
    // The picture has the rendering size, not the drawable's, so it is taken from the engine's
    // buffer rather than from the stretched result.
    ASSERT_EQ(320, shot.width);
    ASSERT_EQ(240, shot.height);
    ExpectScreenshotQuadrants(shot);
}

// Factors below 2 read the screen as the frame left it, at its own size.
TEST_F(GlesHelperTests, SuperSizesZeroAndOneReadTheScreenAtItsSize)
{
    SetUpFor(apiOpenGLES3);
    Build(640, 480, 320, 240, 0, 0, 0);
    // Both factors run on the same built surface, so the second round also shows that a capture
    // leaves it fit for another frame.
    for (int32_t factor : {0, 1})
    {
        SCOPED_TRACE(::testing::Message() << "factor " << factor);
        const PNGImage shot = PresentQuadrants(m_Surface, "quadrants-factor", factor);
        ASSERT_EQ(320, shot.width);
        ASSERT_EQ(240, shot.height);
        ExpectScreenshotQuadrants(shot);
    }
}

// A capture waits for the writer still at work on an earlier picture before
// it reads and hands over its own.
TEST_F(GlesHelperTests, ACaptureWaitsForTheWriterStillAtWork)
{
    SetUpFor(apiOpenGLES3);
    Build(640, 480, 320, 240, 0, 0, 0);
    {
        ScopedGLESContext scope(m_Context);
        ClearQuadrants(m_Surface);
    }
    // The earlier writer finishes only once the latch opens, which another
    // thread does a while later: a capture that did not wait would have
    // read and handed over its picture by then. Either way the test ends.
    struct Latch
    {
        // The order of the members matters: opened is initialised from open, so open has to be
        // constructed first.
        std::promise<void> open;
        std::shared_future<void> opened = open.get_future().share();
        std::atomic<bool> finished{false};
    } latch;
    // The lambda captures nothing, so it can serve as a plain function pointer and reaches the
    // latch through data. The latch lives in this function and must outlast the writer, hence the
    // waits before the end.
    ASSERT_TRUE(StartScreenshotWriter(
        [](void* data) {
            Latch& held = *static_cast<Latch*>(data);
            held.opened.wait();
            // Set as the writer's last act, so anyone who has waited for the writer to end must
            // see it as true.
            held.finished = true;
        },
        &latch));
    std::thread opener([&latch] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        latch.open.set_value();
    });
    const std::string path = TemporaryPNG("quadrants-latched");
    // Uses the variant that does not finish the capture, since finishing waits for the writer too
    // and would hide a capture that had not waited.
    PresentCapturedFrame(m_Surface, path);
    // This is not an ASSERT on purpose: returning before the join would destroy a thread that is
    // still joinable and end the whole process.
    EXPECT_TRUE(latch.finished.load()) << "the capture went ahead of the latched writer";
    opener.join();
    EXPECT_TRUE(FinishScreenshotCapture());
    const PNGImage shot = ReadPNG(path);
    ASSERT_EQ(320, shot.width);
    ExpectScreenshotQuadrants(shot);
    std::remove(path.c_str());
}

TEST_F(GlesHelperTests, FourSamplesAtTheDrawablesSizeResolveIntoTheSystemBuffer)
{
    SetUpFor(apiOpenGLES3);
    Build(640, 480, 640, 480, 4, 0, 0);
    // Multisampling at the drawable's size yields a multisampled framebuffer and no target, so the
    // resolve is the only step between the engine's buffer and the system one.
    ASSERT_NE(0u, m_Surface.msaaFramebuffer);
    ASSERT_EQ(0u, m_Surface.targetFramebuffer);
    const PNGImage shot = PresentQuadrants(m_Surface, "quadrants-msaa");
    ASSERT_EQ(640, m_Layer.GetPresentedWidth());
    ExpectPresentedQuadrants(m_Layer);
    ASSERT_EQ(640, shot.width);
    ASSERT_EQ(480, shot.height);
    ExpectScreenshotQuadrants(shot);
}

TEST_F(GlesHelperTests, AFinalBlitWithoutSystemSurfacesIsAProgrammingError)
{
    SetUpFor(apiOpenGLES3);
    Build(64, 48, 32, 24, 0, 0, 0);
    // Only the depth half of the pair is taken away, so the asserted condition fails on its second
    // part. Clearing the pointer keeps the tear-down from destroying the surface again. The
    // smaller target is what makes the final blit necessary.
    KemraDestroyRenderSurface(m_Surface.systemDepthBuffer);
    m_Surface.systemDepthBuffer = nullptr;
    PreparePresentGLES(&m_Surface);
    ASSERT_EQ(1u, DisplayTestShell::assertions.size());
    EXPECT_EQ("surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0", DisplayTestShell::assertions[0]);
}

// The player presents through a surface whose system buffers are built only
// once the shell's view exists: until then presenting must not discard the
// context's own framebuffer, whose buffers have other names (an error per frame).
TEST_F(GlesHelperTests, AnUnbuiltSurfaceDiscardsNothing)
{
    SetUpFor(apiOpenGLES3);
    // Without the discard capability nothing would be discarded in any case, and the checks below
    // would prove nothing.
    ASSERT_TRUE(GetGLESCapabilityFlags().discard);
    // Only the context is set. The system framebuffer stays 0, which in GL names the context's own
    // framebuffer.
    KemraDisplaySurfaceGLES surface = {};
    surface.eaglContext = m_Context;
    ::testing::internal::CaptureStdout();
    PreparePresentGLES(&surface);
    PresentSurfaceGLES(&surface);
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
    ScopedGLESContext scope(m_Context);
    // Catches an error that was raised but not printed; the empty output alone would miss it.
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(GlesHelperTests, ANoTargetFrameIsShownWithoutAFinalBlit)
{
    SetUpFor(apiOpenGLES2);
    // Without a target, multisampling or depth, the engine draws directly into the buffer that is
    // shown, so presenting has nothing to blit or resolve.
    Build(64, 48, 64, 48, 0, 0, 1);
    {
        ScopedGLESContext scope(m_Context);
        ClearQuadrants(m_Surface);
    }
    ::testing::internal::CaptureStdout();
    PreparePresentGLES(&m_Surface);
    PresentSurfaceGLES(&m_Surface);
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(nullptr, m_Surface.systemColorBuffer);
    ASSERT_EQ(1, m_Layer.GetPresentCount());
    ExpectPresentedQuadrants(m_Layer);
}
} // namespace
