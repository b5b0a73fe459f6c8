/*
 * Builds, reads and writes RGBX images whose object and texels share one kit block. Load checks
 * the chunk header, then the size against the stream, and only then calls Create and fills the
 * texels. Save writes the fields in the order Load reads them.
 */
#include "Platform/Enlighten/GeoRGBXTexture.h"

#include <cstring>
#include <limits>

#include "Platform/Enlighten/GeoMemory.h"
#include "Platform/Enlighten/GeoStream.h"

namespace Geo
{
namespace
{
constexpr const char* kTag = "GeoRGBXTexture";
}

GeoRGBXTexture* GeoRGBXTexture::Create(int32_t width, int32_t height)
{
    if (width < 0 || height < 0 || (int64_t)width * height * 4 > std::numeric_limits<int32_t>::max())
        return nullptr;
    const size_t bytes = (size_t)width * (size_t)height * 4;
    void* block = GEO_ALLOC(sizeof(GeoRGBXTexture) + bytes, kTag);
    if (block == nullptr)
        return nullptr;
    GeoRGBXTexture* texture = new (block) GeoRGBXTexture();
    texture->m_Width = width;
    texture->m_Height = height;
    // The texels start right after the object, so they have no separate free.
    texture->m_Texels = (uint32_t*)((uint8_t*)block + sizeof(GeoRGBXTexture));
    std::memset(texture->m_Texels, 0, bytes);
    return texture;
}

GeoRGBXTexture* GeoRGBXTexture::Load(IGeoStream& stream, int32_t version)
{
    uint32_t magic = 0, storedVersion = 0;
    int32_t width = 0, height = 0;
    if (!ReadValue(stream, magic) || !ReadValue(stream, storedVersion) || magic != kMagic ||
        storedVersion != kVersion || (version != -1 && (uint32_t)version != storedVersion))
        return nullptr;
    // A 1000 by 1000 image needs 4,000,000 bytes left in the stream, or Load stops before it
    // allocates.
    if (!ReadValue(stream, width) || !ReadValue(stream, height) || width < 0 || height < 0 ||
        !FitsInStream(stream, (int64_t)width * height, 4))
        return nullptr;
    GeoRGBXTexture* texture = Create(width, height);
    if (texture == nullptr)
        return nullptr;
    const size_t count = (size_t)width * (size_t)height;
    if (count != 0 && stream.Read(texture->m_Texels, 4, count) != count)
    {
        // A short read gives the block back, so no caller sees a partly filled image.
        texture->Release();
        return nullptr;
    }
    return texture;
}

bool GeoRGBXTexture::Save(IGeoStream& stream) const
{
    const size_t count = (size_t)m_Width * (size_t)m_Height;
    return WriteValue(stream, kMagic) && WriteValue(stream, kVersion) && WriteValue(stream, m_Width) &&
           WriteValue(stream, m_Height) && (count == 0 || stream.Write(m_Texels, 4, count) == count);
}

void GeoRGBXTexture::Release()
{
    // The object was placed in a kit block, so it is destroyed by hand before the free; delete
    // would bypass the kit allocator.
    this->~GeoRGBXTexture();
    GEO_FREE(this, kTag);
}
}  // namespace Geo
