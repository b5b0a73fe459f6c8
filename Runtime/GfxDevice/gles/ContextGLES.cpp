/*
 * Tracks, for each platform GL context, which framebuffer setup is requested and which is bound,
 * and delays the GL work between the two. Choosing a setup only records it with its viewport and
 * scissor; the next flush or clear binds it and carries out the load actions stored in its
 * surfaces. Store actions run when the following setup is chosen, while the old framebuffer is
 * still bound. A table maps platform keys to contexts and answers the layer's questions about
 * default objects. A destroyed surface is removed from the current context at once and from the
 * others when they next refresh.
 */
#include "Runtime/GfxDevice/gles/ContextGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"
#include "Runtime/GfxDevice/gles/GLTranslationGLES.h"
#include "Runtime/GfxDevice/gles/GfxDeviceGLES.h"

namespace
{
// The layer's callbacks take no argument, so the table they answer for has to be reachable from
// here. Null makes both callbacks answer 0.
ContextTableGLES* s_CurrentTable = nullptr;

// A missing surface counts as empty, so a caller that gets false may dereference the pointer.
bool IsEmpty(const RenderSurfaceGLES* surface)
{
    return surface == nullptr || (surface->flags & kSurfaceEmpty) != 0;
}

// Unlike IsEmpty, null answers false here: an absent attachment stays absent and is not swapped
// for a back buffer record.
bool HasNoSize(const RenderSurfaceGLES* surface)
{
    return surface != nullptr && (surface->width == 0 || surface->height == 0);
}

GLuint TableDefaultFramebuffer()
{
    return s_CurrentTable != nullptr ? s_CurrentTable->GetDefaultFramebuffer() : 0;
}

GLuint TableDefaultVertexArray()
{
    return s_CurrentTable != nullptr ? s_CurrentTable->GetDefaultVertexArray() : 0;
}

const GLContextTableGLES kLayerContexts = {&TableDefaultFramebuffer, &TableDefaultVertexArray};

// Width and height stay 0 after this, so HasNoSize is true for the record until
// SetBackBufferSurfaces copies in one with a size.
void ClearBackBufferRecord(RenderSurfaceGLES& record, bool color)
{
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    record.samples = 1;
    record.dim = 2;
    record.colorSurface = color ? 1 : 0;
    record.usesDefaultFormat = 1;
    record.backBuffer = 1;
}

// Null passes, so a setup with a back buffer colour and no depth still goes through the display's
// framebuffer.
bool IsBackBufferRecord(const RenderSurfaceGLES* surface)
{
    return surface == nullptr || surface->backBuffer != 0;
}

using SetRectGLES = void (GLLayerGLES::*)(GLint, GLint, GLsizei, GLsizei);

// Sets the layer's viewport or scissor only when the rectangle differs from
// the one the context last applied.
void ApplyRect(GLLayerGLES& layer, SetRectGLES set, const GLRectGLES& rect, GLRectGLES& applied)
{
    if (rect == applied)
        return;
    (layer.*set)(rect.x, rect.y, rect.width, rect.height);
    // The viewport and scissor are context state in GL, not framebuffer state, so this record
    // stays right across framebuffer binds. It goes stale only when something else changes them;
    // OnStateInvalidated resets it then.
    applied = rect;
}
} // namespace

void SetCurrentContextTableGLES(ContextTableGLES* table)
{
    s_CurrentTable = table;
}

const GLContextTableGLES* GetLayerContextsGLES()
{
    return &kLayerContexts;
}

// The platform context must already be current, because a vertex array may be generated and bound
// here. Requested and bound both start as the back buffer, so neither is ever without a setup to
// fall back on.
ContextGLES::ContextGLES(GLLayerGLES& layer, GfxDeviceGLES* device)
    : m_Cache(layer), m_Device(device), m_Layer(layer)
{
    ClearBackBufferRecord(m_BackBufferColor, true);
    ClearBackBufferRecord(m_BackBufferDepth, false);
    RebuildBackBufferSetup();
    // The platform context's own framebuffer until the shell names another.
    m_Cache.Register(m_BackBuffer, 0);
    m_Bound = m_BackBuffer;
    m_Requested = m_BackBuffer;
    m_RequestedValid = true;
    // Vertex array objects are used only where every draw needs one bound.
    if (GetGraphicsCaps().gles.isES31OrDesktop)
    {
        // A name is a vertex array only once bound.
        m_DefaultVertexArray = m_Layer.GenVertexArray();
        m_Layer.BindVertexArray(m_DefaultVertexArray);
    }
}

// Makes GL delete calls through the layer, so the layer must outlive the context.
ContextGLES::~ContextGLES()
{
    if (m_DefaultVertexArray != 0)
        m_Layer.DeleteVertexArray(m_DefaultVertexArray);
    BlitProgramGLES::Destroy(m_BlitProgram, m_Layer);
    // The platform context outlives the device here: its framebuffers go with the device.
    m_Cache.DeleteAll();
}

// The setup is given the addresses of the two member records, not copies. Writing new contents
// into a record therefore also shows through setups that already point at it.
void ContextGLES::RebuildBackBufferSetup()
{
    m_BackBuffer.Init(&m_BackBufferColor, &m_BackBufferDepth);
}

// Returns both records to their blank state and registers the framebuffer for them. A framebuffer
// of -1 asks the cache for one built from the setup, which is why the setup is rebuilt first. The
// out pointers may be null; otherwise they receive copies of the blank records.
void ContextGLES::ResetBackBuffer(RenderSurfaceGLES* colorOut, RenderSurfaceGLES* depthOut, GLuint framebuffer)
{
    ClearBackBufferRecord(m_BackBufferColor, true);
    ClearBackBufferRecord(m_BackBufferDepth, false);
    RebuildBackBufferSetup();
    if (framebuffer == GLuint(-1))
        framebuffer = FindOrCreateFramebuffer(m_BackBuffer);
    m_Cache.Register(m_BackBuffer, framebuffer);
    m_DefaultFramebuffer = framebuffer;
    if (colorOut != nullptr)
        *colorOut = m_BackBufferColor;
    if (depthOut != nullptr)
        *depthOut = m_BackBufferDepth;
}

// A null surface keeps the record that is already there, so colour and depth can be replaced
// separately.
void ContextGLES::SetBackBufferSurfaces(const RenderSurfaceGLES* color, const RenderSurfaceGLES* depth,
    GLuint framebuffer)
{
    if (color != nullptr)
        m_BackBufferColor = *color;
    if (depth != nullptr)
        m_BackBufferDepth = *depth;
    RebuildBackBufferSetup();
    m_Cache.Register(m_BackBuffer, framebuffer);
    m_DefaultFramebuffer = framebuffer;
}

void ContextGLES::SetBackBufferSurfacesAuto(const RenderSurfaceGLES* color, const RenderSurfaceGLES* depth)
{
    if (color != nullptr)
        m_BackBufferColor = *color;
    if (depth != nullptr)
        m_BackBufferDepth = *depth;
    // The lookup in the next statement runs before SetBackBufferSurfaces does its own rebuild, so
    // the setup must already be up to date here.
    RebuildBackBufferSetup();
    SetBackBufferSurfaces(nullptr, nullptr, FindOrCreateFramebuffer(m_BackBuffer));
}

// Carries out the discards that MarkDiscard left in the bound surfaces. Each store action is reset
// to 0 as it is read, so a mark works once: a surface marked 1 is invalidated on this switch and
// kept on the next unless marked again.
void ContextGLES::DiscardStoreActions()
{
    bool colorMarks[kMaxSupportedRenderTargets] = {};
    bool anything = false;
    for (int i = 0; i < m_Bound.colorCount; ++i)
    {
        RenderSurfaceGLES* surface = m_Bound.color[i];
        if (surface != nullptr && surface->storeAction == 1)
        {
            colorMarks[i] = true;
            anything = true;
        }
        if (surface != nullptr)
            surface->storeAction = 0;
    }
    bool depthMark = false;
    if (m_Bound.depth != nullptr)
    {
        depthMark = m_Bound.depth->storeAction == 1;
        anything = anything || depthMark;
        m_Bound.depth->storeAction = 0;
    }
    if (anything)
        Invalidate(colorMarks, depthMark);
}

GLuint ContextGLES::SetActiveFramebufferSetup(const FramebufferSetupGLES& setup)
{
    // Has to come before any change of setup: invalidation acts on the framebuffer that is bound
    // now, and m_Bound still describes it.
    DiscardStoreActions();
    m_Requested = setup;
    m_RequestedValid = true;
    // A surface without a size is the back buffer's own.
    if (HasNoSize(m_Requested.color[0]))
        m_Requested.color[0] = &m_BackBufferColor;
    if (HasNoSize(m_Requested.depth))
        m_Requested.depth = &m_BackBufferDepth;
    m_PassPending = true;
    const RenderSurfaceGLES* color0 = m_Requested.color[0];
    // The size comes from colour 0 alone. Without one, both rectangles are empty until SetViewport
    // and SetScissor are called. Since a new setup overwrites them, callers set their own
    // rectangles after choosing the setup.
    const int width = color0 != nullptr ? color0->width : 0;
    const int height = color0 != nullptr ? color0->height : 0;
    m_RequestedViewport = {0, 0, width, height};
    m_RequestedScissor = {0, 0, width, height};
    // The display's surfaces are drawn through the display's framebuffer.
    const bool display = m_Requested.colorCount <= 1 && m_Requested.color[0] != nullptr &&
        m_Requested.color[0]->backBuffer != 0 && IsBackBufferRecord(m_Requested.depth);
    m_RequestedFramebuffer = display ? m_DefaultFramebuffer : FindOrCreateFramebuffer(m_Requested);
    return m_RequestedFramebuffer;
}

// Requests one of the known setups again. The setup is a copy but its surface pointers are shared,
// so the load actions written here land in the surfaces themselves and are read by the next flush.
// Only colour 0 and depth are marked.
void ContextGLES::ActivateSetup(Which which, bool discardOnLoad)
{
    FramebufferSetupGLES setup = which == kBackBufferSetup ? m_BackBuffer : which == kRequestedSetup ? m_Requested : m_Bound;
    if (discardOnLoad)
    {
        if (setup.color[0] != nullptr)
            setup.color[0]->loadAction = kSurfaceLoadActionDontCare;
        if (setup.depth != nullptr)
            setup.depth->loadAction = kSurfaceLoadActionDontCare;
    }
    SetActiveFramebufferSetup(setup);
}

// Makes a setup the bound one and binds its framebuffer at once. With neither of the two named
// values it binds the current m_Bound again. It leaves m_PassPending alone, so load actions still
// wait for FlushPendingSetup.
void ContextGLES::BindSetup(Which which)
{
    if (which == kBackBufferSetup)
    {
        m_Bound = m_BackBuffer;
        m_BoundFramebuffer = m_DefaultFramebuffer;
    }
    else if (which == kRequestedSetup)
    {
        m_Bound = m_Requested;
        m_BoundFramebuffer = m_RequestedFramebuffer;
    }
    m_BoundValid = true;
    m_Layer.BindFramebuffer(0, m_BoundFramebuffer);
    ApplyViewportAndScissor();
}

void ContextGLES::ApplyViewportAndScissor()
{
    ApplyRect(m_Layer, &GLLayerGLES::SetViewport, m_RequestedViewport, m_AppliedViewport);
    ApplyRect(m_Layer, &GLLayerGLES::SetScissor, m_RequestedScissor, m_AppliedScissor);
}

// Turns the requested setup into the bound one, once per request; further calls return at once.
// Load actions are read and set back to Load, so a later flush of the same surfaces keeps their
// contents unless they are marked again.
void ContextGLES::FlushPendingSetup()
{
    if (!m_PassPending)
        return;
    BindSetup(kRequestedSetup);
    // Comes before the loop below queues this pass's own surfaces, which are about to be drawn to
    // and whose mip maps would be out of date again afterwards.
    if (m_Device != nullptr)
        m_Device->RegenerateMipmaps();
    bool depthLoad = false;
    if (m_Bound.depth != nullptr)
    {
        depthLoad = m_Bound.depth->loadAction == kSurfaceLoadActionDontCare;
        m_Bound.depth->loadAction = kSurfaceLoadActionLoad;
    }
    bool colorMarks[kMaxSupportedRenderTargets] = {};
    for (int i = 0; i < m_Bound.colorCount; ++i)
    {
        RenderSurfaceGLES* surface = m_Bound.color[i];
        if (surface == nullptr)
            continue;
        colorMarks[i] = surface->loadAction == kSurfaceLoadActionDontCare;
        surface->loadAction = kSurfaceLoadActionLoad;
        // Both flags are needed: a surface with mip maps but no request to regenerate them is not
        // queued.
        const uint32_t regenerate = kSurfaceHasMipMaps | kSurfaceRegenerateMips;
        if ((surface->flags & regenerate) == regenerate && m_Device != nullptr)
            m_Device->AddMipmapRegeneration(surface);
    }
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    // Unwanted old contents are dropped by invalidation on one GPU family and by a full clear on
    // the other, since a tile-based GPU that starts with a clear need not load the old pixels from
    // memory. With colour 0 marked and depth not, only colour is cleared, to opaque black; a depth
    // mark clears depth to 1 and stencil to 0 together.
    if (gles.hasAdrenoWorkarounds)
        Invalidate(colorMarks, depthLoad);
    else if (gles.hasPowerVROrMali && (colorMarks[0] || depthLoad))
    {
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        FullClear(colorMarks[0], depthLoad, depthLoad, black, 1.0f, 0);
    }
    // Cleared last: until then SetViewport and SetScissor only record their rectangles.
    m_PassPending = false;
}

void ContextGLES::FullClear(bool color, bool depth, bool stencil, const float rgba[4], float depthValue, int stencilValue)
{
    if (m_Device != nullptr)
        m_Device->ClearWithWriteMasks(rgba, depthValue, stencilValue, color, depth, stencil);
    else
        m_Layer.Clear((color ? GL_COLOR_BUFFER_BIT : 0) | (depth ? GL_DEPTH_BUFFER_BIT : 0) |
                (stencil ? GL_STENCIL_BUFFER_BIT : 0), rgba, depthValue, stencilValue);
}

// Tells the driver that the marked attachments of the bound framebuffer need not be kept. Does
// nothing where the call is unsupported or nothing is marked.
void ContextGLES::Invalidate(const bool colorMarks[kMaxSupportedRenderTargets], bool depth)
{
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    if (!gles.hasInvalidateFramebuffer)
        return;
    // Two more than the colour targets, for depth and stencil.
    GLenum attachments[kMaxSupportedRenderTargets + 2];
    int count = 0;
    // GL names the attachments of framebuffer 0 differently from those of a framebuffer object and
    // rejects the wrong kind. The test is against 0 and not m_DefaultFramebuffer, because the
    // display's framebuffer may itself be an object with a non-zero name.
    const bool onDefault = m_BoundFramebuffer == 0;
    for (int i = 0; i < m_Bound.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        if (colorMarks[i])
            attachments[count++] = onDefault ? GL_COLOR : GL_COLOR_ATTACHMENT0 + GLenum(i);
    }
    if (depth)
    {
        const RenderSurfaceGLES* surface = m_Bound.depth;
        // On framebuffer 0, depth and stencil are named only if the surface has a format row with
        // the depth flag; row 0 leaves both out. A framebuffer object skips this condition.
        const bool depthFormat = surface != nullptr && surface->formatRow != 0 &&
            (m_Layer.GetTranslation().GetFormatRow(surface->formatRow).flags & kGLFormatDepth) != 0;
        if (!onDefault || depthFormat)
        {
            attachments[count++] = onDefault ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
            attachments[count++] = onDefault ? GL_STENCIL : GL_STENCIL_ATTACHMENT;
        }
    }
    if (count > 0)
        m_Layer.InvalidateFramebuffer(count, attachments);
}

// Flag bits are 1 for colour, 2 for depth and 4 for stencil. Bits whose surface is missing or
// empty are dropped: flags 7 on a setup without a depth surface clears colour only.
void ContextGLES::Clear(uint32_t flags, const float color[4], float depth, int stencil)
{
    const RenderSurfaceGLES* color0 = m_Requested.color[0];
    // Applies only while the setup is still pending and the viewport covers colour 0 exactly. On a
    // 1920x1080 target a viewport of 0, 0, 1920, 1080 qualifies and 0, 0, 960, 1080 does not, so
    // there the flush still does its own clear first.
    if (GetGraphicsCaps().gles.hasPowerVROrMali && m_PassPending && m_RequestedViewport.x == 0 &&
        m_RequestedViewport.y == 0 && color0 != nullptr && m_RequestedViewport.width == color0->width &&
        m_RequestedViewport.height == color0->height)
    {
        // This clear replaces the load-time one.
        m_Requested.color[0]->loadAction = kSurfaceLoadActionLoad;
        if (m_Requested.depth != nullptr)
            m_Requested.depth->loadAction = kSurfaceLoadActionLoad;
    }
    // Must precede the reads of m_Bound below, which describes the previous setup until the flush.
    FlushPendingSetup();
    const RenderSurfaceGLES* boundDepth = m_Bound.depth;
    const bool clearColor = (flags & 1) && !IsEmpty(m_Bound.color[0]);
    const bool clearDepth = (flags & 2) && !IsEmpty(boundDepth);
    bool clearStencil = (flags & 4) && !IsEmpty(boundDepth);
    // A surface of the default format is taken to have stencil. Any other must show the stencil
    // flag in its format row, and row 0 counts as having none. The pointer is not null here, since
    // IsEmpty has ruled that out.
    if (clearStencil && !boundDepth->usesDefaultFormat)
        clearStencil = boundDepth->formatRow != 0 &&
            (m_Layer.GetTranslation().GetFormatRow(boundDepth->formatRow).flags & kGLFormatStencil) != 0;
    FullClear(clearColor, clearDepth, clearStencil, color, depth, stencil);
}

// While a setup is pending the old framebuffer is still bound, so the rectangle is only recorded
// and BindSetup applies it. Otherwise it goes to the layer at once. SetScissor works the same way.
void ContextGLES::SetViewport(const GLRectGLES& rect)
{
    m_RequestedViewport = rect;
    if (!m_PassPending)
        ApplyRect(m_Layer, &GLLayerGLES::SetViewport, rect, m_AppliedViewport);
}

void ContextGLES::SetScissor(const GLRectGLES& rect)
{
    m_RequestedScissor = rect;
    if (!m_PassPending)
        ApplyRect(m_Layer, &GLLayerGLES::SetScissor, rect, m_AppliedScissor);
}

// Marks a surface's contents as not needed. The store mark is set only if the surface is part of
// the requested setup and invalidation is supported, and is otherwise cleared. The load mark does
// not depend on membership, so it also reaches a surface that is bound later.
void ContextGLES::MarkDiscard(RenderSurfaceGLES* surface)
{
    if (surface == nullptr)
        return;
    bool belongs = false;
    if (surface->colorSurface)
    {
        for (int i = 0; i < m_Requested.colorCount; ++i)
            belongs = belongs || m_Requested.color[i] == surface;
    }
    else
        belongs = m_Requested.depth == surface;
    const GraphicsCaps& caps = GetGraphicsCaps();
    surface->storeAction = belongs && caps.gles.hasInvalidateFramebuffer ? 1 : 0;
    surface->loadAction = caps.hasDiscardOnLoad ? kSurfaceLoadActionDontCare : kSurfaceLoadActionLoad;
}

// Drops depth and stencil once the frame is drawn, but only with the display's framebuffer bound.
// No colour is marked, because the colour image is what gets shown.
void ContextGLES::EndFrameDiscard()
{
    if (!GetGraphicsCaps().gles.hasInvalidateFramebuffer || m_BoundFramebuffer != m_DefaultFramebuffer)
        return;
    const bool noColor[kMaxSupportedRenderTargets] = {};
    Invalidate(noColor, true);
}

// For when GL state was changed behind this context's back. The real binding is read from GL, the
// applied rectangles are forgotten so that they are sent again, and the requested setup is made
// pending so that the next flush binds it anew.
void ContextGLES::OnStateInvalidated()
{
    m_PassPending = true;
    m_BoundFramebuffer = m_Layer.GetFramebufferBinding(0);
    m_AppliedViewport = {};
    m_AppliedScissor = {};
}

// Brings a context up to date after others may have destroyed surfaces. This context must be
// current, as it makes GL calls. Setups that lost a surface are replaced first, and the
// framebuffers that used the destroyed objects are purged last, once the bound setup no longer
// depends on them.
void ContextGLES::RefreshBackBuffer()
{
    ResetBackBuffer(nullptr, nullptr, m_DefaultFramebuffer);
    OnStateInvalidated();
    if (!m_BoundValid)
    {
        if (m_RequestedValid)
            BindSetup(kRequestedSetup);
        else
            BindSetup(kBackBufferSetup);
    }
    if (!m_RequestedValid)
        SetActiveFramebufferSetup(m_BackBuffer);
    ProcessPendingPurges();
}

bool ContextGLES::References(const FramebufferSetupGLES& setup, const RenderSurfaceGLES* surface)
{
    for (int i = 0; i < setup.colorCount; ++i)
    {
        if (setup.color[i] == surface)
            return true;
    }
    return setup.depth == surface;
}

// Closes the gap that a removed colour leaves: with A, B, C and B removed, the setup becomes A, C,
// null with a count of 2. Each occurrence is removed, and depth is checked separately.
bool ContextGLES::RemoveFrom(FramebufferSetupGLES& setup, const RenderSurfaceGLES* surface)
{
    bool changed = false;
    int kept = 0;
    for (int i = 0; i < setup.colorCount; ++i)
    {
        if (setup.color[i] == surface)
        {
            changed = true;
            continue;
        }
        setup.color[kept++] = setup.color[i];
    }
    for (int i = kept; i < setup.colorCount; ++i)
        setup.color[i] = nullptr;
    setup.colorCount = kept;
    if (setup.depth == surface)
    {
        setup.depth = nullptr;
        changed = true;
    }
    return changed;
}

// Releases the surface's GL objects and moves this context off it if it was in use. The record
// itself is not freed here. The other contexts are told first, while the surface still holds the
// names they must note down.
void ContextGLES::DestroyRenderSurface(RenderSurfaceGLES* surface, ContextTableGLES* table)
{
    if (surface == nullptr)
        return;
    if (table != nullptr)
        table->ScheduleSurfaceDestruction(surface);
    if (m_Device != nullptr)
        m_Device->RemoveMipmapRegeneration(surface);
    m_Cache.PurgeWithSurface(*surface);
    // Deleting the bound framebuffer makes GL fall back to 0, so the binding is read again after
    // the purge.
    m_BoundFramebuffer = m_Layer.GetFramebufferBinding(0);
    const bool requestedReferenced = References(m_Requested, surface);
    m_RequestedValid = !requestedReferenced;
    m_BoundValid = !References(m_Bound, surface);
    if (requestedReferenced)
        LogError("RenderTexture warning: Destroying active render texture. Switching to main context.");
    // The bound setup is replaced before the requested one, because SetActiveFramebufferSetup
    // reads and writes the surfaces of m_Bound, which must no longer include the one being
    // destroyed.
    if (!m_BoundValid)
    {
        if (m_RequestedValid)
            BindSetup(kRequestedSetup);
        else
            BindSetup(kBackBufferSetup);
    }
    if (!m_RequestedValid)
        SetActiveFramebufferSetup(m_BackBuffer);
    // The texture and renderbuffers go last, after the framebuffers that attach them were purged
    // and the setups replaced.
    if (surface->textureID != 0 && m_Device != nullptr)
        m_Device->DeleteTexture(surface->textureID);
    if (surface->renderbuffer != 0)
        m_Layer.DeleteRenderbuffer(surface->renderbuffer);
    if (surface->stencilRenderbuffer != 0)
        m_Layer.DeleteRenderbuffer(surface->stencilRenderbuffer);
}

// Runs for a context that is not current, so it makes no GL calls. It keeps the object names and
// not the surface pointer, since the record may be gone by the time ProcessPendingPurges runs.
// Framebuffer objects are not shared between GL contexts, so each context has to purge its own.
void ContextGLES::ScheduleSurfaceDestruction(RenderSurfaceGLES* surface)
{
    if (RemoveFrom(m_Requested, surface))
        m_RequestedValid = false;
    if (RemoveFrom(m_Bound, surface))
        m_BoundValid = false;
    if (surface->textureID != 0)
        m_PendingTextures.push_back(surface->textureID);
    if (surface->renderbuffer != 0)
        m_PendingRenderbuffers.push_back(surface->renderbuffer);
    if (surface->stencilRenderbuffer != 0)
        m_PendingRenderbuffers.push_back(surface->stencilRenderbuffer);
}

void ContextGLES::ProcessPendingPurges()
{
    for (TextureID texture : m_PendingTextures)
        m_Cache.PurgeWithTexture(texture);
    for (GLuint renderbuffer : m_PendingRenderbuffers)
        m_Cache.PurgeWithRenderbuffer(renderbuffer);
    m_PendingTextures.clear_dealloc();
    m_PendingRenderbuffers.clear_dealloc();
}

// Builds the program on first use. A failed build leaves program at 0, so the next call tries
// again; without a device the empty record is returned. Callers should check program before
// relying on it.
BlitProgramGLES& ContextGLES::GetBlitProgram()
{
    if (m_BlitProgram.program == 0 && m_Device != nullptr)
        BlitProgramGLES::Create(m_BlitProgram, m_Device->GetBlitTarget(), kBlitPlainCopy, false);
    return m_BlitProgram;
}

void ContextGLES::DropObjects()
{
    m_Cache.Forget();
    // The program went with the platform context: only the record is cleared.
    m_BlitProgram = BlitProgramGLES{};
}

ContextTableGLES::~ContextTableGLES()
{
    // Without this the layer's callbacks would read a destroyed table.
    if (s_CurrentTable == this)
        s_CurrentTable = nullptr;
    for (auto& entry : m_Contexts)
        KEMRA_DELETE(entry.second, kMemGfxDevice);
    m_Contexts.clear();
}

// Selects the context for a platform key, creating it on first sight; the platform context must
// already be current. Key 1 means the main context, which is the first one created. For example,
// keys 7 and 9 create two contexts, and key 1 then returns to the one of key 7 and records 7 as
// current. In an empty table key 1 creates a context like any other key.
ContextGLES* ContextTableGLES::MakeCurrent(GLLayerGLES& layer, uintptr_t key)
{
    m_Layer = &layer;
    if (key == 1 && !m_Contexts.empty())
    {
        m_Current = m_Main;
        m_CurrentKey = m_MainKey;
    }
    else if (key != m_CurrentKey || m_Current == nullptr)
    {
        auto found = m_Contexts.find(key);
        if (found == m_Contexts.end())
        {
            ContextGLES* context = KEMRA_NEW(ContextGLES, kMemGfxDevice)(layer, m_Device);
            found = m_Contexts.emplace(key, context).first;
            if (m_Main == nullptr)
            {
                m_Main = context;
                m_MainKey = key;
            }
        }
        m_Current = found->second;
        m_CurrentKey = key;
    }
    // Set before the reset, so that the callbacks handed to the layer answer for the context just
    // selected.
    SetCurrentContextTableGLES(this);
    layer.ResetState(&kLayerContexts);
    return m_Current;
}

GLuint ContextTableGLES::GetDefaultFramebuffer() const
{
    return m_Current != nullptr ? m_Current->GetDefaultFramebuffer() : 0;
}

GLuint ContextTableGLES::GetDefaultVertexArray()
{
    if (m_Current == nullptr)
        return 0;
    if (GetGraphicsCaps().gles.isES31OrDesktop && m_Layer != nullptr &&
        !m_Layer->IsVertexArray(m_Current->GetDefaultVertexArray()))
    {
        // The platform context was recreated: its arrays are gone.
        const GLuint name = m_Layer->GenVertexArray();
        // A generated name becomes a vertex array only when bound. Without this bind the next call
        // would fail the check above and generate yet another name.
        m_Layer->BindVertexArrayUncached(name);
        m_Current->SetDefaultVertexArray(name);
    }
    return m_Current->GetDefaultVertexArray();
}

void ContextTableGLES::ScheduleSurfaceDestruction(RenderSurfaceGLES* surface)
{
    for (auto& entry : m_Contexts)
    {
        // The current context is skipped because DestroyRenderSurface, which calls this, cleans
        // that one up directly.
        if (entry.second != m_Current)
            entry.second->ScheduleSurfaceDestruction(surface);
    }
}

void ContextTableGLES::DropAllObjects()
{
    for (auto& entry : m_Contexts)
    {
        entry.second->DropObjects();
        if (m_Layer != nullptr && entry.second->GetDefaultVertexArray() != 0)
            m_Layer->BindVertexArray(entry.second->GetDefaultVertexArray());
    }
    // The contexts stay in the map. With no current one, the next MakeCurrent has to look its key
    // up again, even if the key is the same as before.
    m_Current = nullptr;
    m_CurrentKey = 0;
}
