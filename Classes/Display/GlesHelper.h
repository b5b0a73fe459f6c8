#pragma once

#include "Classes/Display/DisplaySurface.h"

class EAGLContext;
class EAGLDrawable;

// The OpenGL ES side of the display surfaces: the context utilities, the
// capability flags, building and releasing each display's buffers, wrapping
// them as engine surfaces, and the per-frame resolve, blit, discard and
// present. Every build and release step makes the surface's context current
// for its duration and puts the caller's back.
// Thread safety: main thread only.

// Sets the capability flags from the selected API (OpenGL ES 2 or 3 only:
// anything else is reported through the assertion handler).
void InitRenderingGLES();
// A new context with the API and sharegroup of `existing`; with none, of
// `api` in a group of its own.
EAGLContext* MakeSharegroupContext(EAGLContext* existing, int api);
bool AttachDrawableStorage(EAGLContext* context, EAGLDrawable* layer);
void DetachDrawableStorage(EAGLContext* context);

// Makes a context current for a scope; the previous one (none included) is
// made current again at its end. A Metal surface changes nothing.
class ScopedGLESContext
{
public:
    explicit ScopedGLESContext(EAGLContext* context);
    explicit ScopedGLESContext(const KemraDisplaySurfaceBase* surface);
    ~ScopedGLESContext();
    ScopedGLESContext(const ScopedGLESContext&) = delete;
    ScopedGLESContext& operator=(const ScopedGLESContext&) = delete;

private:
    void Enter(EAGLContext* context);
    EAGLContext* m_Previous = nullptr;
    EAGLContext* m_Made = nullptr;
    bool m_Entered = false;
    // 1 while a render thread lends the device's context to this thread.
    int m_Borrowed = 0;
};

// After a GL call: prints "OpenGLES error 0x%04X in %s:%i\n" when GL reports
// one; nothing else happens.
void CheckGLESError(const char* file, int line);
#define GLESCHK(call)                           \
    do                                          \
    {                                           \
        call;                                   \
        CheckGLESError(__FILE__, __LINE__);     \
    } while (0)

void BuildSystemSurfaceGLES(KemraDisplaySurfaceGLES* surface);
void ReleaseSystemSurfaceGLES(KemraDisplaySurfaceGLES* surface);
void BuildTargetBuffersGLES(KemraDisplaySurfaceGLES* surface);
void ReleaseTargetBuffersGLES(KemraDisplaySurfaceGLES* surface);
void BuildDepthBufferGLES(KemraDisplaySurfaceGLES* surface);
void ReleaseDepthBufferGLES(KemraDisplaySurfaceGLES* surface);
// No context change: the caller's context is the one the engine renders in.
void WrapEngineSurfacesGLES(KemraDisplaySurfaceGLES* surface);
void ReleaseEngineSurfacesGLES(KemraDisplaySurfaceGLES* surface);
void PreparePresentGLES(KemraDisplaySurfaceGLES* surface);
void PresentSurfaceGLES(KemraDisplaySurfaceGLES* surface);
// The display manager's per-frame hooks: OpenGL ES needs no work in them.
inline void BeginFrameSurfaceGLES(KemraDisplaySurfaceGLES*) {}
inline void EndFrameSurfaceGLES(KemraDisplaySurfaceGLES*) {}

// The render plug-in delegate's frame-resolved notice; none by default.
typedef void (*KemraFrameResolvedHandler)(void);
void SetFrameResolvedHandler(KemraFrameResolvedHandler handler);
void NotifyFrameResolved();

// The record's engine-side size descriptors.
struct SurfaceSizeDesc;
SurfaceSizeDesc TargetSizeDesc(const KemraDisplaySurfaceBase* surface);
SurfaceSizeDesc SystemSizeDesc(const KemraDisplaySurfaceBase* surface);

extern const char* const kGlesHelperFile;
