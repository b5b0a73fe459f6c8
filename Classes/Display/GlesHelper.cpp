/*
 * Turns one display's record into OpenGL ES buffers and moves each finished frame from them to the
 * screen. The capability flags are set first, since the build steps branch on them. The builds
 * then run in the order system surface, target buffers, depth buffer, engine wrapping, because
 * each one reads names or formats the earlier ones stored in the record. Per frame, the prepare
 * step resolves multisampling, serves a screenshot, blits a separate target to the system buffer
 * and discards what is finished with; the present step then shows the system renderbuffer. A GL
 * name of 0 in the record means that buffer does not exist, and the helpers choose their path by
 * that.
 */
#include "Classes/Display/GlesHelper.h"

#include <cstdio>

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <GLES3/gl3.h>

#include "Classes/Display/CVTextureCache.h"
#include "Classes/Kemra/KemraApplication.h"
#include "Platform/CoreVideo/CVTextureCache.h"
#include "Platform/EAGL/EAGLContext.h"
#include "Platform/EAGL/EAGLDrawable.h"
#include "Platform/Foundation/NSException.h"
#include "Runtime/iOS/RenderSurfaceEntries.h"
#include "Runtime/iOS/ScreenshotCapture.h"

// Passed to the assertion handler as the source of the failures reported from this code.
const char* const kGlesHelperFile = "Classes/Kemra/GlesHelper";

namespace
{
// All false until InitRenderingGLES runs, so buffers built before that get neither multisampling
// nor a stencil attachment.
GLESCapabilityFlags s_Flags;
// Null means no listener; NotifyFrameResolved tests for that before calling.
KemraFrameResolvedHandler s_FrameResolved = nullptr;

// The OpenGL ES 2 extension entries, looked up by name once: a driver
// without the extension leaves them null, and the flags keep them uncalled.
struct ExtensionEntries
{
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEAPPLEPROC renderbufferStorageMultisample = nullptr;
    PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC resolveMultisampleFramebuffer = nullptr;
    PFNGLDISCARDFRAMEBUFFEREXTPROC discardFramebuffer = nullptr;
    // Set even when a lookup returned null, so a missing extension is not looked up again.
    bool loaded = false;
};
ExtensionEntries s_Extensions;

// Looks the entries up on first use rather than at startup. Callers must still test the pointer
// they take, because it stays null where the driver lacks the extension.
const ExtensionEntries& Extensions()
{
    if (!s_Extensions.loaded)
    {
        s_Extensions.renderbufferStorageMultisample = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEAPPLEPROC>(
            eglGetProcAddress("glRenderbufferStorageMultisampleAPPLE"));
        s_Extensions.resolveMultisampleFramebuffer = reinterpret_cast<PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC>(
            eglGetProcAddress("glResolveMultisampleFramebufferAPPLE"));
        s_Extensions.discardFramebuffer =
            reinterpret_cast<PFNGLDISCARDFRAMEBUFFEREXTPROC>(eglGetProcAddress("glDiscardFramebufferEXT"));
        s_Extensions.loaded = true;
    }
    return s_Extensions;
}

// Returns 0 when the record has no context, which sends the callers' `api >= 3` tests down the
// extension path.
int ContextAPI(const KemraDisplaySurfaceGLES* surface)
{
    return surface->eaglContext != nullptr ? surface->eaglContext->GetAPI() : 0;
}

bool HasMSAA(const KemraDisplaySurfaceGLES* surface)
{
    return surface->msaaFramebuffer != 0;
}

// True only when the engine's frame goes through a texture of its own; otherwise the system
// framebuffer takes that role.
bool HasTarget(const KemraDisplaySurfaceGLES* surface)
{
    return surface->targetFramebuffer != 0;
}

// Sizes the renderbuffer currently bound to GL_RENDERBUFFER, so the caller binds it first. From
// API 3 on the call is core; below that it comes from the extension, and without the extension no
// storage is allocated.
void RenderbufferStorageMultisample(int api, GLsizei samples, GLenum format, GLsizei width, GLsizei height)
{
    if (api >= 3)
        GLESCHK(glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height));
    else if (auto storage = Extensions().renderbufferStorageMultisample)
        GLESCHK(storage(GL_RENDERBUFFER, samples, format, width, height));
}

// Tells the driver that the listed attachments' contents may be dropped, which saves tile-based
// GPUs from writing them to memory. It is only a hint: where neither entry exists, nothing happens
// and the picture is the same.
void InvalidateFramebuffer(int api, GLenum target, GLsizei count, const GLenum* attachments)
{
    if (api >= 3)
        GLESCHK(glInvalidateFramebuffer(target, count, attachments));
    else if (auto discard = Extensions().discardFramebuffer)
        GLESCHK(discard(target, count, attachments));
}

// The single-sampled framebuffer that holds the finished picture before any blit. With a 1000x500
// target on a 2000x1000 system surface it is the target; with equal sizes and no cache target it
// is the system framebuffer.
uint32_t ShownFramebuffer(const KemraDisplaySurfaceGLES* surface)
{
    return HasTarget(surface) ? surface->targetFramebuffer : surface->systemFramebuffer;
}

// The multisampled surface's colour into the framebuffer shown, which is
// left bound for drawing.
void ResolveMultisampled(KemraDisplaySurfaceGLES* surface)
{
    // Selector 1 binds for reading and 0 for drawing, so the multisampled surface is the source
    // and the shown framebuffer the destination. Both resolve paths below work from these two
    // bindings.
    KemraBindGLFramebuffer(1, surface->msaaFramebuffer);
    KemraBindGLFramebuffer(0, ShownFramebuffer(surface));
    if (ContextAPI(surface) >= 3)
    {
        // The target size fits both destinations: without a separate target the system surface has
        // the same size. A multisample resolve cannot scale, so source and destination rectangles
        // have to be identical.
        const GLint width = GLint(surface->targetWidth);
        const GLint height = GLint(surface->targetHeight);
        GLESCHK(glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST));
    }
    else if (auto resolve = Extensions().resolveMultisampleFramebuffer)
    {
        // The extension call takes no rectangle; it resolves between the two framebuffers bound
        // above.
        GLESCHK(resolve());
    }
}

// A super-sized capture's tile, drawn where the frame was drawn, is read from
// the framebuffer shown.
void ResolveCaptureTile(void* context)
{
    KemraDisplaySurfaceGLES* surface = static_cast<KemraDisplaySurfaceGLES*>(context);
    // Without multisampling the tile was already drawn into the framebuffer that is read, so there
    // is nothing to resolve.
    if (s_Flags.multisample && surface->sampleCount > 1 && HasMSAA(surface))
        ResolveMultisampled(surface);
}

// Takes the record's field by reference and zeroes it, so a second release is harmless and a later
// zero test sees that the buffer is gone.
void DeleteRenderbuffer(uint32_t& name)
{
    if (name == 0)
        return;
    GLESCHK(glDeleteRenderbuffers(1, &name));
    name = 0;
}

void DeleteFramebuffer(uint32_t& name)
{
    if (name == 0)
        return;
    GLESCHK(glDeleteFramebuffers(1, &name));
    name = 0;
}

// Clears the caller's pointer too, so the next wrap starts from null and not from a destroyed
// surface.
void DestroyEngineSurface(RenderSurfaceBase*& surface)
{
    if (surface != nullptr)
        KemraDestroyRenderSurface(surface);
    surface = nullptr;
}
} // namespace

GLESCapabilityFlags& GetGLESCapabilityFlags()
{
    return s_Flags;
}

// Run this before any build step. If the assertion handler returns for another API, the flags are
// still filled from the extension queries.
void InitRenderingGLES()
{
    const int api = KemraSelectedRenderingAPI();
    if (api != apiOpenGLES2 && api != apiOpenGLES3)
        NSHandleAssertionFailure(kGlesHelperFile, 90, "api == apiOpenGLES2 || api == apiOpenGLES3");
    if (api == apiOpenGLES3)
    {
        // All three features are core in OpenGL ES 3, so no extension names are queried.
        s_Flags.discard = s_Flags.multisample = s_Flags.packedDepthStencil = true;
        return;
    }
    s_Flags.discard = KemraHasGLESExtension("GL_EXT_discard_framebuffer") != 0;
    s_Flags.multisample = KemraHasGLESExtension("GL_APPLE_framebuffer_multisample") != 0;
    s_Flags.packedDepthStencil = KemraHasGLESExtension("GL_OES_packed_depth_stencil") != 0;
}

// `api` counts only when there is no existing context, because contexts in one sharegroup must use
// the same API.
EAGLContext* MakeSharegroupContext(EAGLContext* existing, int api)
{
    if (existing == nullptr)
        return EAGLContext::Create(api);
    return EAGLContext::Create(existing->GetAPI(), existing);
}

// Gives the renderbuffer currently bound to GL_RENDERBUFFER its storage from the layer, so the
// order is bind, then attach. False means there was no context or the context refused.
bool AttachDrawableStorage(EAGLContext* context, EAGLDrawable* layer)
{
    return context != nullptr && context->RenderbufferStorageFromDrawable(layer);
}

// Passing no drawable unties the bound renderbuffer from its layer; that renderbuffer must be
// bound when this is called.
void DetachDrawableStorage(EAGLContext* context)
{
    if (context != nullptr)
        context->RenderbufferStorageFromDrawable(nullptr);
}

ScopedGLESContext::ScopedGLESContext(EAGLContext* context)
{
    Enter(context);
}

ScopedGLESContext::ScopedGLESContext(const KemraDisplaySurfaceBase* surface)
{
    // Returning before Enter leaves `m_Entered` false and `m_Borrowed` 0, so the destructor does
    // not touch the current context.
    if (surface == nullptr || surface->api == apiMetal)
        return;
    Enter(reinterpret_cast<const KemraDisplaySurfaceGLES*>(surface)->eaglContext);
}

// Borrowing comes before reading the current context, so the context remembered is the one in
// force after the loan. A null context is accepted and makes none current.
void ScopedGLESContext::Enter(EAGLContext* context)
{
    // Behind a render thread the device's context is borrowed first.
    m_Borrowed = KemraBorrowGLESDeviceContext();
    m_Entered = true;
    m_Previous = EAGLContext::GetCurrentContext();
    m_Made = context;
    // Skipping the switch when the context is already current keeps nested scopes cheap, as when a
    // build step calls its own release step.
    if (context != m_Previous)
        EAGLContext::SetCurrentContext(context);
}

// Undoes Enter in reverse: the previous context is put back first, then the loan ends. The restore
// is skipped where Enter made no switch.
ScopedGLESContext::~ScopedGLESContext()
{
    if (m_Entered && m_Previous != m_Made)
        EAGLContext::SetCurrentContext(m_Previous);
    KemraReturnGLESDeviceContext(m_Borrowed);
}

void CheckGLESError(const char* file, int line)
{
    // Reading the error also clears it, so a failure is reported at the checked call that follows
    // it. An invalid operation, for example, prints as 0x0502.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
    {
        std::printf("OpenGLES error 0x%04X in %s:%i\n", unsigned(error), file, line);
        std::fflush(stdout);
    }
}

void BuildSystemSurfaceGLES(KemraDisplaySurfaceGLES* surface)
{
    // Releasing first lets the same call serve a first build and a rebuild, without leaking the
    // old names.
    ReleaseSystemSurfaceGLES(surface);
    ScopedGLESContext scope(surface->eaglContext);
    if (surface->eaglLayer != nullptr)
    {
        // The drawable properties are set before storage is taken from the layer, because they
        // decide that storage's format.
        surface->eaglLayer->SetOpaque(true);
        surface->eaglLayer->SetDrawableProperties(false, EAGLDrawable::kColorFormatRGBA8);
    }
    // Kept in the record because the multisampled colour buffer and the engine surfaces use the
    // same format. This is why the system surface is built before them.
    surface->colorRenderbufferFormat = GL_RGBA8_OES;
    GLESCHK(glGenRenderbuffers(1, &surface->systemColorRenderbuffer));
    GLESCHK(glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer));
    // Must follow the bind above: storage goes to the bound renderbuffer, and its size comes from
    // the layer, not from this code.
    AttachDrawableStorage(surface->eaglContext, surface->eaglLayer);
    GLESCHK(glGenFramebuffers(1, &surface->systemFramebuffer));
    KemraBindGLFramebuffer(0, surface->systemFramebuffer);
    GLESCHK(glFramebufferRenderbuffer(
        GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->systemColorRenderbuffer));
}

void ReleaseSystemSurfaceGLES(KemraDisplaySurfaceGLES* surface)
{
    ScopedGLESContext scope(surface->eaglContext);
    // Unbinding first means that nothing about to be deleted is still the current renderbuffer or
    // draw framebuffer.
    GLESCHK(glBindRenderbuffer(GL_RENDERBUFFER, 0));
    KemraBindGLFramebuffer(0, 0);
    if (surface->systemColorRenderbuffer != 0)
    {
        // Bound again only so that the detach acts on it; the layer lets go of the storage before
        // the name is deleted.
        GLESCHK(glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer));
        DetachDrawableStorage(surface->eaglContext);
        GLESCHK(glBindRenderbuffer(GL_RENDERBUFFER, 0));
        DeleteRenderbuffer(surface->systemColorRenderbuffer);
    }
    // Without a target or MSAA framebuffer the depth buffer hangs on the
    // system framebuffer and goes with it.
    if (!HasTarget(surface) && !HasMSAA(surface))
        DeleteRenderbuffer(surface->depthRenderbuffer);
    DeleteFramebuffer(surface->systemFramebuffer);
}

// Makes up to two layers in front of the system surface: a texture target when the sizes differ or
// a cache-backed one is asked for, and a multisampled buffer. With equal sizes, no cache target
// and one sample it makes neither, and the engine draws straight into the system framebuffer.
void BuildTargetBuffersGLES(KemraDisplaySurfaceGLES* surface)
{
    ReleaseTargetBuffersGLES(surface);
    ScopedGLESContext scope(surface->eaglContext);
    // A 1000x500 target on a 2000x1000 system surface needs a texture that is scaled up at
    // present. A cache target forces one even at equal sizes, because the picture has to land in
    // the cache's image buffer.
    const bool needTarget = surface->targetWidth != surface->systemWidth ||
                            surface->targetHeight != surface->systemHeight || surface->cvCacheTarget != 0;
    if (needTarget)
    {
        if (surface->cvCacheTarget != 0)
            surface->cvTextureCache = MakeVideoTextureCache();
        // Stays false when the cache or its texture could not be made; an ordinary texture of the
        // same size then takes its place.
        bool cacheBacked = false;
        if (surface->cvTextureCache != nullptr)
        {
            surface->cvTextureCacheTexture = MakeCacheBackedTarget(
                surface->cvTextureCache, surface->targetWidth, surface->targetHeight, &surface->cvImageBuffer);
            if (surface->cvTextureCacheTexture != nullptr)
            {
                surface->targetColorTexture = GetGLTextureFromCVTextureCache(surface->cvTextureCacheTexture);
                cacheBacked = true;
            }
        }
        if (!cacheBacked)
            GLESCHK(glGenTextures(1, &surface->targetColorTexture));
        // The caller's texture binding is saved here and restored at the end of the block, so
        // building a target does not disturb the caller's texture state.
        GLint previous = 0;
        GLESCHK(glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous));
        GLESCHK(glBindTexture(GL_TEXTURE_2D, surface->targetColorTexture));
        // Linear filtering smooths the scaling blit. The default minifying filter expects mipmaps,
        // which this texture lacks, and OpenGL ES 2 needs edge clamping for sizes that are not
        // powers of two.
        GLESCHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR));
        GLESCHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR));
        GLESCHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE));
        GLESCHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE));
        // A cache-backed texture already has storage from its image buffer; specifying an image
        // here would cut that link.
        if (!cacheBacked)
            GLESCHK(glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(surface->targetWidth),
                GLsizei(surface->targetHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr));
        GLESCHK(glGenFramebuffers(1, &surface->targetFramebuffer));
        KemraBindGLFramebuffer(0, surface->targetFramebuffer);
        GLESCHK(glFramebufferTexture2D(
            GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->targetColorTexture, 0));
        GLESCHK(glBindTexture(GL_TEXTURE_2D, GLuint(previous)));
    }
    // The depth buffer build repeats this condition, and the two must stay alike: attachments with
    // different sample counts make a framebuffer incomplete.
    if (s_Flags.multisample && surface->sampleCount > 1)
    {
        GLESCHK(glGenRenderbuffers(1, &surface->msaaColorRenderbuffer));
        GLESCHK(glBindRenderbuffer(GL_RENDERBUFFER, surface->msaaColorRenderbuffer));
        GLESCHK(glGenFramebuffers(1, &surface->msaaFramebuffer));
        KemraBindGLFramebuffer(0, surface->msaaFramebuffer);
        RenderbufferStorageMultisample(ContextAPI(surface), surface->sampleCount, surface->colorRenderbufferFormat,
            GLsizei(surface->targetWidth), GLsizei(surface->targetHeight));
        GLESCHK(glFramebufferRenderbuffer(
            GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->msaaColorRenderbuffer));
    }
}

// The ownership test on the cache texture has to come before the cache-backed target is released,
// because it reads that field.
void ReleaseTargetBuffersGLES(KemraDisplaySurfaceGLES* surface)
{
    ScopedGLESContext scope(surface->eaglContext);
    // A cache-backed texture belongs to its cache texture.
    if (surface->targetColorTexture != 0 && surface->cvTextureCacheTexture == nullptr)
        GLESCHK(glDeleteTextures(1, &surface->targetColorTexture));
    // Zeroed whoever owned the texture, since PreparePresentGLES takes a nonzero name as the sign
    // that a blit is needed.
    surface->targetColorTexture = 0;
    // Both the draw and the read binding are cleared, since a frame can leave these framebuffers
    // bound to either.
    KemraBindGLFramebuffer(0, 0);
    KemraBindGLFramebuffer(1, 0);
    ReleaseCacheBackedTarget(AsSurfaceBase(surface));
    DeleteFramebuffer(surface->targetFramebuffer);
    DeleteRenderbuffer(surface->msaaColorRenderbuffer);
    DeleteFramebuffer(surface->msaaFramebuffer);
}

// Run after the system and target builds, because the buffer is attached to a framebuffer they
// made. Rebuilding those framebuffers means this step has to run again.
void BuildDepthBufferGLES(KemraDisplaySurfaceGLES* surface)
{
    ReleaseDepthBufferGLES(surface);
    // The old buffer is already gone here, so switching depth off leaves name 0, and the wrap step
    // then makes a depth surface with no renderbuffer behind it.
    if (surface->disableDepthAndStencilBuffers != 0)
        return;
    ScopedGLESContext scope(surface->eaglContext);
    // With packed support one renderbuffer serves both depth and stencil; without it there is
    // 24-bit depth and no stencil attachment.
    surface->depthRenderbufferFormat = s_Flags.packedDepthStencil ? GL_DEPTH24_STENCIL8_OES : GL_DEPTH_COMPONENT24_OES;
    GLESCHK(glGenRenderbuffers(1, &surface->depthRenderbuffer));
    GLESCHK(glBindRenderbuffer(GL_RENDERBUFFER, surface->depthRenderbuffer));
    const GLsizei width = GLsizei(surface->targetWidth);
    const GLsizei height = GLsizei(surface->targetHeight);
    if (!s_Flags.multisample || surface->sampleCount <= 1)
        GLESCHK(glRenderbufferStorage(GL_RENDERBUFFER, surface->depthRenderbufferFormat, width, height));
    else
        RenderbufferStorageMultisample(
            ContextAPI(surface), surface->sampleCount, surface->depthRenderbufferFormat, width, height);
    // Picks the framebuffer the engine draws into, in the same order of preference as
    // WrapEngineSurfacesGLES: multisampled, then target, then system. If the two differed, the
    // engine would draw without this depth buffer.
    const uint32_t framebuffer =
        HasMSAA(surface) ? surface->msaaFramebuffer
                         : (HasTarget(surface) ? surface->targetFramebuffer : surface->systemFramebuffer);
    KemraBindGLFramebuffer(0, framebuffer);
    GLESCHK(glFramebufferRenderbuffer(
        GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, surface->depthRenderbuffer));
    if (s_Flags.packedDepthStencil)
        GLESCHK(glFramebufferRenderbuffer(
            GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, surface->depthRenderbuffer));
}

void ReleaseDepthBufferGLES(KemraDisplaySurfaceGLES* surface)
{
    ScopedGLESContext scope(surface->eaglContext);
    DeleteRenderbuffer(surface->depthRenderbuffer);
}

// Keeps the record's sample count: a 1024x768 target with 4 samples gives {1024, 768, 1, 4, 1}.
SurfaceSizeDesc TargetSizeDesc(const KemraDisplaySurfaceBase* surface)
{
    return SurfaceSizeDesc{surface->targetWidth, surface->targetHeight, 1, uint32_t(surface->sampleCount), 1};
}

// The system surface is single-sampled however the target is set up, so its sample entry is fixed
// at 1.
SurfaceSizeDesc SystemSizeDesc(const KemraDisplaySurfaceBase* surface)
{
    return SurfaceSizeDesc{surface->systemWidth, surface->systemHeight, 1, 1, 1};
}

// Describes the built buffers to the engine, so it runs last, after any build that changed a name.
// Existing engine surfaces are passed back in and the result stored, so the record's pointers
// follow whatever the call returns.
void WrapEngineSurfacesGLES(KemraDisplaySurfaceGLES* surface)
{
    const KemraDisplaySurfaceBase* base = reinterpret_cast<const KemraDisplaySurfaceBase*>(surface);
    const SurfaceSizeDesc target = TargetSizeDesc(base);
    const SurfaceSizeDesc system = SystemSizeDesc(base);
    // Starts from the direct case, where the engine draws into the system renderbuffer; the
    // branches below replace it. Texture and renderbuffer are alternatives, so one of them is 0.
    uint32_t framebuffer = surface->systemFramebuffer;
    uint32_t texture = 0;
    uint32_t renderbuffer = surface->systemColorRenderbuffer;
    if (HasMSAA(surface))
    {
        framebuffer = surface->msaaFramebuffer;
        renderbuffer = surface->msaaColorRenderbuffer;
    }
    else if (HasTarget(surface))
    {
        framebuffer = surface->targetFramebuffer;
        texture = surface->targetColorTexture;
        renderbuffer = 0;
    }
    surface->engineColorBuffer = KemraCreateRenderSurfaceGLES(
        surface->engineColorBuffer, 1, texture, renderbuffer, surface->colorRenderbufferFormat, &target);
    // A depth surface exists even without a depth buffer, so the render target below is set with a
    // colour and depth pair either way.
    if (surface->depthRenderbuffer != 0)
        surface->engineDepthBuffer = KemraCreateRenderSurfaceGLES(surface->engineDepthBuffer, 0, 0,
            surface->depthRenderbuffer, surface->depthRenderbufferFormat, &target);
    else
        surface->engineDepthBuffer = KemraCreateOrResetRenderSurface(surface->engineDepthBuffer, 0, &target);
    KemraSetRenderTargetGLES(surface->engineColorBuffer, surface->engineDepthBuffer, framebuffer);

    // Separate system surfaces are needed only when the engine draws elsewhere. In the direct case
    // the engine's colour surface already stands for the system renderbuffer, so older ones are
    // destroyed.
    if (HasMSAA(surface) || HasTarget(surface))
    {
        surface->systemColorBuffer = KemraCreateRenderSurfaceGLES(surface->systemColorBuffer, 1, 0,
            surface->systemColorRenderbuffer, surface->colorRenderbufferFormat, &system);
        surface->systemDepthBuffer = KemraCreateOrResetRenderSurface(surface->systemDepthBuffer, 0, &system);
        KemraSetRenderTargetGLES(surface->systemColorBuffer, surface->systemDepthBuffer, surface->systemFramebuffer);
    }
    else
    {
        DestroyEngineSurface(surface->systemColorBuffer);
        DestroyEngineSurface(surface->systemDepthBuffer);
    }

    // Only this combination has a middle step: samples resolve into the target texture, which is
    // then blitted to the system buffer. With multisampling alone the resolve goes straight to the
    // system framebuffer.
    if (HasMSAA(surface) && HasTarget(surface))
        surface->msaaResolveBuffer = KemraCreateRenderSurfaceGLES(surface->msaaResolveBuffer, 1,
            surface->targetColorTexture, 0, surface->colorRenderbufferFormat, &target);
    else
        DestroyEngineSurface(surface->msaaResolveBuffer);
}

// Covers all five pointers, including those a given setup leaves null, so it works after any wrap
// and can be repeated.
void ReleaseEngineSurfacesGLES(KemraDisplaySurfaceGLES* surface)
{
    DestroyEngineSurface(surface->engineColorBuffer);
    DestroyEngineSurface(surface->systemColorBuffer);
    DestroyEngineSurface(surface->engineDepthBuffer);
    DestroyEngineSurface(surface->systemDepthBuffer);
    DestroyEngineSurface(surface->msaaResolveBuffer);
}

// Leaves the finished picture in the system renderbuffer, ready for PresentSurfaceGLES. With
// multisampling and a target the path is samples, target texture, system; with one of the two it
// is a single resolve or a single blit; with neither the picture is already there.
void PreparePresentGLES(KemraDisplaySurfaceGLES* surface)
{
    const int api = ContextAPI(surface);
    const uint32_t shownFramebuffer = ShownFramebuffer(surface);
    {
        ScopedGLESContext scope(surface->eaglContext);
        if (s_Flags.multisample && surface->sampleCount > 1)
        {
            KemraBindGLFramebuffer(1, surface->msaaFramebuffer);
            // Depth and stencil are not needed past the frame: never resolved.
            const GLenum depthStencil[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
            // Dropped before the resolve, which copies colour only, and through the read binding
            // made just above.
            if (api >= 3 || s_Flags.discard)
                InvalidateFramebuffer(api, GL_READ_FRAMEBUFFER, 2, depthStencil);
            ResolveMultisampled(surface);
        }
        // Taken after the resolve, so the pixels are single-sampled, and before the blit, so the
        // capture has the target's size and not the screen's.
        if (surface->screenshotCapture != 0 && KemraIsCapturingScreenshot() != 0)
        {
            // The resolve leaves the multisampled surface bound for reading, so the capture would
            // otherwise read from the wrong framebuffer.
            KemraBindGLFramebuffer(1, shownFramebuffer);
            // A super-sized capture draws its tiles into the multisampled
            // surface again: each is resolved before it is read.
            KemraSetScreenshotTileResolver(&ResolveCaptureTile, surface);
            KemraCaptureScreenshot();
            // Cleared at once so that no pointer to this record stays registered after the
            // capture.
            KemraSetScreenshotTileResolver(nullptr, nullptr);
        }
    }
    // Sent outside the scopes, so the handler runs in the caller's context, with the frame
    // resolved but not yet blitted.
    NotifyFrameResolved();
    if (surface->targetColorTexture != 0)
    {
        // The blit is done by the engine, so it runs in the main display's context and not in this
        // surface's own.
        ScopedGLESContext scope(static_cast<EAGLContext*>(KemraGetMainDisplayGLESContext()));
        if (surface->systemColorBuffer == nullptr || surface->systemDepthBuffer == nullptr)
            NSHandleAssertionFailure(
                kGlesHelperFile, 330, "surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
        // The resolve buffer exists only with both multisampling and a target; the engine's colour
        // surface is then multisampled and cannot be the source. With a target alone, the engine's
        // colour surface is the target texture itself.
        KemraBlitToSystemBuffer(surface->msaaResolveBuffer != nullptr ? surface->msaaResolveBuffer
                                                                      : surface->engineColorBuffer,
            surface->systemColorBuffer, surface->systemDepthBuffer);
    }
    // Comes after the capture and the blit, because both read colour that is dropped here.
    if (s_Flags.discard)
    {
        ScopedGLESContext scope(surface->eaglContext);
        const GLenum all[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        // The capture and the blit to the system buffer leave other
        // framebuffers bound for reading: the multisampled one is named.
        if (HasMSAA(surface))
        {
            KemraBindGLFramebuffer(1, surface->msaaFramebuffer);
            InvalidateFramebuffer(api, GL_READ_FRAMEBUFFER, 3, all);
        }
        if (HasTarget(surface))
        {
            KemraBindGLFramebuffer(0, surface->targetFramebuffer);
            InvalidateFramebuffer(api, GL_FRAMEBUFFER, 3, all);
        }
        // A surface whose system buffers were never built has nothing to
        // discard: framebuffer 0 would be the context's own, which names its
        // buffers differently and is not ours.
        if (surface->systemFramebuffer != 0)
        {
            KemraBindGLFramebuffer(2, surface->systemFramebuffer);
            // Starting at the second entry drops depth and stencil but keeps colour, which is the
            // picture about to be presented.
            InvalidateFramebuffer(api, GL_FRAMEBUFFER, 2, all + 1);
        }
    }
}

void PresentSurfaceGLES(KemraDisplaySurfaceGLES* surface)
{
    // A record with no context or no system renderbuffer has nothing to show, so presenting it is
    // a no-op.
    if (surface->eaglContext == nullptr || surface->systemColorRenderbuffer == 0)
        return;
    ScopedGLESContext scope(surface->eaglContext);
    // The context presents whichever renderbuffer is bound, and earlier steps may have left
    // another one bound.
    GLESCHK(glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer));
    surface->eaglContext->PresentRenderbuffer();
}

// Replaces the previous handler, as there is one slot for all displays; null turns the notice off.
void SetFrameResolvedHandler(KemraFrameResolvedHandler handler)
{
    s_FrameResolved = handler;
}

// Called once per surface in each PreparePresentGLES, so with several displays the handler runs
// several times a frame.
void NotifyFrameResolved()
{
    if (s_FrameResolved != nullptr)
        s_FrameResolved();
}
