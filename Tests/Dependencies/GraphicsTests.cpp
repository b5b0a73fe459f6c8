/*
 * Brings up EGL without a window system, makes an OpenGL ES 3 context current on a small pbuffer,
 * clears it and reads one pixel back. The fixture opens the display before a test and afterwards
 * releases whatever the test left in its handles. A test therefore stores its surface and context
 * in the members as soon as they exist, so that a failed assertion part-way through still gets
 * them destroyed.
 */
#include <cstdint>
#include <cstring>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

// Mesa's surfaceless platform needs no display and no GPU: llvmpipe renders
// into a pbuffer, which is how the headless player draws.
class EglSurfacelessTests : public testing::Test
{
protected:
    void SetUp() override
    {
        // The platform entry point belongs to an EGL extension, so its address is looked up at run
        // time instead of being linked.
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        ASSERT_NE(getPlatformDisplay, nullptr);
        m_Display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        ASSERT_NE(m_Display, EGL_NO_DISPLAY);
        EGLint major = 0, minor = 0;
        ASSERT_TRUE(eglInitialize(m_Display, &major, &minor)) << std::hex << eglGetError();
        // Packs the version into one number: EGL 1.4 gives 14 and 1.5 gives 15.
        EXPECT_GE(major * 10 + minor, 14);
    }

    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when there may be no display to release.
        if (m_Display == EGL_NO_DISPLAY)
            return;
        // Unbinding comes first, because a context or surface that is still current is only marked
        // for deletion when destroyed.
        eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_Context != EGL_NO_CONTEXT)
            eglDestroyContext(m_Display, m_Context);
        if (m_Surface != EGL_NO_SURFACE)
            eglDestroySurface(m_Display, m_Surface);
        eglTerminate(m_Display);
        eglReleaseThread();
    }

    EGLDisplay m_Display = EGL_NO_DISPLAY;
    EGLSurface m_Surface = EGL_NO_SURFACE;
    EGLContext m_Context = EGL_NO_CONTEXT;
};

TEST_F(EglSurfacelessTests, Gles3PbufferClearsAndReadsBack)
{
    const EGLint configAttributes[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    ASSERT_TRUE(eglChooseConfig(m_Display, configAttributes, &config, 1, &configCount));
    ASSERT_EQ(configCount, 1);

    const EGLint surfaceAttributes[] = {EGL_WIDTH, 8, EGL_HEIGHT, 4, EGL_NONE};
    m_Surface = eglCreatePbufferSurface(m_Display, config, surfaceAttributes);
    ASSERT_NE(m_Surface, EGL_NO_SURFACE) << std::hex << eglGetError();
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_ES_API));
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    m_Context = eglCreateContext(m_Display, config, EGL_NO_CONTEXT, contextAttributes);
    ASSERT_NE(m_Context, EGL_NO_CONTEXT) << std::hex << eglGetError();
    ASSERT_TRUE(eglMakeCurrent(m_Display, m_Surface, m_Surface, m_Context));

    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(strncmp(version, "OpenGL ES 3.", 12), 0) << version;

    // Fifths of 255 are whole bytes, so no rounding mode can move the result.
    glClearColor(51 / 255.0f, 102 / 255.0f, 204 / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    uint8_t pixel[4] = {};
    // Reads the last column of the top row of the 8 by 4 surface, so the clear must have reached
    // the far corner.
    glReadPixels(7, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(pixel[0], 51);
    EXPECT_EQ(pixel[1], 102);
    EXPECT_EQ(pixel[2], 204);
    EXPECT_EQ(pixel[3], 255);
}
