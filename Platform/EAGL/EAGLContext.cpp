#include "Platform/EAGL/EAGLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace
{
thread_local EAGLContext* t_Current = nullptr;
int s_LiveContexts = 0;
// The pbuffer each context is current on: the contexts draw into their own
// framebuffers, never into it.
constexpr EGLint kPbufferSize = 16;

EGLDisplay SurfacelessDisplay()
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return EGL_NO_DISPLAY;
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        return EGL_NO_DISPLAY;
    return display;
}

EGLConfig ChooseConfig(EGLDisplay display, int api)
{
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
        api == EAGLContext::kOpenGLES3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
        EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, &config, 1, &count) || count != 1)
        return nullptr;
    return config;
}
}

EAGLContext* EAGLContext::Create(int api, EAGLContext* sharegroup)
{
    if (api != kOpenGLES2 && api != kOpenGLES3)
        return nullptr;
    if (sharegroup != nullptr && sharegroup->m_API != api)
        return nullptr;
    EGLDisplay display = SurfacelessDisplay();
    if (display == EGL_NO_DISPLAY)
        return nullptr;
    EGLConfig config = ChooseConfig(display, api);
    if (config == nullptr || !eglBindAPI(EGL_OPENGL_ES_API))
        return nullptr;
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, api, EGL_NONE};
    EGLContext share = sharegroup != nullptr ? (EGLContext)sharegroup->m_Context : EGL_NO_CONTEXT;
    EGLContext context = eglCreateContext(display, config, share, contextAttributes);
    if (context == EGL_NO_CONTEXT)
        return nullptr;
    const EGLint surfaceAttributes[] = {EGL_WIDTH, kPbufferSize, EGL_HEIGHT, kPbufferSize, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (surface == EGL_NO_SURFACE)
    {
        eglDestroyContext(display, context);
        return nullptr;
    }
    EAGLContext* made = new EAGLContext();
    made->m_API = api;
    made->m_Display = display;
    made->m_Surface = surface;
    made->m_Context = context;
    made->m_Sharegroup = sharegroup != nullptr ? sharegroup->m_Sharegroup : made;
    ++s_LiveContexts;
    return made;
}

EAGLContext::~EAGLContext()
{
    if (t_Current == this)
        SetCurrentContext(nullptr);
    // The display stays initialised: other contexts and surfaces of the
    // process live on it.
    eglDestroySurface(m_Display, m_Surface);
    eglDestroyContext(m_Display, m_Context);
    --s_LiveContexts;
}

bool EAGLContext::SetCurrentContext(EAGLContext* context)
{
    if (context == nullptr)
    {
        if (t_Current != nullptr)
            eglMakeCurrent(t_Current->m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        t_Current = nullptr;
        return true;
    }
    if (eglMakeCurrent(context->m_Display, context->m_Surface, context->m_Surface, context->m_Context) != EGL_TRUE)
        return false;
    t_Current = context;
    return true;
}

EAGLContext* EAGLContext::GetCurrentContext()
{
    return t_Current;
}

int EAGLContext::GetLiveCount()
{
    return s_LiveContexts;
}
