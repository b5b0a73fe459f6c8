/*
 * Moves pictures between files and RGBA memory, and measures a screenshot against computed
 * colours. libpng and libjpeg both report errors by a long jump, so each reader and the writer set
 * a jump target before the calls that can fail, then release the library's objects and the file in
 * a tail that success and failure share. ComparePicture does no file work: it joins the checkers'
 * bottom-first pixel indices to the top-first rows that the readers store.
 */
#include "PictureFile.h"

#include "CheckerSupport.h"

#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <csetjmp>
#include <cstring>

namespace
{
// The manager must stay the first member: JPEGFail gets a pointer to it and casts that to the
// whole struct to reach the jump buffer.
struct JPEGErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Takes the place of libjpeg's default handler, which ends the process. libjpeg expects this
// function not to return.
void JPEGFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JPEGErrors*>(info->err)->jump, 1);
}

// libjpeg reports failures by long jump: nothing here owns anything.
bool ReadJPEGRows(FILE* file, jpeg_decompress_struct* info, JPEGErrors* errors, Image* image)
{
    // The handlers go in before the decompressor is created, because creating it can already fail.
    // jpeg_std_error fills in every handler, so the override has to follow it.
    info->err = jpeg_std_error(&errors->manager);
    errors->manager.error_exit = &JPEGFail;
    if (setjmp(errors->jump) != 0)
        return false;
    jpeg_create_decompress(info);
    jpeg_stdio_src(info, file);
    jpeg_read_header(info, TRUE);
    // Reading the header picks a default output format, so the choice has to fall between it and
    // the start of decompression. This format is a libjpeg-turbo extension.
    info->out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(info);
    image->width = int(info->output_width);
    image->height = int(info->output_height);
    image->rgba.assign(size_t(image->width) * size_t(image->height) * 4, 0);
    // jpeg_read_scanlines advances output_scanline itself, which both moves the row pointer and
    // ends the loop.
    while (info->output_scanline < info->output_height)
    {
        JSAMPROW row = image->rgba.data() + size_t(info->output_scanline) * size_t(image->width) * 4;
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    return true;
}
}

bool ReadPNG(const std::string& path, Image& image)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return Refuse("cannot open " + path);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // An error in any libpng call below returns here with a nonzero value, which skips the block
    // and leaves ok false.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_read_info(png, info);
        // Palettes and low bit depths are expanded, 16-bit channels cut to 8, grey spread to three
        // channels and a missing alpha filled with 255. Every form thus ends as the four bytes a
        // pixel that the buffer is sized for.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        // Must follow the transforms, so that libpng works out its rows for the converted layout.
        png_read_update_info(png, info);
        image.width = int(png_get_image_width(png, info));
        image.height = int(png_get_image_height(png, info));
        image.rgba.assign(size_t(image.width) * size_t(image.height) * 4, 0);
        // png_read_image takes all the rows at once, which lets it fill interlaced pictures over
        // several passes.
        std::vector<png_bytep> rows(size_t(image.height));
        for (int y = 0; y < image.height; ++y)
            rows[size_t(y)] = image.rgba.data() + size_t(y) * size_t(image.width) * 4;
        png_read_image(png, rows.data());
        ok = true;
    }
    png_destroy_read_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr, nullptr);
    std::fclose(file);
    return ok || Refuse(path + " is no PNG picture");
}

// Unlike the readers it prints nothing on failure, so telling the user is left to the caller. The
// image must hold width * height * 4 bytes.
bool WritePNG(const std::string& path, const Image& image)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGBA,
            PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < image.height; ++y)
            png_write_row(png, const_cast<png_bytep>(image.rgba.data() + size_t(y) * size_t(image.width) * 4));
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
    // Closing comes first so that it happens whatever ok says, and an error while flushing the
    // last bytes also counts as a failed write.
    return std::fclose(file) == 0 && ok;
}

bool ReadJPEG(const std::string& path, Image& image)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return Refuse("cannot open " + path);
    jpeg_decompress_struct info;
    // Zeroed so that the destroy call below finds no memory manager to free if creation itself
    // failed.
    std::memset(&info, 0, sizeof(info));
    JPEGErrors errors;
    const bool ok = ReadJPEGRows(file, &info, &errors, &image);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return ok || Refuse(path + " is no JPEG picture");
}

PictureComparison ComparePicture(const Image& shot, const std::function<void(size_t, double*)>& colourAt,
    const std::function<bool(size_t)>& skip, int tolerance)
{
    const int width = shot.width, height = shot.height;
    PictureComparison result;
    result.expected.width = width;
    result.expected.height = height;
    result.expected.rgba.assign(size_t(width) * size_t(height) * 4, 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            // Turns the bottom-first y into a stored row: in a picture 480 high, y 0 is row 479.
            const size_t row = size_t(height - 1 - y);
            const size_t at = (row * size_t(width) + size_t(x)) * 4;
            unsigned char* want = result.expected.rgba.data() + at;
            double rgb[3] = {0, 0, 0};
            colourAt(i, rgb);
            // Rounds to the nearest step, so 0.5 becomes 128.
            for (int k = 0; k < 3; ++k)
                want[k] = (unsigned char)std::lround(std::clamp(rgb[k], 0.0, 1.0) * 255.0);
            // Comes after the expected colour is stored, so skipped pixels still show in that
            // picture.
            if (skip(i))
                continue;
            ++result.compared;
            const unsigned char* got = shot.rgba.data() + at;
            bool same = true;
            for (int k = 0; k < 3; ++k)
                same = same && std::abs(int(got[k]) - int(want[k])) <= tolerance;
            // The count goes up for each differing pixel, while only the first eight are printed.
            if (!same && ++result.mismatched <= 8)
                std::fprintf(stderr, "render-reference: pixel (%d, %d) from the top left is (%d, %d, %d), expected (%d, %d, %d)\n",
                    x, int(row), got[0], got[1], got[2], want[0], want[1], want[2]);
        }
    return result;
}
