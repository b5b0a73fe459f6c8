/*
 * Resamples images with stb_image_resize and builds mip chains by repeated halving. A high-quality
 * blit first chooses a format the library can read, then converts the source, the destination or
 * both through temporary images around one resample. The library is compiled into this unit with
 * its allocations redirected to the engine's memory labels. Mip building does not use the library:
 * it relies on bilinear blits and averages slice pairs itself.
 */
#include "Runtime/Graphics/ImageResize.h"

#include <algorithm>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Graphics/ImageBlitter.h"

namespace
{
// The resampler's working memory is temporary: it lives only inside one call.
struct ResampleAllocation
{
    MemoryLabel label;
};
const ResampleAllocation kResampleAllocation = {kMemTempAlloc};

// Callers of the library outside this file may pass no context: temporary memory then too.
MemoryLabel LabelOf(void* context)
{
    // Allocation and release both take their label from here, so a block is freed under the label
    // it was allocated with as long as the library passes the same context.
    return context != nullptr ? static_cast<const ResampleAllocation*>(context)->label : kMemTempAlloc;
}

void* ResampleAllocate(size_t size, void* context)
{
    return AllocateWithLabel(size, 16, LabelOf(context), kAllocateOptionNone, __FILE__, __LINE__);
}

void ResampleFree(void* ptr, void* context)
{
    if (ptr != nullptr)
        FreeWithLabel(ptr, LabelOf(context));
}
}

// Both macros must be defined before the include below; otherwise the library falls back to its
// own malloc and free.
#define STBIR_MALLOC(size, context) ResampleAllocate(size, context)
#define STBIR_FREE(ptr, context) ResampleFree(ptr, context)
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

namespace
{
// alphaChannel is the position of alpha among a pixel's channels, 0 for ARGB order and 3 for RGBA
// order. It must agree with the format's memory layout, or the library weights colour by the wrong
// channel.
struct WorkingFormat
{
    TextureFormat format;
    stbir_datatype type;
    int channels;
    int alphaChannel;
};

// The order decides the result, because ChooseWorkingFormat takes the first entry that matches
// either image. Moving an entry changes which conversions happen.
constexpr WorkingFormat kWorkingFormats[] = {
    {kTexFormatAlpha8, STBIR_TYPE_UINT8, 1, 0},
    {kTexFormatRGB24, STBIR_TYPE_UINT8, 3, STBIR_ALPHA_CHANNEL_NONE},
    {kTexFormatBGR24, STBIR_TYPE_UINT8, 3, STBIR_ALPHA_CHANNEL_NONE},
    {kTexFormatRGBA32, STBIR_TYPE_UINT8, 4, 3},
    {kTexFormatBGRA32, STBIR_TYPE_UINT8, 4, 3},
    {kTexFormatARGB32, STBIR_TYPE_UINT8, 4, 0},
    {kTexFormatRGBFloat, STBIR_TYPE_FLOAT, 3, STBIR_ALPHA_CHANNEL_NONE},
    {kTexFormatARGBFloat, STBIR_TYPE_FLOAT, 4, 0},
    {kTexFormatRGBAFloat, STBIR_TYPE_FLOAT, 4, 3},
};

const WorkingFormat* FindWorkingFormat(TextureFormat format)
{
    for (const WorkingFormat& w : kWorkingFormats)
        if (w.format == format)
            return &w;
    return nullptr;
}

// The packed formats the library cannot read resample in their widened form.
TextureFormat FallbackFormat(TextureFormat source, TextureFormat destination)
{
    static constexpr TextureFormat kFallbacks[][2] = {
        {kTexFormatARGB4444, kTexFormatARGB32}, {kTexFormatRGBA4444, kTexFormatRGBA32}, {kTexFormatRGB565, kTexFormatRGB24}};
    for (const auto& f : kFallbacks)
        if (source == f[0] || destination == f[0])
            return f[1];
    return 0;
}

// Table order wins over the roles of the images: RGBA32 to RGB24 works in RGB24, so alpha is
// dropped before resampling. ARGB4444 to RGB565 matches no entry and falls back to ARGB32. Null
// means that neither step found a format.
const WorkingFormat* ChooseWorkingFormat(TextureFormat source, TextureFormat destination)
{
    for (const WorkingFormat& w : kWorkingFormats)
        if (w.format == source || w.format == destination)
            return &w;
    return FindWorkingFormat(FallbackFormat(source, destination));
}

// Chosen per axis: going from 100×50 to 50×100 uses Mitchell horizontally and the B-spline
// vertically. An unchanged size also takes the B-spline.
stbir_filter FilterFor(int source, int destination)
{
    return destination < source ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
}

// Both images are in `w`.
void Resample(ImageReference& destination, const ImageReference& source, const WorkingFormat& w)
{
    // The 0 after the alpha channel is the flags argument: without the premultiplied flag, the
    // library weights colour by alpha itself and divides it out again afterwards.
    stbir_resize(source.GetImageData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(),
        destination.GetImageData(), destination.GetWidth(), destination.GetHeight(), destination.GetRowBytes(), w.type,
        w.channels, w.alphaChannel, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
        FilterFor(source.GetWidth(), destination.GetWidth()), FilterFor(source.GetHeight(), destination.GetHeight()),
        STBIR_COLORSPACE_LINEAR, const_cast<ResampleAllocation*>(&kResampleAllocation));
}
}

void BlitImageHighQuality(ImageReference& destination, const ImageReference& source)
{
    if (!source.IsValid() || !destination.IsValid())
        return;
    const WorkingFormat* w = ChooseWorkingFormat(source.GetFormat(), destination.GetFormat());
    if (w == nullptr)
        return;
    const bool sourceInW = source.GetFormat() == w->format, destinationInW = destination.GetFormat() == w->format;
    if (sourceInW && destinationInW)
    {
        Resample(destination, source, *w);
    }
    else if (sourceInW)
    {
        ImageData resampled(destination.GetWidth(), destination.GetHeight(), w->format);
        Resample(resampled, source, *w);
        BlitImage(destination, resampled, kBlitModeCopy);
    }
    else if (destinationInW)
    {
        ImageData converted(source.GetWidth(), source.GetHeight(), w->format);
        BlitImage(converted, source, kBlitModeCopy);
        Resample(destination, converted, *w);
    }
    else
    {
        // Only a fallback format leads here, since a format found in the table belongs to at least
        // one of the images. Both temporary images are needed because neither end can be read or
        // written directly.
        ImageData converted(source.GetWidth(), source.GetHeight(), w->format);
        ImageData resampled(destination.GetWidth(), destination.GetHeight(), w->format);
        BlitImage(converted, source, kBlitModeCopy);
        Resample(resampled, converted, *w);
        BlitImage(destination, resampled, kBlitModeCopy);
    }
}

void BuildMipLevels(uint8_t* pixels, int width, int height, int depth, TextureFormat format)
{
    const int levels = CalculateMipMapCount3D(width, height, depth);
    const int bpp = TextureFormatBytesPerPixel(format);
    uint8_t* current = pixels;
    int w = width, h = height, d = depth;
    uint8_t* scratch = nullptr;
    // Each pass reads one level and writes the next, so level 0 must be filled beforehand and the
    // last level is never a source. Sizes halve rounding down but stay at least 1: 5×3 becomes
    // 2×1, then 1×1.
    for (int level = 0; level < levels - 1; ++level)
    {
        const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1), nd = std::max(d / 2, 1);
        const size_t sliceBytes = static_cast<size_t>(w) * h * bpp;
        const size_t nextSliceBytes = static_cast<size_t>(nw) * nh * bpp;
        // The next level starts right after all slices of this one: for 8×4 with 4 bytes per pixel
        // and depth 1, that is 128 bytes on.
        uint8_t* next = current + sliceBytes * d;
        if (d < 2)
        {
            const ImageReference from(w, h, w * bpp, format, current);
            ImageReference to(nw, nh, nw * bpp, format, next);
            BlitImage(to, from, kBlitModeBilinear);
        }
        else
        {
            // Allocated once, at the first level with several slices. Later levels have slices no
            // larger than this one, so they reuse it. For a 2×2 result at 4 bytes per pixel it
            // takes 4 × (1 + 4) = 20 bytes, one pixel more than the slice.
            if (scratch == nullptr)
                scratch = static_cast<uint8_t*>(AllocateWithLabel(
                    static_cast<size_t>(bpp) * (1 + static_cast<size_t>(nw) * nh), 16, kMemTempAlloc, 0, __FILE__, __LINE__));
            // Target slice s comes from source slices 2s and 2s + 1. With depth 5 two slices are
            // made, from 0 and 1 and from 2 and 3; slice 4 is not read.
            for (int s = 0; s < nd; ++s)
            {
                uint8_t* target = next + nextSliceBytes * s;
                const ImageReference even(w, h, w * bpp, format, current + sliceBytes * (2 * s));
                const ImageReference odd(w, h, w * bpp, format, current + sliceBytes * (2 * s + 1));
                ImageReference to(nw, nh, nw * bpp, format, target);
                ImageReference half(nw, nh, nw * bpp, format, scratch);
                BlitImage(to, even, kBlitModeBilinear);
                BlitImage(half, odd, kBlitModeBilinear);
                // The sum is formed as int, so 255 + 255 does not wrap, and the shift rounds down:
                // 10 and 13 give 11.
                for (size_t i = 0; i < nextSliceBytes; ++i)
                    target[i] = static_cast<uint8_t>((target[i] + scratch[i]) >> 1);
            }
        }
        current = next;
        w = nw;
        h = nh;
        d = nd;
    }
    if (scratch != nullptr)
        FreeWithLabel(scratch, kMemTempAlloc);
}
