/*
 * Writes the store page and its close button into the output folder. The page is copied byte for
 * byte from the source tree, while the button is computed pixel by pixel, encoded to PNG in memory
 * and then written. Both are ready before the first write, so an unreadable page or a failed
 * encoding leaves the folder untouched.
 */
#include "Tools/PlayerDataBuilder/StoreResources.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include <png.h>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"

namespace
{
constexpr int kCloseButtonPixels = 88;

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (out.good())
        return true;
    LogError(FormatString("player-data-builder: cannot write \"%s\"", path.c_str()));
    return false;
}

// libpng hands over the file in pieces; the string set with png_set_write_fn gathers them in
// order.
void AppendToString(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
}

std::vector<uint8_t> DrawCloseButton(int size)
{
    // All zero is fully transparent, which is what pixels outside the disc keep.
    std::vector<uint8_t> rgba(size_t(size) * size_t(size) * 4, 0);
    // The middle of the pixel grid: 43.5 for 88 pixels, between pixels 43 and 44, so the picture
    // is symmetrical.
    const double centre = (size - 1) / 2.0;
    const double radius = size * 0.42;
    // Limits the cross to a square around the centre. At 88 pixels the radius is 36.96 and the arm
    // 18.48, so the cross's far corners lie about 26.1 from the centre, inside the disc.
    const double arm = radius * 0.5;
    // Half a bar's width: a pixel lies |dx - dy| / sqrt(2) from a diagonal, hence the factor
    // sqrt(2) in the test below.
    const double stroke = size * 0.06;
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            const double dx = x - centre;
            const double dy = y - centre;
            uint8_t* pixel = &rgba[(size_t(y) * size_t(size) + size_t(x)) * 4];
            if (std::hypot(dx, dy) > radius)
                continue;
            // The cross: within the stroke of either diagonal, inside the arms.
            const bool onCross = std::max(std::fabs(dx), std::fabs(dy)) <= arm &&
                                 (std::fabs(dx - dy) <= stroke * std::sqrt(2.0) ||
                                     std::fabs(dx + dy) <= stroke * std::sqrt(2.0));
            const uint8_t shade = onCross ? 255 : 20;
            pixel[0] = shade;
            pixel[1] = shade;
            pixel[2] = shade;
            pixel[3] = onCross ? 255 : 190;
        }
    }
    return rgba;
}

bool EncodePng(const std::vector<uint8_t>& rgba, int width, int height, std::string& out)
{
    // The rows are passed on as bare pointers, so the buffer must hold exactly four bytes per
    // pixel.
    if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    // An error in a libpng call below jumps back here with a nonzero value, and both structs are
    // freed in this one place. The jump runs no destructors, so the code below must not hold C++
    // objects that need them.
    if (info == nullptr || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    out.clear();
    png_set_write_fn(png, &out, &AppendToString, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgba.data() + size_t(y) * size_t(width) * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WriteStoreResources(const char* outFolder)
{
    const std::string folder = outFolder;
    std::ifstream page(std::string(KEMRA_STORE_SOURCE_DIR) + "/offline.html", std::ios::binary);
    const std::string html((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    // A page that cannot be opened also reads as empty, so one test covers both cases.
    if (html.empty())
    {
        LogError("player-data-builder: cannot read the store's offline page \"" KEMRA_STORE_SOURCE_DIR
                 "/offline.html\"");
        return false;
    }
    std::string png;
    if (!EncodePng(DrawCloseButton(kCloseButtonPixels), kCloseButtonPixels, kCloseButtonPixels, png))
    {
        LogError("player-data-builder: cannot encode the store's close button");
        return false;
    }
    // The button is written only once the page has been.
    return WriteBytes(folder + "/offline.html", html) && WriteBytes(folder + "/wqk_close_button.png", png);
}
