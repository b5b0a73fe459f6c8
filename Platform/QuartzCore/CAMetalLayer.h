#pragma once

#include <atomic>

#include "Platform/Metal/MTLCommandQueue.h"

class CAMetalLayer;
class MTLDevice;
class MTLTexture;

// One of a Metal layer's drawables: a texture of the layer's drawable size
// and pixel format that a command buffer presents.
// Thread safety: one thread at a time.
class CAMetalDrawable : public MTLDrawable
{
public:
    void Retain() override { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release() override;
    void Present() override;
    // Null when the layer was told to hand out drawables without textures.
    MTLTexture* GetTexture() const { return m_Texture; }
    CAMetalLayer* GetLayer() const { return m_Layer; }
    int GetPresentCount() const { return m_Presents; }

private:
    friend class CAMetalLayer;
    CAMetalDrawable(CAMetalLayer* layer, MTLTexture* texture);
    ~CAMetalDrawable() override;
    CAMetalLayer* m_Layer;
    MTLTexture* m_Texture;
    int m_Presents = 0;
    std::atomic<int> m_References{1};
};

// The layer a Metal view draws into: its settings and a ring of three
// drawables of the drawable size. A drawable is free again once nobody but
// the ring holds it; with all three held the layer answers none.
// Thread safety: main thread only.
class CAMetalLayer
{
public:
    CAMetalLayer() = default;
    ~CAMetalLayer();
    CAMetalLayer(const CAMetalLayer&) = delete;
    CAMetalLayer& operator=(const CAMetalLayer&) = delete;

    void SetDevice(MTLDevice* device) { m_Device = device; }
    MTLDevice* GetDevice() const { return m_Device; }
    void SetPixelFormat(int format) { m_PixelFormat = format; }
    int GetPixelFormat() const { return m_PixelFormat; }
    void SetFramebufferOnly(bool only) { m_FramebufferOnly = only; }
    bool IsFramebufferOnly() const { return m_FramebufferOnly; }
    void SetPresentsWithTransaction(bool presents) { m_PresentsWithTransaction = presents; }
    bool GetPresentsWithTransaction() const { return m_PresentsWithTransaction; }
    void SetDrawsAsynchronously(bool drawsAsynchronously) { m_DrawsAsynchronously = drawsAsynchronously; }
    bool GetDrawsAsynchronously() const { return m_DrawsAsynchronously; }
    void SetBackgroundColor(float red, float green, float blue, float alpha);
    const float* GetBackgroundColor() const { return m_Background; }
    void SetDrawableSize(int width, int height);
    int GetDrawableWidth() const { return m_DrawableWidth; }
    int GetDrawableHeight() const { return m_DrawableHeight; }

    // The next free drawable with a reference for the caller, or null.
    CAMetalDrawable* NextDrawable();
    int GetPresentCount() const { return m_Presents; }
    const CAMetalDrawable* GetLastPresented() const { return m_LastPresented; }

    // For tests: no drawables at all, or drawables without textures.
    void SetAnswersNoDrawableForTesting(bool none) { m_AnswerNone = none; }
    void SetDrawablesWithoutTextureForTesting(bool without) { m_WithoutTexture = without; }

private:
    friend class CAMetalDrawable;
    static constexpr int kRingSize = 3;
    void DropRing();

    MTLDevice* m_Device = nullptr;
    int m_PixelFormat = 80;
    bool m_FramebufferOnly = true;
    bool m_PresentsWithTransaction = false;
    bool m_DrawsAsynchronously = false;
    float m_Background[4] = {};
    int m_DrawableWidth = 0;
    int m_DrawableHeight = 0;
    CAMetalDrawable* m_Ring[kRingSize] = {};
    int m_Next = 0;
    int m_Presents = 0;
    const CAMetalDrawable* m_LastPresented = nullptr;
    bool m_AnswerNone = false;
    bool m_WithoutTexture = false;
};
