/*
 * Builds PNG and JPEG files in memory as byte vectors and reads PNGs back into RGBA. MakePNG turns
 * packed samples into row pointers and passes them to WritePNGRows, while libpng hands each
 * finished piece of the file to AppendBytes, which grows the caller's vector. FlatJPEG fills a
 * picture with one colour and goes through MakeJPEG. A PNG that fails to write comes back as an
 * empty vector, and one that fails to read as a DecodedPNG of size 0×0.
 */
#pragma once

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>
#include <jpeglib.h>

// Image files written straight through libpng and libjpeg, independently of
// the engine's encoders, so decoding tests check against the libraries.
namespace ImageFileFixtures
{
struct PNGOptions
{
    int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    int bitDepth = 8;
    bool interlaced = false;
    double gamma = 0.0;  // 0: no gAMA chunk
    std::vector<png_color> palette;
    std::vector<png_byte> transparency;  // tRNS alpha per palette entry
};

inline void AppendBytes(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline void FlushNothing(png_structp) {}

// `rows` hold packed samples in the file's own layout, top row first.
inline bool WritePNGRows(png_structp png, png_infop info, std::vector<uint8_t>* out, int width,
    const PNGOptions& options, std::vector<png_bytep>& rows)
{
    // libpng reports an error by jumping back here, which makes the function return false. The
    // vectors belong to MakePNG, so the jump skips no destructor of this function.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, out, &AppendBytes, &FlushNothing);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(rows.size()), options.bitDepth, options.colourType,
        options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    if (!options.palette.empty())
        png_set_PLTE(png, info, options.palette.data(), int(options.palette.size()));
    if (!options.transparency.empty())
        png_set_tRNS(png, info, options.transparency.data(), int(options.transparency.size()), nullptr);
    if (options.gamma > 0.0)
        png_set_gAMA(png, info, options.gamma);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

inline std::vector<uint8_t> MakePNG(int width, int height, const std::vector<uint8_t>& packed,
    const PNGOptions& options = PNGOptions())
{
    std::vector<uint8_t> out;
    // The stride comes from the data, not from colour type and bit depth, so `packed` must divide
    // evenly by a non-zero height. Eight 1-bit pixels in one row are one byte, giving a stride of
    // 1.
    const size_t rowBytes = packed.size() / size_t(height);
    std::vector<png_bytep> rows;
    for (int y = 0; y < height; ++y)
        rows.push_back(const_cast<png_bytep>(packed.data() + size_t(y) * rowBytes));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!WritePNGRows(png, info, &out, width, options, rows))
        out.clear();
    png_destroy_write_struct(&png, &info);
    return out;
}

// RGB rows, top row first.
inline std::vector<uint8_t> MakeJPEG(int width, int height, const std::vector<uint8_t>& rgb, int quality = 95)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    std::memset(&info, 0, sizeof(info));
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; the quality follows
    // because the defaults would overwrite its tables.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < height; ++y)
    {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + size_t(y) * size_t(width) * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    // With a null buffer passed in, jpeg_mem_dest allocates one that jpeg_destroy_compress leaves
    // to the caller, so it is freed here after the copy.
    free(buffer);
    return bytes;
}

inline std::vector<uint8_t> FlatJPEG(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> rgb;
    for (int i = 0; i < width * height; ++i)
        rgb.insert(rgb.end(), {r, g, b});
    return MakeJPEG(width, height, rgb);
}

struct DecodedPNG
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // top row first
};

// Reads any PNG as RGBA through libpng's simplified reader.
inline DecodedPNG ReadPNG(const uint8_t* bytes, size_t size)
{
    DecodedPNG decoded;
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, size))
        return decoded;
    // The format must be chosen after the header is read and before PNG_IMAGE_SIZE, which computes
    // the buffer size from it.
    image.format = PNG_FORMAT_RGBA;
    decoded.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr))
    {
        decoded.rgba.clear();
        return decoded;
    }
    decoded.width = int(image.width);
    decoded.height = int(image.height);
    return decoded;
}
} // namespace ImageFileFixtures
