#include "Runtime/Graphics/GraphicsHelper.h"

#include <algorithm>
#include <cstring>

namespace
{
size_t BytesPerBlock(TextureFormat format)
{
    switch (format)
    {
        case 10: case 34: case 35: case 41: case 42: case 45: case 46:
            return 8;
        default:
            return 16;
    }
}

int BlockEdge(TextureFormat format)
{
    return IsASTCTextureFormat(format) ? GetASTCBlockSize(format) : 4;
}

size_t BlocksFor(int pixels, int edge)
{
    return pixels <= 0 ? 0 : (static_cast<size_t>(pixels) + edge - 1) / edge;
}
}

void CopyBlockImageIntoLargerImage(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight,
    uint8_t* destination, int destinationWidth, int destinationHeight, int clearPadding, size_t sourceBytes)
{
    if (destination == nullptr)
        return;
    const size_t blockBytes = BytesPerBlock(format);
    const int edge = BlockEdge(format);
    const size_t sourceAcross = BlocksFor(sourceWidth, edge), sourceDown = BlocksFor(sourceHeight, edge);
    const size_t destinationAcross = BlocksFor(destinationWidth, edge), destinationDown = BlocksFor(destinationHeight, edge);
    // A source larger than the destination is cut to it.
    const size_t across = std::min(sourceAcross, destinationAcross), down = std::min(sourceDown, destinationDown);
    const size_t destinationRowBytes = destinationAcross * blockBytes;
    const size_t sourceRowBytes = sourceAcross * blockBytes;
    const size_t availableBlocks = source == nullptr ? 0 : sourceBytes / blockBytes;
    for (size_t row = 0; row < down; ++row)
    {
        uint8_t* out = destination + row * destinationRowBytes;
        const size_t first = row * sourceAcross;
        // Only whole blocks that lie inside the source's bytes are read.
        const size_t present = first >= availableBlocks ? 0 : std::min(across, availableBlocks - first);
        if (present > 0)
            std::memcpy(out, source + row * sourceRowBytes, present * blockBytes);
        std::memset(out + present * blockBytes, 0, (across - present) * blockBytes);
        if (clearPadding == 1)
            std::memset(out + across * blockBytes, 0, destinationRowBytes - across * blockBytes);
    }
    if (clearPadding == 1 && destinationDown > down)
        std::memset(destination + down * destinationRowBytes, 0, (destinationDown - down) * destinationRowBytes);
}

void PadImageByEdgeReplication(ImageReference& image, int sourceWidth, int sourceHeight)
{
    const int width = std::min(sourceWidth, image.GetWidth()), height = std::min(sourceHeight, image.GetHeight());
    if (!image.IsValid() || width <= 0 || height <= 0)
        return;
    const size_t bpp = TextureFormatBytesPerPixel(image.GetFormat());
    const size_t rowBytes = static_cast<size_t>(image.GetWidth()) * bpp;
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        const uint8_t* last = row + (width - 1) * bpp;
        for (int x = width; x < image.GetWidth(); ++x)
            std::memcpy(row + x * bpp, last, bpp);
    }
    // Every row below repeats the last valid row, already extended.
    for (int y = height; y < image.GetHeight(); ++y)
        std::memcpy(image.GetRowPtr(y), image.GetRowPtr(height - 1), rowBytes);
}
