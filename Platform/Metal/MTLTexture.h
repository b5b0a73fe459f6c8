#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Metal/MTLObject.h"

// Texture types and pixel formats by the numbers the platform gives them.
enum MTLTextureType
{
    kMTLTextureType2D = 2,
    kMTLTextureType2DMultisample = 4,
    kMTLTextureTypeCube = 5,
    kMTLTextureType3D = 7,
};
enum MTLPixelFormat
{
    kMTLPixelFormatInvalid = 0,
    kMTLPixelFormatRGBA8Unorm = 70,
    kMTLPixelFormatRGBA8Unorm_sRGB = 71,
    kMTLPixelFormatBGRA8Unorm = 80,
    kMTLPixelFormatBGRA8Unorm_sRGB = 81,
    kMTLPixelFormatRGBA16Float = 115,
    kMTLPixelFormatRGBA32Float = 125,
    kMTLPixelFormatDepth32Float = 252,
    kMTLPixelFormatStencil8 = 253,
};

// How a format lays out its texels: blocks of `blockWidth` x `blockHeight`
// texels of `blockBytes` each (1 x 1 for uncompressed formats), and the
// fewest blocks a level of it takes in each direction.
struct MTLPixelFormatLayout
{
    int blockWidth;
    int blockHeight;
    int blockBytes;
    int minimumBlocks;
};
// Zero block bytes for a format the layer does not know.
MTLPixelFormatLayout MTLGetPixelFormatLayout(int pixelFormat);
bool MTLIsPVRTCPixelFormat(int pixelFormat);

// What a texture is made from.
struct MTLTextureDescriptor
{
    int textureType = kMTLTextureType2D;
    int width = 1;
    int height = 1;
    int depth = 1;
    int pixelFormat = kMTLPixelFormatBGRA8Unorm;
    int arrayLength = 1;
    int mipmapLevelCount = 1;
    int sampleCount = 1;

    // A 2D descriptor of the size and format, with one level or a full chain.
    static MTLTextureDescriptor Texture2D(int pixelFormat, int width, int height, bool mipmapped);
};

struct MTLRegion
{
    int x, y, z;
    int width, height, depth;
};

// A texture of the recording layer: its descriptor, label and texels, kept
// per level and slice (six slices for a cube). A multisample texture keeps
// one value per pixel. Regions outside the level are refused with a
// validation message (MTLGetValidationMessages).
// Thread safety: Retain and Release from any thread; the rest one thread at a time.
class MTLTexture : public MTLObject
{
public:
    // Null for an empty size.
    static MTLTexture* Create(const MTLTextureDescriptor& descriptor);

    const MTLTextureDescriptor& GetDescriptor() const { return m_Descriptor; }
    int GetWidth() const { return m_Descriptor.width; }
    int GetHeight() const { return m_Descriptor.height; }
    int GetPixelFormat() const { return m_Descriptor.pixelFormat; }
    int GetTextureType() const { return m_Descriptor.textureType; }
    int GetSampleCount() const { return m_Descriptor.sampleCount; }
    int GetMipmapLevelCount() const { return m_Descriptor.mipmapLevelCount; }
    int GetSliceCount() const;
    void SetLabel(const char* label) { m_Label = label != nullptr ? label : ""; }
    const std::string& GetLabel() const { return m_Label; }

    // `bytesPerRow` 0 (as PVRTC uploads pass it) means the level's rows are
    // packed; `bytesPerImage` 0 likewise for its images. False when refused.
    bool ReplaceRegion(const MTLRegion& region, int level, int slice, const void* bytes, size_t bytesPerRow,
        size_t bytesPerImage);
    bool ReplaceRegion(const MTLRegion& region, int level, const void* bytes, size_t bytesPerRow)
    {
        return ReplaceRegion(region, level, 0, bytes, bytesPerRow, 0);
    }
    bool GetBytes(void* bytes, size_t bytesPerRow, size_t bytesPerImage, const MTLRegion& region, int level,
        int slice) const;

    // The whole of one level and slice, and its size.
    const std::vector<uint8_t>& GetLevelStorage(int level, int slice) const;
    size_t GetLevelSize(int level) const;
    // Every texel of every level and slice set to the bytes of one texel
    // (the clear a pass's load action asks for); formats of blocks are left.
    void FillWithTexel(const void* texel, size_t texelBytes, int level, int slice);
    // Copies level and slice storage of a texture of the same size and format.
    void CopyStorageFrom(const MTLTexture& source, int level, int slice);
    int GetMipmapGenerationCount() const { return m_MipmapGenerations; }
    void RecordMipmapGeneration() { ++m_MipmapGenerations; }

    static int GetLiveCount();

private:
    explicit MTLTexture(const MTLTextureDescriptor& descriptor);
    ~MTLTexture() override;
    int LevelWidth(int level) const;
    int LevelHeight(int level) const;
    int LevelDepth(int level) const;
    size_t RowBytes(int level) const;
    size_t ImageBytes(int level) const;
    bool CheckRegion(const MTLRegion& region, int level, int slice, const char* message) const;
    std::vector<uint8_t>& Storage(int level, int slice)
    {
        return m_Storage[size_t(slice * GetMipmapLevelCount() + level)];
    }

    MTLTextureDescriptor m_Descriptor;
    MTLPixelFormatLayout m_Layout;
    std::string m_Label;
    std::vector<std::vector<uint8_t>> m_Storage;
    int m_MipmapGenerations = 0;
};

// The validation messages the layer recorded (refused regions and the like),
// and clearing them for the next test.
std::vector<std::string> MTLGetValidationMessages();
void MTLClearValidationMessages();
void MTLRecordValidationMessage(const std::string& message);
