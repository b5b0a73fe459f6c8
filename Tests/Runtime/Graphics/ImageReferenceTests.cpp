/*
 * Checks image views, owned image storage, clipping, flipping and copying between images, and the
 * decode vectors for lightmap formats. Most tests loop over a table of literal inputs and expected
 * results, with formats given as plain numbers. The storage tests compare the manager's request
 * count and the heap bytes in use before and after an ImageData lives, so both readings must
 * bracket just the object under test.
 */
#include "Runtime/Graphics/ImageReference.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <malloc.h>

#include <gtest/gtest.h>

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Graphics/TextureDecodeValues.h"

namespace
{
// The NewDelete label's allocator keeps no byte counters: a test counts the
// requests the manager saw and the heap bytes in use instead.
uint64_t Requests()
{
    return GetMemoryManager().GetAllocationRequestCount();
}

size_t HeapBytesInUse()
{
    // This counts bytes in use in the C library's heap for the whole process, so an allocation
    // that is still held between two readings would shift the result.
    return mallinfo2().uordblks;
}

// True when `pixels` is one NewDelete block of at least `bytes` (the system
// heap rounds the block up to its own granularity).
bool IsNewDeleteBlockOf(const void* pixels, size_t bytes)
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemNewDelete);
    // Contains is asked first, so the size is read only for a pointer the allocator claims. The
    // upper bound rejects a block that is far too large: for 80 bytes, sizes 80 to 111 pass.
    return allocator->Contains(pixels) && allocator->GetPtrSize(pixels) >= bytes && allocator->GetPtrSize(pixels) < bytes + 32;
}

// Values wrap after 255. The flip test uses at most 64 bytes, so there every byte is different and
// its origin can be told from its value.
std::vector<uint8_t> Numbered(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}
}

TEST(ImageReferenceTests, ViewsOfFormatsWithoutPixelsAreEmpty)
{
    uint8_t pixels[64] = {};
    // A zero width or height, format 0, a negative format and formats 9, 10 and 22 give an empty
    // view. The unknown number 1000 is still kept, so validity is not a check that the format is a
    // known one.
    const struct { int width, height; TextureFormat format; bool keeps; } cases[] = {
        {4, 4, 10, false}, {4, 4, 9, false}, {4, 4, 22, false}, {0, 4, 4, false}, {4, 0, 4, false},
        {4, 4, 0, false}, {4, 4, -4, false}, {4, 4, 1000, true}, {1, 1, 23, true}, {4, 4, 4, true}, {2, 2, 21, true}};
    for (const auto& c : cases)
    {
        const ImageReference view(c.width, c.height, 16, c.format, pixels);
        // Even an empty view must report the size, row bytes and format it was given, as the
        // checks after this one run for every case.
        EXPECT_EQ(view.IsValid(), c.keeps) << c.format;
        EXPECT_EQ(view.GetWidth(), c.width);
        EXPECT_EQ(view.GetHeight(), c.height);
        EXPECT_EQ(view.GetRowBytes(), 16);
        EXPECT_EQ(view.GetFormat(), c.format);
    }
    // With 8-byte pointers this leaves room for one pointer and four 4-byte values, and nothing
    // more.
    EXPECT_EQ(sizeof(ImageReference), 24u);
}

TEST(ImageReferenceTests, ImageDataTakesOneLabelledBlockWithSlack)
{
    // The expected size is the pixel bytes plus 16 of slack: 4 * 4 * 4 + 16 = 80. A 0 means
    // invalid, with no request made at all. The last case has a pixel count that fits in 31 bits,
    // but at 16 bytes each it needs 25,600,000,000.
    const struct { int width, height; TextureFormat format; size_t bytes; } cases[] = {
        {4, 4, 4, 80}, {4, 4, 12, 0}, {3, 5, 3, 16 + 45}, {2, 2, 20, 16 + 64}, {0, 4, 4, 0},
        // Storage beyond 31 bits is an invalid description.
        {40000, 40000, 20, 0}};
    for (const auto& c : cases)
    {
        const uint64_t requests = Requests();
        const size_t heap = HeapBytesInUse();
        {
            // The inner braces destroy the image before the heap is read again, so the last check
            // covers the release of its block.
            ImageData image(c.width, c.height, c.format);
            EXPECT_EQ(Requests() - requests, c.bytes != 0 ? 1u : 0u) << c.width << "x" << c.height << " format " << c.format;
            EXPECT_EQ(image.IsValid(), c.bytes != 0);
            if (image.IsValid())
            {
                EXPECT_TRUE(IsNewDeleteBlockOf(image.GetImageData(), c.bytes)) << c.width << "x" << c.height;
                EXPECT_EQ(reinterpret_cast<uintptr_t>(image.GetImageData()) % 16, 0u);
                // Rows are packed without padding, so a width of 3 at 3 bytes a pixel gives 9,
                // although the block itself starts on a 16-byte boundary.
                EXPECT_EQ(image.GetRowBytes(), c.width * TextureFormatBytesPerPixel(c.format));
            }
        }
        EXPECT_EQ(HeapBytesInUse(), heap);
    }
}

TEST(ImageReferenceTests, ReallocateKeepsStorageThatIsLargeEnough)
{
    // The image starts with 64 bytes of pixels. A 2×8 image of 4 bytes a pixel needs the same 64
    // and keeps the block, and 8×8 needs 256 and cannot. The 16 bytes of the last two cases fit,
    // but are kept only when an exact size is not asked for.
    const struct { int width, height; TextureFormat format; bool exact, keeps; } cases[] = {
        {2, 8, 4, false, true}, {2, 8, 4, true, true}, {8, 8, 4, false, false}, {4, 4, 1, false, true},
        {4, 4, 1, true, false}};
    for (const auto& c : cases)
    {
        ImageData image(4, 4, 4);
        const uint8_t* before = image.GetImageData();
        image.Reallocate(c.width, c.height, c.format, c.exact);
        ASSERT_TRUE(image.IsValid());
        EXPECT_EQ(image.GetImageData() == before, c.keeps) << c.width << "x" << c.height << " format " << c.format;
        EXPECT_EQ(image.GetRowBytes(), c.width * TextureFormatBytesPerPixel(c.format));
    }
}

TEST(ImageReferenceTests, ReallocateToAnInvalidDescriptionFreesTheStorage)
{
    // Read before the image exists and compared while it is still alive, so an equal value means
    // that Reallocate freed the block, not the destructor.
    const size_t heap = HeapBytesInUse();
    ImageData image(4, 4, 4);
    EXPECT_TRUE(IsNewDeleteBlockOf(image.GetImageData(), 80));
    image.Reallocate(4, 4, 10, false);
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.GetImageData(), nullptr);
    EXPECT_EQ(image.GetFormat(), 10);
    EXPECT_EQ(HeapBytesInUse(), heap);
    // And it comes back when the description is valid again.
    image.Reallocate(2, 2, 4, false);
    EXPECT_TRUE(image.IsValid());
}

TEST(ImageReferenceTests, CopyFromAndReformatTakeThePixels)
{
    ImageData source(2, 2, 4);
    const uint8_t rgba[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::memcpy(source.GetImageData(), rgba, 16);
    ImageData copy;
    copy.CopyFrom(source, true);
    ASSERT_TRUE(copy.IsValid());
    EXPECT_EQ(std::memcmp(copy.GetImageData(), rgba, 16), 0);
    // Copying an image onto itself must leave the pixels intact, so the source may not be released
    // or overwritten before it is read.
    copy.CopyFrom(copy, true);
    EXPECT_EQ(std::memcmp(copy.GetImageData(), rgba, 16), 0);

    // Reformat from itself: RGBA32 to ARGB32 moves alpha first.
    source.Reformat(source, 2, 2, 5, 0);
    // Source and destination are the same object here, so the old pixels have to survive until the
    // conversion has read them.
    ASSERT_EQ(source.GetFormat(), 5);
    const uint8_t argb[16] = {4, 1, 2, 3, 8, 5, 6, 7, 12, 9, 10, 11, 16, 13, 14, 15};
    EXPECT_EQ(std::memcmp(source.GetImageData(), argb, 16), 0);
    // Same description: nothing changes.
    const uint8_t* storage = source.GetImageData();
    source.ReallocateIfChanged(2, 2, 5, 0);
    EXPECT_EQ(source.GetImageData(), storage);
    // A point-sampled 2×2 to 1×1 keeps the pixel at (1, 1).
    source.ReallocateIfChanged(1, 1, 5, 1);
    // Pixel (1, 1) is the fourth of the 2×2 image, bytes 12 to 15, which hold 16, 13, 14, 15.
    EXPECT_EQ(std::memcmp(source.GetImageData(), argb + 12, 4), 0);
}

TEST(ImageReferenceTests, ClipImageClampsTheOriginFirst)
{
    std::vector<uint8_t> pixels(20 * 20 * 4);
    const ImageReference image(20, 20, 80, 4, pixels.data());
    // A negative origin moves to 0 without shortening the size: x = -5 with width 10 still gives
    // 10 columns, not 5. Only then is the size cut at the far edge, so 15 + 10 in a 20-wide image
    // leaves 5. An origin beyond the edge or a negative size gives 0.
    const struct { int x, y, w, h, width, height, column, row; } cases[] = {
        {-5, 0, 10, 10, 10, 10, 0, 0}, {15, 15, 10, 10, 5, 5, 15, 15}, {30, 0, 4, 4, 0, 4, 0, 0},
        {2, 3, 4, 5, 4, 5, 2, 3}, {0, -100, 20, 20, 20, 20, 0, 0}, {5, 5, -3, 4, 0, 4, 0, 0}};
    for (const auto& c : cases)
    {
        const ImageReference clip = image.ClipImage(c.x, c.y, c.w, c.h);
        EXPECT_EQ(clip.GetWidth(), c.width) << c.x << "," << c.y;
        EXPECT_EQ(clip.GetHeight(), c.height) << c.x << "," << c.y;
        EXPECT_EQ(clip.GetRowBytes(), 80);
        EXPECT_EQ(clip.IsValid(), c.width > 0 && c.height > 0);
        if (clip.IsValid())
        {
            // The clip shares the parent's memory and keeps its stride of 80, so column 15 of row
            // 15 starts at 15 * 80 + 15 * 4 = 1260.
            EXPECT_EQ(clip.GetImageData(), pixels.data() + c.row * 80 + c.column * 4);
        }
    }
    const ImageReference empty(0, 0, 0, 4, nullptr);
    const ImageReference clip = empty.ClipImage(0, 0, 4, 4);
    EXPECT_FALSE(clip.IsValid());
    EXPECT_EQ(clip.GetWidth(), 0);
    EXPECT_EQ(clip.GetFormat(), 4);
}

TEST(ImageReferenceTests, FlipRowsSwapsRowsAndLeavesTheRest)
{
    // The first case has 8 used bytes in a row of 10, so 2 padding bytes must stay in place. The
    // cases also include a single row, which has no partner, and odd heights, where the middle row
    // stays.
    const struct { int width, height, rowBytes; TextureFormat format; } cases[] = {
        {2, 3, 10, 4}, {3, 1, 9, 3}, {2, 4, 16, 17}, {5, 2, 7, 1}, {1, 5, 12, 23}};
    for (const auto& c : cases)
    {
        std::vector<uint8_t> pixels = Numbered(static_cast<size_t>(c.rowBytes) * c.height);
        const std::vector<uint8_t> original = pixels;
        ImageReference image(c.width, c.height, c.rowBytes, c.format, pixels.data());
        image.FlipRows();
        const int used = c.width * TextureFormatBytesPerPixel(c.format);
        for (int y = 0; y < c.height; ++y)
            for (int b = 0; b < c.rowBytes; ++b)
            {
                // Used bytes come from the mirrored row and padding from the same row. With three
                // rows, row 0 takes from row 2 and row 1 from itself.
                const int from = b < used ? c.height - 1 - y : y;
                EXPECT_EQ(pixels[y * c.rowBytes + b], original[from * c.rowBytes + b])
                    << "format " << c.format << " row " << y << " byte " << b;
            }
    }
}

TEST(ImageReferenceTests, BlitImageRectCopiesTheOverlap)
{
    std::vector<uint8_t> source(10 * 10 * 4);
    // All four bytes of a pixel hold its index, y * 10 + x. The 100 pixels stay below 256, so a
    // copied value names the place it came from.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i / 4);
    std::vector<uint8_t> destination(4 * 4 * 4, 0xEE);
    const ImageReference from(10, 10, 40, 4, source.data());
    ImageReference to(4, 4, 16, 4, destination.data());
    // The offset is the source position of the destination's first pixel. From (-2, -2),
    // destination (2, 2) receives source (0, 0) and (3, 3) receives source (1, 1), which holds 11.
    // The first two rows and columns have no source and keep 0xEE.
    BlitImageRect(from, -2, -2, to);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const uint8_t expected = (x >= 2 && y >= 2) ? static_cast<uint8_t>((y - 2) * 10 + (x - 2)) : 0xEE;
            EXPECT_EQ(destination[(y * 4 + x) * 4], expected) << x << "," << y;
        }

    // No overlap: nothing changes; an offset inside converts too.
    std::vector<uint8_t> rgb(3 * 2 * 2, 0x11);
    ImageReference rgbView(2, 2, 6, 3, rgb.data());
    BlitImageRect(from, 20, 20, rgbView);
    EXPECT_EQ(rgb, std::vector<uint8_t>(12, 0x11));
    BlitImageRect(from, 3, 4, rgbView);
    EXPECT_EQ(rgb[0], 43);
    // Byte 9 starts the last of the four RGB pixels. It comes from source (4, 5), so it holds 5 *
    // 10 + 4 = 54.
    EXPECT_EQ(rgb[9], 54);
}

TEST(TextureDecodeValuesTests, DecodeVectorsByLightmapFormat)
{
    // For formats 1, 2, 5 and 7 the flag matters: 2 becomes 2^2.2 = 4.5947938 and 5 becomes 5^2.2
    // = 34.493244. Format 4 ignores it and is marked by z = -1. Formats 0 and 3 and the negative
    // number give the neutral 1, 0.01, 0.
    const struct { int format; bool srgb; float x, y, z; } cases[] = {
        {1, false, 2, 0.01f, 0}, {7, true, 4.5947938f, 0.01f, 0}, {2, false, 5, 1, 0}, {5, true, 34.493244f, 2.2f, 0},
        {4, false, 2, 0.01f, -1}, {4, true, 2, 0.01f, -1}, {0, true, 1, 0.01f, 0}, {3, false, 1, 0.01f, 0},
        {-1, true, 1, 0.01f, 0}};
    for (const auto& c : cases)
    {
        const Vector4f v = GetTextureDecodeValues(c.format, c.srgb);
        EXPECT_EQ(v.x, c.x) << c.format;
        EXPECT_EQ(v.y, c.y) << c.format;
        EXPECT_EQ(v.z, c.z) << c.format;
        EXPECT_EQ(v.w, 0.0f);
    }
}

TEST(TextureDecodeValuesTests, ForColorScalesByIntensity)
{
    // The intensity scales x alone: format 5 with 2 gives 5 * 2 = 10. Formats 4, 6 and 9 ignore
    // it. In the last case 0.02 lies on the straight part near black of the sRGB curve, hence the
    // division by 12.92.
    const struct { int format; bool srgb; float intensity, x, y, z; } cases[] = {
        {2, true, 1, 34.493244f, 2.2f, 0}, {9, false, 3, 1, 0.01f, 0}, {0, false, 0.5f, 0.5f, 0.01f, 0},
        {0, true, 1, 1, 0.01f, 0}, {1, false, 0.25f, 0.5f, 0.01f, 0}, {5, false, 2, 10, 1, 0}, {4, true, 7, 2, 0.01f, -1},
        {6, true, 2, 1, 0.01f, 0}, {0, true, 0.02f, 0.02f / 12.92f, 0.01f, 0}};
    for (const auto& c : cases)
    {
        const Vector4f v = GetTextureDecodeValuesForColor(c.format, c.srgb, c.intensity);
        EXPECT_FLOAT_EQ(v.x, c.x) << c.format << " " << c.intensity;
        EXPECT_FLOAT_EQ(v.y, c.y);
        EXPECT_FLOAT_EQ(v.z, c.z);
    }
    // The factor is applied before the conversion: 2 * 0.01 = 0.02, then 0.02 / 12.92 = 0.001548.
    // Converting the factor 2 separately to 2^2.2 would give about 0.00356.
    EXPECT_NEAR(GetTextureDecodeValuesForColor(1, true, 0.01f).x, 0.001548f, 1e-6f);
    EXPECT_NEAR(GetTextureDecodeValuesForColor(1, true, 1.0f).x, std::pow(2.0f, 2.2f), 1e-4f);
    // L(1) is exactly 1.
    EXPECT_EQ(GetTextureDecodeValuesForColor(0, true, 1.0f).x, 1.0f);
}
