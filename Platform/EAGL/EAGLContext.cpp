/*
 * Makes OpenGL ES contexts on Mesa's surfaceless EGL display and moves rendered pictures from
 * renderbuffers to drawables. A context has to be made current first; then storage is allocated
 * for a drawable on the bound renderbuffer, the caller draws, and presenting reads the pixels back
 * and hands them over. Each context remembers which renderbuffer belongs to which drawable, and
 * the current context is tracked per thread.
 */
#include "Platform/EAGL/EAGLContext.h"

#include <cstddef>
#include <vector>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "Platform/EAGL/EAGLDrawable.h"

namespace
{
// Follows the eglMakeCurrent calls made through SetCurrentContext; a context made current by
// direct EGL calls does not show here.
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
    // Runs for each context made; EGL allows initialising a display again, which then only reports
    // the version.
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        return EGL_NO_DISPLAY;
    return display;
}

EGLConfig ChooseConfig(EGLDisplay display, int api)
{
    // The colour sizes are minimums. There is no depth or stencil request, since drawing goes to
    // the caller's own framebuffers.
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
    // A group holds one API version, checked before any EGL work.
    if (sharegroup != nullptr && sharegroup->m_API != api)
        return nullptr;
    EGLDisplay display = SurfacelessDisplay();
    if (display == EGL_NO_DISPLAY)
        return nullptr;
    EGLConfig config = ChooseConfig(display, api);
    // eglCreateContext makes a context for the API bound on the calling thread, so the binding
    // comes first.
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
        // No object owns the context yet, so it is destroyed by hand.
        eglDestroyContext(display, context);
        return nullptr;
    }
    EAGLContext* made = new EAGLContext();
    made->m_API = api;
    made->m_Display = display;
    made->m_Surface = surface;
    made->m_Context = context;
    // Points at the group's first context, not at the one passed in: if B was made from A and C
    // from B, C's sharegroup is A. Comparing these pointers therefore tells whether two contexts
    // share objects.
    made->m_Sharegroup = sharegroup != nullptr ? sharegroup->m_Sharegroup : made;
    ++s_LiveContexts;
    return made;
}

EAGLContext::~EAGLContext()
{
    // Unbinds first, as EGL puts off destroying a context or surface that is still current; it
    // also keeps `t_Current` from pointing at a deleted object. Only the calling thread is
    // covered, so a context current elsewhere must be unbound there before.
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
    // On failure `t_Current` keeps its earlier value.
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

namespace
{
// Asks GL each time, so binds the caller made directly are seen; 0 means none is bound.
GLuint BoundRenderbuffer()
{
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    return GLuint(bound);
}
}

bool EAGLContext::RenderbufferStorageFromDrawable(EAGLDrawable* drawable)
{
    const GLuint renderbuffer = BoundRenderbuffer();
    if (renderbuffer == 0)
        return false;
    if (drawable == nullptr)
    {
        // An empty storage lets the driver free the old one.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, 0, 0);
        m_Drawables.erase(renderbuffer);
        return true;
    }
    if (drawable->GetPixelWidth() <= 0 || drawable->GetPixelHeight() <= 0)
        return false;
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, drawable->GetPixelWidth(), drawable->GetPixelHeight());
    // The drawable is not owned: it must outlive this entry, which goes when a null drawable is
    // stored for the same renderbuffer. The map belongs to this context alone, so another context
    // of the sharegroup cannot present the renderbuffer.
    m_Drawables[renderbuffer] = drawable;
    return true;
}

bool EAGLContext::PresentRenderbuffer()
{
    const GLuint renderbuffer = BoundRenderbuffer();
    // Name 0 is never stored in the map, so having no bound renderbuffer also ends here.
    EAGLDrawable* drawable = GetDrawableOf(renderbuffer);
    if (drawable == nullptr)
        return false;
    GLint width = 0;
    GLint height = 0;
    // The size comes from the renderbuffer, because the drawable's pixel size may have changed
    // since the storage was made.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    // The caller's framebuffer binding survives the read-back.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint reader = 0;
    glGenFramebuffers(1, &reader);
    glBindFramebuffer(GL_FRAMEBUFFER, reader);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    std::vector<uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    // The vector has no row padding. With a caller's alignment of 8, a row of 3 pixels (12 bytes)
    // would be written as 16 and overrun it.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!pixels.empty())
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    // Deleted after the caller's framebuffer is bound again, since deleting a bound framebuffer
    // resets the binding to 0.
    glDeleteFramebuffers(1, &reader);
    drawable->OnPresented(std::move(pixels), width, height);
    return true;
}

EAGLDrawable* EAGLContext::GetDrawableOf(uint32_t renderbuffer) const
{
    auto found = m_Drawables.find(renderbuffer);
    return found != m_Drawables.end() ? found->second : nullptr;
}
