/*
 * Keeps the texels of a texture in host memory, one byte vector for each slice and level, and
 * copies regions between them and the caller's memory. The pixel format number becomes a block
 * layout at construction, and the sizes of rows, images and levels all follow from that layout.
 * ReplaceRegion and GetBytes pass through CheckRegion before they touch storage, and a refusal
 * there records a validation message. The message list and the live count are shared by all
 * textures, the first under a mutex and the second as an atomic.
 */
#include "Platform/Metal/MTLTexture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace
{
// Atomic because the last Release, and with it the destructor, may come on any thread.
std::atomic<int> s_LiveTextures{0};
std::mutex s_MessagesMutex;
std::vector<std::string> s_Messages;

// Halves the larger side, rounding down, until it reaches 1. 300 x 200 goes 300, 150, 75, 37, 18,
// 9, 4, 2, 1 and so has 9 levels.
int FullChainLevels(int width, int height)
{
    int levels = 1;
    for (int size = width > height ? width : height; size > 1; size /= 2)
        ++levels;
    return levels;
}

int ASTCBlockSize(int pixelFormat)
{
    // The LDR and sRGB numbers of the six block sizes, in order.
    static const int kLinear[] = {204, 206, 208, 212, 216, 218};
    // One index reads all three tables, so their entries must stay in step: 208 and 190 both stand
    // at index 2 and give blocks of 6.
    static const int kSRGB[] = {186, 188, 190, 194, 198, 200};
    static const int kSizes[] = {4, 5, 6, 8, 10, 12};
    for (int i = 0; i < 6; ++i)
    {
        if (pixelFormat == kLinear[i] || pixelFormat == kSRGB[i])
            return kSizes[i];
    }
    return 0;
}

int TexelBytes(int pixelFormat)
{
    switch (pixelFormat)
    {
    case 1: case 10: case 11: case 253: return 1;
    case 20: case 25: case 40: case 41: case 42: return 2;
    case 53: case 55: case 65: case 70: case 71: case 80: case 81: case 90: case 92: case 252: return 4;
    case 103: case 105: case 115: return 8;
    case 123: case 125: return 16;
    // Zero becomes the layout's blockBytes, which leaves the levels without storage and makes
    // CheckRegion refuse each region.
    default: return 0;
    }
}
}

bool MTLIsPVRTCPixelFormat(int pixelFormat)
{
    return pixelFormat >= 160 && pixelFormat <= 167;
}

MTLPixelFormatLayout MTLGetPixelFormatLayout(int pixelFormat)
{
    if (MTLIsPVRTCPixelFormat(pixelFormat))
    {
        // 160, 161, 164, 165 are 2 bits per texel; a level takes 2 x 2 blocks at least.
        const bool twoBits = pixelFormat == 160 || pixelFormat == 161 || pixelFormat == 164 || pixelFormat == 165;
        // Both kinds take 8 bytes a block: 8 x 4 texels at 2 bits and 4 x 4 texels at 4 bits are
        // 64 bits each.
        return {twoBits ? 8 : 4, 4, 8, 2};
    }
    if (pixelFormat >= 170 && pixelFormat <= 183)
    {
        // The formats listed spend 16 bytes on a 4 x 4 block, one byte a texel; the others in the
        // range spend half of that.
        const bool sixteen = pixelFormat == 174 || pixelFormat == 175 || pixelFormat == 176 || pixelFormat == 177 ||
            pixelFormat == 178 || pixelFormat == 179;
        return {4, 4, sixteen ? 16 : 8, 1};
    }
    if (const int block = ASTCBlockSize(pixelFormat))
        return {block, block, 16, 1};
    return {1, 1, TexelBytes(pixelFormat), 1};
}

MTLTextureDescriptor MTLTextureDescriptor::Texture2D(int pixelFormat, int width, int height, bool mipmapped)
{
    MTLTextureDescriptor descriptor;
    descriptor.pixelFormat = pixelFormat;
    descriptor.width = width;
    descriptor.height = height;
    descriptor.mipmapLevelCount = mipmapped ? FullChainLevels(width, height) : 1;
    return descriptor;
}

MTLTexture* MTLTexture::Create(const MTLTextureDescriptor& descriptor)
{
    // Only the size can fail here. A format with no known layout still gives a texture, but one
    // with empty levels.
    if (descriptor.width <= 0 || descriptor.height <= 0 || descriptor.depth <= 0)
        return nullptr;
    return new MTLTexture(descriptor);
}

MTLTexture::MTLTexture(const MTLTextureDescriptor& descriptor) :
    m_Descriptor(descriptor), m_Layout(MTLGetPixelFormatLayout(descriptor.pixelFormat))
{
    // Holds the count between 1 and the full chain, with depth counted as a side: a 64 x 64 x 1
    // texture asked for 10 levels keeps 7.
    m_Descriptor.mipmapLevelCount = std::clamp(m_Descriptor.mipmapLevelCount, 1,
        FullChainLevels(std::max(m_Descriptor.width, m_Descriptor.depth), m_Descriptor.height));
    // Must follow the clamp, since both the number of vectors and the index in Storage use the
    // clamped level count.
    m_Storage.resize(size_t(GetSliceCount() * GetMipmapLevelCount()));
    for (int slice = 0; slice < GetSliceCount(); ++slice)
    {
        for (int level = 0; level < GetMipmapLevelCount(); ++level)
            Storage(level, slice).assign(GetLevelSize(level), 0);
    }
    // Counted last: if an allocation above throws, the destructor does not run and the count stays
    // right.
    s_LiveTextures.fetch_add(1);
}

MTLTexture::~MTLTexture()
{
    s_LiveTextures.fetch_sub(1);
}

int MTLTexture::GetLiveCount()
{
    return s_LiveTextures.load();
}

int MTLTexture::GetSliceCount() const
{
    // Each cube in an array adds six slices, so arrayLength 2 gives 12. An arrayLength of 0 counts
    // as 1.
    return std::max(1, m_Descriptor.arrayLength) * (m_Descriptor.textureType == kMTLTextureTypeCube ? 6 : 1);
}

int MTLTexture::LevelWidth(int level) const
{
    // The shorter side reaches 1 before the chain ends and stays there: a 300 x 4 texture is 37 x
    // 1 at level 3.
    return std::max(1, m_Descriptor.width >> level);
}

int MTLTexture::LevelHeight(int level) const
{
    return std::max(1, m_Descriptor.height >> level);
}

int MTLTexture::LevelDepth(int level) const
{
    // Other types have one image a level, whatever depth the descriptor carries.
    return m_Descriptor.textureType == kMTLTextureType3D ? std::max(1, m_Descriptor.depth >> level) : 1;
}

size_t MTLTexture::RowBytes(int level) const
{
    // Rounds up to whole blocks and then to the format's minimum. A width of 10 in blocks of 6
    // takes 2 blocks; a width of 4 in PVRTC blocks of 4 fills 1 but is given 2.
    const int blocks =
        std::max(m_Layout.minimumBlocks, (LevelWidth(level) + m_Layout.blockWidth - 1) / m_Layout.blockWidth);
    return size_t(blocks) * size_t(m_Layout.blockBytes);
}

size_t MTLTexture::ImageBytes(int level) const
{
    const int rows =
        std::max(m_Layout.minimumBlocks, (LevelHeight(level) + m_Layout.blockHeight - 1) / m_Layout.blockHeight);
    return RowBytes(level) * size_t(rows);
}

size_t MTLTexture::GetLevelSize(int level) const
{
    return ImageBytes(level) * size_t(LevelDepth(level));
}

const std::vector<uint8_t>& MTLTexture::GetLevelStorage(int level, int slice) const
{
    // Must use the same order as Storage, all levels of one slice together. The caller passes a
    // level and slice within range.
    return m_Storage[size_t(slice * GetMipmapLevelCount() + level)];
}

bool MTLTexture::CheckRegion(const MTLRegion& region, int level, int slice, const char* message) const
{
    // The level is tested first because LevelWidth, LevelHeight and LevelDepth shift by it; the
    // short circuit keeps a bad level from reaching them.
    const bool inside = level >= 0 && level < GetMipmapLevelCount() && slice >= 0 && slice < GetSliceCount() &&
        m_Layout.blockBytes > 0 && region.x >= 0 && region.y >= 0 && region.z >= 0 && region.width > 0 &&
        region.height > 0 && region.depth > 0 && region.x + region.width <= LevelWidth(level) &&
        region.y + region.height <= LevelHeight(level) && region.z + region.depth <= LevelDepth(level);
    if (!inside)
    {
        // A long label is cut, as snprintf writes at most 255 characters and the terminator.
        char text[256];
        std::snprintf(text, sizeof(text), "%s: region (%d, %d, %d, %d, %d, %d) outside level %d slice %d of \"%s\"",
            message, region.x, region.y, region.z, region.width, region.height, region.depth, level, slice,
            m_Label.c_str());
        MTLRecordValidationMessage(text);
    }
    return inside;
}

bool MTLTexture::ReplaceRegion(const MTLRegion& region, int level, int slice, const void* bytes, size_t bytesPerRow,
    size_t bytesPerImage)
{
    if (bytes == nullptr || !CheckRegion(region, level, slice, "replaceRegion"))
        return false;
    std::vector<uint8_t>& storage = Storage(level, slice);
    // Packed bytes of a whole level (as PVRTC levels come, whose smallest
    // levels take more blocks than their texels cover): the layer sizes it.
    const bool wholeLevel = region.x == 0 && region.y == 0 && region.z == 0 && region.width == LevelWidth(level) &&
        region.height == LevelHeight(level) && region.depth == LevelDepth(level);
    // The source must hold GetLevelSize bytes. For a 4 x 4 level of a 4-bit PVRTC format that is 2
    // x 2 blocks, 32 bytes, where the general path below would count one block of 8.
    if (wholeLevel && bytesPerRow == 0)
    {
        std::memcpy(storage.data(), bytes, storage.size());
        return true;
    }
    // From here on positions and extents are in blocks: origins round down and extents round up,
    // so a width of 10 in blocks of 4 covers 3.
    const int bx = region.x / m_Layout.blockWidth;
    const int by = region.y / m_Layout.blockHeight;
    const int rows = (region.height + m_Layout.blockHeight - 1) / m_Layout.blockHeight;
    const size_t rowBytes = RowBytes(level);
    const size_t copied =
        size_t((region.width + m_Layout.blockWidth - 1) / m_Layout.blockWidth) * size_t(m_Layout.blockBytes);
    // A zero stride stands for the packed rows of the region itself, not for those of the whole
    // level.
    const size_t sourceRow = bytesPerRow != 0 ? bytesPerRow : copied;
    const size_t sourceImage = bytesPerImage != 0 ? bytesPerImage : sourceRow * size_t(rows);
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    for (int z = 0; z < region.depth; ++z)
    {
        // The target steps by the level's own strides and the source by the caller's, so the two
        // may be padded differently.
        uint8_t* image = storage.data() + size_t(region.z + z) * ImageBytes(level);
        for (int row = 0; row < rows; ++row)
            std::memcpy(image + size_t(by + row) * rowBytes + size_t(bx * m_Layout.blockBytes),
                source + size_t(z) * sourceImage + size_t(row) * sourceRow, std::min(copied, rowBytes));
    }
    return true;
}

bool MTLTexture::GetBytes(void* bytes, size_t bytesPerRow, size_t bytesPerImage, const MTLRegion& region, int level,
    int slice) const
{
    // The mirror of ReplaceRegion's general path. When bytesPerRow is larger than the copied row,
    // the bytes between the caller's rows are left as they were.
    if (bytes == nullptr || !CheckRegion(region, level, slice, "getBytes"))
        return false;
    const std::vector<uint8_t>& storage = GetLevelStorage(level, slice);
    const int bx = region.x / m_Layout.blockWidth;
    const int by = region.y / m_Layout.blockHeight;
    const int rows = (region.height + m_Layout.blockHeight - 1) / m_Layout.blockHeight;
    const size_t rowBytes = RowBytes(level);
    const size_t copied =
        size_t((region.width + m_Layout.blockWidth - 1) / m_Layout.blockWidth) * size_t(m_Layout.blockBytes);
    const size_t targetRow = bytesPerRow != 0 ? bytesPerRow : copied;
    const size_t targetImage = bytesPerImage != 0 ? bytesPerImage : targetRow * size_t(rows);
    uint8_t* target = static_cast<uint8_t*>(bytes);
    for (int z = 0; z < region.depth; ++z)
    {
        const uint8_t* image = storage.data() + size_t(region.z + z) * ImageBytes(level);
        for (int row = 0; row < rows; ++row)
            std::memcpy(target + size_t(z) * targetImage + size_t(row) * targetRow,
                image + size_t(by + row) * rowBytes + size_t(bx * m_Layout.blockBytes), std::min(copied, rowBytes));
    }
    return true;
}

void MTLTexture::FillWithTexel(const void* texel, size_t texelBytes, int level, int slice)
{
    // A format of blocks has no single texel to repeat, and a texel of another size would not line
    // up with the storage; both leave it unchanged.
    if (level < 0 || level >= GetMipmapLevelCount() || slice < 0 || slice >= GetSliceCount() ||
        m_Layout.blockWidth != 1 || texelBytes != size_t(m_Layout.blockBytes))
        return;
    std::vector<uint8_t>& storage = Storage(level, slice);
    for (size_t offset = 0; offset + texelBytes <= storage.size(); offset += texelBytes)
        std::memcpy(storage.data() + offset, texel, texelBytes);
}

void MTLTexture::CopyStorageFrom(const MTLTexture& source, int level, int slice)
{
    if (level >= GetMipmapLevelCount() || slice >= GetSliceCount() || level >= source.GetMipmapLevelCount() ||
        slice >= source.GetSliceCount())
        return;
    const std::vector<uint8_t>& from = source.GetLevelStorage(level, slice);
    std::vector<uint8_t>& to = Storage(level, slice);
    // Assigning a vector of another size would resize the target, while the region copies rely on
    // the size set at construction.
    if (from.size() == to.size())
        to = from;
}

std::vector<std::string> MTLGetValidationMessages()
{
    // The returned copy is made before the lock is let go, so the caller can read it while other
    // threads record.
    std::lock_guard<std::mutex> lock(s_MessagesMutex);
    return s_Messages;
}

void MTLClearValidationMessages()
{
    std::lock_guard<std::mutex> lock(s_MessagesMutex);
    s_Messages.clear();
}

void MTLRecordValidationMessage(const std::string& message)
{
    std::lock_guard<std::mutex> lock(s_MessagesMutex);
    s_Messages.push_back(message);
}
