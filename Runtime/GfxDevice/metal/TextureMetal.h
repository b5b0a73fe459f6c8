#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class MTLTexture;

// What the device keeps per texture id, as the texture map's value: the
// texture (strong), then the eight bytes that key its sampler.
struct TextureRecordMetal
{
    MTLTexture* texture;
    // Always 0 here; it heads the sampler key.
    uint32_t zero;
    uint8_t filter;
    uint8_t wrap;
    uint8_t anisotropy;
    // Bit 0: the texture has mips.
    uint8_t flags;
};
static_assert(sizeof(TextureRecordMetal) == sizeof(void*) + 8, "the sampler key follows the texture");

// The eight bytes of a record after its texture, compared byte-wise.
struct SamplerKeyMetal
{
    uint8_t bytes[8];
    bool operator<(const SamplerKeyMetal& other) const;
};
SamplerKeyMetal GetSamplerKey(const TextureRecordMetal& record);

// Texture records come from fixed blocks of 255, each with a free list
// through the records' first byte, instead of the general allocator.
// Thread safety: main thread only.
class TextureRecordPoolMetal
{
public:
    static constexpr int kRecordsPerBlock = 255;

    TextureRecordPoolMetal() = default;
    ~TextureRecordPoolMetal();
    TextureRecordPoolMetal(const TextureRecordPoolMetal&) = delete;
    TextureRecordPoolMetal& operator=(const TextureRecordPoolMetal&) = delete;

    // A zeroed record.
    TextureRecordMetal* Allocate();
    void Free(TextureRecordMetal* record);
    int GetBlockCount() const;

private:
    struct Block
    {
        TextureRecordMetal records[kRecordsPerBlock];
        Block* next;
        uint8_t firstFree;
        uint8_t freeCount;
    };
    Block* NewBlock();
    static bool Holds(const Block* block, const TextureRecordMetal* record);

    Block* m_First = nullptr;
    Block* m_LastAllocated = nullptr;
    Block* m_LastFreed = nullptr;
};
// The process's pool, made and freed through the runtime initialise and
// clean-up table at order 0 (or on first use before that ran).
TextureRecordPoolMetal& GetTextureRecordPoolMetal();

// The Metal pixel formats of the engine's texture and render-texture
// formats (0 Invalid), and the format pixels are converted into first (the
// format itself when none).
int GetMetalPixelFormat(int textureFormat, bool sRGB);
int GetMetalUploadFormat(int textureFormat);
int GetMetalRenderTexturePixelFormat(int renderTextureFormat, bool sRGB);

// The texture registry over the device layer's texture map.
TextureRecordMetal* FindTextureRecordMetal(TextureID id);
void RegisterTextureMetal(TextureID id, MTLTexture* texture);
void UnregisterTextureMetal(TextureID id);
