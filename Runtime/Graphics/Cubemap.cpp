/*
 * Guards the square, power-of-two, six-image shape of a cubemap around the Texture2D code that
 * does the storage work. InitTexture rejects a bad size before anything reaches the base class,
 * and UploadTexture and RebuildMipMap check the face storage again before they read it. An upload
 * sends the six faces to the device in one call, then applies the settings, and only at the end
 * gives up the CPU copy of an unreadable texture.
 */
#include "Runtime/Graphics/Cubemap.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
constexpr int kClampWrap = 1;
constexpr uint32_t kUploadFlagBase = 1;
constexpr uint32_t kUploadFlagNewTexture = 2;

bool IsPowerOfTwoSide(int value)
{
    // Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0, but 96 & 95
    // is 64. Zero would pass that test, hence the first one.
    return value > 0 && (value & (value - 1)) == 0;
}

void LogCubemapError(const char* message, int32_t instanceID)
{
    LogString(message, 0, __FILE__, __LINE__, kLogModeError, instanceID);
}
} // namespace

Cubemap::Cubemap(MemoryLabel label) : Texture2D(label), m_SourceTextures(kFaceCount)
{
}

Cubemap::~Cubemap() = default;

Cubemap* Cubemap::CreateFromCode(AwakeFromLoadMode awakeMode, MemoryLabel label)
{
    Cubemap* cube = static_cast<Cubemap*>(CreateObjectFromClassID(kClassID, 0, label, kCreateObjectDefault));
    if (cube == nullptr)
        return nullptr;
    cube->Reset();
    cube->AwakeFromLoad(awakeMode);
    return cube;
}

bool Cubemap::InitTexture(int width, int height, TextureFormat format, int flags, int, int mipCount,
    void* nativeTexture)
{
    if (!IsPowerOfTwoSide(width) || !IsPowerOfTwoSide(height))
    {
        LogCubemapError("Texture has non-power of two size", GetInstanceID());
        return false;
    }
    if (width != height)
    {
        LogCubemapError("Cubemap faces must be square", GetInstanceID());
        return false;
    }
    return Texture2D::InitTexture(width, width, format, flags, kFaceCount, mipCount, nativeTexture);
}

void Cubemap::UploadTexture(bool dontUseSubImage)
{
    const bool sixFaces = m_TexData != nullptr && m_TexData->GetData() != nullptr &&
        m_TexData->GetImageCount() == kFaceCount;
    if (GetGLWidth() != GetGLHeight() || !sixFaces)
    {
        LogString("GetGLWidth() != GetGLHeight() || GetImageCount() != 6", 0, __FILE__, __LINE__, kLogModeError);
        // Six faces' bytes are read from the storage: without them nothing may go up.
        if (!sixFaces)
            return;
    }
    // Unsharing may replace m_TexData, so it comes before the reference is taken. That reference
    // pairs with ReleaseSharedTextureData below.
    UnshareTextureData();
    m_TexData->AddRef();
    // The first upload carries the new-texture flag whatever the caller asks, as there is no
    // earlier upload to update in place.
    const uint32_t flags = dontUseSubImage || !m_TextureUploaded ? kUploadFlagBase | kUploadFlagNewTexture
                                                                 : kUploadFlagBase;
    GfxDevice& device = GetGfxDevice();
    device.UploadTextureCube(m_TexID, m_TexData->GetData(), m_TexData->GetDataSize(), m_TexData->GetImageSize(),
        GetGLWidth(), m_TexData->GetFormat(), m_MipCount, flags, GetActiveSamplingColorSpace());
    device.ReleaseSharedTextureData(m_TexData);
    RegisterTextureID(m_TexID, this);
    // Set ahead of ApplySettings, so clamping replaces any wrap mode chosen earlier.
    SetWrapMode(kClampWrap);
    ApplySettings();
    m_TextureUploaded = true;
    device.SetTextureName(m_TexID, GetName());
    if (!m_IsReadable)
        ReleaseTextureData();
}

void Cubemap::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    // Block-compressed texels can't be averaged in place.
    if (IsCompressedTextureFormat(GetTextureFormat()))
    {
        LogCubemapError("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (m_TexData == nullptr || m_TexData->GetData() == nullptr || m_TexData->GetImageCount() != kFaceCount)
    {
        LogCubemapError("Cubemap must have 6 faces", GetInstanceID());
        return;
    }
    Texture2D::RebuildMipMap();
}

template<class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Base fields go first; this order is the stored layout.
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Cubemap)
