/*
 * Gives real-time GI its textures and lets each solver system write its output straight into a
 * shared atlas. CreateOutputTexture asks the manager for the system's pixels and atlas record,
 * then wraps them in an updater owned by a GPU texture object. The updater's Lock and Unlock take
 * the record's mutex around the writes. OnOutputWritten then turns the system's per-output flags
 * into the record's dirty flags, which mark textures for upload.
 */
#include "Runtime/GI/GIOutputTextures.h"

#include <cstring>

#include "Platform/Enlighten/GeoMemory.h"
#include "Platform/Enlighten/GeoRGBXTexture.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"

namespace
{
constexpr const char* kTag = "GIOutputTextures";
constexpr int kHideAndDontSave = 61;
constexpr int kPointFilter = 0;
constexpr int kTrilinearFilter = 2;
constexpr int kLightmapRGBM = 2;
}  // namespace

Texture2D* CreateGITexture(int width, int height, int type, const char* name)
{
    Texture2D* texture = Texture2D::CreateFromCode();
    if (texture == nullptr)
        return nullptr;
    texture->SetHideFlags(kHideAndDontSave);
    if (!texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1))
    {
        // The object already exists when its size is refused, so it is deleted here or it would
        // leak.
        DeleteObject(texture);
        return nullptr;
    }
    texture->SetName(name);
    // Emission and irradiance hold RGBM values, so they get the RGBM usage mode and stored colour
    // space 0; the other types get usage mode 0 and colour space 1.
    const bool hdr = type == kGITextureEmission || type == kGITextureIrradiance;
    texture->SetUsageMode(hdr ? kLightmapRGBM : 0);
    texture->SetStoredColorSpaceNoDirtyNoApply(hdr ? 0 : 1);
    // Zeroing comes before Apply, so the uploaded texels are zeros and not leftover memory.
    texture->UnshareTextureData();
    if (uint8_t* pixels = texture->GetRawImageData())
        std::memset(pixels, 0, texture->GetRawImageDataSize());
    if (type == kGITextureOutput || type == kGITextureAlbedo || type == kGITextureEmission ||
        type == kGITextureInputLighting)
        texture->SetFilterMode(kPointFilter);
    texture->Apply(false, false);
    return texture;
}

Cubemap* CreateGICubemap(int size, bool mips)
{
    Cubemap* cubemap = Cubemap::CreateFromCode();
    if (cubemap == nullptr)
        return nullptr;
    cubemap->SetHideFlags(kHideAndDontSave);
    if (!cubemap->InitTexture(size, size, kTexFormatRGBA32, mips ? Texture2D::kMipmapMask : 0, 6))
    {
        DeleteObject(cubemap);
        return nullptr;
    }
    cubemap->SetFilterMode(kTrilinearFilter);
    cubemap->SetName("Kemra GI cubemap");
    cubemap->SetUsageMode(kLightmapRGBM);
    cubemap->SetStoredColorSpaceNoDirtyNoApply(0);
    cubemap->UnshareTextureData();
    if (uint8_t* pixels = cubemap->GetRawImageData())
        std::memset(pixels, 0, cubemap->GetRawImageDataSize());
    cubemap->Apply(false, false);
    return cubemap;
}

KemraGPUTextureUpdater::KemraGPUTextureUpdater(uint32_t value, int rowPitch, void* pixels, int width, int height,
    int colorSpace, int outputType, AtlasTextureRecord* record)
    : m_Value(value), m_RowPitch(rowPitch), m_Width(width), m_Height(height), m_Pixels(pixels),
      m_ColorSpace(colorSpace), m_OutputType(outputType), m_Record(record)
{
    (void)m_Width;
    (void)m_Height;
    (void)m_ColorSpace;
    (void)m_Constant;
    (void)m_OutputType;
}

// Frees the object itself, so the pointer is dead after this call; the pixels and the record are
// not owned here and stay.
void KemraGPUTextureUpdater::Release()
{
    GEO_DELETE(this, kTag);
}

// The mutex belongs to the whole record, so systems that share an atlas wait for each other.
// Without a record there is nothing to take.
void KemraGPUTextureUpdater::Lock()
{
    if (m_Record != nullptr)
        m_Record->lock.Lock();
}

void KemraGPUTextureUpdater::Unlock()
{
    if (m_Record != nullptr)
        m_Record->lock.Unlock();
}

void KemraGPUTexture::Release()
{
    // The updater goes first, because the only pointer to it here lives in the object freed last.
    if (m_Updater != nullptr)
        m_Updater->Release();
    m_Updater = nullptr;
    GEO_DELETE(this, kTag);
}

Enlighten::IGpuTexture* KemraGPUTextureAllocator::CreateDynamicCubeMap(int size)
{
    if (CreateGICubemap(size, true) == nullptr)
        LogError("Error allocating texture for dynamic cubemap.");
    return nullptr;
}

AtlasedSystem::AtlasedSystem(EnlightenRuntimeManager& manager, const Enlighten::RadiositySystemCore* core,
    const Enlighten::InputWorkspace* workspace, const Enlighten::VisibilityHeader* visibility)
    : Enlighten::CpuSystem(core, workspace, visibility), m_Manager(manager)
{
}

AtlasedSystem::~AtlasedSystem()
{
    for (int t = 0; t < Enlighten::kNumOutputTextureTypes; ++t)
    {
        if (m_OutputTextures[t] == nullptr)
            continue;
        // One reference goes back for each output texture still held, not one per system.
        if (m_AtlasRecord != nullptr)
            m_AtlasRecord->referenceCount.fetch_sub(1, std::memory_order_acq_rel);
        m_OutputUpdated[t] = false;
        m_OutputTextures[t]->Release();
        m_OutputTextures[t] = nullptr;
    }
}

Hash128 AtlasedSystem::GetInputSystemHash() const
{
    Hash128 hash;
    std::memcpy(hash.bytes, GetSystemId().bytes, 16);
    return hash;
}

Enlighten::IGpuTexture* AtlasedSystem::CreateOutputTexture(int outputType, uint32_t value)
{
    int32_t width = GetCore()->outputWidth, height = GetCore()->outputHeight;
    AtlasTextureRecord* record = nullptr;
    void* pixels = m_Manager.GetSystemOutputPointer(GetInputSystemHash(), record, outputType);
    if (pixels == nullptr)
        return nullptr;
    m_AtlasRecord = record;
    // Rows step by the atlas's row size, not the system's own width, because the system writes a
    // rectangle inside a larger texture.
    const int rowBytes = m_Manager.GetAtlasRowBytes(GetInputSystemHash());
    KemraGPUTextureUpdater* updater = GEO_NEW(KemraGPUTextureUpdater, kTag, value, rowBytes, pixels, width, height,
        (int)GetActiveColorSpace(), outputType, record);
    if (updater == nullptr)
        return nullptr;
    KemraGPUTexture* texture = GEO_NEW(KemraGPUTexture, kTag, updater);
    // A texture takes over the updater; if its allocation fails, the updater has no owner and is
    // released here.
    if (texture == nullptr)
        updater->Release();
    return texture;
}

void AtlasedSystem::OnOutputWritten()
{
    if (m_AtlasRecord == nullptr)
        return;
    for (int t = 0; t < Enlighten::kNumOutputTextureTypes; ++t)
    {
        if (!m_OutputUpdated[t])
            continue;
        m_OutputUpdated[t] = false;
        // Output type 1 raises flag 1 and the other types share flag 0. The release store
        // publishes the texels written before it to the thread that takes the flag with an
        // acquire.
        m_AtlasRecord->dirty[t == 1 ? 1 : 0].store(1, std::memory_order_release);
    }
}
