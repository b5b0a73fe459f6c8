/*
 * Keeps one record per registered texture id, with the Metal texture and its sampler bytes, and
 * translates engine format numbers into Metal pixel formats. Registering a new id takes a record
 * from the pool and stores it in the device layer's texture map; unregistering looks it up there,
 * releases the texture and gives the record back. The format functions are plain lookups that
 * share no state with the rest.
 */
#include "Runtime/GfxDevice/metal/TextureMetal.h"

#include <cstring>
#include <new>

#include "Platform/Metal/MTLTexture.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"

// Texture records, their pool, the registry over the texture map and the
// format tables of the Metal device.

namespace
{
TextureRecordPoolMetal* s_Pool = nullptr;

void CreatePool(void*)
{
    // A first use may have made the pool before runtime initialisation runs; the check keeps that
    // pool and its records.
    if (s_Pool == nullptr)
        s_Pool = KEMRA_NEW(TextureRecordPoolMetal, kMemGfxDevice)();
}

void DestroyPool(void*)
{
    KEMRA_DELETE(s_Pool, kMemGfxDevice);
    s_Pool = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_PoolRegistration(&CreatePool, &DestroyPool, 0);

struct FormatRow
{
    int linear;
    int sRGB;
};

// TextureFormat -> pixel format, linear and sRGB (0 Invalid).
FormatRow TextureFormatRow(int format)
{
    static const int kASTCLinear[] = {204, 206, 208, 212, 216, 218};
    static const int kASTCSRGB[] = {186, 188, 190, 194, 198, 200};
    switch (format)
    {
    case 1: return {1, 1};
    case 2: case 13: return {42, 42};
    case 3: case 4: case 5: case 8: return {70, 71};
    case 6: case 20: return {125, 125};
    case 7: return {40, 40};
    case 9: return {20, 20};
    case 14: return {80, 81};
    case 15: return {25, 25};
    case 16: return {65, 65};
    case 17: return {115, 115};
    case 18: return {55, 55};
    case 19: return {105, 105};
    case 30: return {160, 161};
    case 31: return {164, 165};
    case 32: return {162, 163};
    case 33: return {166, 167};
    case 41: return {170, 170};
    case 42: return {172, 172};
    case 43: return {174, 174};
    case 44: return {176, 176};
    case 45: return {180, 181};
    case 46: return {182, 183};
    case 47: return {178, 179};
    default: break;
    }
    if (format >= 48 && format <= 59)
    {
        // The runs 48 to 53 and 54 to 59 share the same six entries: 57 gives (57 - 48) % 6 = 3,
        // so 212 linear and 194 sRGB.
        const int block = (format - 48) % 6;
        return {kASTCLinear[block], kASTCSRGB[block]};
    }
    return {0, 0};
}
}

int GetMetalPixelFormat(int textureFormat, bool sRGB)
{
    const FormatRow row = TextureFormatRow(textureFormat);
    return sRGB ? row.sRGB : row.linear;
}

// A converted format has the same pixel formats as its target (2 as 13; 3, 5 and 8 as 4), so
// GetMetalPixelFormat answers the same for either.
int GetMetalUploadFormat(int textureFormat)
{
    switch (textureFormat)
    {
    case 2: return 13;
    case 3: case 5: case 8: return 4;
    default: return textureFormat;
    }
}

int GetMetalRenderTexturePixelFormat(int format, bool sRGB)
{
    static const FormatRow kRows[] = {
        {80, 81}, {0, 0}, {115, 115}, {0, 0}, {40, 40}, {42, 42}, {41, 41}, {70, 71}, {90, 90}, {92, 92}, {0, 0},
        {125, 125}, {105, 105}, {65, 65}, {55, 55}, {25, 25}, {10, 11}, {123, 123}, {103, 103}, {53, 53}, {80, 81},
        {0, 0}};
    if (format < 0 || format >= int(sizeof(kRows) / sizeof(kRows[0])))
        return 0;
    return sRGB ? kRows[format].sRGB : kRows[format].linear;
}

bool SamplerKeyMetal::operator<(const SamplerKeyMetal& other) const
{
    return std::memcmp(bytes, other.bytes, sizeof(bytes)) < 0;
}

SamplerKeyMetal GetSamplerKey(const TextureRecordMetal& record)
{
    SamplerKeyMetal key;
    // Skips the texture pointer, so two records with different textures but equal sampler bytes
    // give the same key.
    std::memcpy(key.bytes, reinterpret_cast<const uint8_t*>(&record) + sizeof(void*), sizeof(key.bytes));
    return key;
}

// The pool.

TextureRecordPoolMetal::~TextureRecordPoolMetal()
{
    for (Block* block = m_First; block != nullptr;)
    {
        Block* next = block->next;
        KEMRA_FREE(kMemGfxDevice, block);
        block = next;
    }
}

TextureRecordPoolMetal::Block* TextureRecordPoolMetal::NewBlock()
{
    void* memory = KEMRA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(Block), 16);
    Block* block = static_cast<Block*>(memory);
    std::memset(static_cast<void*>(block), 0, sizeof(Block));
    // The first byte of a free record holds the index of the next free one. The last record, 254,
    // gets 255, which is no valid index; freeCount reaches 0 before that link would be followed.
    for (int i = 0; i < kRecordsPerBlock; ++i)
        *reinterpret_cast<uint8_t*>(&block->records[i]) = uint8_t(i + 1);
    block->firstFree = 0;
    block->freeCount = kRecordsPerBlock;
    Block** tail = &m_First;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = block;
    return block;
}

bool TextureRecordPoolMetal::Holds(const Block* block, const TextureRecordMetal* record)
{
    return block != nullptr && record >= block->records && record < block->records + kRecordsPerBlock;
}

TextureRecordMetal* TextureRecordPoolMetal::Allocate()
{
    // The block used last is tried first; when it is full, the others are scanned from the oldest,
    // and a new one is made if none has room.
    Block* block = m_LastAllocated != nullptr && m_LastAllocated->freeCount != 0 ? m_LastAllocated : nullptr;
    for (Block* scan = m_First; block == nullptr && scan != nullptr; scan = scan->next)
    {
        if (scan->freeCount != 0)
            block = scan;
    }
    if (block == nullptr)
        block = NewBlock();
    m_LastAllocated = block;
    TextureRecordMetal* record = &block->records[block->firstFree];
    // The link lies in the record's first byte, so it must be read before the record is zeroed
    // below.
    block->firstFree = *reinterpret_cast<const uint8_t*>(record);
    --block->freeCount;
    std::memset(static_cast<void*>(record), 0, sizeof(*record));
    return record;
}

void TextureRecordPoolMetal::Free(TextureRecordMetal* record)
{
    if (record == nullptr)
        return;
    Block* block = Holds(m_LastFreed, record) ? m_LastFreed : nullptr;
    for (Block* scan = m_First; block == nullptr && scan != nullptr; scan = scan->next)
    {
        if (Holds(scan, record))
            block = scan;
    }
    if (block == nullptr)
        return;
    m_LastFreed = block;
    *reinterpret_cast<uint8_t*>(record) = block->firstFree;
    // The freed record becomes the head of the list: freeing record 7 while firstFree is 9 stores
    // 9 in its first byte and sets firstFree to 7, so 7 is the next one this block hands out.
    block->firstFree = uint8_t(record - block->records);
    ++block->freeCount;
}

int TextureRecordPoolMetal::GetBlockCount() const
{
    int count = 0;
    for (const Block* block = m_First; block != nullptr; block = block->next)
        ++count;
    return count;
}

TextureRecordPoolMetal& GetTextureRecordPoolMetal()
{
    // Hosts and tests that run no runtime initialisation make it on first use.
    CreatePool(nullptr);
    return *s_Pool;
}

// The registry: records are the texture map's values.

TextureRecordMetal* FindTextureRecordMetal(TextureID id)
{
    return static_cast<TextureRecordMetal*>(FindNativeTexture(id));
}

void RegisterTextureMetal(TextureID id, MTLTexture* texture)
{
    if (TextureRecordMetal* record = FindTextureRecordMetal(id))
    {
        // A known id keeps its record, so its sampler bytes survive a change of texture.
        MTLAssign(record->texture, texture);
        return;
    }
    TextureRecordMetal* record = GetTextureRecordPoolMetal().Allocate();
    MTLAssign(record->texture, texture);
    // The qualified name calls the base class version directly, without virtual dispatch.
    GetGfxDevice().GfxDevice::RegisterNativeTexture(id, record, 2);
}

void UnregisterTextureMetal(TextureID id)
{
    if (TextureRecordMetal* record = FindTextureRecordMetal(id))
    {
        // The release must come before Free, which overwrites the record's first byte and with it
        // part of the texture pointer.
        MTLRelease(record->texture);
        GetTextureRecordPoolMetal().Free(record);
    }
    // Runs even when no record was found. It comes last because the lookup above needs the map
    // entry to reach the record.
    GetGfxDevice().GfxDevice::UnregisterNativeTexture(id);
}
