// The engine's OpenGL ES device started through the platform side's context
// functions with a shell present: it renders in the main display's context,
// into the display's own buffers, and the display presents what it drew.
#include <gtest/gtest.h>

#include <cstdarg>

#include "Classes/Display/DisplayManager.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/GfxDeviceGLES.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/iOS/GLESContext.h"
#include "Runtime/iOS/MainDisplayEntries.h"
#include "Tests/Classes/Display/DisplayTestSupport.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
// The shell's side as the application installs it: the main display's
// record is made when the device starts, its context is the device's.
struct EngineShell
{
    static inline DisplayConnection* display = nullptr;
    static inline int frameStarts = 0;

    static void InitMainDisplayRendering() { display->InitRendering(); }
    static void StartFrameRendering() { ++frameStarts; }

    static const KemraAppHooks& Hooks()
    {
        static KemraAppHooks hooks = [] {
            KemraAppHooks made = DisplayTestShell::Hooks();
            made.initMainDisplayRendering = &InitMainDisplayRendering;
            made.mainDisplayGLESContext = &MainDisplayGLESContextEntry;
            made.startFrameRendering = &StartFrameRendering;
            return made;
        }();
        return hooks;
    }
};

int Quiet(int, const char*, va_list)
{
    return 0;
}

class EngineDrawingTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UIScreen::ResetForTesting();
        UIScreen::ConfigureMainScreen(160, 120, 2);
        DisplayTestShell::api = apiOpenGLES3;
        m_Master = EAGLContext::Create(apiOpenGLES3);
        ASSERT_NE(nullptr, m_Master);
        DisplayTestShell::master = m_Master;
        NSSetAssertionHandler(&DisplayTestShell::Assertion);
        DisplayManager::Initialize();
        m_Window = UIWindow::Create(160, 120);
        m_View = new LayerView(CGSize{160, 120});
        m_View->SetContentScaleFactor(2);
        m_Display = DisplayManager::Instance().GetMainDisplay();
        m_Display->CreateWithWindowAndView(m_Window, m_View);
        EngineShell::display = m_Display;
        EngineShell::frameStarts = 0;
        KemraSetAppHooks(&EngineShell::Hooks());

        GetGraphicsCaps() = GraphicsCaps();
        SetSelectedRenderingAPI(apiOpenGLES3);
        CreateTextureMap();
        InstallGLESContextHooks();
        SetConsolePrintHook(&Quiet);
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
        SetConsolePrintHook(nullptr);
        ASSERT_NE(nullptr, m_Device);
        SetGfxDevice(m_Device);
        GetGLESCapabilityFlags() = GLESCapabilityFlags();
        InitRenderingGLES();
    }

    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // As at the engine's clean-up: the engine surfaces go through the
            // device, then the device goes while the display's context still
            // exists; the display's own buffers and context go after it.
            if (KemraDisplaySurfaceGLES* surface = m_Display->GetSurfaceGLES())
            {
                ScopedGLESContext context(surface->eaglContext);
                ReleaseEngineSurfacesGLES(surface);
            }
            SetGfxDevice(nullptr);
            KEMRA_DELETE(m_Device, kMemGfxDevice);
        }
        DisplayManager::DestroyForTesting();
        GLESDestroyMasterContext();
        SetGfxDeviceGLESHooks(nullptr);
        DestroyTextureMap();
        SetSelectedRenderingAPI(0);
        GetGraphicsCaps() = GraphicsCaps();
        m_View->Release();
        m_Window->Release();
        EAGLContext::SetCurrentContext(nullptr);
        delete m_Master;
        DisplayTestShell::master = nullptr;
        UIScreen::ResetForTesting();
        KemraSetAppHooks(nullptr);
        NSSetAssertionHandler(nullptr);
    }

    EAGLContext* DisplayContext() const { return m_Display->GetSurfaceGLES()->eaglContext; }

    // The wanted target size (0: the drawable's); the pair becomes the
    // device's back buffer, as the game view's rebuild does.
    void Build(int targetWidth, int targetHeight)
    {
        m_Display->RecreateSurface(RenderingSurfaceParams{0, targetWidth, targetHeight, 0, 0, 0});
        const KemraDisplaySurfaceBase* surface = m_Display->GetSurface();
        KemraReplaceMainDisplaySurfaces(surface->engineColorBuffer, surface->engineDepthBuffer);
    }

    // One engine frame as the shell runs it: the display's context current,
    // the frame started on its buffers, the device clearing, then presented.
    void Frame(const float rgba[4])
    {
        const KemraDisplaySurfaceBase* surface = m_Display->GetSurface();
        {
            ScopedGLESContext context(surface);
            KemraStartFrameOnMainDisplay(surface->engineColorBuffer, surface->engineDepthBuffer);
            m_Device->BeginFrame();
            m_Device->Clear(7, rgba, 1.0f, 0);
            m_Device->EndFrame();
        }
        m_Display->Present();
    }

    // How many presented pixels are not the colour (8-bit, within one step).
    int PixelsOtherThan(const float rgba[4]) const
    {
        const std::vector<uint8_t>& image = m_View->Layer().GetPresentedImage();
        int others = 0;
        for (size_t i = 0; i + 3 < image.size(); i += 4)
        {
            for (int c = 0; c < 4; ++c)
            {
                if (std::abs(int(image[i + size_t(c)]) - int(rgba[c] * 255.0f + 0.5f)) > 1)
                {
                    ++others;
                    break;
                }
            }
        }
        return others;
    }

    EAGLContext* m_Master = nullptr;
    UIWindow* m_Window = nullptr;
    LayerView* m_View = nullptr;
    DisplayConnection* m_Display = nullptr;
    GfxDeviceGLES* m_Device = nullptr;
};

const float kTeal[4] = {0.0f, 0.6f, 0.6f, 1.0f};
const float kOrange[4] = {1.0f, 0.6f, 0.2f, 1.0f};
}

TEST_F(EngineDrawingTests, TheDeviceStartsInTheMainDisplaysContextOfTheShellsSharegroup)
{
    ASSERT_NE(nullptr, m_Display->GetSurface());
    EXPECT_TRUE(GLESUsesShellContexts());
    EXPECT_EQ(DisplayContext(), EAGLContext::GetCurrentContext());
    EXPECT_EQ(DisplayContext(), GLESGetDeviceContext());
    EXPECT_EQ(m_Master, DisplayContext()->GetSharegroup());
    // The shell presents its own buffers: the device's swap presents nothing.
    GLESSwapBuffers();
    EXPECT_EQ(0, m_View->Layer().GetPresentCount());
}

TEST_F(EngineDrawingTests, WhatTheDeviceDrawsIsPresentedAtTheDrawablesSize)
{
    Build(0, 0);
    Frame(kTeal);
    EXPECT_EQ(1, EngineShell::frameStarts);
    ASSERT_EQ(1, m_View->Layer().GetPresentCount());
    EXPECT_EQ(320, m_View->Layer().GetPresentedWidth());
    EXPECT_EQ(240, m_View->Layer().GetPresentedHeight());
    EXPECT_EQ(0, PixelsOtherThan(kTeal));
}

TEST_F(EngineDrawingTests, ASmallerTargetIsBlittedOverTheDrawableFrameAfterFrame)
{
    Build(100, 80);
    ASSERT_NE(0u, m_Display->GetSurfaceGLES()->targetColorTexture);
    // A second frame, after the shell's blit and present in the same
    // context, draws through the display's framebuffer again.
    Frame(kTeal);
    EXPECT_EQ(0, PixelsOtherThan(kTeal));
    Frame(kOrange);
    ASSERT_EQ(2, m_View->Layer().GetPresentCount());
    EXPECT_EQ(320, m_View->Layer().GetPresentedWidth());
    EXPECT_EQ(0, PixelsOtherThan(kOrange));
}

TEST_F(EngineDrawingTests, TheBlitTextureStandsForTheTargetWithItsTexelSize)
{
    // The screen manager's blit texture is an object: the object model and
    // the screen manager stand for the player's.
    StartObjectModel();
    InitScreenManager();
    Build(100, 80);
    Frame(kOrange);
    const LowerResBlitTexture* blit = GetScreenManager().GetLowerResBlitTexture();
    EXPECT_EQ(100, blit->GetDataWidth());
    EXPECT_EQ(80, blit->GetDataHeight());
    // GL keeps its pictures bottom row first: the texel size stays positive.
    EXPECT_FLOAT_EQ(1.0f / 100.0f, blit->GetTexelSizeX());
    EXPECT_FLOAT_EQ(1.0f / 80.0f, blit->GetTexelSizeY());
    EXPECT_EQ(0, PixelsOtherThan(kOrange));
    ReleaseScreenManager();
    StopObjectModel();
}
