#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

// A fixed vertex format: the channels of a mask in one interleaved stream
// (position and normal as three floats, colour as four bytes, texture
// coordinates as two floats, tangent as four floats, in channel order).
// Thread safety: main thread only.
class MeshVertexFormat
{
public:
    explicit MeshVertexFormat(uint32_t channelMask);
    ~MeshVertexFormat();
    MeshVertexFormat(const MeshVertexFormat&) = delete;
    MeshVertexFormat& operator=(const MeshVertexFormat&) = delete;

    uint32_t GetChannelMask() const { return m_ChannelMask; }
    const VertexChannelsLayout& GetLayout() const { return m_Layout; }
    // The current device's declaration for the format's channels within
    // `channelMask`; null when the device has none. The device keeps one per
    // layout for its life, so the format asks it each time rather than
    // holding a pointer that a replaced device would leave dangling.
    VertexDeclaration* GetVertexDeclaration(uint32_t channelMask = 0xFFFFFFFFu) const;

private:
    uint32_t m_ChannelMask;
    VertexChannelsLayout m_Layout;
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
