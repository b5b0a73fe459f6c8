#pragma once

#include <cstdint>
#include <map>

class EAGLDrawable;

// A rendering context of OpenGL ES 2 or 3 as the shell makes them: an EGL
// context on Mesa's surfaceless display, current on a small pbuffer of its
// own (this host gives the contexts no window surface). Contexts made with
// the sharegroup of another share its objects: the sharegroup is the first
// context of the group.
// A layer's picture is a renderbuffer whose storage the context allocates
// for the layer (RGBA8 of the layer's pixel size) and whose contents it
// hands to the layer when presented.
// Thread safety: one thread at a time; "current" is per thread.
class EAGLContext
{
public:
    enum API
    {
        kOpenGLES2 = 2,
        kOpenGLES3 = 3,
    };

    // Null when the driver makes no context of that version (or the
    // sharegroup's version differs).
    static EAGLContext* Create(int api, EAGLContext* sharegroup = nullptr);
    ~EAGLContext();
    EAGLContext(const EAGLContext&) = delete;
    EAGLContext& operator=(const EAGLContext&) = delete;

    int GetAPI() const { return m_API; }
    // The context whose objects this one shares (itself when it started the group).
    EAGLContext* GetSharegroup() const { return m_Sharegroup; }
    void* GetNativeContext() const { return m_Context; }

    // Makes `context` current on the calling thread; null leaves none current.
    static bool SetCurrentContext(EAGLContext* context);
    static EAGLContext* GetCurrentContext();
    static int GetLiveCount();

    // Must be current. Gives the renderbuffer bound to GL_RENDERBUFFER the
    // drawable's storage; a null drawable frees the storage of the bound
    // renderbuffer. False (nothing changed) without a bound renderbuffer or
    // with a drawable of no pixels.
    bool RenderbufferStorageFromDrawable(EAGLDrawable* drawable);
    // Must be current. Hands the bound renderbuffer's pixels to its drawable;
    // false when the bound renderbuffer has no drawable's storage.
    bool PresentRenderbuffer();
    // The drawable whose storage `renderbuffer` has, null when none.
    EAGLDrawable* GetDrawableOf(uint32_t renderbuffer) const;

private:
    EAGLContext() = default;
    int m_API = 0;
    EAGLContext* m_Sharegroup = nullptr;
    void* m_Display = nullptr;
    void* m_Surface = nullptr;
    void* m_Context = nullptr;
    std::map<uint32_t, EAGLDrawable*> m_Drawables;
};
