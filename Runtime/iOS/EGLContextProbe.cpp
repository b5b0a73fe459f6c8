/*
 * Finds out whether EGL can make a context by making one and destroying it again. Each step needs
 * the handle or entry point won by the step before, so the first failure ends the attempt with
 * false.
 */
#include "Runtime/iOS/EGLContextProbe.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

bool CanCreateGLESContext(int majorVersion)
{
    if (majorVersion != 2 && majorVersion != 3)
        return false;
    // An extension's entry point has to be looked up at run time.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return false;
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        return false;
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor))
        return false;

    bool made = false;
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
        majorVersion == 3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // eglChooseConfig can succeed with no match, hence the count. eglBindAPI goes first because
    // eglCreateContext makes a context for the bound API.
    if (eglChooseConfig(display, configAttributes, &config, 1, &configCount) && configCount == 1 &&
        eglBindAPI(EGL_OPENGL_ES_API))
    {
        const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, majorVersion, EGL_NONE};
        EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        if (context != EGL_NO_CONTEXT)
        {
            made = true;
            eglDestroyContext(display, context);
        }
    }
    // Reached with or without a context, once eglInitialize has succeeded.
    eglTerminate(display);
    eglReleaseThread();
    return made;
}
