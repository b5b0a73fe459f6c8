/*
 * Runs a camera's image filters as chains in which each filter reads the previous one's output and
 * the last writes the final destination. Prepare takes the camera and after-opaque targets from
 * the pool, an opaque-only chain may run in mid-frame, and the end chain then gives both targets
 * back. DoRender wraps one such step in the camera's command buffer events. The running chain's
 * source and destination sit in one shared static, which filters can query during their render
 * call.
 */
#include "Runtime/Camera/ImageFilters.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsBlit.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
constexpr int kTemporaryDepthBits = 24;

// The chain running now; saved and restored around each chain so chains
// started from inside a filter nest.
struct ChainState
{
    bool inChain = false;
    RenderTexture* source = nullptr;
    RenderTexture* destination = nullptr;
};
ChainState s_Chain;

// The filter's place among its game object's components. A behaviour that is no component, or has
// no game object, answers -1 and so sorts before all placed filters.
int ComponentIndexOf(const ImageFilter& filter)
{
    const Kemra::Component* component = dynamic_cast<const Kemra::Component*>(filter.behaviour);
    const Kemra::GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->GetComponentIndex(component) : -1;
}

// Render textures read by filters have rows as the device renders them.
void SetRenderTextureOrientation(RenderTexture* texture)
{
    if (texture != nullptr)
        texture->SetVerticalTexelSizeSign(false);
}

void ReleaseToPool(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    if (TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool())
        pool->Release(texture);
}

// The destination's contents are about to be replaced whole: colour is not
// loaded unless it is the screen; the chain source's depth (or the screen's)
// is kept for drawing after the chain.
void DiscardDestination(RenderTexture* destination)
{
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle color = destination != nullptr ? destination->GetColorSurfaceHandle() : device.GetBackBufferColorSurface();
    RenderSurfaceHandle depth = destination != nullptr ? destination->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
    if (color != nullptr && !color->backBuffer)
        device.DiscardContents(color);
    RenderTexture* source = s_Chain.source;
    const bool keepDepth = depth == nullptr || depth->backBuffer ||
        (source != nullptr && depth == source->GetDepthSurfaceHandle());
    if (!keepDepth)
        device.DiscardContents(depth);
}
} // namespace

ImageFilters::~ImageFilters()
{
    ReleaseToPool(m_CameraTarget);
    ReleaseToPool(m_AfterOpaqueTarget);
}

void ImageFilters::AddFilterSorted(const ImageFilter& filter)
{
    dynamic_array<ImageFilter>& list = filter.afterOpaque ? m_AfterOpaque : m_AfterEverything;
    const int index = ComponentIndexOf(filter);
    size_t insertAt = 0;
    // Searches from the back for the last entry whose index is not above the new one. With indices
    // 0, 2, 5 and a new 2, the search stops at the old 2 and inserts at position 2, giving 0, 2,
    // 2, 5; equal indices thus keep the order they were added in. If no entry qualifies, the
    // filter goes to the front.
    for (size_t i = list.size(); i-- > 0;)
    {
        if (index >= ComponentIndexOf(list[i]))
        {
            insertAt = i + 1;
            break;
        }
    }
    list.push_back(filter);
    // Moves the entry just appended into its place and shifts those after it back by one, keeping
    // their order.
    std::rotate(list.begin() + insertAt, list.end() - 1, list.end());
}

void ImageFilters::RemoveFilter(const ImageFilter& filter)
{
    for (dynamic_array<ImageFilter>* list : {&m_AfterOpaque, &m_AfterEverything})
    {
        // Equality ignores the two attribute bytes, so an entry is found even if the caller's
        // afterOpaque differs from the one it was added with; that is why both lists are searched.
        ImageFilter* kept = std::remove(list->begin(), list->end(), filter);
        list->resize_uninitialized(size_t(kept - list->begin()));
    }
}

RenderTexture* ImageFilters::GetTemporaryRT(bool depth, bool hdr, int antiAliasing)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (pool == nullptr || camera == nullptr)
        return nullptr;
    // The size comes from the render manager's current camera, not from an argument, so that
    // camera must be set before a chain or Prepare asks for a texture.
    const RectInt size = camera->GetScreenViewportRectInt();
    // The pool takes a depth format, not a bit count.
    RenderTexture* texture = pool->GetTexture(size.width, size.height,
        RenderTexture::DepthFormatFromBits(depth ? kTemporaryDepthBits : 0),
        hdr ? kRTFormatDefaultHDR : kRTFormatDefault, 0, 0, antiAliasing);
    if (texture == nullptr)
        return nullptr;
    SetRenderTextureOrientation(texture);
    texture->SetName("ImageEffects Temp");
    return texture;
}

void ImageFilters::Prepare(bool force, bool hdr, int antiAliasing)
{
    if (IsEmpty() && !force)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasRenderToTexture || caps.npotRT == 0)
    {
        static bool s_Logged = false;
        if (!s_Logged)
        {
            s_Logged = true;
            LogError("can't use image filters (npot-RT are not supported or RT are disabled completely)");
        }
        return;
    }
    // Both fields are overwritten without releasing what they held, so the end chain of the
    // previous render must have run first. Only the camera target gets depth of its own.
    m_CameraTarget = GetTemporaryRT(true, hdr, antiAliasing);
    // A single after-opaque filter that leaves HDR makes the target LDR: with an HDR camera and
    // filters keeping, leaving and keeping HDR, the result is false.
    bool afterOpaqueHDR = hdr;
    for (const ImageFilter& filter : m_AfterOpaque)
        afterOpaqueHDR = afterOpaqueHDR && !filter.transformsToLDR;
    m_AfterOpaqueTarget = GetTemporaryRT(false, afterOpaqueHDR, antiAliasing);
}

RenderTexture* ImageFilters::GetChainSourceTarget(bool flag, int value) const
{
    // A set flag picks the after-opaque target whatever the rest says. Without it, value 1 picks
    // the camera target, and other values pick the after-opaque target only if at least one filter
    // exists.
    const bool afterOpaque = (!m_AfterOpaque.empty() || !m_AfterEverything.empty() || flag) && (flag || value != 1);
    return afterOpaque ? m_AfterOpaqueTarget : m_CameraTarget;
}

// Picks what the first filter reads and, for an opaque-only chain, may redirect where the last one
// writes. When end filters follow or an intermediate is forced, the opaque result goes to the
// after-opaque target, and the end chain under the same conditions starts from there. Without
// after-opaque filters nothing was written to it, so the end chain reads the camera target.
RenderTexture* ImageFilters::FirstSource(bool force, bool opaqueOnly, bool keepAfterOpaque,
    RenderTexture*& finalDestination)
{
    const bool filtersFollow = !m_AfterEverything.empty() && !keepAfterOpaque;
    if (opaqueOnly)
    {
        if (force || filtersFollow)
            finalDestination = m_AfterOpaqueTarget;
        return m_CameraTarget;
    }
    if (m_AfterOpaque.empty())
        return m_CameraTarget;
    return force || filtersFollow ? m_AfterOpaqueTarget : m_CameraTarget;
}

void ImageFilters::ReleaseTemporaries(const dynamic_array<RenderTexture*>& used, bool opaqueOnly)
{
    // The two member targets are skipped here because they have their own release below; releasing
    // one twice would hand the pool the same texture again.
    for (RenderTexture* texture : used)
        if (texture != m_CameraTarget && texture != m_AfterOpaqueTarget)
            ReleaseToPool(texture);
    // After the opaque step the camera still draws and the end chain still reads, so both targets
    // must survive until then.
    if (opaqueOnly)
        return;
    // The after-opaque target is about to return to the pool, so the final target must not keep
    // pointing at it.
    if (m_FinalTarget == m_AfterOpaqueTarget)
        m_FinalTarget = nullptr;
    ReleaseToPool(m_CameraTarget);
    ReleaseToPool(m_AfterOpaqueTarget);
    m_CameraTarget = nullptr;
    m_AfterOpaqueTarget = nullptr;
}

void ImageFilters::RenderChain(RenderTexture* destination, bool force, bool opaqueOnly, bool keepAfterOpaque,
    bool hdrCapable)
{
    if (!GetGraphicsCaps().hasRenderToTexture)
        return;
    m_FinalTarget = RenderTexture::GetActive();
    RenderTexture* finalDestination = destination;
    RenderTexture* source = FirstSource(force, opaqueOnly, keepAfterOpaque, finalDestination);
    // Saved on the stack so that a chain started inside a filter's render call gives the outer
    // chain its state back at the end.
    const ChainState saved = s_Chain;
    s_Chain = ChainState{false, source, finalDestination};

    // Iterates over a copy: a filter may add or remove filters while rendering without disturbing
    // this loop, and such changes count from the next chain.
    const dynamic_array<ImageFilter> filters(opaqueOnly ? m_AfterOpaque : m_AfterEverything);
    dynamic_array<RenderTexture*> used(kMemTempAlloc);
    bool hdr = hdrCapable;
    for (size_t i = 0; i < filters.size(); ++i)
    {
        const ImageFilter& filter = filters[i];
        const bool last = i + 1 == filters.size();
        // Where the picture leaves HDR, the HDR camera or after-opaque
        // texture it came from is not read again.
        const bool leavesHDR = filter.transformsToLDR && hdr && !last &&
            (source == m_CameraTarget || source == m_AfterOpaqueTarget);
        // Once a filter leaves HDR the rest of the chain stays LDR. For three filters with the
        // second converting, the first temporary is HDR, the second LDR, and the third filter
        // writes the final destination.
        hdr = hdr && !filter.transformsToLDR;
        RenderTexture* target = last ? finalDestination : GetTemporaryRT(false, hdr, 1);
        if (!last)
            used.push_back(target);
        s_Chain.inChain = true;
        DiscardDestination(target);
        filter.render(*filter.behaviour, source, target);
        s_Chain.inChain = false;
        if (leavesHDR)
        {
            // Back to the pool now, and forgotten, so the release after the
            // chain does not hand it back a second time.
            RenderTexture*& field = source == m_CameraTarget ? m_CameraTarget : m_AfterOpaqueTarget;
            if (m_FinalTarget == field)
                m_FinalTarget = nullptr;
            field = nullptr;
            ReleaseToPool(source);
        }
        SetRenderTextureOrientation(target);
        source = target;
    }
    // With no end filters, a forced intermediate still holds the picture, so it is copied to the
    // destination. An opaque-only chain without filters copies nothing.
    if (filters.empty() && !opaqueOnly && force)
        Graphics::Blit(s_Chain.source, finalDestination);
    // If nothing was written, the final target stays the render texture that was active when the
    // chain began.
    if (!filters.empty() || (!opaqueOnly && force))
        m_FinalTarget = finalDestination;
    ReleaseTemporaries(used, opaqueOnly);
    s_Chain = saved;
}

void ImageFilters::DoRender(RenderLoop& loop, RenderTexture* target, bool opaqueOnly)
{
    Camera& camera = loop.camera;
    ShaderPassContext& context = GetShaderPassContext();
    ExecuteCommandBuffersForEvent(camera.GetCommandBuffers(),
        opaqueOnly ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects, context);
    ImageFilters& filters = loop.imageFilters;
    const bool needsIntermediate = camera.NeedsIntermediateTarget();
    const bool hasFilters = !filters.IsEmpty();
    const bool direct = hasFilters && camera.RendersDirectlyToBackBuffer(needsIntermediate);
    if (direct)
    {
        // The camera drew straight onto the screen: the chain reads a copy.
        RenderTexture* first = opaqueOnly ? filters.GetCameraTarget() : filters.GetChainSourceTarget(false, 0);
        if (first != nullptr)
        {
            GetGfxDevice().BeginRenderTargetHint(0);
            const RectInt viewport = camera.GetScreenViewportRectInt();
            // Clamped to the texture's own size, so the grab never asks for more than it can hold.
            first->GrabPixels(viewport.x, viewport.y, std::min(viewport.width, first->GetWidth()),
                std::min(viewport.height, first->GetHeight()));
            SetRenderTextureOrientation(first);
        }
    }
    filters.RenderChain(target, needsIntermediate, opaqueOnly, direct, camera.IsHDREnabled());
    // Drawing after the opaque filters must continue on their result, so the camera is moved to
    // it. A camera drawing directly to the screen keeps its target.
    if (opaqueOnly && !direct)
        camera.SetCurrentTargetTexture(filters.GetAfterOpaqueTarget());
    ExecuteCommandBuffersForEvent(camera.GetCommandBuffers(),
        opaqueOnly ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects, context);
}

bool ImageFilters::IsInChain()
{
    return s_Chain.inChain;
}

RenderTexture* ImageFilters::GetChainSource()
{
    return s_Chain.source;
}

RenderTexture* ImageFilters::GetChainDestination()
{
    return s_Chain.destination;
}
