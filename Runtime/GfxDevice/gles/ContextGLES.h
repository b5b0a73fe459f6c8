#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GfxDevice/gles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/gles/FramebufferCacheGLES.h"

class ContextTableGLES;
class GfxDeviceGLES;
struct GLContextTableGLES;
struct GLLayerGLES;

// A rectangle as GL takes it: x, y, width, height.
struct GLRectGLES
{
    int x, y, width, height;
    bool operator==(const GLRectGLES&) const = default;
};

// One platform GL context's framebuffer state. Setting render targets only
// records a request; the framebuffer is bound, and load-time discards or clears
// issued, when the next draw, clear, resolve or read flushes it. Store-time
// discards go out when the next request replaces the bound setup.
// Thread safety: the thread that owns the context.
class ContextGLES
{
public:
    // The three framebuffer setups a context holds.
    enum Which
    {
        kBackBufferSetup = 0,
        kRequestedSetup = 1,
        kBoundSetup = 2,
    };

    ContextGLES(GLLayerGLES& layer, GfxDeviceGLES* device);
    ~ContextGLES();
    ContextGLES(const ContextGLES&) = delete;
    ContextGLES& operator=(const ContextGLES&) = delete;

    // Back-buffer records from scratch, mapped to `framebuffer` (-1: one found
    // or made for them); both records are returned.
    void ResetBackBuffer(RenderSurfaceGLES* colorOut, RenderSurfaceGLES* depthOut, GLuint framebuffer);
    // The display's own surfaces, drawn through `framebuffer`.
    void SetBackBufferSurfaces(const RenderSurfaceGLES* color, const RenderSurfaceGLES* depth, GLuint framebuffer);
    // The device's back-buffer change: the framebuffer found or made for them.
    void SetBackBufferSurfacesAuto(const RenderSurfaceGLES* color, const RenderSurfaceGLES* depth);

    GLuint SetActiveFramebufferSetup(const FramebufferSetupGLES& setup);
    void ActivateSetup(Which which, bool discardOnLoad);
    void BindSetup(Which which);
    void FlushPendingSetup();
    // Engine clear flags: 1 colour, 2 depth, 4 stencil.
    void Clear(uint32_t flags, const float color[4], float depth, int stencil);
    void SetViewport(const GLRectGLES& rect);
    void SetScissor(const GLRectGLES& rect);
    void MarkDiscard(RenderSurfaceGLES* surface);
    void EndFrameDiscard();
    void OnStateInvalidated();
    void RefreshBackBuffer();
    void DestroyRenderSurface(RenderSurfaceGLES* surface, ContextTableGLES* table);
    void ScheduleSurfaceDestruction(RenderSurfaceGLES* surface);
    void ProcessPendingPurges();
    // Created on first use: output mode 1, no conversion function.
    BlitProgramGLES& GetBlitProgram();
    // The GL objects are gone with the platform context: no GL calls.
    void DropObjects();

    // The framebuffer cache, by the context's names.
    GLuint FindOrCreateFramebuffer(const FramebufferSetupGLES& setup) { return m_Cache.FindOrCreate(setup); }
    GLuint GetFramebufferForColor(RenderSurfaceGLES* color) { return m_Cache.GetForColor(color); }
    GLuint GetFramebufferForDepth(RenderSurfaceGLES* depth) { return m_Cache.GetForDepth(depth); }
    void RegisterFramebuffer(const FramebufferSetupGLES& setup, GLuint framebuffer) { m_Cache.Register(setup, framebuffer); }
    void PurgeFramebuffersWithTexture(TextureID texture) { m_Cache.PurgeWithTexture(texture); }
    void PurgeFramebuffersWithRenderbuffer(GLuint renderbuffer) { m_Cache.PurgeWithRenderbuffer(renderbuffer); }

    const FramebufferSetupGLES& GetBoundSetup() const { return m_Bound; }
    const FramebufferSetupGLES& GetRequestedSetup() const { return m_Requested; }
    const FramebufferSetupGLES& GetBackBufferSetup() const { return m_BackBuffer; }
    GLuint GetBoundFramebuffer() const { return m_BoundFramebuffer; }
    GLuint GetDefaultFramebuffer() const { return m_DefaultFramebuffer; }
    GLuint GetDefaultVertexArray() const { return m_DefaultVertexArray; }
    void SetDefaultVertexArray(GLuint name) { m_DefaultVertexArray = name; }
    const GLRectGLES& GetAppliedViewport() const { return m_AppliedViewport; }
    const GLRectGLES& GetRequestedViewport() const { return m_RequestedViewport; }
    bool IsPassPending() const { return m_PassPending; }
    bool IsBoundSetupValid() const { return m_BoundValid; }
    bool IsRequestedSetupValid() const { return m_RequestedValid; }
    size_t GetPendingPurgeCount() const { return m_PendingTextures.size() + m_PendingRenderbuffers.size(); }
    size_t GetFramebufferCount() const { return m_Cache.GetCount(); }
    FramebufferCacheGLES& GetFramebufferCache() { return m_Cache; }
    // Store-time discards of the bound setup go out now (resolves call it once done).
    void DiscardStoreActions();
    void Invalidate(const bool colorMarks[kMaxSupportedRenderTargets], bool depth);

private:
    void RebuildBackBufferSetup();
    void ApplyViewportAndScissor();
    void FullClear(bool color, bool depth, bool stencil, const float rgba[4], float depthValue, int stencilValue);
    static bool References(const FramebufferSetupGLES& setup, const RenderSurfaceGLES* surface);
    static bool RemoveFrom(FramebufferSetupGLES& setup, const RenderSurfaceGLES* surface);

    FramebufferCacheGLES m_Cache;
    FramebufferSetupGLES m_BackBuffer;
    FramebufferSetupGLES m_Bound;
    GLuint m_BoundFramebuffer = 0;
    GLRectGLES m_AppliedViewport = {};
    GLRectGLES m_AppliedScissor = {};
    bool m_BoundValid = false;
    FramebufferSetupGLES m_Requested;
    GLuint m_RequestedFramebuffer = 0;
    GLRectGLES m_RequestedViewport = {};
    GLRectGLES m_RequestedScissor = {};
    bool m_RequestedValid = true;
    GfxDeviceGLES* m_Device;
    GLLayerGLES& m_Layer;
    BlitProgramGLES m_BlitProgram = {};
    GLuint m_DefaultFramebuffer = 0;
    RenderSurfaceGLES m_BackBufferColor;
    RenderSurfaceGLES m_BackBufferDepth;
    dynamic_array<TextureID> m_PendingTextures{kMemGfxDevice};
    dynamic_array<GLuint> m_PendingRenderbuffers{kMemGfxDevice};
    bool m_PassPending = false;
    GLuint m_DefaultVertexArray = 0;
};

// The contexts the device renders through, keyed by the shell's platform
// context; key 1 names the main context (the first ever added).
// Thread safety: the thread that owns the current platform context.
class ContextTableGLES
{
public:
    explicit ContextTableGLES(GfxDeviceGLES* device) : m_Device(device) {}
    ~ContextTableGLES();
    ContextTableGLES(const ContextTableGLES&) = delete;
    ContextTableGLES& operator=(const ContextTableGLES&) = delete;

    ContextGLES* MakeCurrent(GLLayerGLES& layer, uintptr_t key);
    ContextGLES* GetCurrent() const { return m_Current; }
    ContextGLES* GetMain() const { return m_Main; }
    GLuint GetDefaultFramebuffer() const;
    GLuint GetDefaultVertexArray();
    void ScheduleSurfaceDestruction(RenderSurfaceGLES* surface);
    void DropAllObjects();
    size_t GetCount() const { return m_Contexts.size(); }
    bool IsMainCurrent() const { return m_Current != nullptr && m_Current == m_Main; }

private:
    using Map = std::map<uintptr_t, ContextGLES*, std::less<uintptr_t>,
        stl_allocator<std::pair<const uintptr_t, ContextGLES*>, kMemGfxDevice>>;

    GfxDeviceGLES* m_Device;
    GLLayerGLES* m_Layer = nullptr;
    Map m_Contexts;
    uintptr_t m_CurrentKey = 0;
    ContextGLES* m_Current = nullptr;
    uintptr_t m_MainKey = 0;
    ContextGLES* m_Main = nullptr;
};

// The table whose context the layer's reset asks for (the current device's).
void SetCurrentContextTableGLES(ContextTableGLES* table);
// What the layer's reset asks the current table for.
const GLContextTableGLES* GetLayerContextsGLES();
