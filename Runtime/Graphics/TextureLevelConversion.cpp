/*
 * Converts one stored texture level into another size or format, and picks which stored level
 * suits a wanted size. Compressed sources are first decoded to temporary RGBA32, then blitted like
 * any other image. When the destination itself is compressed, nothing is decoded and the blocks go
 * to a block copy instead.
 */
#include "Runtime/Graphics/TextureLevelConversion.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/ImageBlitter.h"
#include "Runtime/Graphics/TextureDecompression.h"

namespace
{
// Zero and negative values give 0, the same as 1.
int FloorLog2(int value)
{
    int log = 0;
    while (value > 1)
    {
        value >>= 1;
        ++log;
    }
    return log;
}
} // namespace

bool BlitTextureLevel(ImageReference& destination, const uint8_t* source, int width, int height, TextureFormat format,
    int blitMode)
{
    ImageReference view;
    uint8_t* decoded = nullptr;
    if (IsCompressedTextureFormat(format))
    {
        // Decoders write whole blocks: the buffer covers them.
        const int decodedWidth = (width + 3) / 4 * 4;
        const int decodedHeight = (height + 3) / 4 * 4;
        decoded = static_cast<uint8_t*>(KEMRA_MALLOC(kMemTempAlloc, size_t(decodedWidth) * decodedHeight * 4));
        // No byte count is passed in, so the source must really hold a full level of this size.
        const size_t levelBytes = size_t(CalculateImageSize(width, height, format));
        if (!DecompressNativeTextureFormat(
                format, width, height, source, decodedWidth, decodedHeight, decoded, levelBytes))
        {
            KEMRA_FREE(kMemTempAlloc, decoded);
            return false;
        }
        // The view has the true size but the padded stride, which keeps the block padding out of
        // the blit: a 6-wide level has rows of 8 × 4 = 32 bytes.
        view = ImageReference(width, height, decodedWidth * 4, kTexFormatRGBA32, decoded);
    }
    else
        view = ImageReference(width, height, int(GetRowBytesFromWidthAndFormat(width, format)), format,
            const_cast<uint8_t*>(source));
    BlitImage(destination, view, blitMode);
    if (blitMode == kBlitModeCopy)
        PadImageByEdgeReplication(destination, width, height);
    KEMRA_FREE(kMemTempAlloc, decoded);
    return true;
}

bool FillPaddedTextureLevel(uint8_t* destination, int width, int height, TextureFormat destinationFormat,
    const uint8_t* source, int sourceWidth, int sourceHeight, TextureFormat sourceFormat)
{
    if (IsCompressedTextureFormat(destinationFormat))
    {
        // The layout follows destinationFormat and sourceFormat sets just the byte count, so both
        // should be the same format.
        CopyBlockImageIntoLargerImage(destinationFormat, source, sourceWidth, sourceHeight, destination, width, height,
            1, size_t(CalculateImageSize(sourceWidth, sourceHeight, sourceFormat)));
        return true;
    }
    ImageReference to(
        width, height, int(GetRowBytesFromWidthAndFormat(width, destinationFormat)), destinationFormat, destination);
    if (BlitTextureLevel(to, source, sourceWidth, sourceHeight, sourceFormat, kBlitModeCopy))
        return true;
    // A failed decode leaves the destination unwritten, so it is zeroed to give callers defined
    // contents along with the false.
    std::memset(destination, 0, size_t(CalculateImageSize(width, height, destinationFormat)));
    return false;
}

int MatchingStoredLevel(int storedWidth, int storedHeight, int levelCount, int width, int height)
{
    // The axis needing more halvings decides. Stored 1024×512 and wanted 200×200 give 10 - 7 = 3
    // and 9 - 7 = 2, so level 3, which is 128×64 and can be smaller than asked.
    const int level = std::max(
        {0, FloorLog2(storedWidth) - FloorLog2(width), FloorLog2(storedHeight) - FloorLog2(height)});
    // Limited to the last existing level; a count of 0 or less is treated as one level and gives
    // 0.
    return std::min(level, std::max(levelCount, 1) - 1);
}
