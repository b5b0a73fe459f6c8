#pragma once

#include <cstdint>

namespace Geo
{
class IGeoStream;

// An RGBX image of 32-bit texels (R in the low byte), one kit block.
// Chunk: magic "GRGB", version, width, height (int32 each), then
// width × height little-endian 32-bit texels.
class GeoRGBXTexture
{
public:
    static constexpr uint32_t kMagic = 0x42475247;  // "GRGB"
    static constexpr uint32_t kVersion = 1;

    // Null when the size is negative or overflows, or the block cannot be had.
    static GeoRGBXTexture* Create(int32_t width, int32_t height);
    // Null on any malformed chunk. `version` -1 accepts the current version only.
    static GeoRGBXTexture* Load(IGeoStream& stream, int32_t version);
    bool Save(IGeoStream& stream) const;
    void Release();

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    uint32_t* GetTexels() { return m_Texels; }
    const uint32_t* GetTexels() const { return m_Texels; }

private:
    GeoRGBXTexture() = default;

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    uint32_t* m_Texels = nullptr;
};
}  // namespace Geo
