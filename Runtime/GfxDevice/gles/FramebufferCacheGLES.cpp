/*
 * Finds or builds the GL framebuffer object for a set of colour and depth surfaces, so that
 * repeated requests for the same set skip the attachment calls. A request becomes a key of texture
 * IDs, renderbuffer names, mip level and cube face; the ordered map returns the stored name, or a
 * new object is made, attached, labelled and checked. The purge methods share one loop that
 * detaches, deletes and erases the entries a predicate picks. They must run when a surface goes,
 * because a key holds plain numbers that a later surface could carry again.
 */
#include "Runtime/GfxDevice/gles/FramebufferCacheGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"
#include "Runtime/GfxDevice/gles/GLTranslationGLES.h"

namespace
{
constexpr int kLabelKindTexture = 8;
constexpr int kLabelKindRenderbuffer = 9;
constexpr int kLabelKindFramebuffer = 10;
constexpr int kMaxLabelLength = 128;

// A null pointer and a surface flagged empty count the same: nothing is attached for either.
bool IsEmpty(const RenderSurfaceGLES* surface)
{
    return surface == nullptr || (surface->flags & kSurfaceEmpty) != 0;
}

// Compares without subtracting, so unsigned names cannot wrap: 1 against 3 gives -1. Callers test
// the result directly, since nonzero means the order is decided.
template <typename T>
int Compare(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}
} // namespace

GLuint GetGLTextureName(TextureID texture)
{
    if (texture == 0 || !TextureMapExists())
        return 0;
    // The map stores the GL name itself in the pointer value, so it is cast back and never
    // dereferenced.
    return static_cast<GLuint>(reinterpret_cast<uintptr_t>(FindNativeTexture(texture)));
}

void FramebufferSetupGLES::Init(RenderSurfaceGLES* colorSurface, RenderSurfaceGLES* depthSurface)
{
    // Clears the unused colour slots too, so a setup on the stack holds no stray pointers.
    std::memset(this, 0, sizeof(*this));
    color[0] = colorSurface;
    depth = depthSurface;
    colorCount = colorSurface != nullptr ? 1 : 0;
    mipLevel = 0;
    cubeFace = -1;
}

// Keys are built from numbers rather than surface pointers, so two surface records naming the same
// GL objects share one framebuffer. Null slots among several colours keep their place as zeros,
// because the slot index is also the attachment index.
FramebufferKeyGLES FramebufferKeyGLES::FromSetup(const FramebufferSetupGLES& setup)
{
    FramebufferKeyGLES key;
    std::memset(&key, 0, sizeof(key));
    // A lone empty colour is folded into no colour at all, so a depth-only request gets the same
    // key whether it passes null or an empty surface.
    const bool onlyEmptyColor = setup.colorCount == 1 && IsEmpty(setup.color[0]);
    key.colorCount = onlyEmptyColor ? 0 : static_cast<uint32_t>(setup.colorCount);
    for (uint32_t i = 0; i < key.colorCount; ++i)
    {
        const RenderSurfaceGLES* surface = setup.color[i];
        key.colorTextures[i] = surface != nullptr ? static_cast<uint32_t>(surface->textureID) : 0;
        key.colorRenderbuffers[i] = surface != nullptr ? surface->renderbuffer : 0;
    }
    if (!IsEmpty(setup.depth))
    {
        key.hasDepth = true;
        key.depthTexture = static_cast<uint32_t>(setup.depth->textureID);
        key.depthRenderbuffer = setup.depth->renderbuffer;
        key.depthStencilRenderbuffer = setup.depth->stencilRenderbuffer;
    }
    key.mipLevel = static_cast<uint32_t>(setup.mipLevel);
    key.cubeFace = setup.cubeFace;
    return key;
}

// A strict ordering for the map: the first differing field decides, and equal keys give false both
// ways. Fields that do not apply are left out, namely colour slots past the count and the depth
// names when there is no depth. A new key field must be compared here, or setups differing only in
// it would share a framebuffer.
bool FramebufferKeyGLES::operator<(const FramebufferKeyGLES& other) const
{
    if (int c = Compare(colorCount, other.colorCount))
        return c < 0;
    for (uint32_t i = 0; i < colorCount; ++i)
    {
        if (int c = Compare(colorTextures[i], other.colorTextures[i]))
            return c < 0;
        if (int c = Compare(colorRenderbuffers[i], other.colorRenderbuffers[i]))
            return c < 0;
    }
    if (int c = Compare(hasDepth, other.hasDepth))
        return c < 0;
    if (hasDepth)
    {
        if (int c = Compare(depthRenderbuffer, other.depthRenderbuffer))
            return c < 0;
        if (int c = Compare(depthTexture, other.depthTexture))
            return c < 0;
        if (int c = Compare(depthStencilRenderbuffer, other.depthStencilRenderbuffer))
            return c < 0;
    }
    if (int c = Compare(mipLevel, other.mipLevel))
        return c < 0;
    return cubeFace < other.cubeFace;
}

// Returns the name without binding it; a miss leaves the previous binding in place as well,
// because Create restores it.
GLuint FramebufferCacheGLES::FindOrCreate(const FramebufferSetupGLES& setup)
{
    const FramebufferKeyGLES key = FramebufferKeyGLES::FromSetup(setup);
    auto found = m_Entries.find(key);
    if (found != m_Entries.end())
        return found->second;
    const GLuint framebuffer = Create(setup);
    m_Entries.emplace(key, framebuffer);
    return framebuffer;
}

GLuint FramebufferCacheGLES::GetForColor(RenderSurfaceGLES* color)
{
    FramebufferSetupGLES setup;
    setup.Init(color, nullptr);
    return FindOrCreate(setup);
}

GLuint FramebufferCacheGLES::GetForDepth(RenderSurfaceGLES* depth)
{
    FramebufferSetupGLES setup;
    setup.Init(nullptr, depth);
    return FindOrCreate(setup);
}

void FramebufferCacheGLES::Register(const FramebufferSetupGLES& setup, GLuint framebuffer)
{
    // Assignment rather than emplace, so the registered name wins over one already stored for the
    // same key.
    m_Entries[FramebufferKeyGLES::FromSetup(setup)] = framebuffer;
}

// Builds the object while it is bound, since attachment and draw buffer calls act on the bound
// framebuffer, then puts the earlier binding back so callers see no state change.
GLuint FramebufferCacheGLES::Create(const FramebufferSetupGLES& setup)
{
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    const GLuint framebuffer = m_Layer.GenFramebuffer();
    const GLuint previous = m_Layer.GetFramebufferBinding(0);
    m_Layer.BindFramebuffer(0, framebuffer);
    for (int i = 0; i < setup.colorCount; ++i)
        AttachColor(setup, i);
    if (!IsEmpty(setup.depth))
        AttachDepth(*setup.depth);
    // Output i must go to attachment i, so empty slots are named as GL_NONE rather than closed up.
    // Three colours with the second empty give attachment 0, none, attachment 2.
    if (setup.colorCount > 0 && gles.hasMultipleRenderTargets)
    {
        GLenum buffers[kMaxSupportedRenderTargets];
        for (int i = 0; i < setup.colorCount; ++i)
            buffers[i] = IsEmpty(setup.color[i]) ? GL_NONE : GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        m_Layer.DrawBuffers(setup.colorCount, buffers);
    }
    else if (setup.colorCount == 0 && gles.hasES2CompatibilityOnDesktop)
    {
        // A new framebuffer draws to colour attachment 0 by default, and desktop GL without ES2
        // compatibility calls it incomplete when that attachment is missing. Naming no draw buffer
        // makes a depth-only framebuffer valid there.
        const GLenum none = GL_NONE;
        m_Layer.DrawBuffers(1, &none);
    }
    if (gles.debugLabels)
        LabelFramebuffer(setup, framebuffer);
    // Checked once here: a broken attachment would otherwise fail silently on
    // every later draw into it.
    m_Layer.CheckFramebufferStatus(framebuffer, true);
    m_Layer.BindFramebuffer(0, previous);
    return framebuffer;
}

void FramebufferCacheGLES::AttachColor(const FramebufferSetupGLES& setup, int index)
{
    const RenderSurfaceGLES* surface = setup.color[index];
    if (IsEmpty(surface))
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GLenum target = caps.gles.drawFramebufferTarget;
    const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(index);
    const GLuint texture = GetGLTextureName(surface->textureID);
    // Without a GL texture or a format row the surface is backed by its renderbuffer, which has
    // neither mip levels nor faces, so the rest is skipped.
    if (texture == 0 || surface->formatRow == 0)
    {
        m_Layer.AttachRenderbuffer(target, attachment, surface->renderbuffer);
        return;
    }
    int level = setup.mipLevel;
    if (level != 0 && !caps.gles.canRenderToMipLevels)
    {
        LogWarning("Warning: Rendering to mipmap levels other than zero is not supported on this device");
        level = 0;
    }
    if (surface->dim == 4)
    {
        // The clamp turns the "no face" value -1 into face 0, so a cube map is still attached
        // through a valid face target. Face 2 gives the positive Y target.
        const GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(std::clamp(setup.cubeFace, 0, 5));
        m_Layer.AttachTexture2D(target, attachment, face, texture, level);
    }
    else if (surface->samples > 1 && caps.hasMultiSampleRenderToTexture)
    {
        // The driver resolves the samples into the single-sampled texture by itself. Cube maps
        // have taken the branch above, so they are attached without samples.
        m_Layer.AttachTexture2DMultisample(target, attachment, GL_TEXTURE_2D, texture, level, surface->samples);
    }
    else
    {
        m_Layer.AttachTexture2D(target, attachment, GL_TEXTURE_2D, texture, level);
    }
}

// Sets both the depth and the stencil attachment on each path, passing name 0 for stencil when
// there is none. The mip level of the setup plays no part: depth textures use level 0.
void FramebufferCacheGLES::AttachDepth(const RenderSurfaceGLES& depth)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GLenum target = caps.gles.drawFramebufferTarget;
    const bool hasStencil = caps.hasStencil && depth.formatRow != 0 &&
        m_Layer.GetTranslation().GetFormatRow(depth.formatRow).IsDepthWithStencil();
    const GLuint texture = GetGLTextureName(depth.textureID);
    if (texture != 0)
    {
        m_Layer.AttachTexture2D(target, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
        if (hasStencil && caps.hasDepthStencilAttachment)
        {
            // A separate stencil buffer wins over the stencil bits packed into the depth texture.
            if (depth.stencilRenderbuffer != 0)
                m_Layer.AttachRenderbuffer(target, GL_STENCIL_ATTACHMENT, depth.stencilRenderbuffer);
            else
                m_Layer.AttachTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
        }
        else
        {
            m_Layer.AttachTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        }
        return;
    }
    m_Layer.AttachRenderbuffer(target, GL_DEPTH_ATTACHMENT, depth.renderbuffer);
    // A separate stencil buffer comes first; otherwise a packed format attaches the depth
    // renderbuffer a second time, as stencil. With neither, 0 leaves the stencil point empty.
    GLuint stencil = 0;
    if (depth.stencilRenderbuffer != 0)
        stencil = depth.stencilRenderbuffer;
    else if (hasStencil)
        stencil = depth.renderbuffer;
    m_Layer.AttachRenderbuffer(target, GL_STENCIL_ATTACHMENT, stencil);
}

// Names the framebuffer after its surfaces only when they all agree. Two colours and a depth
// labelled "Shadow" give "Shadow"; "Albedo" beside "Normals" leaves the framebuffer unlabelled.
void FramebufferCacheGLES::LabelFramebuffer(const FramebufferSetupGLES& setup, GLuint framebuffer)
{
    auto readLabel = [&](const RenderSurfaceGLES* surface, EngineString& label) {
        // Zero-filled with room for the terminator, so a surface with no GL object reads as an
        // empty label.
        char text[kMaxLabelLength + 1] = {};
        GLsizei length = 0;
        const GLuint texture = GetGLTextureName(surface->textureID);
        if (texture != 0 && surface->formatRow != 0)
            m_Layer.GetObjectLabel(kLabelKindTexture, texture, sizeof(text), &length, text);
        else if (surface->renderbuffer != 0)
            m_Layer.GetObjectLabel(kLabelKindRenderbuffer, surface->renderbuffer, sizeof(text), &length, text);
        label = text;
    };
    // Kept apart from the text because an empty label is a candidate too, and must still disagree
    // with a later non-empty one.
    bool haveCandidate = false;
    EngineString candidate;
    for (int i = 0; i < setup.colorCount; ++i)
    {
        if (IsEmpty(setup.color[i]))
            continue;
        EngineString label;
        readLabel(setup.color[i], label);
        if (!haveCandidate)
        {
            candidate = label;
            haveCandidate = true;
        }
        else if (label != candidate)
        {
            return;
        }
    }
    if (!IsEmpty(setup.depth))
    {
        EngineString label;
        readLabel(setup.depth, label);
        if (haveCandidate && label != candidate)
            return;
        if (!haveCandidate)
        {
            candidate = label;
            haveCandidate = true;
        }
    }
    if (haveCandidate)
        m_Layer.SetObjectLabel(kLabelKindFramebuffer, framebuffer, 0, candidate.c_str());
}

// Deletes the entries for which the predicate, given key and framebuffer name, returns true. It
// binds each victim in turn, so the caller's binding is saved first and restored afterwards if
// that framebuffer still exists.
template <typename Match>
void FramebufferCacheGLES::Purge(Match matches)
{
    const GLenum target = GetGraphicsCaps().gles.drawFramebufferTarget;
    GLuint previous = m_Layer.GetFramebufferBinding(0);
    bool previousSurvives = true;
    for (auto it = m_Entries.begin(); it != m_Entries.end();)
    {
        // Refers into the map node, so it must not be used after the erase below.
        const FramebufferKeyGLES& key = it->first;
        if (!matches(key, it->second))
        {
            ++it;
            continue;
        }
        GLuint framebuffer = it->second;
        // Binding a deleted name again would fail or make a new empty object, depending on the GL,
        // so the restore is skipped in that case.
        if (framebuffer == previous)
            previousSurvives = false;
        m_Layer.BindFramebuffer(0, framebuffer);
        for (uint32_t i = 0; i < key.colorCount; ++i)
            m_Layer.AttachTexture2D(target, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
        if (key.hasDepth)
        {
            // Attaching name 0 detaches whatever is there, so this also clears a depth texture.
            m_Layer.AttachRenderbuffer(target, GL_DEPTH_ATTACHMENT, 0);
            m_Layer.AttachRenderbuffer(target, GL_STENCIL_ATTACHMENT, 0);
        }
        m_Layer.DeleteFramebuffer(framebuffer, m_DefaultFramebuffer);
        it = m_Entries.erase(it);
    }
    if (previousSurvives)
        m_Layer.BindFramebuffer(0, previous);
}

void FramebufferCacheGLES::PurgeWithTexture(TextureID texture)
{
    const uint32_t id = static_cast<uint32_t>(texture);
    Purge([id](const FramebufferKeyGLES& key, GLuint) {
        if (key.hasDepth && key.depthTexture == id)
            return true;
        // Searches only the slots in use; the zeros behind them are padding.
        return std::find(key.colorTextures, key.colorTextures + key.colorCount, id) != key.colorTextures + key.colorCount;
    });
}

void FramebufferCacheGLES::PurgeWithRenderbuffer(GLuint renderbuffer)
{
    Purge([renderbuffer](const FramebufferKeyGLES& key, GLuint framebuffer) {
        if (framebuffer != 0 && key.hasDepth &&
            (key.depthRenderbuffer == renderbuffer || key.depthStencilRenderbuffer == renderbuffer))
            return true;
        return std::find(key.colorRenderbuffers, key.colorRenderbuffers + key.colorCount, renderbuffer) !=
            key.colorRenderbuffers + key.colorCount;
    });
}

void FramebufferCacheGLES::DeleteAll()
{
    // The platform context's own framebuffers are not ours to delete.
    const GLuint keep = m_DefaultFramebuffer;
    Purge([keep](const FramebufferKeyGLES&, GLuint framebuffer) { return framebuffer != 0 && framebuffer != keep; });
    // Drops the entries the predicate spared, framebuffer 0 and the default, without a GL delete.
    m_Entries.clear();
}

void FramebufferCacheGLES::PurgeWithSurface(const RenderSurfaceGLES& surface)
{
    const uint32_t texture = static_cast<uint32_t>(surface.textureID);
    const GLuint renderbuffer = surface.renderbuffer;
    const GLuint stencil = surface.stencilRenderbuffer;
    // A key stores 0 for whatever a surface lacks, so zero names are not compared. Otherwise a
    // surface with only a texture would match every entry that has no renderbuffer.
    Purge([=](const FramebufferKeyGLES& key, GLuint) {
        if (key.hasDepth &&
            ((texture != 0 && key.depthTexture == texture) || (renderbuffer != 0 && key.depthRenderbuffer == renderbuffer) ||
                (stencil != 0 && key.depthStencilRenderbuffer == stencil)))
            return true;
        for (uint32_t i = 0; i < key.colorCount; ++i)
            if ((texture != 0 && key.colorTextures[i] == texture) ||
                (renderbuffer != 0 && key.colorRenderbuffers[i] == renderbuffer))
                return true;
        return false;
    });
}
