/*
 * Times three pairs of cases, in which an engine call and its plain counterpart work on the same
 * generated bytes. Pattern makes those bytes, and EncodedFile turns them into one PNG that both
 * decoding cases read, so the engine's encoder has to work before either of them measures
 * anything. The libpng cases keep their setjmp in WriteDirect and ReadDirect, apart from the
 * timing loops, and reach memory through small callbacks instead of files. Output buffers of the
 * pixel read and decoding cases are allocated once before the loop, while both encoding cases
 * build a new output in each round.
 */
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Graphics/ImageDecoder.h"
#include "Runtime/Graphics/ImageEncoding.h"
#include "Runtime/Graphics/ImageReference.h"
#include "Runtime/Graphics/PixelAccess.h"

// Pixel reads, PNG encoding and PNG decoding, each beside the library or
// plain copy underneath, over images built before timing.

namespace
{
constexpr int kReadSize = 1024;
constexpr int kFileSize = 512;

// Fills byte i with the low eight bits of i * 7, XORed with i >> 9. Byte 1 is 7, while byte 513 is
// 7 ^ 1 = 6. Without the shifted term all rows of a 512-wide image would be equal, because a row
// is 2048 bytes and 2048 * 7 is a multiple of 256.
std::vector<uint8_t> Pattern(int width, int height)
{
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t((i * 7) ^ (i >> 9));
    return rgba;
}

// ---- GetPixels32 of an RGBA32 mip, against copying its bytes.
void BM_GetPixels32(benchmark::State& state)
{
    const std::vector<uint8_t> pixels = Pattern(kReadSize, kReadSize);
    std::vector<ColorRGBA32> out(size_t(kReadSize) * kReadSize);
    for (auto _ : state)
    {
        GetImagePixels32(pixels.data(), kReadSize, kReadSize, kTexFormatRGBA32, 0, 0, kReadSize, kReadSize, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_GetPixels32);

void BM_GetPixels32ReferenceMemcpy(benchmark::State& state)
{
    const std::vector<uint8_t> pixels = Pattern(kReadSize, kReadSize);
    std::vector<ColorRGBA32> out(size_t(kReadSize) * kReadSize);
    for (auto _ : state)
    {
        std::memcpy(out.data(), pixels.data(), pixels.size());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_GetPixels32ReferenceMemcpy);

// ---- PNG encoding through the engine, against libpng's writer at the same level.
void BM_EncodePNG(benchmark::State& state)
{
    std::vector<uint8_t> pixels = Pattern(kFileSize, kFileSize);
    const ImageReference image(kFileSize, kFileSize, kFileSize * 4, kTexFormatRGBA32, pixels.data());
    for (auto _ : state)
    {
        // Created inside the loop, so the output's allocation and growth count towards the time,
        // as they do for the vector in the libpng case.
        dynamic_array<uint8_t> out(kMemTempAlloc);
        EncodeImageToPNG(image, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_EncodePNG);

void AppendToVector(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Passing null instead would select libpng's default flush, which takes the io pointer for a
// FILE*, and here it is a vector.
void FlushNothing(png_structp) {}

bool WriteDirect(png_structp png, png_infop info, std::vector<uint8_t>* out, const uint8_t* pixels)
{
    // libpng reports an error by jumping back here, where setjmp then returns non-zero. The
    // vectors live in the caller's frame, so the jump skips none of their destructors, and the
    // caller destroys the png structs on both outcomes.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, out, &AppendToVector, &FlushNothing);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, kFileSize, kFileSize, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The last row in memory is written first and so becomes the top of the picture. The row table
    // of the libpng decoding case turns the order back.
    for (int row = kFileSize - 1; row >= 0; --row)
        png_write_row(png, pixels + size_t(row) * kFileSize * 4);
    png_write_end(png, nullptr);
    return true;
}

void BM_EncodePNGReferenceLibpng(benchmark::State& state)
{
    const std::vector<uint8_t> pixels = Pattern(kFileSize, kFileSize);
    for (auto _ : state)
    {
        std::vector<uint8_t> out;
        out.reserve(4096);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        WriteDirect(png, info, &out, pixels.data());
        png_destroy_write_struct(&png, &info);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_EncodePNGReferenceLibpng);

// ---- PNG decoding through the engine's decoder, against libpng's own read.
std::vector<uint8_t> EncodedFile()
{
    std::vector<uint8_t> pixels = Pattern(kFileSize, kFileSize);
    const ImageReference image(kFileSize, kFileSize, kFileSize * 4, kTexFormatRGBA32, pixels.data());
    dynamic_array<uint8_t> out(kMemTempAlloc);
    EncodeImageToPNG(image, out);
    // Copies the bytes into a vector, since the temporary array is released on return.
    return std::vector<uint8_t>(out.begin(), out.end());
}

void BM_LoadPNG(benchmark::State& state)
{
    const std::vector<uint8_t> file = EncodedFile();
    std::vector<uint8_t> pixels(size_t(kFileSize) * kFileSize * 4);
    for (auto _ : state)
    {
        PngDecoder decoder;
        decoder.SetSource(file.data(), file.size());
        decoder.Decode(pixels.data(), kFileSize * 4, true, kTexFormatARGB32);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_LoadPNG);

// A read cursor over the file's bytes, which it does not own. ReadFromMemory moves it forward, so
// each decode needs a new one.
struct MemorySource
{
    const uint8_t* bytes;
    size_t left;
};

void ReadFromMemory(png_structp png, png_bytep data, size_t length)
{
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (length > source->left)
        png_error(png, "short");
    std::memcpy(data, source->bytes, length);
    source->bytes += length;
    source->left -= length;
}

bool ReadDirect(png_structp png, png_infop info, MemorySource* source, std::vector<png_bytep>& rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, source, &ReadFromMemory);
    png_read_info(png, info);
    // Delivers alpha before the colours, to match the ARGB32 the engine's decoder is asked for. It
    // has to come before png_read_update_info, which applies the requested transformations to the
    // row layout.
    png_set_swap_alpha(png);
    png_read_update_info(png, info);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return true;
}

void BM_LoadPNGReferenceLibpng(benchmark::State& state)
{
    const std::vector<uint8_t> file = EncodedFile();
    std::vector<uint8_t> pixels(size_t(kFileSize) * kFileSize * 4);
    // File row i lands in memory row 511 - i, so row 0 starts at byte 511 * 2048 = 1046528. The
    // table is built once because the pixel buffer never moves.
    std::vector<png_bytep> rows(kFileSize);
    for (int i = 0; i < kFileSize; ++i)
        rows[size_t(i)] = pixels.data() + size_t(kFileSize - 1 - i) * kFileSize * 4;
    for (auto _ : state)
    {
        MemorySource source{file.data(), file.size()};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        ReadDirect(png, info, &source, rows);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_LoadPNGReferenceLibpng);
} // namespace
