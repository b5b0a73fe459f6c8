// Compressed texture levels arrive from files with any bytes and any length.
// The decoders and the region decode must read only the level and write only
// the destination, whatever the format, size and request.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Graphics/TextureDecompression.h"

namespace
{
constexpr size_t kHeaderBytes = 7;
}

// Header: format, width - 1, height - 1 (each up to 64), then the region's x,
// y, width and height; the rest is the level, its length passed as its size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeaderBytes)
        return 0;
    const TextureFormat format = data[0] % 64;
    const int width = 1 + data[1] % 64, height = 1 + data[2] % 64;
    const int x = data[3] % 80 - 8, y = data[4] % 80 - 8, regionWidth = data[5] % 72, regionHeight = data[6] % 72;
    // A copy of exactly the level's length, so reading past it is caught.
    const std::vector<uint8_t> level(data + kHeaderBytes, data + size);

    std::vector<uint8_t> destination(static_cast<size_t>(width) * height * 4);
    DecompressNativeTextureFormat(format, width, height, level.data(), width, height, destination.data(), level.size());
    // A destination of another shape than the image.
    const int otherWidth = 1 + data[5] % 70, otherHeight = 1 + data[6] % 70;
    std::vector<uint8_t> other(static_cast<size_t>(otherWidth) * otherHeight * 4);
    DecompressNativeTextureFormat(format, width, height, level.data(), otherWidth, otherHeight, other.data(), level.size());

    const DecodedRegion region =
        DecodeCompressedRegion(level.data(), width, height, format, x, y, regionWidth, regionHeight, level.size());
    if (region.pixels != nullptr)
    {
        // Touch the whole buffer the region claims to hold.
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < static_cast<size_t>(region.width) * region.height * 4; ++i)
            sum = sum + region.pixels[i];
        FreeWithLabel(region.pixels, kMemTempAlloc);
    }
    return 0;
}
