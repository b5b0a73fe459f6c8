#pragma once

#include <cstdint>
#include <cstring>
#include <map>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/dynamic_array.h"

// Vertex channel value formats.
enum VertexChannelFormat
{
    kChannelFormatFloat = 0,
    kChannelFormatFloat16 = 1,
    kChannelFormatColor = 2,
    kChannelFormatByte = 3,
    kChannelFormatUInt32 = 4,
};

// Bytes per component of a format; the fifth entry (4) is for a format no
// layout of this system uses. Formats beyond the table answer 0.
uint32_t GetChannelFormatSize(uint32_t format);

// The channels a shader reads: 0 position, 1 normal, 2 colour, 3-6 texture
// coordinates 0-3, 7 tangent.
enum ShaderChannel
{
    kShaderChannelVertex = 0,
    kShaderChannelNormal,
    kShaderChannelColor,
    kShaderChannelTexCoord0,
    kShaderChannelTexCoord1,
    kShaderChannelTexCoord2,
    kShaderChannelTexCoord3,
    kShaderChannelTangent,
    kShaderChannelCount
};

// Where one channel lives; dimension 0 means the channel is absent.
struct ChannelInfo
{
    uint8_t stream;
    uint8_t offset;
    uint8_t format;
    uint8_t dimension;
};

// The whole channel layout of a vertex: the key of a vertex declaration.
struct VertexChannelsLayout
{
    VertexChannelsLayout() { std::memset(channels, 0, sizeof(channels)); }
    bool operator==(const VertexChannelsLayout& other) const
    {
        return std::memcmp(channels, other.channels, sizeof(channels)) == 0;
    }
    bool operator<(const VertexChannelsLayout& other) const
    {
        return std::memcmp(channels, other.channels, sizeof(channels)) < 0;
    }
    // The channels with a non-zero dimension.
    uint32_t GetChannelMask() const;

    ChannelInfo channels[kShaderChannelCount];
};
static_assert(sizeof(VertexChannelsLayout) == 32, "a channel layout is 32 bytes");

// A device's description of how to fetch one channel layout. Back ends derive
// their own; the layout and the channels it holds are common.
class VertexDeclaration
{
public:
    explicit VertexDeclaration(const VertexChannelsLayout& layout);
    virtual ~VertexDeclaration() {}
    VertexDeclaration(const VertexDeclaration&) = delete;
    VertexDeclaration& operator=(const VertexDeclaration&) = delete;

    VertexChannelsLayout layout;
    uint32_t channelMask;
    // The present channels, in channel order.
    dynamic_array<uint8_t> channels;
};

// One declaration per distinct layout, kept for the cache's life (the
// device's). The key is the raw 32 bytes: layouts differing only in an
// absent channel's bytes are different declarations. Back ends derive their
// own declarations; the base makes plain ones.
// Thread safety: the device's thread.
class VertexDeclarationCache
{
public:
    VertexDeclarationCache() = default;
    // Frees what Clear has not released.
    virtual ~VertexDeclarationCache();
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;

    // Never fails; the pointer stays valid until Clear.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout);
    // Destroys every declaration in key order and empties the cache.
    void Clear();
    size_t GetCount() const { return m_Declarations.size(); }

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout);
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration);

private:
    std::map<VertexChannelsLayout, VertexDeclaration*, std::less<VertexChannelsLayout>,
        stl_allocator<std::pair<const VertexChannelsLayout, VertexDeclaration*>, kMemGfxDevice>>
        m_Declarations;
};
