/*
 * Keeps one vertex format per channel mask in a map that is created on demand, and hands formats
 * out through records held by the callers. A record that already has its format skips the map.
 * Device declarations are requested anew on each call from a copy of the format's layout, so the
 * shared format itself stays unchanged.
 */
#include "Runtime/Mesh/VertexFormat.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
typedef std::map<uint32_t, MeshVertexFormat*, std::less<uint32_t>,
    stl_allocator<std::pair<const uint32_t, MeshVertexFormat*>, kMemVertexData>>
    FormatMap;
FormatMap* s_Formats = nullptr;
}

MeshVertexFormat::MeshVertexFormat(uint32_t channelMask) : m_ChannelMask(channelMask)
{
    const struct { uint8_t format, dimension, size; } kChannels[kShaderChannelCount] = {
        {kChannelFormatFloat, 3, 12}, {kChannelFormatFloat, 3, 12}, {kChannelFormatColor, 4, 4},
        {kChannelFormatFloat, 2, 8}, {kChannelFormatFloat, 2, 8}, {kChannelFormatFloat, 2, 8},
        {kChannelFormatFloat, 2, 8}, {kChannelFormatFloat, 4, 16},
    };
    // Advances only for channels in the mask, which packs the stream: mask 0x0D puts position at
    // 0, colour at 12 and the first texture coordinate at 16, 24 bytes in all.
    uint8_t offset = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (!(channelMask & (1u << channel)))
            continue;
        m_Layout.channels[channel] = ChannelInfo{0, offset, kChannels[channel].format, kChannels[channel].dimension};
        offset = uint8_t(offset + kChannels[channel].size);
    }
}

MeshVertexFormat::~MeshVertexFormat() = default;

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(uint32_t channelMask) const
{
    VertexChannelsLayout layout = m_Layout;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        // Clearing a record drops the channel while the others keep their offsets, so a subset
        // still reads the same interleaved vertices.
        if (!(channelMask & (1u << channel)))
            layout.channels[channel] = ChannelInfo{};
    }
    return GetGfxDevice().GetVertexDeclaration(layout);
}

MeshVertexFormat* GetVertexFormatCached(VertexFormatCacheRecord& record)
{
    if (record.cachedFormat != nullptr)
        return record.cachedFormat;
    if (s_Formats == nullptr)
        s_Formats = KEMRA_NEW(FormatMap, kMemVertexData)();
    auto it = s_Formats->find(record.channelMask);
    if (it == s_Formats->end())
        it = s_Formats->emplace(record.channelMask, KEMRA_NEW(MeshVertexFormat, kMemVertexData)(record.channelMask)).first;
    record.cachedFormat = it->second;
    return record.cachedFormat;
}

size_t GetVertexFormatCount()
{
    return s_Formats == nullptr ? 0 : s_Formats->size();
}

void CleanupVertexFormats()
{
    if (s_Formats == nullptr)
        return;
    for (auto& entry : *s_Formats)
        KEMRA_DELETE(entry.second, kMemVertexData);
    KEMRA_DELETE(s_Formats, kMemVertexData);
    s_Formats = nullptr;
}
