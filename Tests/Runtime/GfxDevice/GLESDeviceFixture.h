#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/GfxDeviceGLES.h"
#include "Tests/Support/HeadlessGLESHooks.h"

// The back buffer's colour and depth as the device's one target.
inline RenderTargetSetup BackBufferTargetSetup(GfxDeviceGLES& device)
{
    RenderTargetSetup setup = {};
    setup.color[0] = device.GetBackBufferColorSurface();
    setup.depth = device.GetBackBufferDepthSurface();
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    return setup;
}

// The OpenGL ES device on an 8 x 8 (or the given) headless surface, created through
// CreateGfxDeviceGLES for the fixture's shell API (3: level 2, 2: level 1)
// and made current. The console output of its start-up is kept.
class GLESDeviceFixture : public ::testing::Test
{
protected:
    static constexpr int kSize = 8;

    void StartDevice(int shellAPI, int width = kSize, int height = kSize)
    {
        GetGraphicsCaps() = GraphicsCaps();
        HeadlessGLESHooks::Install(width, height);
        SetSelectedRenderingAPI(shellAPI);
        CreateTextureMap();
        s_Console.clear();
        SetConsolePrintHook(Capture);
        m_Device = static_cast<GfxDeviceGLES*>(
            CreateGfxDeviceGLES(shellAPI == 2 ? kGfxRendererOpenGLES20 : kGfxRendererOpenGLES3x));
        SetConsolePrintHook(nullptr);
        ASSERT_NE(nullptr, m_Device);
        SetGfxDevice(m_Device);
    }

    void StopDevice()
    {
        if (m_Device == nullptr)
            return;
        SetGfxDevice(nullptr);
        KEMRA_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
    }

    void TearDown() override
    {
        StopDevice();
        HeadlessGLESHooks::Release();
        SetSelectedRenderingAPI(0);
        DestroyTextureMap();
        GetGraphicsCaps() = GraphicsCaps();
    }

    static int Capture(int, const char* format, va_list args)
    {
        char line[4096];
        vsnprintf(line, sizeof(line), format, args);
        s_Console += line;
        return 0;
    }

    RenderTargetSetup BackBufferSetup() { return BackBufferTargetSetup(*m_Device); }

    GLLayerGLES& Layer() { return m_Device->GetLayer(); }
    ContextGLES& Context() { return *m_Device->GetCurrentContext(); }

    GfxDeviceGLES* m_Device = nullptr;
    static inline std::string s_Console;
};
