#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/dynamic_array.h"

// The vertex channels a declaration feeds, in channel order.
struct VertexDeclaration
{
    explicit VertexDeclaration(uint32_t mask) : channelMask(mask), channels(kMemVertexData) {}
    uint32_t channelMask;
    dynamic_array<uint8_t> channels;
    // The extra stream the declaration was made with, null for none; borrowed.
    const void* extraStream = nullptr;
};

// One vertex format per channel mask, owned by the vertex-format manager.
// Its declarations are created on first use and kept.
// Thread safety: main thread only.
class MeshVertexFormat
{
public:
    explicit MeshVertexFormat(uint32_t channelMask) : m_ChannelMask(channelMask) {}
    ~MeshVertexFormat();
    MeshVertexFormat(const MeshVertexFormat&) = delete;
    MeshVertexFormat& operator=(const MeshVertexFormat&) = delete;

    uint32_t GetChannelMask() const { return m_ChannelMask; }
    // The declaration for the format's channels (with `extraStream`, or null).
    VertexDeclaration* GetVertexDeclaration(const void* extraStream);

private:
    uint32_t m_ChannelMask;
    std::map<const void*, VertexDeclaration*, std::less<const void*>,
        stl_allocator<std::pair<const void* const, VertexDeclaration*>, kMemVertexData>>
        m_Declarations;
};

// A channel mask with the format looked up for it the first time.
struct VertexFormatCacheRecord
{
    uint32_t channelMask = 0;
    MeshVertexFormat* cachedFormat = nullptr;
};

// The format for the record's mask: created in the manager on first use, then cached in the record.
MeshVertexFormat* GetVertexFormatCached(VertexFormatCacheRecord& record);
// Formats the manager holds.
size_t GetVertexFormatCount();
// Frees every format; records that cached one must be reset.
void CleanupVertexFormats();
