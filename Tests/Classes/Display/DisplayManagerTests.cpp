/*
 * Checks the display manager and its connections against configurable test screens: which build
 * steps a surface rebuild runs, when a resolution request takes effect, how external screens come
 * and go, and which calls are reported as programming errors. The fixture installs app hooks whose
 * display entries lead to the real manager, so the engine-side Kemra calls in the tests reach the
 * same connections. A test that needs the main view calls Main first, which initializes the
 * manager and hands it the window and view. After each test the live surfaces, contexts and
 * objects are compared with the counts taken in SetUp.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Classes/Display/DisplayManager.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"
#include "Runtime/iOS/MainDisplayEntries.h"
#include "Tests/Classes/Display/DisplayTestSupport.h"

namespace
{
// The factory for screens whose view does not come from the application: the view it makes has a
// GL drawable as its layer, which a surface can be built on.
UIView* MakeLayerView(CGSize bounds)
{
    return new LayerView(bounds);
}

const KemraAppHooks& ManagerHooks()
{
    // Built once from a copy of the shared table, which therefore stays as it is for other tests.
    // The static keeps its address valid for as long as the hooks are installed. The main
    // display's context is answered by the manager's entry here, in place of the shell's own
    // field.
    static KemraAppHooks hooks = [] {
        KemraAppHooks made = DisplayTestShell::Hooks();
        made.displayCount = &DisplayCountEntry;
        made.isDisplayAvailable = &DisplayAvailableEntry;
        made.displaySurfaceSize = &DisplaySurfaceSizeEntry;
        made.mainDisplayGLESContext = &MainDisplayGLESContextEntry;
        return made;
    }();
    return hooks;
}

class DisplayManagerTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Screens, notifications, the shell's answers and the hooks are all static, so each test
        // starts by clearing what an earlier one may have left.
        UIScreen::ResetForTesting();
        NSNotificationCenter::Default().Reset();
        DisplayTestShell::api = apiOpenGLES3;
        DisplayTestShell::assertions.clear();
        m_Master = EAGLContext::Create(apiOpenGLES3);
        ASSERT_NE(nullptr, m_Master);
        DisplayTestShell::master = m_Master;
        KemraSetAppHooks(&ManagerHooks());
        NSSetAssertionHandler(&DisplayTestShell::Assertion);
        EAGLContext::SetCurrentContext(m_Master);
        // The flags are reset before the GL set-up runs in the master context, so a flag changed
        // by one test, such as multisampling turned off, does not reach the next.
        GetGLESCapabilityFlags() = GLESCapabilityFlags();
        InitRenderingGLES();
        SetRenderingViewFactory(&MakeLayerView);
        // Taken once the master context exists, so it is part of the count. TearDown therefore
        // compares the contexts before it deletes the master.
        m_SurfacesBefore = GetLiveDisplayRenderSurfaceCount();
        m_ContextsBefore = EAGLContext::GetLiveCount();
        m_ObjectsBefore = UIObject::GetLiveCount();
    }

    void TearDown() override
    {
        // External screens' windows were made key.
        UIApplication::Shared().SetKeyWindow(nullptr);
        // The manager goes before the view and window its main connection was given. This also
        // runs where no manager was made, as in the pixel scale test.
        DisplayManager::DestroyForTesting();
        // Both are null in tests that never called Main.
        if (m_View != nullptr)
            m_View->Release();
        if (m_Window != nullptr)
            m_Window->Release();
        m_View = nullptr;
        m_Window = nullptr;
        EXPECT_EQ(m_SurfacesBefore, GetLiveDisplayRenderSurfaceCount());
        EXPECT_EQ(m_ContextsBefore, EAGLContext::GetLiveCount());
        // The baseline for objects was taken after a reset of the screens, so they are reset again
        // before the objects are counted.
        UIScreen::ResetForTesting();
        EXPECT_EQ(m_ObjectsBefore, UIObject::GetLiveCount());
        // The blit program is a GL object, so it is released with a context current. After that no
        // context may stay current while the master is deleted.
        EAGLContext::SetCurrentContext(m_Master);
        ReleaseDisplayBlitProgram();
        EAGLContext::SetCurrentContext(nullptr);
        delete m_Master;
        DisplayTestShell::master = nullptr;
        SetRenderingViewFactory(nullptr);
        KemraSetAppHooks(nullptr);
        NSSetAssertionHandler(nullptr);
    }

    // The main display with the application's window and view of `points`.
    DisplayConnection& Main(double width, double height, double scale)
    {
        // The screen is configured before the manager is initialized, because the main screen's
        // connection is made then and should find the final size and scale.
        UIScreen::ConfigureMainScreen(width, height, scale);
        DisplayManager::Initialize();
        m_Window = UIWindow::Create(width, height);
        m_View = new LayerView(CGSize{width, height});
        m_View->SetContentScaleFactor(scale);
        DisplayConnection* main = DisplayManager::Instance().GetMainDisplay();
        // The fixture keeps its own references to the window and view and releases them in
        // TearDown.
        main->CreateWithWindowAndView(m_Window, m_View);
        return *main;
    }

    // A size of -1 asks for the drawable's own size. The depth switch comes before the cache
    // switch here, and the field after the height stays 0.
    static RenderingSurfaceParams Params(int samples, int width, int height, int disableDepth = 0, int cvCache = 0)
    {
        return RenderingSurfaceParams{samples, width, height, 0, disableDepth, cvCache};
    }

    // The build steps a call ran: system, target, depth, wrap.
    static std::vector<int> Steps(DisplayConnection& connection, RenderingSurfaceParams params)
    {
        // `before` has to be a copy: it keeps the old totals while the call raises the counters. A
        // reference could follow them and make every difference 0.
        const DisplaySurfaceBuildCounts before = GetDisplaySurfaceBuildCounts();
        connection.RecreateSurface(params);
        const DisplaySurfaceBuildCounts& after = GetDisplaySurfaceBuildCounts();
        return {after.system - before.system, after.target - before.target, after.depth - before.depth,
            after.wrap - before.wrap};
    }

    // The fixture owns the master context and deletes it; the window and view hold one reference
    // each once Main has run.
    EAGLContext* m_Master = nullptr;
    UIWindow* m_Window = nullptr;
    LayerView* m_View = nullptr;
    // Live counts at the end of SetUp, which TearDown expects to find again.
    int m_SurfacesBefore = 0;
    int m_ContextsBefore = 0;
    int m_ObjectsBefore = 0;
};

using Counts = std::vector<int>;

// Each call starts from the surface the previous one left and changes one thing, so the rows
// depend on their order.
TEST_F(DisplayManagerTests, RecreateSurfaceRebuildsWhatChanged)
{
    DisplayConnection& main = Main(320, 240, 1);
    // There is no surface to compare with yet, so every step runs. 320 by 240 points at scale 1
    // give a 320 by 240 drawable, and -1 makes the target the same size.
    EXPECT_EQ(Counts({1, 1, 1, 1}), Steps(main, Params(0, -1, -1)));
    KemraDisplaySurfaceGLES* surface = main.GetSurfaceGLES();
    ASSERT_NE(nullptr, surface);
    EXPECT_EQ(320u, surface->systemWidth);
    EXPECT_EQ(320u, surface->targetWidth);
    EXPECT_EQ(320, m_View->Layer().GetPixelWidth());
    EXPECT_EQ(apiOpenGLES3, surface->api);
    EXPECT_EQ(m_Master, surface->eaglContext->GetSharegroup());
    // Unchanged: nothing rebuilt, nothing wrapped.
    EXPECT_EQ(Counts({0, 0, 0, 0}), Steps(main, Params(0, -1, -1)));
    // Naming the size that -1 stood for also counts as unchanged: the comparison is made on the
    // resolved size, not on the number passed.
    EXPECT_EQ(Counts({0, 0, 0, 0}), Steps(main, Params(0, 320, 240)));
    // Only the depth switch: the depth buffer, then the wrap.
    EXPECT_EQ(Counts({0, 0, 1, 1}), Steps(main, Params(0, 320, 240, 1)));
    // The counter tells that the depth step ran, not that it made a buffer: with depth disabled
    // the step leaves the name at 0.
    EXPECT_EQ(0u, surface->depthRenderbuffer);
    // Only the cache-backed target: the target buffers.
    EXPECT_EQ(Counts({0, 1, 0, 1}), Steps(main, Params(0, 320, 240, 1, 1)));
    EXPECT_NE(0u, surface->targetColorTexture);
    // The sample count: target and depth (the device multisamples).
    EXPECT_EQ(Counts({0, 1, 1, 1}), Steps(main, Params(4, 320, 240, 1, 1)));
    EXPECT_EQ(4, surface->sampleCount);
    // Another rendering size: target and depth.
    EXPECT_EQ(Counts({0, 1, 1, 1}), Steps(main, Params(4, 160, 120, 1, 1)));
    EXPECT_EQ(160u, surface->targetWidth);
    // Another drawable size: everything.
    m_View->SetBoundsSize(CGSize{300, 240});
    // The target is still 160 by 120, yet its buffers and the depth buffer are rebuilt along with
    // the system surface.
    EXPECT_EQ(Counts({1, 1, 1, 1}), Steps(main, Params(4, 160, 120, 1, 1)));
    EXPECT_EQ(300u, surface->systemWidth);
    EXPECT_TRUE(DisplayTestShell::assertions.empty());
}

TEST_F(DisplayManagerTests, SampleCountsOnlyCountWhereTheDeviceMultisamples)
{
    DisplayConnection& main = Main(64, 48, 1);
    // Turned off before the first build, so both calls below see a device that cannot multisample.
    GetGLESCapabilityFlags().multisample = false;
    Steps(main, Params(0, -1, -1));
    // The 4 asked for is reduced to 0 before it is compared with the surface's 0, so there is no
    // difference to act on.
    EXPECT_EQ(Counts({0, 0, 0, 0}), Steps(main, Params(4, -1, -1)));
    EXPECT_EQ(0, main.GetSurface()->sampleCount);
}

TEST_F(DisplayManagerTests, AFractionalScaleRebuildsNothingOnAnEqualCall)
{
    // 375 x 2.608 is 978, but 667 x 2.608 is 1739.536. The surface holds whole pixels, 1739, while
    // the screen size keeps the fraction. Comparing the two directly would find a difference on
    // every call and rebuild each time.
    DisplayConnection& main = Main(375, 667, 2.608);
    EXPECT_EQ(Counts({1, 1, 1, 1}), Steps(main, Params(0, -1, -1)));
    EXPECT_EQ(978u, main.GetSurface()->systemWidth);
    EXPECT_EQ(1739u, main.GetSurface()->systemHeight);
    EXPECT_NEAR(1739.536, main.GetScreenSize().height, 1e-3);
    EXPECT_EQ(Counts({0, 0, 0, 0}), Steps(main, Params(0, -1, -1)));
}

TEST_F(DisplayManagerTests, AResolutionRequestIsAppliedAtTheNextPresent)
{
    DisplayConnection& main = Main(64, 48, 1);
    main.RecreateSurface(Params(0, -1, -1));
    // -1 means that no resolution has been requested yet.
    EXPECT_EQ(-1.0, main.GetRequestedRenderingSize().width);
    // The request is only noted: the target stays 64 wide until Present rebuilds it to 32, so a
    // frame in progress keeps its buffers. The same Present still presents exactly once.
    main.RequestRenderingResolution(CGSize{32, 24});
    EXPECT_TRUE(main.NeedsRecreateSurface());
    EXPECT_EQ(64u, main.GetSurface()->targetWidth);
    main.Present();
    EXPECT_FALSE(main.NeedsRecreateSurface());
    EXPECT_EQ(32u, main.GetSurface()->targetWidth);
    EXPECT_EQ(32.0, main.GetRequestedRenderingSize().width);
    EXPECT_EQ(1, m_View->Layer().GetPresentCount());
    // Zero or negative sizes: the drawable's own, which the request then holds.
    main.RequestRenderingResolution(CGSize{0, -5});
    main.Present();
    EXPECT_EQ(64u, main.GetSurface()->targetWidth);
    EXPECT_EQ(48u, main.GetSurface()->targetHeight);
    EXPECT_EQ(64.0, main.GetRequestedRenderingSize().width);
    EXPECT_EQ(48.0, main.GetRequestedRenderingSize().height);
}

TEST_F(DisplayManagerTests, TheManagerIsMadeOnceAndKeysItsConnectionsByScreen)
{
    DisplayManager::Initialize();
    DisplayManager* first = &DisplayManager::Instance();
    // A second call reports an assertion and leaves the first manager in place.
    DisplayManager::Initialize();
    ASSERT_EQ(1u, DisplayTestShell::assertions.size());
    EXPECT_EQ("[DisplayManager Initialize] called after creating handler", DisplayTestShell::assertions[0]);
    EXPECT_EQ(first, &DisplayManager::Instance());
    EXPECT_EQ(1u, KemraGetDisplayCount());
    EXPECT_EQ(1, KemraIsDisplayAvailable(UIScreen::MainScreen()));
    EXPECT_EQ(0, KemraIsDisplayAvailable(nullptr));
    EXPECT_EQ(UIScreen::MainScreen(), first->GetMainDisplay()->GetScreen());
    EXPECT_EQ(2, UIScreen::MainScreen()->GetOverscanCompensation());
    // The main screen's view comes from the application only.
    first->GetMainDisplay()->CreateView(true);
    ASSERT_EQ(2u, DisplayTestShell::assertions.size());
    EXPECT_EQ("DisplayConnection for mainScreen should be created with createWithWindowAndView:",
        DisplayTestShell::assertions[1]);
    EXPECT_EQ(nullptr, first->GetMainDisplay()->GetView());
}

TEST_F(DisplayManagerTests, AnExternalScreenGetsItsViewWhenTheEngineAsksItsSize)
{
    DisplayConnection& main = Main(64, 48, 1);
    // The main display gets 4 samples so that the external one's 0 below shows that the count is
    // not carried over.
    main.RecreateSurface(Params(4, -1, -1));
    UIScreen* external = UIScreen::Connect(200, 100, 2);
    EXPECT_EQ(2u, KemraGetDisplayCount());
    EXPECT_EQ(2, KemraGetDisplayListCount());
    EXPECT_EQ(external, KemraGetDisplayListHandle(1));
    // Connecting a screen makes its connection at once, but no window or surface. The screen size
    // is already known without them: 200 points at scale 2 are 400 pixels.
    DisplayConnection* connection = DisplayManager::Instance().GetDisplay(external);
    ASSERT_NE(nullptr, connection);
    EXPECT_EQ(nullptr, connection->GetWindow());
    EXPECT_EQ(nullptr, connection->GetSurface());
    EXPECT_EQ(400.0, connection->GetScreenSize().width);
    unsigned width = 0;
    unsigned height = 0;
    // This query does more than answer: it makes the window, view and surface of an external
    // screen that has none, then reports the surface's size.
    KemraGetDisplaySurfaceSize(external, &width, &height);
    EXPECT_EQ(400u, width);
    EXPECT_EQ(200u, height);
    ASSERT_NE(nullptr, connection->GetWindow());
    EXPECT_EQ(external, connection->GetWindow()->GetScreen());
    EXPECT_EQ(2.0, connection->GetView()->GetContentScaleFactor());
    const KemraDisplaySurfaceBase* surface = connection->GetSurface();
    ASSERT_NE(nullptr, surface);
    EXPECT_EQ(0, surface->sampleCount);
    EXPECT_EQ(nullptr, surface->cvTextureCache);
    EXPECT_EQ(surface->systemWidth, surface->targetWidth);
    // The main display's context is current again afterwards.
    EXPECT_EQ(main.GetSurfaceGLES()->eaglContext, EAGLContext::GetCurrentContext());
    // A screen without a connection leaves the outputs alone.
    width = 7;
    // The 7 is a marker that no screen here would report, so finding it again shows that the
    // output was not written.
    KemraGetDisplaySurfaceSize(nullptr, &width, &height);
    EXPECT_EQ(7u, width);
    // Index 0 is the main screen, so 1 is the external one. From here on `external` serves only as
    // a lookup key.
    ASSERT_TRUE(UIScreen::Disconnect(1));
    EXPECT_EQ(1u, KemraGetDisplayCount());
    EXPECT_EQ(1, KemraGetDisplayListCount());
    EXPECT_EQ(nullptr, DisplayManager::Instance().GetDisplay(external));
}

TEST_F(DisplayManagerTests, ConnectionsComeAndGoWithoutKeepingAnything)
{
    Main(64, 48, 1).RecreateSurface(Params(0, -1, -1));
    // Counted after the main surface is built, so whatever is left over after the loop would come
    // from the external screens.
    const int surfaces = GetLiveDisplayRenderSurfaceCount();
    const int contexts = EAGLContext::GetLiveCount();
    for (int cycle = 0; cycle < 100; ++cycle)
    {
        // The width runs through 32, 33 and 34, so a size left over from the previous cycle would
        // not match: cycle 4 expects 33 where cycle 3 had 32.
        UIScreen* external = UIScreen::Connect(32 + cycle % 3, 16, 1);
        unsigned width = 0;
        unsigned height = 0;
        // Asking for the size makes the surface, so the frame calls below have two displays to go
        // through.
        KemraGetDisplaySurfaceSize(external, &width, &height);
        ASSERT_EQ(unsigned(32 + cycle % 3), width);
        DisplayManager::Instance().StartFrameRendering();
        DisplayManager::Instance().EndFrameRendering();
        DisplayManager::Instance().Present();
        ASSERT_TRUE(UIScreen::Disconnect(1));
    }
    EXPECT_EQ(surfaces, GetLiveDisplayRenderSurfaceCount());
    EXPECT_EQ(contexts, EAGLContext::GetLiveCount());
}

TEST_F(DisplayManagerTests, TheTypedRecordOfTheOtherAPIIsAProgrammingError)
{
    DisplayConnection& main = Main(64, 48, 1);
    main.RecreateSurface(Params(0, -1, -1));
    EXPECT_NE(nullptr, main.GetSurfaceGLES());
    EXPECT_TRUE(DisplayTestShell::assertions.empty());
    // The result is ignored: only the recorded assertion matters, as the record belongs to OpenGL
    // ES.
    main.GetSurfaceMTL();
    ASSERT_EQ(1u, DisplayTestShell::assertions.size());
    EXPECT_EQ("_surface->api == apiMetal", DisplayTestShell::assertions[0]);
}

TEST_F(DisplayManagerTests, ThePixelScaleIsTheNativeScaleWhereThereIsOne)
{
    UIScreen* screen = UIScreen::MainScreen();
    UIScreen::ConfigureMainScreen(100, 100, 2);
    EXPECT_EQ(2.0, ScreenPixelScale(screen));
    screen->SetNativeScale(true, 2.5);
    EXPECT_EQ(2.5, ScreenPixelScale(screen));
    // A native scale that is not a number gives 1, not the screen's ordinary scale of 2.
    screen->SetNativeScale(true, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(1.0, ScreenPixelScale(screen));
    // With the native scale marked absent its value of 3 is ignored and the ordinary scale of 2 is
    // used.
    screen->SetNativeScale(false, 3.0);
    EXPECT_EQ(2.0, ScreenPixelScale(screen));
}
} // namespace
