#include <cstddef>
#include <cstdint>
#include <vector>

#include <png.h>

// libpng's decode of untrusted bytes as image loading runs it: header first, a
// refusal of images too large to be real textures, then the pixels as RGBA.
namespace
{
constexpr png_uint_32 kMaxPixels = 4096 * 4096;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
    {
        png_image_free(&image);
        return 0;
    }
    if (image.width == 0 || image.height == 0 || image.width > kMaxPixels / image.height)
    {
        png_image_free(&image);
        return 0;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
    {
        // Touch the result so a short write by the decoder shows up under ASan.
        volatile uint8_t sum = 0;
        for (uint8_t value : pixels)
            sum = static_cast<uint8_t>(sum + value);
    }
    png_image_free(&image);
    return 0;
}
