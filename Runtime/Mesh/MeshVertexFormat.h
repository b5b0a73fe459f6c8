#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Mesh/VertexData.h"

class GfxDevice;

// The buffer set of one device draw. Unused stream slots are zero.
struct MeshBuffers
{
    IndexBuffer* indexBuffer;
    uint32_t vertexStreamCount;
    VertexStreamSource vertexStreams[kMaxVertexStreams];
    VertexDeclaration* vertexDeclaration;
};

// One distinct vertex layout and the device declarations made from it, one
// per requested channel set (and additional format). Channels the layout
// lacks are fed from the last lower texture coordinate, or from the device's
// default buffers for the channels its caps list. At most four streams are
// declared: the layout's own, then the additional format's, then the default
// buffers; a channel whose stream would be a fifth stays absent.
// Thread safety: main thread only.
class MeshVertexFormat
{
public:
    MeshVertexFormat(uint32_t id, const VertexChannelsLayout& layout, bool useRealDevice);
    ~MeshVertexFormat();
    MeshVertexFormat(const MeshVertexFormat&) = delete;
    MeshVertexFormat& operator=(const MeshVertexFormat&) = delete;

    // The declaration feeding `channels` from this format's streams, then
    // `additional`'s (optional). The device owns it; never null on a device
    // that makes declarations. Declarations are kept per device: another
    // device current drops those of the one before.
    VertexDeclaration* GetVertexDeclaration(uint32_t channels, const MeshVertexFormat* additional = nullptr);
    // 1 + the largest stream index among the present channels; 1 without channels.
    uint32_t GetStreamCount() const;

    uint32_t GetID() const { return m_ID; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    const VertexChannelsLayout& GetLayout() const { return m_Layout; }
    size_t GetCachedDeclarationCount() const { return m_Declarations.size(); }

private:
    struct CacheEntry
    {
        uint32_t channels;
        uint32_t additionalID;
        VertexDeclaration* declaration;
    };
    VertexDeclaration* BuildDeclaration(GfxDevice& device, uint32_t channels, const MeshVertexFormat* additional) const;

    uint32_t m_ID;
    uint32_t m_ChannelMask;
    VertexChannelsLayout m_Layout;
    dynamic_array<CacheEntry> m_Declarations;
    uint32_t m_DeclarationsDevice;
    bool m_UseRealDevice;
};

// One format per layout, held in the map's nodes (label Geometry); formats
// live until the manager is destroyed at shutdown.
// Thread safety: main thread only.
class MeshVertexFormatManager
{
public:
    MeshVertexFormatManager();
    ~MeshVertexFormatManager();
    MeshVertexFormatManager(const MeshVertexFormatManager&) = delete;
    MeshVertexFormatManager& operator=(const MeshVertexFormatManager&) = delete;

    MeshVertexFormat* GetVertexFormat(const VertexChannelsLayout& layout);
    // The format of the single-stream default layout of `channels`.
    MeshVertexFormat* GetFormatForChannelMask(uint32_t channels);
    size_t GetFormatCount() const { return m_Formats.size(); }

private:
    struct LayoutLess
    {
        bool operator()(const VertexChannelsLayout& a, const VertexChannelsLayout& b) const
        {
            return CompareKey32Less(a, b);
        }
    };
    std::map<VertexChannelsLayout, MeshVertexFormat, LayoutLess,
        stl_allocator<std::pair<const VertexChannelsLayout, MeshVertexFormat>, kMemGeometry>>
        m_Formats;
    uint32_t m_IDCounter;
};

// The process's manager (runtime static "Managers"/"MeshVertexFormatManager",
// label Default), created on first use when start-up has not made it.
MeshVertexFormatManager& GetMeshVertexFormatManager();

// A channel mask and the format looked up for it the first time.
struct CachedVertexFormat
{
    uint32_t channelMask = 0;
    MeshVertexFormat* cachedFormat = nullptr;
};

// The record's format: looked up once through the manager, then kept in the record.
MeshVertexFormat* GetVertexFormatCached(CachedVertexFormat& record);

// Appends the device's default buffers (stride 8) for the channels the shader
// reads that the geometry lacks and the device supplies, in the order the
// declaration numbers them; nothing beyond the fourth stream.
void AddDefaultVertexStreams(GfxDevice& device, MeshBuffers& buffers, uint32_t vertexCount, uint32_t shaderChannels,
    uint32_t suppliedChannels);
