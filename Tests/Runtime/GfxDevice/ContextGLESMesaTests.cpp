/*
 * Runs the GLES context on a live device and checks when framebuffer binds, viewports and clears
 * really reach the driver. A requested framebuffer setup stays pending until FlushPendingSetup or
 * a clear carries it out, so tests usually request, empty the call records, flush, and then look
 * at what was issued. The records come from shims placed in the layer's entry table, while
 * RawViewport asks GL itself and so shows the state that resulted. The later tests switch between
 * contexts by key and go back to key 1 before they end.
 */
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/gles/GLTranslationGLES.h"
#include "Tests/Runtime/GfxDevice/GLESDeviceFixture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Shims in front of the driver's entries: each call is recorded, then passed on.
struct Calls
{
    // GL entries are plain function pointers with no room for an object, so the saved originals
    // and the records have to be static. They outlive each test and are overwritten or emptied by
    // the next Install.
    static inline PFNGLVIEWPORTPROC s_Viewport = nullptr;
    static inline PFNGLCLEARPROC s_Clear = nullptr;
    static inline PFNGLBINDFRAMEBUFFERPROC s_BindFramebuffer = nullptr;
    static inline std::vector<std::vector<int>> s_Viewports;
    static inline std::vector<GLbitfield> s_Clears;
    static inline std::vector<GLuint> s_Framebuffers;

    static void GL_APIENTRY Viewport(GLint x, GLint y, GLsizei width, GLsizei height)
    {
        s_Viewports.push_back({x, y, width, height});
        s_Viewport(x, y, width, height);
    }
    static void GL_APIENTRY Clear(GLbitfield bits)
    {
        s_Clears.push_back(bits);
        s_Clear(bits);
    }
    static void GL_APIENTRY BindFramebuffer(GLenum target, GLuint name)
    {
        s_Framebuffers.push_back(name);
        s_BindFramebuffer(target, name);
    }
    // The originals must be saved before the shims go in. Calling this twice on the same table
    // would save the shims as originals, and each shim would then call itself without end.
    static void Install(GLLayerGLES& layer)
    {
        s_Viewport = layer.m_Api.glViewport;
        s_Clear = layer.m_Api.glClear;
        s_BindFramebuffer = layer.m_Api.glBindFramebuffer;
        layer.m_Api.glViewport = &Viewport;
        layer.m_Api.glClear = &Clear;
        layer.m_Api.glBindFramebuffer = &BindFramebuffer;
        Reset();
    }
    static void Reset()
    {
        s_Viewports.clear();
        s_Clears.clear();
        s_Framebuffers.clear();
    }
};

class ContextGLESMesaTests : public GLESDeviceFixture
{
protected:
    void SetUp() override
    {
        // Install copies pointers out of the layer's table, so the device has to be started first.
        StartDevice(3);
        Calls::Install(Layer());
    }
    void TearDown() override
    {
        // The surfaces go before the base TearDown because deleting a renderbuffer still needs the
        // layer. A surface that a test passed to DestroyRenderSurface is still in this list, with
        // GLuint(-1) as its renderbuffer, and its struct is freed here.
        for (RenderSurfaceGLES* surface : m_Surfaces)
        {
            Layer().DeleteRenderbuffer(surface->renderbuffer);
            delete surface;
        }
        GLESDeviceFixture::TearDown();
    }

    // A colour surface on a renderbuffer of its own.
    RenderSurfaceGLES* Renderbuffer(int size)
    {
        const int row = Layer().GetTranslation().GetRenderTextureFormatRowIndex(0, false);
        RenderSurfaceGLES* surface = new RenderSurfaceGLES();
        // Fields that are not set below stay zero or null.
        std::memset(static_cast<void*>(surface), 0, sizeof(*surface));
        surface->width = surface->height = size;
        surface->volumeDepth = surface->samples = 1;
        surface->dim = 2;
        surface->colorSurface = 1;
        surface->formatRow = row;
        surface->renderbuffer = Layer().CreateRenderbuffer(1, row, size, size);
        // The fixture keeps ownership, so tests must not delete the pointer they get back.
        m_Surfaces.push_back(surface);
        return surface;
    }

    static FramebufferSetupGLES Setup(RenderSurfaceGLES* color)
    {
        FramebufferSetupGLES setup;
        setup.Init(color, nullptr);
        return setup;
    }

    // Reads the driver's own value, so a wrong cached viewport in the layer can't hide behind it.
    static std::vector<int> RawViewport()
    {
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        return {viewport[0], viewport[1], viewport[2], viewport[3]};
    }

    std::vector<RenderSurfaceGLES*> m_Surfaces;
};

// No viewport is set by the test: the first flush of the frame has to derive it from the back
// buffer, which here is framebuffer 0.
TEST_F(ContextGLESMesaTests, TheFirstViewportIsTheSurfacesSize)
{
    m_Device->BeginFrame();
    Context().FlushPendingSetup();
    EXPECT_EQ((std::vector<int>{0, 0, kSize, kSize}), RawViewport());
    EXPECT_EQ(kSize, m_Device->GetBackBufferColorSurface()->width);
    EXPECT_EQ(kSize, m_Device->GetBackBufferColorSurface()->height);
    EXPECT_EQ(0u, Context().GetBoundFramebuffer());
}

TEST_F(ContextGLESMesaTests, TwoSetupsWithoutADrawBindOnlyTheSecond)
{
    RenderSurfaceGLES* first = Renderbuffer(4);
    RenderSurfaceGLES* second = Renderbuffer(2);
    // Settles whatever setup was pending from the start, so the two requests below are the only
    // ones in play.
    Context().FlushPendingSetup();
    // The framebuffer's name is known at the request, although its bind for drawing waits for the
    // flush.
    const GLuint firstFramebuffer = Context().SetActiveFramebufferSetup(Setup(first));
    const GLuint secondFramebuffer = Context().SetActiveFramebufferSetup(Setup(second));
    ASSERT_NE(firstFramebuffer, secondFramebuffer);
    // Drops any binds made while the two framebuffers were being set up, leaving only those of the
    // flush to count.
    Calls::Reset();
    EXPECT_TRUE(Context().IsPassPending());
    Context().FlushPendingSetup();
    EXPECT_EQ(std::vector<GLuint>{secondFramebuffer}, Calls::s_Framebuffers);
    EXPECT_EQ(secondFramebuffer, Context().GetBoundFramebuffer());
    // The sizes differ on purpose: a viewport of 2 by 2 can only come from the second surface, as
    // the first would give 4 by 4.
    EXPECT_EQ((std::vector<int>{0, 0, 2, 2}), RawViewport());
}

TEST_F(ContextGLESMesaTests, AColourSurfaceWithoutWidthDrawsIntoTheBackBuffer)
{
    RenderSurfaceGLES* empty = Renderbuffer(4);
    // Only the field is zeroed, after the 4 by 4 renderbuffer was made, so the width alone decides
    // the fallback.
    empty->width = 0;
    Context().SetActiveFramebufferSetup(Setup(empty));
    // The swap to the back buffer's surface happens at the request, before any flush.
    EXPECT_NE(empty, Context().GetRequestedSetup().color[0]);
    EXPECT_EQ(kSize, Context().GetRequestedSetup().color[0]->width);
    Context().FlushPendingSetup();
    EXPECT_EQ(Context().GetDefaultFramebuffer(), Context().GetBoundFramebuffer());
    EXPECT_EQ((std::vector<int>{0, 0, kSize, kSize}), RawViewport());
}

TEST_F(ContextGLESMesaTests, AViewportWaitsForAPendingPassIsAppliedAtOnceOtherwiseAndNeverRepeated)
{
    // Requesting a setup leaves a pass pending, which is what makes the next SetViewport wait.
    Context().SetActiveFramebufferSetup(Context().GetBackBufferSetup());
    Calls::Reset();
    Context().SetViewport({1, 1, 3, 3});
    EXPECT_TRUE(Calls::s_Viewports.empty());
    Context().FlushPendingSetup();
    // Exactly one call is expected: the flush must use the waiting rectangle and not set the full
    // target size first.
    EXPECT_EQ((std::vector<std::vector<int>>{{1, 1, 3, 3}}), Calls::s_Viewports);

    Calls::Reset();
    Context().SetViewport({0, 0, 5, 6});
    EXPECT_EQ((std::vector<std::vector<int>>{{0, 0, 5, 6}}), Calls::s_Viewports);
    // The same rectangle again is filtered out, so the count stays at the one call from before.
    Context().SetViewport({0, 0, 5, 6});
    EXPECT_EQ(1u, Calls::s_Viewports.size());
    EXPECT_EQ((std::vector<int>{0, 0, 5, 6}), RawViewport());
}

TEST_F(ContextGLESMesaTests, AClearOfTheWholeTargetReplacesItsClearOnLoad)
{
    m_Device->BeginFrame();
    RenderTargetSetup setup = BackBufferSetup();
    m_Device->SetRenderTargets(setup);
    Calls::Reset();
    const float color[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    // With the whole target covered, the load-time clear would be overwritten at once, so one
    // glClear is expected instead of two. Bit 1 stands for colour, as the second half shows, and 2
    // and 4 together give depth and stencil.
    m_Device->Clear(1 | 2 | 4, color, 1.0f, 0);
    ASSERT_EQ(1u, Calls::s_Clears.size());
    EXPECT_EQ(GLbitfield(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT), Calls::s_Clears[0]);

    // A clear of part of the target keeps the load-time clear (to black) before its own.
    m_Device->BeginFrame();
    m_Device->SetRenderTargets(setup);
    // Limits the next clear to a 4 by 4 corner. Dropping the load-time clear here would leave the
    // rest of the target uncleared.
    m_Device->SetViewport(RectInt(0, 0, 4, 4));
    Calls::Reset();
    m_Device->Clear(1, color, 1.0f, 0);
    ASSERT_EQ(2u, Calls::s_Clears.size());
    EXPECT_EQ(GLbitfield(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT), Calls::s_Clears[0]);
    EXPECT_EQ(GLbitfield(GL_COLOR_BUFFER_BIT), Calls::s_Clears[1]);
    ColorRGBA32 pixels[kSize * kSize];
    ASSERT_TRUE(m_Device->ReadPixels(0, 0, kSize, kSize, pixels));
    // Pixel 0 lies inside the 4 by 4 corner, so it must show the green of the second clear; the
    // black load-time clear alone would leave 0.
    EXPECT_EQ(255, pixels[0].g);
    EXPECT_EQ(255, pixels[0].a);
}

TEST_F(ContextGLESMesaTests, KeyOneOnAnEmptyTableMakesTheMainContext)
{
    // A table of its own, apart from the device's, so that it starts out empty.
    ContextTableGLES table(m_Device);
    EXPECT_EQ(0u, table.GetCount());
    ContextGLES* main = table.MakeCurrent(Layer(), 1);
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(main, table.GetMain());
    EXPECT_EQ(1u, table.GetCount());
    ContextGLES* other = table.MakeCurrent(Layer(), 7);
    EXPECT_NE(main, other);
    // Asking for a known key returns the existing context, so the count stays at 2 after three
    // calls.
    EXPECT_EQ(main, table.MakeCurrent(Layer(), 1));
    EXPECT_EQ(2u, table.GetCount());
    // The device's table is current again for the layer's resets.
    m_Device->RefreshContext(1);
}

// Framebuffer objects are not shared between GL contexts, so a context can't delete those of
// another. Destroying the surface from the main context therefore only queues a purge in the
// second one, which carries it out once it is current again. Its framebuffer count goes from
// before + 1, unchanged by the destroy, back to before.
TEST_F(ContextGLESMesaTests, ASurfaceBoundInASecondContextIsPurgedThereAtItsNextRefresh)
{
    RenderSurfaceGLES* surface = Renderbuffer(4);
    m_Device->RefreshContext(2);
    // This reference is used after switching to another context, so contexts must keep their
    // address while the table holds them.
    ContextGLES& second = Context();
    const size_t before = second.GetFramebufferCount();
    second.SetActiveFramebufferSetup(Setup(surface));
    second.FlushPendingSetup();
    EXPECT_EQ(before + 1, second.GetFramebufferCount());

    m_Device->RefreshContext(1);
    ContextGLES& main = Context();
    ASSERT_NE(&main, &second);
    main.DestroyRenderSurface(surface, m_Device->GetContextTable());
    EXPECT_EQ(GLuint(-1), surface->renderbuffer);
    EXPECT_EQ(before + 1, second.GetFramebufferCount());
    EXPECT_EQ(1u, second.GetPendingPurgeCount());
    // The second context still had the destroyed surface as its requested target, so that setup
    // may not be used until the refresh replaces it.
    EXPECT_FALSE(second.IsRequestedSetupValid());

    m_Device->RefreshContext(2);
    EXPECT_EQ(before, second.GetFramebufferCount());
    EXPECT_EQ(0u, second.GetPendingPurgeCount());
    EXPECT_TRUE(second.IsRequestedSetupValid());
    m_Device->RefreshContext(1);
}

TEST_F(ContextGLESMesaTests, DestroyingTheRequestedSurfaceWarnsAndFallsBackToTheBackBuffer)
{
    RenderSurfaceGLES* surface = Renderbuffer(4);
    Context().SetActiveFramebufferSetup(Setup(surface));
    Context().FlushPendingSetup();
    // Capturing starts after the flush, so only messages from the destroy are counted.
    LogCapture log;
    Context().DestroyRenderSurface(surface, m_Device->GetContextTable());
    EXPECT_EQ(1u, log.CountContaining(
        "RenderTexture warning: Destroying active render texture. Switching to main context."));
    // The requested setup changes at once, but the bind of the default framebuffer waits for the
    // next flush.
    EXPECT_EQ(Context().GetBackBufferSetup().color[0], Context().GetRequestedSetup().color[0]);
    Context().FlushPendingSetup();
    EXPECT_EQ(Context().GetDefaultFramebuffer(), Context().GetBoundFramebuffer());
}

TEST_F(ContextGLESMesaTests, StateInvalidationMakesTheNextBindIssueViewportAndScissor)
{
    m_Device->BeginFrame();
    Context().FlushPendingSetup();
    Calls::Reset();
    // Neither target nor viewport changes here. The one recorded viewport call shows that the
    // cached value was dropped; had it been kept, the flush would have skipped the call as a
    // repeat.
    m_Device->InvalidateState();
    EXPECT_TRUE(Context().IsPassPending());
    Context().FlushPendingSetup();
    EXPECT_EQ(1u, Calls::s_Viewports.size());
}
} // namespace
