/*
 * Gives an OpenGL ES 2 or 3 context drawing into an offscreen pbuffer, with no window system.
 * Create opens the surfaceless display, picks a config and makes the surface and context;
 * MakeCurrent must then succeed on a thread before GL is used there. Destroy undoes all of it, and
 * serves the destructor, each failed Create and a repeated Create alike.
 */
#include "Platform/EAGL/HeadlessGLSurface.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace
{
bool s_CreateFails = false;
}

void HeadlessGLSurface::SetCreateFailsForTesting(bool fails)
{
    s_CreateFails = fails;
}

HeadlessGLSurface::~HeadlessGLSurface()
{
    Destroy();
}

static EGLDisplay OpenSurfacelessDisplay()
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return EGL_NO_DISPLAY;
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        return EGL_NO_DISPLAY;
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor))
        return EGL_NO_DISPLAY;
    return display;
}

static EGLConfig ChoosePbufferConfig(EGLDisplay display, int majorVersion)
{
    // The sizes are minimums. Depth and stencil are asked for because the pbuffer itself is the
    // framebuffer drawn into.
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
        majorVersion == 3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
        EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, &config, 1, &count) || count != 1)
        return nullptr;
    return config;
}

bool HeadlessGLSurface::Create(int width, int height, int majorVersion)
{
    // Drops the earlier surface before the arguments are checked, so a refused Create leaves
    // nothing of it either.
    Destroy();
    if (s_CreateFails || (majorVersion != 2 && majorVersion != 3) || width <= 0 || height <= 0)
        return false;
    EGLDisplay display = OpenSurfacelessDisplay();
    if (display == EGL_NO_DISPLAY)
        return false;
    // Stored at once, because Destroy does nothing without a display and the failure paths below
    // rely on it.
    m_Display = display;
    EGLConfig config = ChoosePbufferConfig(display, majorVersion);
    if (config == nullptr || !eglBindAPI(EGL_OPENGL_ES_API))
    {
        Destroy();
        return false;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (surface != EGL_NO_SURFACE)
        m_Surface = surface;
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, majorVersion, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context != EGL_NO_CONTEXT)
        m_Context = context;
    // Both are tried before the check, and a member is set only on success, so Destroy frees
    // whichever one was made.
    if (m_Surface == nullptr || m_Context == nullptr)
    {
        Destroy();
        return false;
    }
    m_Width = width;
    m_Height = height;
    return true;
}

bool HeadlessGLSurface::MakeCurrent()
{
    if (m_Context == nullptr)
        return false;
    return eglMakeCurrent(m_Display, m_Surface, m_Surface, m_Context) == EGL_TRUE;
}

bool HeadlessGLSurface::SwapBuffers()
{
    if (m_Surface == nullptr)
        return false;
    // EGL defines swapping a pbuffer as having no effect; the picture stays in the pbuffer to be
    // read back.
    return eglSwapBuffers(m_Display, m_Surface) == EGL_TRUE;
}

void HeadlessGLSurface::Release()
{
    // Acts on the calling thread only; a context current on another thread has to be released
    // there.
    if (m_Display != nullptr)
        eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void HeadlessGLSurface::Destroy()
{
    if (m_Display == nullptr)
        return;
    // Comes before the destroy calls, as EGL keeps a current context and surface alive until they
    // are unbound.
    Release();
    if (m_Context != nullptr)
        eglDestroyContext(m_Display, m_Context);
    if (m_Surface != nullptr)
        eglDestroySurface(m_Display, m_Surface);
    eglTerminate(m_Display);
    // Resets the thread's EGL state, the bound API included, which is why Create binds the API
    // each time.
    eglReleaseThread();
    // Clearing the display makes a second Destroy return at once.
    m_Display = nullptr;
    m_Surface = nullptr;
    m_Context = nullptr;
    m_Width = 0;
    m_Height = 0;
}

void* GetHeadlessGLProcAddress(const char* name)
{
    // A non-null result does not prove that the driver supports the function; check the version or
    // the extension string as well.
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}
