#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "Platform/EAGL/HeadlessGLSurface.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"

// A real context on Mesa's software rasteriser: a 16 x 16 pbuffer, made
// current, and one layer started on it at the fixture's level. The console
// output of the start-up is kept for the tests that read it.
class GLMesaFixture : public ::testing::Test
{
protected:
    static constexpr int kSize = 16;

    void StartLayer(int apiLevel, int contextMajor)
    {
        GetGraphicsCaps() = GraphicsCaps();
        ASSERT_TRUE(m_Surface.Create(kSize, kSize, contextMajor));
        ASSERT_TRUE(m_Surface.MakeCurrent());
        s_Console.clear();
        SetConsolePrintHook(Capture);
        m_Layer.Init(apiLevel);
        SetConsolePrintHook(nullptr);
    }

    void TearDown() override
    {
        m_Surface.Destroy();
        GetGraphicsCaps() = GraphicsCaps();
    }

    static int Capture(int, const char* format, va_list args)
    {
        char line[4096];
        vsnprintf(line, sizeof(line), format, args);
        s_Console += line;
        // 1: the text also reaches standard output.
        return 1;
    }

    HeadlessGLSurface m_Surface;
    GLLayerGLES m_Layer;
    static inline std::string s_Console;
};
