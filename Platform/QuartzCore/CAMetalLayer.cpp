/*
 * Hands out reference-counted drawables from a fixed ring and records what was presented. The ring
 * owns one reference to each drawable and NextDrawable adds one for the caller, so a count of 1
 * means free. Present reports back to the layer through the drawable's layer pointer, which is
 * cleared when the ring lets the drawable go.
 */
#include "Platform/QuartzCore/CAMetalLayer.h"

#include "Platform/Metal/MTLTexture.h"

CAMetalDrawable::CAMetalDrawable(CAMetalLayer* layer, MTLTexture* texture) : m_Layer(layer), m_Texture(texture)
{
}

CAMetalDrawable::~CAMetalDrawable()
{
    // The drawable owns the reference its texture was created with.
    if (m_Texture != nullptr)
        m_Texture->Release();
}

void CAMetalDrawable::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void CAMetalDrawable::Present()
{
    ++m_Presents;
    if (m_Layer != nullptr)
    {
        ++m_Layer->m_Presents;
        m_Layer->m_LastPresented = this;
    }
}

CAMetalLayer::~CAMetalLayer()
{
    DropRing();
}

void CAMetalLayer::SetBackgroundColor(float red, float green, float blue, float alpha)
{
    m_Background[0] = red;
    m_Background[1] = green;
    m_Background[2] = blue;
    m_Background[3] = alpha;
}

void CAMetalLayer::SetDrawableSize(int width, int height)
{
    if (width == m_DrawableWidth && height == m_DrawableHeight)
        return;
    m_DrawableWidth = width;
    m_DrawableHeight = height;
    // Drawables of the old size are not handed out again.
    DropRing();
}

void CAMetalLayer::DropRing()
{
    for (CAMetalDrawable*& drawable : m_Ring)
    {
        if (drawable == nullptr)
            continue;
        // A holder keeps its drawable; it only no longer belongs to the layer.
        if (m_LastPresented == drawable)
            m_LastPresented = nullptr;
        // Cleared before the release, as a holder may keep the drawable longer than the layer
        // lives; a later Present then counts on the drawable alone.
        drawable->m_Layer = nullptr;
        drawable->Release();
        drawable = nullptr;
    }
}

CAMetalDrawable* CAMetalLayer::NextDrawable()
{
    if (m_AnswerNone || m_DrawableWidth <= 0 || m_DrawableHeight <= 0)
        return nullptr;
    for (int tried = 0; tried < kRingSize; ++tried)
    {
        CAMetalDrawable*& slot = m_Ring[m_Next];
        m_Next = (m_Next + 1) % kRingSize;
        // Only the pixel format is compared: a change of size has already emptied the ring.
        const bool stale = slot != nullptr && slot->m_Texture != nullptr &&
                           slot->m_Texture->GetPixelFormat() != m_PixelFormat;
        if (slot != nullptr && slot->m_References.load() == 1 && (stale || (slot->m_Texture == nullptr) != m_WithoutTexture))
        {
            slot->m_Layer = nullptr;
            slot->Release();
            slot = nullptr;
        }
        if (slot == nullptr)
        {
            MTLTexture* texture = m_WithoutTexture ? nullptr
                                                   : MTLTexture::Create(MTLTextureDescriptor::Texture2D(
                                                         m_PixelFormat, m_DrawableWidth, m_DrawableHeight, false));
            slot = new CAMetalDrawable(this, texture);
        }
        // A new drawable starts at 1, the ring's own reference, so it passes too. A held one is
        // skipped and the next slot is tried, up to three in all.
        if (slot->m_References.load() == 1)
        {
            slot->Retain();
            return slot;
        }
    }
    return nullptr;
}
