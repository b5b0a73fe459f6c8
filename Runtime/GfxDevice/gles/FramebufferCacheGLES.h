#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/gles/GLEntryPointsGLES.h"

struct GLLayerGLES;

// The GLES render surface: the device's record and its GL objects.
struct RenderSurfaceGLES : RenderSurfaceBase
{
    uint8_t usesDefaultFormat;
    GLuint renderbuffer;
    // Row of the GL format table; 0 = none.
    int32_t formatRow;
    // The separate stencil buffer of a depth surface.
    GLuint stencilRenderbuffer;
};

// What a caller asks to render into.
struct FramebufferSetupGLES
{
    RenderSurfaceGLES* color[kMaxSupportedRenderTargets];
    RenderSurfaceGLES* depth;
    int32_t colorCount;
    int32_t mipLevel;
    // -1 none, 0 to 5.
    int32_t cubeFace;

    void Init(RenderSurfaceGLES* colorSurface, RenderSurfaceGLES* depthSurface);
};

struct FramebufferKeyGLES
{
    uint32_t colorCount;
    uint32_t colorTextures[kMaxSupportedRenderTargets];
    uint32_t colorRenderbuffers[kMaxSupportedRenderTargets];
    uint32_t depthTexture;
    uint32_t depthRenderbuffer;
    uint32_t depthStencilRenderbuffer;
    uint32_t mipLevel;
    int32_t cubeFace;
    bool hasDepth;

    static FramebufferKeyGLES FromSetup(const FramebufferSetupGLES& setup);
    bool operator<(const FramebufferKeyGLES& other) const;
};

// One framebuffer object per distinct set of attachments, made on first
// request and deleted when one of its surfaces goes. One per context; the
// context's default framebuffer is what purges fall back to.
// Thread safety: the thread that owns the context.
class FramebufferCacheGLES
{
public:
    explicit FramebufferCacheGLES(GLLayerGLES& layer, GLuint defaultFramebuffer = 0)
        : m_Layer(layer), m_DefaultFramebuffer(defaultFramebuffer)
    {
    }

    GLuint FindOrCreate(const FramebufferSetupGLES& setup);
    GLuint GetForColor(RenderSurfaceGLES* color);
    GLuint GetForDepth(RenderSurfaceGLES* depth);
    // A framebuffer made elsewhere (the display's own) for this setup.
    void Register(const FramebufferSetupGLES& setup, GLuint framebuffer);
    void PurgeWithTexture(TextureID texture);
    void PurgeWithRenderbuffer(GLuint renderbuffer);
    void PurgeWithSurface(const RenderSurfaceGLES& surface);
    // The context's objects are gone with it: no GL calls.
    void Forget() { m_Entries.clear(); }
    // Deletes every framebuffer made here (not framebuffer 0 or the default) and forgets them all.
    void DeleteAll();
    size_t GetCount() const { return m_Entries.size(); }

private:
    using Map = std::map<FramebufferKeyGLES, GLuint, std::less<FramebufferKeyGLES>,
        stl_allocator<std::pair<const FramebufferKeyGLES, GLuint>, kMemGfxDevice>>;

    GLuint Create(const FramebufferSetupGLES& setup);
    void AttachColor(const FramebufferSetupGLES& setup, int index);
    void AttachDepth(const RenderSurfaceGLES& depth);
    void LabelFramebuffer(const FramebufferSetupGLES& setup, GLuint framebuffer);
    template <typename Match>
    void Purge(Match matches);

    GLLayerGLES& m_Layer;
    GLuint m_DefaultFramebuffer;
    Map m_Entries;
};

// The GL texture registered for an engine texture in the process-wide texture
// map (the GLES back end stores GL names there), 0 when none.
GLuint GetGLTextureName(TextureID texture);
