/*
 * Reads any PNG form into 8-bit RGBA rows, top first, and writes such rows back to a PNG. Both
 * functions follow one course: open the file, create libpng's two structs, set a jump target for
 * its errors, do the work, then release everything in a tail reached on success and failure alike.
 */
#include "PngImage.h"

#include <png.h>

#include <cstdio>

namespace
{
// Always answers false, so a caller can print the reason and fail in one return.
bool Refuse(const std::string& message)
{
    std::fprintf(stderr, "render-reference: %s\n", message.c_str());
    return false;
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
    // If either struct could not be created, info is null and the work is skipped. A later libpng
    // error lands here with a nonzero value and leaves ok false.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_read_info(png, info);
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        // Brings the row layout up to date with the conversions above, which leave four bytes a
        // pixel.
        png_read_update_info(png, info);
        image.width = int(png_get_image_width(png, info));
        image.height = int(png_get_image_height(png, info));
        image.rgba.assign(size_t(image.width) * size_t(image.height) * 4, 0);
        std::vector<png_bytep> rows(size_t(image.height));
        for (int y = 0; y < image.height; ++y)
            rows[size_t(y)] = image.rgba.data() + size_t(y) * size_t(image.width) * 4;
        png_read_image(png, rows.data());
        ok = true;
    }
    // libpng takes null for a struct that was never created.
    png_destroy_read_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr, nullptr);
    std::fclose(file);
    return ok || Refuse(path + " is no PNG picture");
}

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
        // The file is not interlaced, so one pass over the rows writes it all.
        for (int y = 0; y < image.height; ++y)
            png_write_row(png, const_cast<png_bytep>(image.rgba.data() + size_t(y) * size_t(image.width) * 4));
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
    // The file is closed even after an error, and a failed close makes the write a failure.
    return std::fclose(file) == 0 && ok;
}
