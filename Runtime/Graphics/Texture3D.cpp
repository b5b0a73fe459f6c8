/*
 * Keeps a volume texture's pixels in one CPU block holding the whole mip chain and copies them to
 * the device on request. InitTexture and loading both set the sizes, format, mip count and block
 * together, because uploads, mip building and slice extraction rely on them agreeing. Redefining
 * the texture drops the device copy, and the next upload then creates it anew. Callers change the
 * pixels first and then call UpdateImageData, which can rebuild the mips before uploading.
 */
#include "Runtime/Graphics/Texture3D.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ImageBlitter.h"
#include "Runtime/Graphics/ImageReference.h"
#include "Runtime/Graphics/ImageResize.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
constexpr TransferMetaFlags kSizeMetaFlags = 0x10;
constexpr size_t kDataAlignment = 32;
// Fills new volumes with a fixed byte pattern, so texels nobody has written yet do not show
// leftover memory.
constexpr uint8_t kFreshFill = 0xCD;
constexpr TextureFormat kMaxVolumeFormat = 9;
// The largest signed 32-bit value, which also guarantees that a size that passed can be cast to
// uint32_t without loss.
constexpr uint64_t kMaxDataSize = 0x7FFFFFFFull;
constexpr uint32_t kUploadFlagNewTexture = 2;

void LogVolumeError(const EngineString& message, int32_t instanceID)
{
    LogString(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, instanceID);
}

// 0 counts as a power of two here, as for every size check of volumes.
bool IsPowerOfTwoOrZero(int value)
{
    // A power of two shares no bits with the number below it: 8 & 7 is 0, but 12 & 11 is 8.
    // Testing the sign first keeps `value - 1` from overflowing for the lowest int.
    return value >= 0 && (value & (value - 1)) == 0;
}

bool IsVolumeFormat(TextureFormat format)
{
    return format >= 1 && format <= kMaxVolumeFormat && IsKnownTextureFormat(format) &&
        !IsCompressedTextureFormat(format);
}

// Bytes of `levels` levels of a volume; 64-bit, so huge volumes cannot wrap.
uint64_t VolumeChainBytes(int width, int height, int depth, TextureFormat format, int levels)
{
    // Each side is halved per level and stops at 1. With 4 bytes per pixel, 4 × 2 × 2 gives 64 + 8
    // + 4 = 76 bytes for three levels. A side of 0 is counted as 1.
    uint64_t bytes = 0;
    for (int m = 0; m < levels; ++m)
        bytes += uint64_t(TextureFormatBytesPerPixel(format)) * uint64_t(std::max(1, width >> m)) *
            uint64_t(std::max(1, height >> m)) * uint64_t(std::max(1, depth >> m));
    return bytes;
}

// Reserves one pixel more than `dataSize`. m_DataSize does not count that extra pixel, so uploads
// and stored data exclude it. The sum is made in size_t to avoid wrapping at 32 bits.
uint8_t* AllocateVolume(uint32_t dataSize, TextureFormat format)
{
    const size_t bytes = size_t(dataSize) + size_t(TextureFormatBytesPerPixel(format));
    return static_cast<uint8_t*>(AllocateWithLabel(bytes, kDataAlignment, kMemTexture, 0, __FILE__, __LINE__));
}
} // namespace

Texture3D::Texture3D(MemoryLabel label) : Texture(label)
{
}

// Frees only the CPU block; the device texture is released in MainThreadCleanup.
Texture3D::~Texture3D()
{
    FreeData();
}

// Also clears m_DataSize, so a caller that still needs the size must save it first, as
// TransferImageData does.
void Texture3D::FreeData()
{
    if (m_Data != nullptr)
        FreeWithLabel(m_Data, kMemTexture);
    m_Data = nullptr;
    m_DataSize = 0;
}

// The flag makes repeated calls harmless and makes the next UploadTexture create a new device
// texture.
void Texture3D::DeleteGfxTexture()
{
    if (m_TextureUploaded)
        GetGfxDevice().DeleteTexture(m_TexID);
    m_TextureUploaded = false;
}

void Texture3D::MainThreadCleanup()
{
    DeleteGfxTexture();
    Super::MainThreadCleanup();
}

void Texture3D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

void Texture3D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A texture just created from code has no pixels until InitTexture runs, so there is nothing
    // to upload yet.
    if (mode == kInstantiateOrCreateFromCodeAwakeFromLoad && m_Data == nullptr)
        return;
    UploadTexture(false);
}

Texture3D* Texture3D::CreateFromCode(AwakeFromLoadMode awakeMode, MemoryLabel label)
{
    Texture3D* texture = static_cast<Texture3D*>(CreateObjectFromClassID(kClassID, 0, label, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    // Reset must precede AwakeFromLoad, so that the object has its default settings when it is
    // awoken.
    texture->Reset();
    texture->AwakeFromLoad(awakeMode);
    return texture;
}

void Texture3D::UpdateTexelSize()
{
    // A side of 0 passes InitTexture, so it gets a texel size of 1 instead of a division by zero.
    SetTexelSize(m_Width > 0 ? 1.0f / float(m_Width) : 1.0f, m_Height > 0 ? 1.0f / float(m_Height) : 1.0f);
}

// Does every check and the allocation before touching a member, so a false result leaves the
// previous texture fully usable.
bool Texture3D::InitTexture(int width, int height, int depth, TextureFormat format, bool mipMaps)
{
    const int32_t id = GetInstanceID();
    if (!IsPowerOfTwoOrZero(width) || !IsPowerOfTwoOrZero(height) || !IsPowerOfTwoOrZero(depth))
    {
        LogVolumeError("Texture3D has non-power of two size", id);
        return false;
    }
    if (!IsVolumeFormat(format))
    {
        LogVolumeError("Invalid texture format for Texture3D", id);
        return false;
    }
    // As unsigned values, negative sizes would also count as too large.
    if (unsigned(width) > unsigned(kMaxSize) || unsigned(height) > unsigned(kMaxSize) ||
        unsigned(depth) > unsigned(kMaxSize))
    {
        LogVolumeError("Texture3D has out of range width / height / depth", id);
        return false;
    }
    const int mipCount = mipMaps ? CalculateMipMapCount3D(width, height, depth) : 1;
    const uint64_t bytes = VolumeChainBytes(width, height, depth, format, mipCount);
    if (bytes > kMaxDataSize)
    {
        LogVolumeError("Texture3D is too large", id);
        return false;
    }
    uint8_t* data = AllocateVolume(uint32_t(bytes), format);
    if (data == nullptr)
        return false;
    // Covers the extra pixel that AllocateVolume adds after the chain.
    std::memset(data, kFreshFill, size_t(bytes) + size_t(TextureFormatBytesPerPixel(format)));
    // The old block and device texture go only now that the new block exists. The device copy has
    // the old size and format, so it cannot be updated in place.
    FreeData();
    DeleteGfxTexture();
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipCount;
    m_Data = data;
    m_DataSize = uint32_t(bytes);
    UpdateTexelSize();
    return true;
}

void Texture3D::UpdateImageData(bool rebuildMipMaps)
{
    if (rebuildMipMaps)
        RebuildMipMap();
    UploadTexture(false);
}

void Texture3D::RebuildMipMap()
{
    if (m_MipCount <= 1 || m_Data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        LogVolumeError("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    // Works inside m_Data, which InitTexture or loading made large enough for all levels; level 0
    // is the source and is followed by the smaller ones.
    BuildMipLevels(m_Data, m_Width, m_Height, m_Depth, m_Format);
}

bool Texture3D::UploadTexture(bool force)
{
    if (!GetGraphicsCaps().has3DTextures || m_Data == nullptr)
        return false;
    // A first upload creates the device texture and later ones pass 0 to reuse it. `force` asks
    // for creation regardless, which UploadToGfxDevice uses.
    const uint32_t flags = force || !m_TextureUploaded ? kUploadFlagNewTexture : 0;
    GfxDevice& device = GetGfxDevice();
    device.UploadTexture3D(m_TexID, m_Data, m_DataSize, m_Width, m_Height, m_Depth, m_Format, CountMipmaps(), flags);
    RegisterTextureID(m_TexID, this);
    ApplySettings();
    device.SetTextureName(m_TexID, GetName());
    m_TextureUploaded = true;
    return true;
}

void Texture3D::UnloadFromGfxDevice(bool)
{
    // The CPU block stays, so UploadToGfxDevice can bring the texture back without reloading it.
    DeleteGfxTexture();
}

void Texture3D::UploadToGfxDevice()
{
    UploadTexture(true);
}

bool Texture3D::ExtractImage(ImageReference* image, int blitMode, bool, int) const
{
    if (m_Data == nullptr || image == nullptr)
        return false;
    // Describes just the first depth slice of level 0, which lies at the start of the block. The
    // image index and mip matching arguments have no effect.
    const ImageReference slice(m_Width, m_Height, int(GetRowBytesFromWidthAndFormat(m_Width, m_Format)), m_Format,
        m_Data);
    BlitImage(*image, slice, blitMode);
    return true;
}

// Stricter than InitTexture, because a loaded volume must have no side of 0. The size computed
// from the description has to equal both m_DataSize and the stored byte count: 4 × 4 × 4 at 4
// bytes per pixel with one level must give 256 in both.
bool Texture3D::CheckLoadedDescription(int mipCount, uint32_t storedBytes) const
{
    const bool sizesOK = IsPowerOfTwoOrZero(m_Width) && IsPowerOfTwoOrZero(m_Height) && IsPowerOfTwoOrZero(m_Depth) &&
        unsigned(m_Width) <= unsigned(kMaxSize) && unsigned(m_Height) <= unsigned(kMaxSize) &&
        unsigned(m_Depth) <= unsigned(kMaxSize) && m_Width > 0 && m_Height > 0 && m_Depth > 0;
    if (!sizesOK || !IsVolumeFormat(m_Format))
        return false;
    const int chain = CalculateMipMapCount3D(m_Width, m_Height, m_Depth);
    if (mipCount < 1 || mipCount > chain)
        return false;
    const uint64_t bytes = VolumeChainBytes(m_Width, m_Height, m_Depth, m_Format, mipCount);
    return bytes == uint64_t(m_DataSize) && storedBytes == m_DataSize;
}

template<class TransferFunction>
void Texture3D::TransferImageData(TransferFunction& transfer, int mipCount)
{
    uint32_t stored = m_DataSize;
    transfer.TransferTypeless(&stored, "image data", kHideInEditorMask);
    if constexpr (!TransferFunction::kIsReading)
    {
        transfer.TransferTypelessData(stored, m_Data);
    }
    else
    {
        // FreeData sets m_DataSize to 0, yet the check below needs the value just read, so it is
        // saved and put back.
        const uint32_t describedSize = m_DataSize;
        FreeData();
        DeleteGfxTexture();
        m_DataSize = describedSize;
        const bool valid = CheckLoadedDescription(mipCount, stored);
        if (!valid)
        {
            // A damaged file keeps nothing: every later upload or read trusts the sizes.
            if (stored != 0 || m_Width != 0)
                LogVolumeError(FormatString("Texture3D '%s' has inconsistent image data and was not loaded.", GetName()),
                    GetInstanceID());
            transfer.TransferTypelessData(stored, nullptr);
            m_Width = m_Height = m_Depth = 0;
            m_MipCount = 1;
            m_DataSize = 0;
            return;
        }
        // Taken over only after validation, so an unchecked count from the file never reaches the
        // member.
        m_MipCount = mipCount;
        m_Data = AllocateVolume(m_DataSize, m_Format);
        transfer.TransferTypelessData(stored, m_Data);
        UpdateTexelSize();
    }
}

template<class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    // The order is the stored layout and must stay the same for reading and writing. Sizes,
    // format, mip count and data size come before the pixels because TransferImageData checks the
    // pixels against them.
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Width, "m_Width", kSizeMetaFlags);
    transfer.Transfer(m_Height, "m_Height", kSizeMetaFlags);
    transfer.Transfer(m_Depth, "m_Depth", kSizeMetaFlags);
    transfer.Transfer(m_Format, "m_Format");
    int mipCount = m_MipCount;
    // Version 1 stored only whether mips exist, so the count is derived from the sizes, which
    // therefore have to be read first. Without mips the count is 1.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap");
        mipCount = mipMap ? CalculateMipMapCount3D(m_Width, m_Height, m_Depth) : 1;
    }
    else
        transfer.Transfer(mipCount, "m_MipCount", kSizeMetaFlags);
    transfer.Align();
    transfer.Transfer(m_DataSize, "m_DataSize", kSizeMetaFlags);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    TransferImageData(transfer, mipCount);
}

IMPLEMENT_OBJECT_SERIALIZE(Texture3D)
