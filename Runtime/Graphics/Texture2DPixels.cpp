// CPU pixel access of 2D textures and cube-map faces: single pixels,
// rectangles, bilinear samples and read-back from the active render target.
#include <algorithm>
#include <vector>

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ImageBlitter.h"
#include "Runtime/Graphics/ImageReference.h"
#include "Runtime/Graphics/PixelAccess.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
const char* const kNotReadableMessage = "Texture '%s' is not readable, the texture memory can not be accessed from "
                                        "scripts. You can make the texture readable in the Texture Import Settings.";

void LogPixelsError(const EngineString& message, int32_t instanceID)
{
    LogString(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, instanceID);
}

// Formats ReadPixels accepts as a destination. Alpha8 depends on the renderer: it passes on OpenGL
// ES and Metal and is refused elsewhere.
bool IsReadPixelsFormat(TextureFormat format, GfxDeviceRenderer renderer)
{
    switch (format)
    {
        case kTexFormatRGB24: case kTexFormatARGB32: case kTexFormatARGBFloat: case kTexFormatRGBAHalf:
        case kTexFormatRGBAFloat: return true;
        case kTexFormatAlpha8:
            return IsGfxRendererOpenGLES(renderer) || renderer == kGfxRendererMetal;
        default: return false;
    }
}

// One level of one image of the texture's pixels, compressed ones included.
struct MipView
{
    // Points into the texture's storage without owning it, so a view must not be kept across
    // anything that replaces that storage, such as UnshareTextureData or InitTexture.
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    TextureFormat format = 0;
};
} // namespace

// Decides by whether pixels are present and the size is positive. m_IsReadable only selects the
// message, so a texture marked unreadable still passes while it holds its CPU copy. Messages go
// through LogStringOnce because scripts may call the pixel functions in a loop.
bool Texture2D::CheckReadable() const
{
    if (m_TexData != nullptr && m_TexData->GetData() != nullptr && m_Width > 0 && m_Height > 0)
        return true;
    const int32_t id = GetInstanceID();
    if (m_TexData != nullptr && m_TexData->GetData() != nullptr)
        LogStringOnce(FormatString("Texture '%s' is degenerate (dimensions %dx%d)", GetName(), m_Width, m_Height).c_str(),
            kLogModeError, id);
    else if (m_IsReadable)
        LogStringOnce(FormatString("Texture '%s' has no data", GetName()).c_str(), kLogModeError, id);
    else
        LogStringOnce(FormatString(kNotReadableMessage, GetName()).c_str(), kLogModeError, id);
    return false;
}

namespace
{
// Also covers a texture without data, for which no index is valid.
bool ValidImageIndex(const SharedTextureData* data, int imageIndex)
{
    return data != nullptr && imageIndex >= 0 && imageIndex < data->GetImageCount();
}

// Checks nothing itself: callers must first have made sure that there are pixels and that both
// indices are in range. Sides are halved per level and stop at 1, so mip 7 of a 256 × 64 image is
// 2 × 1, as 64 >> 7 would be 0.
MipView ViewMip(SharedTextureData& data, int imageIndex, int mipLevel)
{
    MipView view;
    view.width = std::max(1, data.GetWidth() >> mipLevel);
    view.height = std::max(1, data.GetHeight() >> mipLevel);
    // The format comes from the data being viewed, so it matches the bytes even if the texture's
    // stored format field differs.
    view.format = data.GetFormat();
    view.pixels = data.GetData() + data.GetMipOffset(imageIndex, mipLevel);
    return view;
}

// Upper bound for the error messages: 5 for a cube map's six faces, -1 when there is no data.
int LastImageIndex(const SharedTextureData* data)
{
    return (data != nullptr ? data->GetImageCount() : 0) - 1;
}
} // namespace

// Writes to mip 0 only; lower mips keep their old content until they are rebuilt.
void Texture2D::SetPixel(int imageIndex, int x, int y, const ColorRGBAf& colour)
{
    if (!CheckReadable())
        return;
    if (!ValidImageIndex(m_TexData, imageIndex))
    {
        LogPixelsError(FormatString("SetPixel called on an undefined image (valid values are 0 - %d",
                           LastImageIndex(m_TexData)),
            GetInstanceID());
        return;
    }
    ImageReference image;
    // GetImageReference gives no view of compressed pixels, so this failure usually means the
    // format cannot be written. The message is chosen by format to tell that case from the others.
    if (!GetImageReference(&image, imageIndex, 0))
    {
        LogPixelsError(IsCompressedTextureFormat(GetTextureFormat()) ? kPixelWriteFormatMessage
                                                                     : "Unable to retrieve image reference",
            GetInstanceID());
        return;
    }
    SetImagePixel(image, x, y, m_TextureSettings.m_WrapMode == 1, colour);
}

void Texture2D::SetPixels(int x, int y, int width, int height, int64_t colourCount, const ColorRGBAf* colours,
    int mipLevel, int imageIndex)
{
    // An empty rectangle returns before the readability check, so it logs nothing even on an
    // unreadable texture.
    if (width == 0 || height == 0 || !CheckReadable())
        return;
    if (mipLevel < 0 || mipLevel >= m_MipCount)
    {
        LogPixelsError("Invalid mip level", GetInstanceID());
        return;
    }
    if (!ValidImageIndex(m_TexData, imageIndex))
    {
        LogPixelsError(FormatString("SetPixels called on an undefined image (valid values are 0 - %d",
                           LastImageIndex(m_TexData)),
            GetInstanceID());
        return;
    }
    // The view must be taken after this call. Unsharing can give the texture new storage, and a
    // view made earlier would write into the copy the device may hold.
    UnshareTextureData();
    const MipView mip = ViewMip(*m_TexData, imageIndex, mipLevel);
    // `colourCount` travels with the rectangle so that the array's length is known where the
    // colours are consumed. The raw view is passed instead of an ImageReference, so compressed
    // formats reach this call too.
    SetImagePixels(mip.pixels, mip.width, mip.height, mip.format, x, y, width, height, colourCount, colours);
}

// Samples mip 0 only and returns opaque white when the texture cannot be read or the image index
// is invalid, so callers get a usable colour in either case.
ColorRGBAf Texture2D::GetPixelBilinear(int imageIndex, float u, float v)
{
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    if (!CheckReadable())
        return white;
    if (!ValidImageIndex(m_TexData, imageIndex))
    {
        LogPixelsError(FormatString("GetPixelBilinear called on an undefined image (valid values are 0 - %d",
                           LastImageIndex(m_TexData)),
            GetInstanceID());
        return white;
    }
    const MipView mip = ViewMip(*m_TexData, imageIndex, 0);
    ColorRGBAf colour;
    SampleImageBilinear(colour, mip.pixels, mip.width, mip.height, mip.format, m_TextureSettings.m_WrapMode == 1, u, v);
    return colour;
}

namespace
{
// The checks GetPixels and GetPixels32 share; false with the reason logged.
bool CheckPixelsRead(const SharedTextureData* data, int mipLevel, int mipCount, int imageIndex, int32_t id)
{
    // The mip count is an exclusive bound: with 9 levels, 0 to 8 are accepted.
    if (mipLevel < 0 || mipLevel >= mipCount)
    {
        LogPixelsError("Invalid mip level", id);
        return false;
    }
    if (!ValidImageIndex(data, imageIndex))
    {
        LogPixelsError(
            FormatString("GetPixels called on an undefined image (valid values are 0 - %d", LastImageIndex(data)), id);
        return false;
    }
    return true;
}
} // namespace

// An empty rectangle succeeds without touching `out` or checking the texture. Reading needs no
// UnshareTextureData, since shared pixels are not changed. `out` must have room for width × height
// colours.
bool Texture2D::GetPixels(int x, int y, int width, int height, int mipLevel, ColorRGBAf* out, int imageIndex)
{
    if (width == 0 || height == 0)
        return true;
    if (!CheckReadable() || !CheckPixelsRead(m_TexData, mipLevel, m_MipCount, imageIndex, GetInstanceID()))
        return false;
    const MipView mip = ViewMip(*m_TexData, imageIndex, mipLevel);
    return GetImagePixels(mip.pixels, mip.width, mip.height, mip.format, x, y, width, height, out);
}

// Same order of checks as GetPixels, with the result delivered as four bytes per pixel instead of
// floats.
bool Texture2D::GetPixels32(int x, int y, int width, int height, int mipLevel, ColorRGBA32* out, int imageIndex)
{
    if (width == 0 || height == 0)
        return true;
    if (!CheckReadable() || !CheckPixelsRead(m_TexData, mipLevel, m_MipCount, imageIndex, GetInstanceID()))
        return false;
    const MipView mip = ViewMip(*m_TexData, imageIndex, mipLevel);
    return GetImagePixels32(mip.pixels, mip.width, mip.height, mip.format, x, y, width, height, out);
}

void Texture2D::SetPixels32(int mipLevel, const ColorRGBA32* colours, int64_t colourCount)
{
    ImageReference image;
    if (colours == nullptr || !GetImageReference(&image, 0, mipLevel))
        return;
    // The array must cover the whole level exactly: mip 1 of a 256 × 128 texture is 128 × 64 and
    // takes 8192 colours. A different count leaves the level unchanged.
    if (colourCount != int64_t(image.GetWidth()) * image.GetHeight())
        return;
    // Wraps the caller's array as an RGBA32 image without copying, so the blitter can convert it
    // to the texture's format. The const_cast only satisfies the constructor; the array serves as
    // the blit's source.
    const ImageReference source(image.GetWidth(), image.GetHeight(), image.GetWidth() * 4, kTexFormatRGBA32,
        const_cast<ColorRGBA32*>(colours));
    BlitImage(image, source, 0);
}

void Texture2D::ReadPixels(int imageIndex, int sourceX, int sourceY, int width, int height, int destinationX,
    int destinationY, bool flip, bool recalculateMipMaps)
{
    const int32_t id = GetInstanceID();
    if (destinationX < 0 || destinationY < 0 || destinationX >= GetDataWidth() || destinationY >= GetDataHeight())
    {
        LogPixelsError("Trying to read pixels out of bounds", id);
        return;
    }
    if (width < 0 || height < 0)
    {
        LogPixelsError("Negative read pixels rectangle width|height", id);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    // This check only logs and the read still goes ahead, unlike the checks around it.
    if (!device.IsInsideFrame() && device.GetActiveRenderColorSurface(0) == device.GetBackBufferColorSurface())
        LogPixelsError("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.",
            id);
    if (!ValidImageIndex(m_TexData, imageIndex))
    {
        LogPixelsError(FormatString("ReadPixels called on undefined image %d (valid values are 0 - %d", imageIndex,
                           LastImageIndex(m_TexData)),
            id);
        return;
    }
    if (!IsReadPixelsFormat(GetTextureFormat(), device.GetRenderer()))
    {
        LogPixelsError("Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf", id);
        return;
    }
    ImageReference image;
    if (!GetImageReference(&image, imageIndex, 0))
    {
        LogPixelsError("Unable to retrieve image reference", id);
        return;
    }
    // Cuts off the part left of the target: sourceX = -3 with width 10 becomes sourceX = 0 with
    // width 7. The same is done below for rows.
    if (sourceX < 0)
    {
        width += sourceX;
        sourceX = 0;
    }
    if (sourceY < 0)
    {
        height += sourceY;
        sourceY = 0;
    }
    // Limits the rectangle to what fits behind the destination corner: in a 256 wide texture with
    // destinationX = 200, at most 56 columns remain. The corner was checked above, so these limits
    // are at least 1.
    width = std::min(width, GetDataWidth() - destinationX);
    height = std::min(height, GetDataHeight() - destinationY);
    // A source rectangle entirely left of or below the target clips to nothing.
    if (width <= 0 || height <= 0)
        return;

    // The device reads bytes; the blitter converts them into the texture's format.
    std::vector<ColorRGBA32, stl_allocator<ColorRGBA32, kMemTempAlloc>> read(size_t(width) * size_t(height));
    // The device fills the temporary buffer, not the texture, so a failed read leaves the
    // texture's pixels as they were.
    if (!device.ReadPixels(sourceX, sourceY, width, height, read.data()))
        return;
    const ImageReference readImage(width, height, width * 4, kTexFormatRGBA32, read.data());
    // The clipped image is a view of the same pixels, so the blit and the flip below change the
    // texture itself, but only inside the destination rectangle.
    ImageReference target = image.ClipImage(destinationX, destinationY, width, height);
    BlitImage(target, readImage, 0);
    if (flip)
        target.FlipRows();
    // Comes last so that the mips are built from the final, possibly flipped, pixels.
    if (recalculateMipMaps && HasMipMap())
        RebuildMipMap();
}
