/*
 * Holds a 2D texture's pixels in a reference-counted set and turns them into device textures.
 * Pixels arrive through InitTexture, through Transfer, or from a resource file named by
 * m_StreamData; UploadTexture or the async upload queue then sends them to the device. When the
 * device can't take the texture's size, two sets are made, normally a stretched one under m_TexID
 * and a padded one under m_UnscaledTexID. m_TexData, the two uploaded flags and the
 * m_glWidth/m_glHeight pair are the state these paths share, so a change to one path usually has
 * to be mirrored in the synchronous and the queued upload. Pixels are dropped after upload unless
 * the texture is readable, and streamed textures drop them in either case.
 */
#include "Runtime/Graphics/Texture2D.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/ImageBlitter.h"
#include "Runtime/Graphics/ImageReference.h"
#include "Runtime/Graphics/ImageResize.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureLevelConversion.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
// Shown when no level of a texture fits the device: ARGB bytes ff 80 80 ff.
const uint8_t kFallbackTexel[4] = {0xff, 0x80, 0x80, 0xff};
// Lower bound for the quality-driven level skip in UploadTexture2DData: neither side may fall
// below this because of the limit. Skipping forced by the device's maximum size ignores it.
constexpr int kMinSkippedLevelSize = 8;
// Compared with m_LightmapFormat. In this mode no stretched copy is made: the padded copy goes
// under m_TexID and the second identity stays unused.
constexpr int kAlwaysPaddedUsageMode = 6;
constexpr TransferMetaFlags kTextureSizeMetaFlags = 0x10;
constexpr uint32_t kUploadFlagBase = 1;
// Added when the caller asks for a fresh texture or when the target identity has not been uploaded
// yet, so it is decided separately for m_TexID and m_UnscaledTexID.
constexpr uint32_t kUploadFlagNewTexture = 2;
constexpr uint32_t kUploadFlagReadable = 16;

bool IsPowerOfTwoSize(int value)
{
    // A power of two has one bit set, so clearing its lowest bit gives zero: 16 & 15 is 0, while
    // 12 & 11 is 8. Zero and negative values are rejected first.
    return value > 0 && (value & (value - 1)) == 0;
}

// Gives the smallest power of two not below the value, so 100 becomes 128 and 128 stays. Zero and
// negative input give 1.
int NextPowerOfTwo(int value)
{
    int result = 1;
    // The bound at 1 << 30 stops the shift before it would overflow a signed int.
    while (result < value && result < (1 << 30))
        result <<= 1;
    return result;
}

// The levels of the device chain of a texture of the data size.
int DeviceMipCount(int width, int height, TextureFormat format)
{
    return CalculateMipMapCount3D(
        Texture2D::GetGLSize(width, true, format), Texture2D::GetGLSize(height, true, format), 1);
}

// The levels a set's storage holds of its own chain: device levels past the
// data's chain are not stored.
int StoredMipCount(const SharedTextureData& data)
{
    // Takes the shorter of the declared count and the chain the data's size allows, then drops
    // levels until their bytes fit one image. For 4x4 at 4 bytes a pixel, three levels need 64 +
    // 16 + 4 = 84 bytes; an image size of 80 therefore yields 2. Level 0 is counted regardless of
    // size.
    const int chain = std::min(data.GetMipCount(), CalculateMipMapCount3D(data.GetWidth(), data.GetHeight(), 1));
    int levels = std::max(chain, 1);
    while (levels > 1 &&
        CalculateMipMapBytes(data.GetWidth(), data.GetHeight(), data.GetFormat(), levels) > data.GetImageSize())
        --levels;
    return levels;
}

// Reverses byte order in place for formats whose elements span several bytes: 12 34 becomes 34 12
// for the 16-bit ones, and each group of four is mirrored for float. Other formats are left as
// they are, and a trailing partial element is not touched. The null check matters for streamed
// textures, which have a description but no bytes.
void SwapStoredWords(uint8_t* data, size_t size, TextureFormat format)
{
    if (data == nullptr)
        return;
    if (format == kTexFormatARGB4444 || format == kTexFormatRGB565 || format == kTexFormatRGBA4444)
        for (size_t i = 0; i + 1 < size; i += 2)
            std::swap(data[i], data[i + 1]);
    else if (format == kTexFormatARGBFloat)
        for (size_t i = 0; i + 3 < size; i += 4)
        {
            std::swap(data[i], data[i + 3]);
            std::swap(data[i + 1], data[i + 2]);
        }
}

void LogTextureError(const EngineString& message, int32_t instanceID)
{
    LogString(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, instanceID);
}
} // namespace

// The second identity is reserved up front, although it only receives a texture when padding is
// needed; MainThreadCleanup gives it back.
Texture2D::Texture2D(MemoryLabel label) : Texture(label), m_UnscaledTexID(GetGfxDevice().CreateTextureID())
{
}

Texture2D::~Texture2D()
{
    ReleaseTextureData();
    // MainThreadCleanup clears both flags through DeleteGfxTextures, so after it has run the
    // destructor makes no device call.
    if (m_TextureUploaded || m_UnscaledTextureUploaded)
        DeleteGfxTextures();
}

// Order matters: the device textures are deleted while both identities still exist, then the
// second one is unregistered and freed. Zeroing it keeps a stale identity from being used
// afterwards.
void Texture2D::MainThreadCleanup()
{
    DeleteGfxTextures();
    UnregisterTextureID(m_UnscaledTexID);
    GetGfxDevice().FreeTextureID(m_UnscaledTexID);
    m_UnscaledTexID = 0;
    Super::MainThreadCleanup();
}

void Texture2D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

// Returns null when the object can't be created. Settings are reset before AwakeFromLoad so that
// awakening sees defaults rather than unset values.
Texture2D* Texture2D::CreateFromCode(AwakeFromLoadMode awakeMode, MemoryLabel label)
{
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectFromClassID(kClassID, 0, label, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(awakeMode);
    return texture;
}

// Falls back to the main identity while no separate unscaled texture exists, so callers can bind
// the result without checking for padding.
TextureID Texture2D::GetUnscaledTextureID() const
{
    return m_UnscaledTextureUploaded ? m_UnscaledTexID : m_TexID;
}

// The format of the held pixels wins over the member. With no pixels, -1 means that no format was
// set and ARGB32 is reported.
TextureFormat Texture2D::GetTextureFormat() const
{
    if (m_TexData != nullptr)
        return m_TexData->GetFormat();
    return m_TextureFormat == -1 ? kTexFormatARGB32 : m_TextureFormat;
}

// Gives the size the device texture gets for one side. It first rounds up to whole blocks, then to
// a power of two if the device can't take the result: with blocks of 4, a size of 10 becomes 12,
// and 16 where npot is 0. Negative sizes count as 0. The rules must agree with CanUseNPOTSize,
// since NeedsPaddingForDevice relies on that method while the padded sets use sizes from here.
int Texture2D::GetGLSize(int size, bool hasMipMap, TextureFormat format)
{
    const int block = TextureFormatPixelGranularity(format);
    int result = (std::max(size, 0) + block - 1) / block * block;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Some devices with restricted support exclude compressed formats from it, so these are
    // rounded even without mipmaps, where the check below would keep the size.
    if (IsCompressedTextureFormat(format) && caps.npot <= 1 && caps.npotRestrictedExcludesCompressed)
        result = NextPowerOfTwo(result);
    // Mipmaps need full support (2); a single level is content with restricted support (1).
    const bool keep = hasMipMap ? caps.npot == 2 : caps.npot > 0;
    return keep ? result : NextPowerOfTwo(result);
}

bool Texture2D::CanUseNPOTSize() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.npot == 0)
        return false;
    if (caps.npot == 1 && caps.npotRestrictedExcludesCompressed && IsCompressedTextureFormat(GetTextureFormat()))
        return false;
    return HasMipMap() ? caps.npot == 2 : caps.npot > 0;
}

void Texture2D::UpdatePOTStatus()
{
    // An empty texture samples nothing: no size rule applies to it.
    m_PowerOfTwo = m_Width == 0 || m_Height == 0 || (IsPowerOfTwoSize(m_Width) && IsPowerOfTwoSize(m_Height));
    // Restricted non-power-of-two support samples such textures clamped only.
    if (!m_PowerOfTwo && !HasMipMap() && GetGraphicsCaps().npot == 1)
        m_TextureSettings.m_WrapMode = 1;
}

// Reads m_glWidth and m_glHeight, so it must run after they are set. A zero side gives 1.0 instead
// of a division by zero; 128 gives 0.0078125.
void Texture2D::SetTexelSizeFromGLSize()
{
    SetTexelSize(m_glWidth > 0 ? 1.0f / float(m_glWidth) : 1.0f, m_glHeight > 0 ? 1.0f / float(m_glHeight) : 1.0f);
}

// Pixel storage keeps the texture cache label if the object has it; any other object label maps to
// the general texture label.
MemoryLabel Texture2D::GetStorageLabel() const
{
    return GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
}

// Gives up this texture's reference only; a set shared with another holder lives on. Clearing the
// pointer makes repeated calls harmless.
void Texture2D::ReleaseTextureData()
{
    if (m_TexData != nullptr)
        m_TexData->Release();
    m_TexData = nullptr;
}

// Deletes both device textures but keeps their identities, so a later upload can fill them again.
// With the flags cleared, that upload asks for new textures instead of updating old ones.
void Texture2D::DeleteGfxTextures()
{
    GfxDevice& device = GetGfxDevice();
    device.DeleteTexture(m_TexID);
    device.DeleteTexture(m_UnscaledTexID);
    m_TextureUploaded = false;
    m_UnscaledTextureUploaded = false;
}

// Sets up size, format and, unless the flags forbid it, pixel storage. The size, format and byte
// checks all come before the first change, so a false return leaves the previous state intact.
// Nothing is uploaded here.
bool Texture2D::InitTexture(
    int width, int height, TextureFormat format, int flags, int imageCount, int mipCount, void* nativeTexture)
{
    // The unsigned comparison also catches negative sizes, which turn into very large values.
    if (unsigned(width) > unsigned(kMaxSize) || unsigned(height) > unsigned(kMaxSize))
    {
        LogTextureError("Texture has out of range width / height", GetInstanceID());
        return false;
    }
    if (!IsKnownTextureFormat(format))
    {
        LogTextureError("TextureFormat is invalid!", GetInstanceID());
        return false;
    }
    const bool mipmaps = (flags & kMipmapMask) != 0;
    // A count of -1 asks for the whole device chain, or one level without mipmaps.
    if (mipCount == -1)
        mipCount = mipmaps ? DeviceMipCount(width, height, format) : 1;
    const uint64_t imageSize = mipmaps ? CalculateFullMipChainBytes(width, height, format)
                                       : CalculateImageSize(width, height, format);
    // Checked in 64 bits: the 32-bit product wraps for large chains.
    const uint64_t allBytes = imageSize * uint64_t(std::max(imageCount, 0));
    // One pixel's worth of bytes beyond the images has to fit under the 31-bit limit as well.
    const uint64_t tail = uint64_t(std::max(TextureFormatBytesPerPixel(format), 0));
    if (imageCount < 0 || allBytes > 0x7FFFFFFFull || allBytes + tail > 0x7FFFFFFFull)
        return false;
    if (nativeTexture != nullptr)
    {
        GetGfxDevice().RegisterNativeTexture(m_TexID, nativeTexture, 2);
        // A texture backed by a native object gets no pixel storage of its own, whatever flags the
        // caller passed.
        flags |= kNoCPUStorageMask;
    }

    ReleaseTextureData();
    if (!(flags & kKeepDeviceTextureMask))
        DeleteGfxTextures();
    m_InitFlags = uint32_t(flags);
    m_TextureDimension = 2;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_glWidth = GetGLSize(width, mipmaps, format);
    m_glHeight = GetGLSize(height, mipmaps, format);
    const int deviceMips = CalculateMipMapCount3D(m_glWidth, m_glHeight, 1);
    // A count outside the device chain falls back to a single level; it isn't clamped. For 8x8,
    // whose chain has 4 levels, asking for 5 gives 1.
    m_MipCount = mipCount > 0 && mipCount <= deviceMips ? mipCount : 1;
    if (!(flags & kNoCPUStorageMask))
        m_TexData = SharedTextureData::Create(GetStorageLabel(), width, height, format, size_t(imageSize), imageCount,
            m_MipCount, !(flags & kNoFillMask), true);
    SetTexelSizeFromGLSize();
    UpdatePOTStatus();
    return true;
}

// Copy on write: call it before handing out or changing pixels, or the change shows in every
// texture sharing the set. Pointers into the old set must be fetched again afterwards, because
// m_TexData may now be a different object.
void Texture2D::UnshareTextureData()
{
    if (m_TexData == nullptr || m_TexData->GetRefCount() == 1)
        return;
    SharedTextureData* copy = m_TexData->Clone();
    m_TexData->Release();
    m_TexData = copy;
}

// Gives a view straight into the stored pixels, not a copy, so it is valid only while this set is
// held. Compressed formats are refused, as are images and levels outside the storage. Sides halve
// per level and stop at 1: level 1 of 5x3 is 2x1.
bool Texture2D::GetImageReference(ImageReference* image, int imageIndex, int mipLevel)
{
    UnshareTextureData();
    if (m_TexData == nullptr || m_TexData->GetData() == nullptr || IsCompressedTextureFormat(m_TexData->GetFormat()))
        return false;
    if (imageIndex < 0 || imageIndex >= m_TexData->GetImageCount() || mipLevel < 0 ||
        mipLevel >= StoredMipCount(*m_TexData))
        return false;
    const TextureFormat format = m_TexData->GetFormat();
    const int width = std::max(1, m_TexData->GetWidth() >> mipLevel);
    const int height = std::max(1, m_TexData->GetHeight() >> mipLevel);
    *image = ImageReference(width, height, int(GetRowBytesFromWidthAndFormat(width, format)), format,
        m_TexData->GetData() + m_TexData->GetMipOffset(imageIndex, mipLevel));
    return true;
}

// Blits one stored image into the caller's buffer, converting size and format as needed. With
// matchMipToSize the source is a stored level picked for the target's size, otherwise level 0.
// Unlike GetImageReference it doesn't refuse compressed sources.
bool Texture2D::ExtractImage(ImageReference* image, int blitMode, bool matchMipToSize, int imageIndex) const
{
    const_cast<Texture2D*>(this)->UnshareTextureData();
    if (m_TexData == nullptr || m_TexData->GetData() == nullptr)
    {
        LogTextureError("Texture is not accessible.", GetInstanceID());
        return false;
    }
    if (image == nullptr || !image->IsValid() || imageIndex < 0 || imageIndex >= m_TexData->GetImageCount())
        return false;
    const SharedTextureData& data = *m_TexData;
    // Only levels the data holds: the device chain can be one longer.
    const int level = matchMipToSize
        ? MatchingStoredLevel(data.GetWidth(), data.GetHeight(), StoredMipCount(data), image->GetWidth(),
              image->GetHeight())
        : 0;
    const int width = std::max(1, data.GetWidth() >> level);
    const int height = std::max(1, data.GetHeight() >> level);
    return BlitTextureLevel(
        *image, data.GetData() + data.GetMipOffset(imageIndex, level), width, height, data.GetFormat(), blitMode);
}

// Fills every image and level of both sets, the scaled one by bilinear resampling and the unscaled
// one by padding. Level sizes are taken from the unscaled set, so a scaled set must have the same
// size, level count and image count. A null scaled set is skipped.
void Texture2D::FillPaddedSets(SharedTextureData* scaled, SharedTextureData* unscaled) const
{
    const SharedTextureData& data = *m_TexData;
    const TextureFormat format = data.GetFormat();
    const int storedMips = StoredMipCount(data);
    for (int image = 0; image < unscaled->GetImageCount(); ++image)
        for (int mip = 0; mip < unscaled->GetMipCount(); ++mip)
        {
            const int width = std::max(1, unscaled->GetWidth() >> mip);
            const int height = std::max(1, unscaled->GetHeight() >> mip);
            if (scaled != nullptr)
            {
                const TextureFormat scaledFormat = scaled->GetFormat();
                ImageReference target(width, height, int(GetRowBytesFromWidthAndFormat(width, scaledFormat)),
                    scaledFormat, scaled->GetData() + scaled->GetMipOffset(image, mip));
                ExtractImage(&target, kBlitModeBilinear, true, image);
            }
            // The data's own last level stands in for device levels past its chain.
            const int sourceMip = std::min(mip, storedMips - 1);
            const int sourceWidth = std::max(1, data.GetWidth() >> sourceMip);
            const int sourceHeight = std::max(1, data.GetHeight() >> sourceMip);
            const uint8_t* source = data.GetData() + data.GetMipOffset(image, sourceMip);
            FillPaddedTextureLevel(unscaled->GetData() + unscaled->GetMipOffset(image, mip), width, height, format,
                source, sourceWidth, sourceHeight, format);
        }
}

// Chooses what goes under each identity. Each pointer returned carries one reference that the
// caller must give up, which UploadTexture does through ReleaseSharedTextureData. Requires
// m_TexData with pixels and a non-zero size, since the texel size is divided from it.
void Texture2D::PrepareUploadSets(SharedTextureData*& mainSet, SharedTextureData*& unscaledSet)
{
    if (m_TextureDimension == 1)
        m_TextureDimension = 2;
    const TextureFormat format = m_TexData->GetFormat();
    if (!NeedsPaddingForDevice())
    {
        // Both results are the same set here, so it takes two references, one for each release, on
        // top of the texture's own.
        m_TexData->AddRef();
        m_TexData->AddRef();
        mainSet = unscaledSet = m_TexData;
        SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
        return;
    }
    const int mips = HasMipMap() ? CalculateMipMapCount3D(m_glWidth, m_glHeight, 1) : 1;
    const int images = m_TexData->GetImageCount();
    SharedTextureData* unscaled = SharedTextureData::Create(kMemTexture, m_glWidth, m_glHeight, format,
        size_t(CalculateMipMapBytes(m_glWidth, m_glHeight, format, mips)), images, mips, true, true);
    SharedTextureData* scaled = nullptr;
    if (m_LightmapFormat != kAlwaysPaddedUsageMode)
    {
        // Resampling writes single pixels, which a block format can't hold, so the stretched copy
        // of a compressed texture is plain RGBA32. The padded copy keeps the source format.
        const TextureFormat scaledFormat = IsCompressedTextureFormat(format) ? kTexFormatRGBA32 : format;
        scaled = SharedTextureData::Create(kMemTexture, m_glWidth, m_glHeight, scaledFormat,
            size_t(CalculateMipMapBytes(m_glWidth, m_glHeight, scaledFormat, mips)), images, mips, true, true);
    }
    FillPaddedSets(scaled, unscaled);
    if (scaled == nullptr)
    {
        // Always padded: the padded copy is what the device samples.
        m_TexData->AddRef();
        mainSet = unscaled;
        unscaledSet = m_TexData;
        return;
    }
    mainSet = scaled;
    unscaledSet = unscaled;
}

// Sends one set to the device after dropping top levels, first for the quality limit and then for
// the device's maximum size. If even the last level is too large, a 1x1 fallback is uploaded so
// that the identity still has a texture.
void Texture2D::UploadTexture2DData(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
    TextureFormat format, int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace, int masterTextureLimit,
    GfxDevice& device)
{
    const uint8_t* end = data + dataSize;
    // A negative limit skips nothing; a limit past the chain keeps its last level.
    int skip = std::clamp(masterTextureLimit, 0, std::max(mipCount - 1, 0));
    // For 64x16 with a limit of 3, the levels would be 8x2, then 16x4, then 32x8; the last has
    // both sides at 8 or more, so one level is skipped.
    while (skip > 0 && ((width >> skip) < kMinSkippedLevelSize || (height >> skip) < kMinSkippedLevelSize))
        --skip;
    // Pointer and size must move together: the byte step is computed from the size of the level
    // being left, before the sides are halved.
    auto skipLevel = [&]() {
        data += size_t(CalculateImageSize(width, height, format));
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    };
    for (int level = 0; level < skip; ++level)
        skipLevel();
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    // Only levels present in the chain can be dropped, so a single-level texture that is too large
    // goes to the fallback below.
    while (skip < mipCount - 1 && (width > maxSize || height > maxSize))
    {
        skipLevel();
        ++skip;
    }
    if (width > maxSize || height > maxSize || data > end)
    {
        device.UploadTexture2D(texture, 2, kFallbackTexel, sizeof(kFallbackTexel), 1, 1, kTexFormatARGB32, 1,
            uploadFlags, usageMode, colorSpace);
        return;
    }
    // Never more levels than the set's bytes hold.
    const size_t remaining = size_t(end - data);
    // Starts from the levels left after skipping and shrinks until their bytes fit, which also
    // covers data whose chain is shorter than the device's.
    int levels = mipCount - skip;
    while (levels > 1 && CalculateMipMapBytes(width, height, format, levels) > remaining)
        --levels;
    device.UploadTexture2D(
        texture, 2, data, remaining, width, height, format, levels, uploadFlags, usageMode, colorSpace);
}

// Uploads the set and consumes the caller's reference, so the set must not be used afterwards. The
// chain length comes from the set's own size, because padded sets can have more levels than the
// data; UploadTexture2DData trims what isn't stored. Sampler settings are applied after the
// upload.
void Texture2D::UploadSet(TextureID texture, SharedTextureData* set, uint32_t uploadFlags)
{
    const int mips = HasMipMap() ? CalculateMipMapCount3D(set->GetWidth(), set->GetHeight(), 1) : 1;
    UploadTexture2DData(texture, set->GetData(), set->GetDataSize(), set->GetWidth(), set->GetHeight(),
        set->GetFormat(), mips, uploadFlags, m_LightmapFormat, GetActiveSamplingColorSpace(), GetMasterTextureLimit(),
        GetGfxDevice());
    RegisterTextureID(texture, this);
    m_TextureSettings.Apply(texture, GetDimension(), mips > 1, GetActiveSamplingColorSpace(), GetCompareMode());
    GetGfxDevice().ReleaseSharedTextureData(set);
}

// Uploads synchronously from m_TexData. Missing pixels are logged as an error, while a texture
// with a zero side is skipped silently. For 100x60 on a device without other sizes, both
// identities get 128x64: m_TexID the stretched image, m_UnscaledTexID the padded one.
void Texture2D::UploadTexture(bool dontUseSubImage)
{
    if (m_TexData == nullptr || m_TexData->GetData() == nullptr)
    {
        LogTextureError("No texture data available to upload", GetInstanceID());
        return;
    }
    if (m_Width == 0 || m_Height == 0)
        return;
    SharedTextureData* mainSet = nullptr;
    SharedTextureData* unscaledSet = nullptr;
    PrepareUploadSets(mainSet, unscaledSet);
    if (m_LightmapFormat == kAlwaysPaddedUsageMode)
    {
        // The padded copy is sampled directly in this mode, so the texel size has to follow the
        // uploaded size, not the original one.
        m_glWidth = mainSet->GetWidth();
        m_glHeight = mainSet->GetHeight();
        SetTexelSizeFromGLSize();
    }
    uint32_t flags = kUploadFlagBase;
    if (dontUseSubImage || !m_TextureUploaded)
        flags |= kUploadFlagNewTexture;
    if (m_IsReadable)
        flags |= kUploadFlagReadable;
    UploadSet(m_TexID, mainSet, flags);
    m_TextureUploaded = true;

    // The second upload happens only if the device size differs and the mode keeps separate
    // copies. Otherwise the reference from PrepareUploadSets is released unused in the else
    // branch.
    if ((m_glWidth != m_Width || m_glHeight != m_Height) && m_LightmapFormat != kAlwaysPaddedUsageMode)
    {
        uint32_t unscaledFlags = kUploadFlagBase;
        if (dontUseSubImage || !m_UnscaledTextureUploaded)
            unscaledFlags |= kUploadFlagNewTexture;
        // The second identity: before this upload GetUnscaledTextureID still answers the main one.
        UploadSet(m_UnscaledTexID, unscaledSet, unscaledFlags);
        m_UnscaledTextureUploaded = true;
    }
    else
        GetGfxDevice().ReleaseSharedTextureData(unscaledSet);
    GetGfxDevice().SetTextureName(m_TexID, GetName());
    // Must stay after both uploads. From here on a non-readable texture has no pixels, so
    // uploading again needs them to be set or loaded anew.
    if (!m_IsReadable)
        ReleaseTextureData();
}

// The second texture has its own sampler state on the device, so settings have to be applied to it
// as well whenever it exists.
void Texture2D::ApplySettings()
{
    Super::ApplySettings();
    if (m_UnscaledTextureUploaded)
        m_TextureSettings.Apply(
            m_UnscaledTexID, GetDimension(), HasMipMap(), GetActiveSamplingColorSpace(), GetCompareMode());
}

// An unreloadable texture is kept unless forced, because its pixels may exist only on the device.
void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    if (m_IsUnreloadable && !forceUnloadAll)
        return;
    DeleteGfxTextures();
}

// Restores the device textures from pixels in memory or, for a persistent texture that isn't
// readable, by reading the object from disk again.
void Texture2D::UploadToGfxDevice()
{
    if (m_IsUnreloadable)
        return;
    if ((m_TexData != nullptr && m_TexData->GetData() != nullptr) || m_IsReadable)
    {
        UploadTexture(true);
        return;
    }
    if (!IsPersistent())
        return;
    // Reloading transfers m_TextureSettings from disk and would undo changes made at run time, so
    // they are saved and put back, then applied to the device again.
    const GLTextureSettings settings = m_TextureSettings;
    GetPersistentManager().ReloadFromDisk(this);
    m_TextureSettings = settings;
    ApplySettings();
}

// Completes loading once the fields are read. A streamed texture finishes its queued upload if
// there is one and otherwise reads the file synchronously; a texture with stored pixels uploads
// them directly.
void Texture2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (mode & 0x20)
        return;
    if (!m_StreamData.path.empty())
    {
        // Loaded on the main thread: nobody queued the upload yet.
        if (m_AsyncUploadFence == 0)
            QueueStreamedUpload();
        if (m_AsyncUploadFence != 0)
            FinishStreamedUpload();
        else
            LoadStreamedData();
        return;
    }
    if (m_TexData != nullptr && m_TexData->GetData() != nullptr)
        UploadTexture(false);
}

void Texture2D::SetStreamedPixels(const char* file, uint32_t offset, uint32_t size)
{
    m_StreamData.path = file;
    m_StreamData.offset = offset;
    m_StreamData.size = size;
}

// Queues the upload early during threaded loading. The fence it leaves tells AwakeFromLoad to
// finish that upload instead of queueing a second one.
void Texture2D::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    if (!m_StreamData.path.empty() && m_AsyncUploadFence == 0)
        QueueStreamedUpload();
}

// The streamed byte count must equal image size times image count exactly, computed in 64 bits. A
// description with no bytes never matches, which keeps empty textures out of both streaming paths.
bool Texture2D::StreamedSizeMatches() const
{
    if (m_TexData == nullptr)
        return false;
    const uint64_t expected = uint64_t(m_TexData->GetImageSize()) * uint64_t(m_TexData->GetImageCount());
    return expected > 0 && m_StreamData.size == expected;
}

// True if a side isn't a whole number of blocks or the device can't take the size. A width of 10
// with blocks of 4 needs padding even under full support. Reads the format from m_TexData, so that
// must not be null.
bool Texture2D::NeedsPaddingForDevice() const
{
    const int block = TextureFormatPixelGranularity(m_TexData->GetFormat());
    return m_Width % block != 0 || m_Height % block != 0 || (!m_PowerOfTwo && !CanUseNPOTSize());
}

// Describes the upload for the async manager and stores its fence. On false the fence is unchanged
// and AwakeFromLoad falls back to LoadStreamedData; this happens on a size mismatch, for other
// dimensions such as cube maps, and when no command is available.
bool Texture2D::QueueStreamedUpload()
{
    if (!StreamedSizeMatches() || (GetDimension() != 2 && GetDimension() != 1))
        return false;
    AsyncUploadManager& manager = GetAsyncUploadManager();
    AsyncUploadCommand* command = manager.GetCommand();
    if (command == nullptr)
        return false;
    const SharedTextureData& described = *m_TexData;
    command->textureID = m_TexID;
    command->secondTextureID = m_UnscaledTexID;
    command->imageSize = described.GetImageSize();
    command->imageCount = described.GetImageCount();
    command->width = described.GetWidth();
    command->height = described.GetHeight();
    command->uploadFlags = kUploadFlagBase | kUploadFlagNewTexture;
    command->mipBias = m_TextureSettings.m_MipBias;
    command->format = described.GetFormat();
    AsyncUploadSettings settings = {};
    settings.anisoLevel = m_TextureSettings.GetEffectiveAniso();
    settings.dimension = 2;
    settings.usage = m_LightmapFormat;
    settings.filterMode = m_TextureSettings.m_FilterMode;
    settings.wrapMode = m_TextureSettings.m_WrapMode;
    settings.colorSpace = GetActiveSamplingColorSpace();
    SetupAsyncUpload(*command, settings);
    // Packed only after SetupAsyncUpload, which fills in the level count and the conversion
    // fields.
    command->packedSettings = settings.Pack();
    command->texture = this;
    command->fileOffset = m_StreamData.offset;
    command->path = VirtualFileSystem::ToAbsolutePath(m_StreamData.path.c_str());
    command->name = GetName();
    m_AsyncUploadFence = manager.QueueCommand(*command);
    return true;
}

// Decides whether the job can pass file bytes straight on or must convert them. It mirrors
// PrepareUploadSets: convertedA describes the padded copy and convertedB the stretched one, or the
// merely decoded one if no padding is needed.
void Texture2D::SetupAsyncUpload(AsyncUploadCommand& command, AsyncUploadSettings& settings)
{
    const SharedTextureData& described = *m_TexData;
    const TextureFormat format = described.GetFormat();
    const bool padded = NeedsPaddingForDevice();
    const bool decoded = TextureFormatNeedsDecompression(format);
    if (!padded && !decoded)
    {
        // Without conversion the file's levels go up unchanged, limited to those the description
        // declares.
        const int mips = HasMipMap() ? CalculateMipMapCount3D(described.GetWidth(), described.GetHeight(), 1) : 1;
        settings.mipCount = std::min(mips, described.GetMipCount());
        settings.hasMipMaps = settings.mipCount > 1;
        return;
    }
    // The job works from the levels the read data holds.
    settings.needsConversion = true;
    // This counts the source levels; the converted images below use the full chain of their target
    // size, which can be longer.
    settings.mipCount = StoredMipCount(described);
    const int width = padded ? m_glWidth : m_Width;
    const int height = padded ? m_glHeight : m_Height;
    const int mips = HasMipMap() ? CalculateMipMapCount3D(width, height, 1) : 1;
    settings.hasMipMaps = mips > 1;
    // Formats the device lacks are decoded by the job, never by the device on the main thread.
    const TextureFormat paddedFormat = decoded ? kTexFormatRGBA32 : format;
    const TextureFormat scaledFormat = IsCompressedTextureFormat(format) ? kTexFormatRGBA32 : format;
    auto describe = [&](AsyncUploadImage& image, TextureFormat imageFormat) {
        image.width = width;
        image.height = height;
        image.format = imageFormat;
        image.mipCount = mips;
        image.imageCount = described.GetImageCount();
        image.imageSize = CalculateMipMapBytes(width, height, imageFormat, mips);
    };
    if (m_LightmapFormat == kAlwaysPaddedUsageMode)
        describe(command.convertedA, paddedFormat);
    else
    {
        describe(command.convertedB, scaledFormat);
        if (padded && (m_glWidth != m_Width || m_glHeight != m_Height))
        {
            describe(command.convertedA, paddedFormat);
            settings.uploadSecond = true;
            // Set before the upload is done so that FinishStreamedUpload knows to register the
            // second identity.
            m_UnscaledTextureUploaded = true;
        }
    }
    if (decoded)
        WarnTextureFormatDecompression(format);
}

// Syncs on the fence first, then does the bookkeeping that UploadSet and UploadTexture do on the
// synchronous path. The padding test reads m_TexData, so the release has to come last.
void Texture2D::FinishStreamedUpload()
{
    GetGfxDevice().SyncAsyncResourceUpload(0, m_AsyncUploadFence, GetAsyncUploadRingSizeMB());
    if (m_TextureDimension == 1)
        m_TextureDimension = 2;
    RegisterTextureID(m_TexID, this);
    if (m_UnscaledTextureUploaded)
        RegisterTextureID(m_UnscaledTexID, this);
    // A padded texture samples its device size, as after a synchronous upload.
    if (m_TexData != nullptr && NeedsPaddingForDevice())
        SetTexelSizeFromGLSize();
    else
        SetTexelSize(1.0f / float(std::max(m_Width, 1)), 1.0f / float(std::max(m_Height, 1)));
    m_TextureUploaded = true;
    // Streamed textures never keep pixels, readable or not.
    ReleaseTextureData();
}

// Synchronous fallback that reads the whole range, uploads it and drops it. On failure the texture
// ends up without a pixel set and an error is logged.
void Texture2D::LoadStreamedData()
{
    if (m_TexData == nullptr)
        return;
    const SharedTextureData& described = *m_TexData;
    const EngineString path = VirtualFileSystem::ToAbsolutePath(m_StreamData.path.c_str());
    File file;
    // The range is checked against the file before any storage is made for it.
    bool ok = StreamedSizeMatches() && file.Open(path.c_str(), kReadPermission) &&
        uint64_t(m_StreamData.offset) + m_StreamData.size <= file.GetSize();
    SharedTextureData* loaded = nullptr;
    if (ok)
    {
        // Made from the description in m_TexData, which must therefore stay alive until this set
        // exists. Filling is turned off because the read overwrites the whole storage; a short
        // read counts as failure.
        loaded = SharedTextureData::Create(GetStorageLabel(), described.GetWidth(), described.GetHeight(),
            described.GetFormat(), described.GetImageSize(), described.GetImageCount(), described.GetMipCount(), false,
            true);
        ok = file.ReadAt(m_StreamData.offset, loaded->GetData(), m_StreamData.size) == m_StreamData.size;
    }
    ReleaseTextureData();
    if (!ok)
    {
        if (loaded != nullptr)
            loaded->Release();
        LogTextureError(FormatString("Texture '%s' could not read its streamed pixels.", GetName()), GetInstanceID());
        return;
    }
    m_TexData = loaded;
    UploadTexture(false);
    // Streamed textures never keep pixels, readable or not.
    ReleaseTextureData();
}

void Texture2D::UpdateImageData()
{
    RebuildMipMap();
    UploadTexture(false);
}

void Texture2D::UpdateImageDataDontTouchMipmap()
{
    UploadTexture(false);
}

// Recomputes the lower levels of each image from its level 0. Compressed formats are refused with
// an error, and storage lacking part of the chain is left alone, since the builder would write
// past its end.
void Texture2D::RebuildMipMap()
{
    if (m_TexData == nullptr || m_TexData->GetData() == nullptr || !HasMipMap())
        return;
    const TextureFormat format = m_TexData->GetFormat();
    if (IsCompressedTextureFormat(format))
    {
        LogTextureError("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    // Must come before the pointers below are taken, because it may replace m_TexData.
    UnshareTextureData();
    // The levels are rebuilt only where the storage holds the whole chain.
    if (StoredMipCount(*m_TexData) != CalculateMipMapCount3D(m_Width, m_Height, 1))
        return;
    for (int image = 0; image < m_TexData->GetImageCount(); ++image)
        BuildMipLevels(m_TexData->GetData() + m_TexData->GetMipOffset(image, 0), m_Width, m_Height, 1, format);
}

// Both flags are set before the upload: a non-readable texture drops its pixels at the end of
// UploadTexture, and being unreloadable then protects the device copy from an unforced unload.
void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_IsUnreloadable = true;
    }
    if (updateMipmaps && !IsCompressedTextureFormat(GetTextureFormat()))
        UpdateImageData();
    else
        UpdateImageDataDontTouchMipmap();
}

// Checks the fields read from a file against each other before storage is built from them. Zero
// stored bytes pass here, because streamed textures keep theirs elsewhere;
// CheckStoredPixelsPresent handles that case later.
bool Texture2D::CheckLoadedDescription(int width, int height, TextureFormat format, int mipCount, int imageCount,
    int64_t imageSize, uint32_t storedBytes)
{
    if (unsigned(width) > unsigned(kMaxSize) || unsigned(height) > unsigned(kMaxSize))
    {
        LogTextureError("Texture has out of range width / height", GetInstanceID());
        return false;
    }
    // An empty texture stores nothing at all.
    const bool empty = width == 0 || height == 0;
    if (empty && imageSize == 0 && storedBytes == 0)
        return true;
    if (!IsKnownTextureFormat(format))
    {
        LogTextureError("TextureFormat is invalid!", GetInstanceID());
        return false;
    }
    // A plain 2D texture has exactly one image and a cube map six; other derived types need at
    // least one.
    const bool countOK = GetClassID() == kClassID ? imageCount == 1
        : GetDimension() == 4                        ? imageCount == 6
                                                     : imageCount >= 1;
    const int chain = CalculateMipMapCount3D(width, height, 1);
    // The count may reach the device chain, which can exceed the data's own. For a 100x100 texture
    // on a device that rounds to 128, 8 levels are accepted, yet the size check below requires
    // bytes for only the 7 that 100 gives.
    const bool mipsOK = mipCount >= 1 && mipCount <= DeviceMipCount(width, height, format);
    const bool sizeOK = imageSize >= 0 &&
        uint64_t(imageSize) >= CalculateMipMapBytes(width, height, format, std::min(std::max(mipCount, 1), chain));
    const bool bytesOK = storedBytes == 0 || uint64_t(storedBytes) == uint64_t(imageSize) * uint64_t(imageCount);
    if (!empty && countOK && mipsOK && sizeOK && bytesOK)
        return true;
    LogTextureError(FormatString("Texture '%s' has inconsistent image data and was not loaded.", GetName()),
        GetInstanceID());
    return false;
}

// Writes or reads the pixel block. When reading, the description is checked before the old pixels
// and device textures go, and the members are set only from a valid one. An invalid block resets
// the texture to empty.
template<class TransferFunction>
void Texture2D::TransferImageData(TransferFunction& transfer, int width, int height, TextureFormat format,
    int mipCount, int imageCount, int imageSize)
{
    // Streamed pixels are stored in their resource file, not here.
    uint32_t size = m_TexData != nullptr && m_StreamData.path.empty() ? uint32_t(m_TexData->GetDataSize()) : 0;
    transfer.TransferTypeless(&size, "image data", kHideInEditorMask);
    if constexpr (!TransferFunction::kIsReading)
    {
        transfer.TransferTypelessData(size, size > 0 ? m_TexData->GetData() : nullptr);
    }
    else
    {
        const bool valid = CheckLoadedDescription(width, height, format, mipCount, imageCount, imageSize, size);
        ReleaseTextureData();
        if (m_TextureUploaded || m_UnscaledTextureUploaded)
            DeleteGfxTextures();
        if (!valid)
        {
            // Skipped, so the fields after it still read; the texture keeps nothing.
            transfer.TransferTypelessData(size, nullptr);
            m_Width = m_Height = m_glWidth = m_glHeight = 0;
            m_TextureFormat = -1;
            m_MipCount = 1;
            return;
        }
        m_Width = width;
        m_Height = height;
        m_TextureFormat = format;
        m_glWidth = GetGLSize(width, mipCount > 1, format);
        m_glHeight = GetGLSize(height, mipCount > 1, format);
        m_MipCount = std::max(mipCount, 1);
        // Without stored bytes only a streamed texture is whole, and streamed
        // textures keep no pixels: the description is all there is to keep.
        m_TexData = SharedTextureData::Create(GetStorageLabel(), width, height, format, size_t(imageSize), imageCount,
            m_MipCount, true, size > 0);
        SetTexelSizeFromGLSize();
        UpdatePOTStatus();
        transfer.TransferTypelessData(size, size > 0 ? m_TexData->GetData() : nullptr);
        // Swapping has to follow the read, as it works in place on the stored bytes.
        if (TransferFunction::kSwapsEndianness || transfer.SwapsEndianness())
            SwapStoredWords(m_TexData->GetData(), m_TexData->GetDataSize(), format);
    }
}

// The size fields pass through locals, so that reading doesn't touch the members until
// TransferImageData has checked them. The order of the calls defines the stored layout and must
// match for reading and writing.
template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    UnshareTextureData();
    int width = m_TexData != nullptr ? m_TexData->GetWidth() : 0;
    int height = m_TexData != nullptr ? m_TexData->GetHeight() : 0;
    int imageSize = m_TexData != nullptr ? int(m_TexData->GetImageSize()) : 0;
    TextureFormat format = m_TexData != nullptr ? m_TexData->GetFormat() : 0;
    int mipCount = m_TexData != nullptr ? m_TexData->GetMipCount() : 1;
    int imageCount = m_TexData != nullptr ? m_TexData->GetImageCount() : 0;
    transfer.Transfer(width, "m_Width", kTextureSizeMetaFlags);
    transfer.Transfer(height, "m_Height", kTextureSizeMetaFlags);
    transfer.Transfer(imageSize, "m_CompleteImageSize", kTextureSizeMetaFlags);
    transfer.Transfer(format, "m_TextureFormat", kHideInEditorMask);
    // Version 1 stored only whether mipmaps exist, so the count is derived from size and format,
    // which must already have been read.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap");
        mipCount = mipMap ? DeviceMipCount(width, height, format) : 1;
    }
    else
        transfer.Transfer(mipCount, "m_MipCount", kTextureSizeMetaFlags);
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_ReadAllowed, "m_ReadAllowed", kTextureSizeMetaFlags);
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount", kTextureSizeMetaFlags);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", kHideInEditorMask);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    TransferImageData(transfer, width, height, format, mipCount, imageCount, imageSize);
    transfer.TransferStreamingInfo("m_StreamData", m_StreamData);
    // Runs last because the stream path is only known after the line above; before that, a missing
    // pixel block can't be told from a streamed one.
    if constexpr (TransferFunction::kIsReading)
        CheckStoredPixelsPresent();
}

// Rejects a texture that describes pixels but has neither stored bytes nor a stream path,
// resetting it to the same empty state as an invalid description. Descriptions of zero bytes are
// left alone.
void Texture2D::CheckStoredPixelsPresent()
{
    if (m_TexData == nullptr || m_TexData->GetData() != nullptr || !m_StreamData.path.empty() ||
        m_TexData->GetImageSize() == 0 || m_TexData->GetImageCount() == 0)
        return;
    LogTextureError(FormatString("Texture '%s' has inconsistent image data and was not loaded.", GetName()),
        GetInstanceID());
    ReleaseTextureData();
    m_Width = m_Height = m_glWidth = m_glHeight = 0;
    m_TextureFormat = -1;
    m_MipCount = 1;
}

IMPLEMENT_OBJECT_SERIALIZE(Texture2D)
// Cube maps transfer the 2D fields first.
INSTANTIATE_TEMPLATE_TRANSFER(Texture2D)

uint32_t Texture2D::GetPixelRGBA(int x, int y) const
{
    const uint8_t* pixels = GetRawImageData();
    if (pixels == nullptr || x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return 0;
    const TextureFormat format = GetTextureFormat();
    const int bpp = TextureFormatBytesPerPixel(format);
    // Rows are tightly packed: at 4 bytes a pixel and a width of 4, pixel (2, 1) starts at (1 * 4
    // + 2) * 4 = 24. The casts keep the product from overflowing an int.
    const uint8_t* p = pixels + ((size_t)y * (size_t)m_Width + (size_t)x) * (size_t)bpp;
    uint8_t r = 0, g = 0, b = 0, a = 255;
    switch (format)
    {
        case kTexFormatARGB32: a = p[0]; r = p[1]; g = p[2]; b = p[3]; break;
        case kTexFormatRGBA32: r = p[0]; g = p[1]; b = p[2]; a = p[3]; break;
        case kTexFormatRGB24: r = p[0]; g = p[1]; b = p[2]; break;
        // Alpha-only pixels read as white with the stored alpha; RGB24 above keeps the default
        // alpha of 255.
        case kTexFormatAlpha8: r = g = b = 255; a = p[0]; break;
        default: return 0;
    }
    return (uint32_t)r << 24 | (uint32_t)g << 16 | (uint32_t)b << 8 | a;
}
