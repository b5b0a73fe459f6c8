#pragma once

#include <cstdint>
#include <vector>

// What a context draws a layer's picture into: the layer's pixel size, its
// drawable properties, and the image the context presented last (RGBA8 rows,
// bottom row first, as GL reads them). The window system's layer carries one;
// tests make their own.
// Thread safety: the thread of the context that stores into it.
class EAGLDrawable
{
public:
    // The colour formats of the drawable properties.
    enum ColorFormat
    {
        kColorFormatRGBA8 = 0,
        kColorFormatRGB565 = 1,
    };

    EAGLDrawable() = default;
    virtual ~EAGLDrawable() = default;
    EAGLDrawable(const EAGLDrawable&) = delete;
    EAGLDrawable& operator=(const EAGLDrawable&) = delete;

    // The storage a context allocates for the drawable has this size.
    void SetPixelSize(int width, int height)
    {
        m_PixelWidth = width;
        m_PixelHeight = height;
    }
    int GetPixelWidth() const { return m_PixelWidth; }
    int GetPixelHeight() const { return m_PixelHeight; }

    void SetOpaque(bool opaque) { m_Opaque = opaque; }
    bool IsOpaque() const { return m_Opaque; }
    void SetDrawableProperties(bool retainedBacking, int colorFormat)
    {
        m_RetainedBacking = retainedBacking;
        m_ColorFormat = colorFormat;
    }
    bool GetRetainedBacking() const { return m_RetainedBacking; }
    int GetColorFormat() const { return m_ColorFormat; }

    // The picture a context presented; empty before the first present.
    const std::vector<uint8_t>& GetPresentedImage() const { return m_Presented; }
    int GetPresentedWidth() const { return m_PresentedWidth; }
    int GetPresentedHeight() const { return m_PresentedHeight; }
    int GetPresentCount() const { return m_PresentCount; }
    // Kept by the context's present; a window system may show it too.
    virtual void OnPresented(std::vector<uint8_t>&& rgba, int width, int height)
    {
        m_Presented = std::move(rgba);
        m_PresentedWidth = width;
        m_PresentedHeight = height;
        ++m_PresentCount;
    }

private:
    int m_PixelWidth = 0;
    int m_PixelHeight = 0;
    bool m_Opaque = false;
    bool m_RetainedBacking = true;
    int m_ColorFormat = kColorFormatRGBA8;
    std::vector<uint8_t> m_Presented;
    int m_PresentedWidth = 0;
    int m_PresentedHeight = 0;
    int m_PresentCount = 0;
};
