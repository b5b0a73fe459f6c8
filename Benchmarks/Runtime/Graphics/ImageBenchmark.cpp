/*
 * Times image blits and texture decoding, pairing each engine call with a reference that runs on
 * identically built input. Blit cases fill a source and a destination from fixed byte patterns,
 * then overwrite the same destination on every iteration. Decoding cases prepare their compressed
 * blocks before the loop and write four bytes per pixel into a reused output. Each loop hands its
 * output pointer to DoNotOptimize, so the compiler has to treat the results as used. The
 * references range from plain memory copies, which do no decoding, to a per-pixel converter and
 * direct library calls.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <astcenc.h>
#include <stb_image_resize.h>

#include "Runtime/Graphics/ImageBlitter.h"
#include "Runtime/Graphics/TextureDecompression.h"

// Each case beside a reference doing the same work in the same run, over
// 1024 × 1024 images built before timing.

namespace
{
constexpr int kSize = 1024;

// Owns the pixels that its view points at. A copied Buffer would have a view still pointing into
// the original's storage, so instances are used in place and passed on by their view.
struct Buffer
{
    std::vector<uint8_t> bytes;
    ImageReference view;

    Buffer(int width, int height, int rowBytes, TextureFormat format, uint8_t seed)
        : bytes(static_cast<size_t>(rowBytes) * height)
    {
        // A repeatable pattern. The i * 7 part repeats every 256 bytes, and i >> 12 shifts it by
        // one every 4,096 bytes: with seed 1, byte 0 is 1 and byte 4096 is 2.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 12));
        view = ImageReference(width, height, rowBytes, format, bytes.data());
    }
};

// ---- Same-format copy across differing rowBytes, against a memcpy of the rows.
void BM_BlitSameFormat(benchmark::State& state)
{
    // Rows hold 4,096 bytes of pixels but lie 4,160 bytes apart here and 4,224 in the destination,
    // so one copy of the whole block would misplace every row after the first.
    Buffer source(kSize, kSize, kSize * 4 + 64, kTexFormatRGBA32, 1);
    Buffer destination(kSize, kSize, kSize * 4 + 128, kTexFormatRGBA32, 2);
    for (auto _ : state)
    {
        BlitImage(destination.view, source.view, kBlitModeCopy);
        benchmark::DoNotOptimize(destination.bytes.data());
    }
}
BENCHMARK(BM_BlitSameFormat);

void BM_BlitSameFormatReferenceMemcpy(benchmark::State& state)
{
    Buffer source(kSize, kSize, kSize * 4 + 64, kTexFormatRGBA32, 1);
    Buffer destination(kSize, kSize, kSize * 4 + 128, kTexFormatRGBA32, 2);
    for (auto _ : state)
    {
        // Copies the pixels of each row and leaves the padding alone.
        for (int y = 0; y < kSize; ++y)
            std::memcpy(destination.view.GetRowPtr(y), source.view.GetRowPtr(y), kSize * 4);
        benchmark::DoNotOptimize(destination.bytes.data());
    }
}
BENCHMARK(BM_BlitSameFormatReferenceMemcpy);

// ---- Conversion, against a naive loop that looks up both formats' channel
// descriptors for every pixel.
struct NaiveChannel
{
    int bits, shift;
};
struct NaiveDescriptor
{
    TextureFormat format;
    int bytes;
    NaiveChannel a, r, g, b;
};
// Channels are listed as alpha, red, green, blue, whatever their order in memory. Shifts apply to
// the pixel loaded as a little-endian integer, so red in RGBA32, the first byte, has shift 0.
const NaiveDescriptor kNaiveDescriptors[] = {
    {kTexFormatRGBA32, 4, {8, 24}, {8, 0}, {8, 8}, {8, 16}},
    {kTexFormatRGB565, 2, {0, 0}, {5, 11}, {6, 5}, {5, 0}},
    {kTexFormatARGB4444, 2, {4, 12}, {4, 8}, {4, 4}, {4, 0}},
};

const NaiveDescriptor& FindDescriptor(TextureFormat format)
{
    for (const NaiveDescriptor& d : kNaiveDescriptors)
        if (d.format == format)
            return d;
    // A format outside the table is treated as RGBA32; the conversions registered below use only
    // listed formats.
    return kNaiveDescriptors[0];
}

// Widens a channel to 8 bits by repeating its bits downwards, so that full scale stays full scale.
// A 5-bit 22 (10110) becomes 176, then gains 176 >> 5 = 5, giving 181.
uint32_t NaiveRead(const NaiveChannel& c, uint32_t pixel, uint32_t missing)
{
    // Besides supplying the default, this return keeps a zero width out of the loop below, whose
    // step would then never advance.
    if (c.bits == 0)
        return missing;
    const uint32_t v = (pixel >> c.shift) & ((1u << c.bits) - 1);
    uint32_t wide = 0;
    for (int filled = 0; filled < 8; filled += c.bits)
        wide |= (v << (8 - c.bits)) >> filled;
    return wide & 0xFF;
}

// Keeps the top bits of an 8-bit value without rounding: 181 in a 5-bit channel at shift 11
// becomes 22 << 11. The value must not exceed 255, or it would spill into neighbouring channels.
uint32_t NaiveWrite(const NaiveChannel& c, uint32_t value)
{
    return c.bits == 0 ? 0 : (value >> (8 - c.bits)) << c.shift;
}

void NaiveConvert(const ImageReference& source, ImageReference& destination)
{
    for (int y = 0; y < source.GetHeight(); ++y)
        for (int x = 0; x < source.GetWidth(); ++x)
        {
            const NaiveDescriptor& s = FindDescriptor(source.GetFormat());
            const NaiveDescriptor& d = FindDescriptor(destination.GetFormat());
            // Cleared first because a two-byte format fills only the low half on a little-endian
            // machine.
            uint32_t pixel = 0;
            std::memcpy(&pixel, source.GetRowPtr(y) + x * s.bytes, s.bytes);
            // A source without alpha reads as opaque, while missing colours read as black.
            const uint32_t a = NaiveRead(s.a, pixel, 255), r = NaiveRead(s.r, pixel, 0);
            const uint32_t g = NaiveRead(s.g, pixel, 0), b = NaiveRead(s.b, pixel, 0);
            const uint32_t out = NaiveWrite(d.a, a) | NaiveWrite(d.r, r) | NaiveWrite(d.g, g) | NaiveWrite(d.b, b);
            std::memcpy(destination.GetRowPtr(y) + x * d.bytes, &out, d.bytes);
        }
}

template<TextureFormat kFrom, TextureFormat kTo>
void BM_BlitConvert(benchmark::State& state)
{
    // Rows are tightly packed on both sides, as NaiveConvert and BlitImage both go by the view's
    // row pointers or stride.
    Buffer source(kSize, kSize, kSize * TextureFormatBytesPerPixel(kFrom), kFrom, 3);
    Buffer destination(kSize, kSize, kSize * TextureFormatBytesPerPixel(kTo), kTo, 4);
    for (auto _ : state)
    {
        BlitImage(destination.view, source.view, kBlitModeCopy);
        benchmark::DoNotOptimize(destination.bytes.data());
    }
}

template<TextureFormat kFrom, TextureFormat kTo>
void BM_BlitConvertReferenceNaive(benchmark::State& state)
{
    Buffer source(kSize, kSize, kSize * TextureFormatBytesPerPixel(kFrom), kFrom, 3);
    Buffer destination(kSize, kSize, kSize * TextureFormatBytesPerPixel(kTo), kTo, 4);
    for (auto _ : state)
    {
        NaiveConvert(source.view, destination.view);
        benchmark::DoNotOptimize(destination.bytes.data());
    }
}
BENCHMARK(BM_BlitConvert<kTexFormatRGBA32, kTexFormatRGB565>)->Name("BM_BlitConvert/RGBA32_RGB565");
BENCHMARK(BM_BlitConvertReferenceNaive<kTexFormatRGBA32, kTexFormatRGB565>)->Name("BM_BlitConvertReferenceNaive/RGBA32_RGB565");
BENCHMARK(BM_BlitConvert<kTexFormatARGB4444, kTexFormatRGBA32>)->Name("BM_BlitConvert/ARGB4444_RGBA32");
BENCHMARK(BM_BlitConvertReferenceNaive<kTexFormatARGB4444, kTexFormatRGBA32>)->Name("BM_BlitConvertReferenceNaive/ARGB4444_RGBA32");

// ---- Bilinear halving, against the resampler's triangle filter.
void BM_BlitBilinear(benchmark::State& state)
{
    Buffer source(kSize, kSize, kSize * 4, kTexFormatRGBA32, 5);
    // The row size is 512 pixels of four bytes, which equals kSize * 2.
    Buffer destination(kSize / 2, kSize / 2, kSize * 2, kTexFormatRGBA32, 6);
    for (auto _ : state)
    {
        BlitImage(destination.view, source.view, kBlitModeBilinear);
        benchmark::DoNotOptimize(destination.bytes.data());
    }
}
BENCHMARK(BM_BlitBilinear);

void BM_BlitBilinearReferenceStbirTriangle(benchmark::State& state)
{
    Buffer source(kSize, kSize, kSize * 4, kTexFormatRGBA32, 5);
    Buffer destination(kSize / 2, kSize / 2, kSize * 2, kTexFormatRGBA32, 6);
    for (auto _ : state)
    {
        // Four channels with alpha at index 3 and no flags, so the resampler weights colour by
        // alpha. The linear colour space avoids any sRGB conversion.
        stbir_resize(source.bytes.data(), kSize, kSize, kSize * 4, destination.bytes.data(), kSize / 2, kSize / 2,
            kSize * 2, STBIR_TYPE_UINT8, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE,
            STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::DoNotOptimize(destination.bytes.data());
    }
}
BENCHMARK(BM_BlitBilinearReferenceStbirTriangle);

// ---- ASTC 4×4 through the engine's decoder, against the library called directly.
const std::vector<uint8_t>& EncodedASTC()
{
    static const std::vector<uint8_t> s_Blocks = [] {
        astcenc_config config;
        astcenc_config_init(ASTCENC_PRF_LDR, 4, 4, 1, ASTCENC_PRE_FASTEST, 0, &config);
        astcenc_context* context = nullptr;
        astcenc_context_alloc(&config, 1, &context);
        Buffer texels(kSize, kSize, kSize * 4, kTexFormatRGBA32, 7);
        void* slices[] = {texels.bytes.data()};
        astcenc_image image = {kSize, kSize, 1, ASTCENC_TYPE_U8, slices};
        const astcenc_swizzle swizzle = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
        // Each 4 × 4 block takes 16 bytes: 256 × 256 blocks make 1 MiB, one byte per pixel.
        std::vector<uint8_t> blocks(static_cast<size_t>(kSize / 4) * (kSize / 4) * 16);
        astcenc_compress_image(context, &image, &swizzle, blocks.data(), blocks.size(), 0);
        astcenc_context_free(context);
        return blocks;
    }();
    return s_Blocks;
}

void BM_DecodeASTC4x4(benchmark::State& state)
{
    const std::vector<uint8_t>& blocks = EncodedASTC();
    std::vector<uint8_t> out(static_cast<size_t>(kSize) * kSize * 4);
    // The codec's context is set up on first use, as the reference's is before its loop.
    DecompressNativeTextureFormat(kTexFormatASTC_RGBA_4x4, 4, 4, blocks.data(), 4, 4, out.data(), blocks.size());
    for (auto _ : state)
    {
        DecompressNativeTextureFormat(kTexFormatASTC_RGBA_4x4, kSize, kSize, blocks.data(), kSize, kSize, out.data(),
            blocks.size());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_DecodeASTC4x4);

void BM_DecodeASTC4x4ReferenceLibrary(benchmark::State& state)
{
    const std::vector<uint8_t>& blocks = EncodedASTC();
    std::vector<uint8_t> out(static_cast<size_t>(kSize) * kSize * 4);
    astcenc_config config;
    // This context can only decompress, unlike the one in EncodedASTC, which has to compress.
    astcenc_config_init(ASTCENC_PRF_LDR, 4, 4, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config);
    astcenc_context* context = nullptr;
    astcenc_context_alloc(&config, 1, &context);
    // The image refers to the output vector's storage, so decoding writes straight into it.
    void* slices[] = {out.data()};
    astcenc_image image = {kSize, kSize, 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle swizzle = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    for (auto _ : state)
    {
        astcenc_decompress_image(context, blocks.data(), blocks.size(), &image, &swizzle, 0);
        astcenc_decompress_reset(context);
        benchmark::DoNotOptimize(out.data());
    }
    astcenc_context_free(context);
}
BENCHMARK(BM_DecodeASTC4x4ReferenceLibrary);

// ---- ETC2 RGB decoding, against a memcpy of its output.
std::vector<uint8_t> ETC2Level()
{
    std::vector<uint8_t> blocks(static_cast<size_t>(kSize / 4) * (kSize / 4) * 8);
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = static_cast<uint8_t>(i * 37 + (i >> 9));
    return blocks;
}

void BM_DecodeETC2(benchmark::State& state)
{
    const std::vector<uint8_t> blocks = ETC2Level();
    std::vector<uint8_t> out(static_cast<size_t>(kSize) * kSize * 4);
    for (auto _ : state)
    {
        DecompressNativeTextureFormat(kTexFormatETC2_RGB, kSize, kSize, blocks.data(), kSize, kSize, out.data(), blocks.size());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_DecodeETC2);

// Copies the 4 MiB that the decoder would produce, a yardstick for the cost of writing the output
// alone.
void BM_DecodeETC2ReferenceMemcpy(benchmark::State& state)
{
    std::vector<uint8_t> from(static_cast<size_t>(kSize) * kSize * 4, 1), out(from.size());
    for (auto _ : state)
    {
        std::memcpy(out.data(), from.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_DecodeETC2ReferenceMemcpy);
}
