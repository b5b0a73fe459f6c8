/*
 * Gives a media test a current graphics context and a clock that moves only when the test assigns
 * it. Set-up resets the time, installs the clock, makes the context current and then passes the
 * app hooks that name it; tear-down clears the shared singletons and undoes these steps. The two
 * colour helpers return RGBA arrays, so a drawn texture and an expected movie frame compare
 * directly.
 */
#pragma once

#include <gtest/gtest.h>

#include <array>

#include <GLES2/gl2.h>

#include "Classes/Kemra/KemraApplication.h"
#include "Runtime/iOS/RenderingAPIs.h"
#include "Platform/AVFoundation/AVPlayer.h"
#include "Platform/EAGL/EAGLContext.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Tests/Support/MovieFixtureSupport.h"

// A current OpenGL ES 3 context that the shell's hooks name as the main
// display's, and the players' clock in the test's hands.
class MediaFixture : public ::testing::Test
{
protected:
    static inline EAGLContext* s_Context = nullptr;
    static inline double s_Now = 0.0;

    void SetUp() override
    {
        s_Now = 0.0;
        AVPlayer::SetClock([] { return s_Now; });
        s_Context = EAGLContext::Create(apiOpenGLES3);
        ASSERT_NE(nullptr, s_Context);
        EAGLContext::SetCurrentContext(s_Context);
        // Built once for all tests, yet the lambda reads s_Context when called, so it yields the
        // running test's context.
        static KemraAppHooks hooks = [] {
            KemraAppHooks made = {};
            made.selectedRenderingAPI = [] { return int(apiOpenGLES3); };
            made.mainDisplayGLESContext = []() -> void* { return s_Context; };
            return made;
        }();
        KemraSetAppHooks(&hooks);
    }

    void TearDown() override
    {
        // Queued work and observers go first, while the context still exists.
        NSRunLoop::Main().Reset();
        NSNotificationCenter::Default().Reset();
        AVPlayer::SetClock(nullptr);
        KemraSetAppHooks(nullptr);
        EAGLContext::SetCurrentContext(nullptr);
        delete s_Context;
        s_Context = nullptr;
    }

    // The texture's pixel at (x, y) as RGBA.
    static std::array<uint8_t, 4> TexturePixel(uintptr_t texture, int x, int y)
    {
        // A temporary framebuffer makes the texture readable; framebuffer 0 is bound again
        // afterwards.
        GLuint reader = 0;
        glGenFramebuffers(1, &reader);
        glBindFramebuffer(GL_FRAMEBUFFER, reader);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLuint(texture), 0);
        std::array<uint8_t, 4> pixel{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &reader);
        return pixel;
    }

    static std::array<uint8_t, 4> FrameColour(int frame)
    {
        const MovieFixtureRGB colour = MovieFixtureColour(frame);
        return {colour.r, colour.g, colour.b, 255};
    }
};
