/*
 * Maps vertex layouts to shared format objects and turns a format plus a set of requested channels
 * into a device vertex declaration. The manager hands out one format per distinct layout, and each
 * format keeps a sorted list of the declarations built for it. AddDefaultVertexStreams must append
 * buffers in the order the declaration numbers its streams, so it and BuildDeclaration both walk
 * the channels upwards and share one source table.
 */
#include "Runtime/Mesh/MeshVertexFormat.h"

#include <algorithm>

#include "Runtime/Core/RuntimeStatic.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
RuntimeStatic<MeshVertexFormatManager> s_MeshVertexFormatManager(
    kMemDefault, 16, "Managers", "MeshVertexFormatManager", kRuntimeStaticCreateOnInitialize, 0);

// Where a default buffer feeds a channel: the buffer kind and the byte offset
// in its 8-byte vertex (kind 0: FF FF FF FF 00 00 00 00, kind 1: 00 00 FF 00 FF 00 00 00).
struct DefaultChannelSource
{
    uint8_t kind;
    uint8_t offset;
};
// Indexed by channel number. Four bytes are read from the offset, so channel 2 with {0, 0} gets FF
// FF FF FF.
constexpr DefaultChannelSource kDefaultChannelSources[kShaderChannelCount] = {
    {0, 4}, {1, 0}, {0, 0}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {1, 4},
};
constexpr uint32_t kDefaultBufferStride = 8;

bool IsTexCoord(int channel)
{
    return channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord3;
}
} // namespace

MeshVertexFormat::MeshVertexFormat(uint32_t id, const VertexChannelsLayout& layout, bool useRealDevice)
    : m_ID(id), m_ChannelMask(layout.GetChannelMask()), m_Layout(layout), m_Declarations(kMemGeometry),
      m_DeclarationsDevice(0), m_UseRealDevice(useRealDevice)
{
}

MeshVertexFormat::~MeshVertexFormat() = default;

uint32_t MeshVertexFormat::GetStreamCount() const
{
    uint32_t count = 1;
    // The loop ends at the highest set bit: mask 0x5 checks channels 0 to 2. With channel 0 in
    // stream 0 and channel 2 in stream 1 the count is 2.
    for (int c = 0; c < kShaderChannelCount && (1u << c) <= m_ChannelMask; ++c)
        if (m_ChannelMask & (1u << c))
            count = std::max<uint32_t>(count, m_Layout.channels[c].stream + 1u);
    return count;
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(uint32_t channels, const MeshVertexFormat* additional)
{
    GfxDevice& device = m_UseRealDevice ? GetRealGfxDevice() : GetGfxDevice();
    // Declarations belong to the device that made them, so after a device change the kept pointers
    // are dropped, not released.
    if (device.GetDeviceInstanceID() != m_DeclarationsDevice)
    {
        m_Declarations.clear();
        m_DeclarationsDevice = device.GetDeviceInstanceID();
    }
    const uint32_t supplied = GetGraphicsCaps().defaultSuppliedChannels;
    // Narrowing the request first lets requests that differ only in the dropped bits share one
    // entry.
    channels &= m_ChannelMask | supplied | kTexCoordChannelsMask;
    // The manager numbers formats from 1, which leaves 0 to mean no additional format.
    const uint32_t additionalID = additional != nullptr ? additional->m_ID : 0;
    CacheEntry* found = std::lower_bound(m_Declarations.begin(), m_Declarations.end(), CacheEntry{channels, additionalID, nullptr},
        [](const CacheEntry& a, const CacheEntry& b)
        {
            return a.additionalID != b.additionalID ? a.additionalID < b.additionalID : a.channels < b.channels;
        });
    if (found != m_Declarations.end() && found->channels == channels && found->additionalID == additionalID)
        return found->declaration;
    VertexDeclaration* declaration = BuildDeclaration(device, channels, additional);
    // The position is kept as an index because push_back may move the storage and leave `found`
    // dangling. The shift that follows opens a gap there, so the list stays sorted for
    // lower_bound.
    const size_t index = size_t(found - m_Declarations.begin());
    m_Declarations.push_back(CacheEntry{});
    std::copy_backward(m_Declarations.begin() + index, m_Declarations.end() - 1, m_Declarations.end());
    m_Declarations[index] = CacheEntry{channels, additionalID, declaration};
    return declaration;
}

VertexDeclaration* MeshVertexFormat::BuildDeclaration(
    GfxDevice& device, uint32_t channels, const MeshVertexFormat* additional) const
{
    const uint32_t ownStreams = GetStreamCount();
    uint32_t nextStream = ownStreams;
    VertexChannelsLayout shifted;
    if (additional != nullptr)
    {
        shifted = additional->m_Layout;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            ChannelInfo& info = shifted.channels[c];
            if (info.dimension == 0)
                continue;
            info.stream = uint8_t(info.stream + ownStreams);
            // An additional stream beyond the fourth has no buffer slot.
            if (info.stream >= kMaxVertexStreams)
                info = ChannelInfo{};
        }
        nextStream = ownStreams + additional->GetStreamCount();
    }
    const uint32_t supplied = GetGraphicsCaps().defaultSuppliedChannels;
    VertexChannelsLayout output;
    int defaultSlots[2] = {-1, -1};
    const ChannelInfo* lastTexCoord = nullptr;
    for (int c = 0; c < kShaderChannelCount && (1u << c) <= channels; ++c)
    {
        const ChannelInfo* source = &m_Layout.channels[c];
        // Additional data replaces the mesh's own. The test reads the unshifted layout, so a
        // channel that lost its slot above does not return to the mesh's own data but goes on to
        // the fallbacks below.
        if (additional != nullptr && additional->m_Layout.channels[c].dimension != 0)
            source = &shifted.channels[c];
        const bool present = source->dimension != 0;
        // Noted before the request is checked, so an unrequested coordinate can still stand in for
        // a higher one: with only TexCoord0 present, a request for TexCoord1 reads TexCoord0's
        // data.
        if (IsTexCoord(c) && present)
            lastTexCoord = source;
        if (!(channels & (1u << c)))
            continue;
        if (present)
            output.channels[c] = *source;
        else if (IsTexCoord(c) && lastTexCoord != nullptr)
            output.channels[c] = *lastTexCoord;
        else if (supplied & (1u << c))
        {
            const DefaultChannelSource& table = kDefaultChannelSources[c];
            // Both kinds take at most one stream, numbered on first use. With one own stream, no
            // additional format and channels 1 and 2 missing, channel 1 takes stream 1 (kind 1)
            // and channel 2 takes stream 2 (kind 0).
            int& slot = defaultSlots[table.kind];
            if (slot < 0)
                slot = int(nextStream++);
            // A default stream beyond the fourth has no buffer slot either.
            if (slot < kMaxVertexStreams)
                output.channels[c] = ChannelInfo{uint8_t(slot), table.offset, kChannelFormatColor, 4};
        }
    }
    return device.GetVertexDeclaration(output);
}

MeshVertexFormatManager::MeshVertexFormatManager() : m_IDCounter(0)
{
}

MeshVertexFormatManager::~MeshVertexFormatManager() = default;

MeshVertexFormat* MeshVertexFormatManager::GetVertexFormat(const VertexChannelsLayout& layout)
{
    auto it = m_Formats.find(layout);
    // The format cannot be copied, so it is built in place inside the map node. Nodes do not move
    // when others are added, which keeps the returned pointer valid as long as the manager lives.
    if (it == m_Formats.end())
        it = m_Formats
                 .emplace(std::piecewise_construct, std::forward_as_tuple(layout),
                     std::forward_as_tuple(++m_IDCounter, layout, false))
                 .first;
    return &it->second;
}

MeshVertexFormat* MeshVertexFormatManager::GetFormatForChannelMask(uint32_t channels)
{
    VertexChannelsLayout layout;
    BuildChannelLayoutFromMask(channels, VertexChannelFormats::Default, layout);
    return GetVertexFormat(layout);
}

MeshVertexFormatManager& GetMeshVertexFormatManager()
{
    if (s_MeshVertexFormatManager.Get() == nullptr)
        s_MeshVertexFormatManager.Create();
    return *s_MeshVertexFormatManager.Get();
}

MeshVertexFormat* GetVertexFormatCached(CachedVertexFormat& record)
{
    // Changing channelMask after the first lookup has no effect while cachedFormat is set.
    if (record.cachedFormat == nullptr)
        record.cachedFormat = GetMeshVertexFormatManager().GetFormatForChannelMask(record.channelMask);
    return record.cachedFormat;
}

void AddDefaultVertexStreams(GfxDevice& device, MeshBuffers& buffers, uint32_t vertexCount, uint32_t shaderChannels,
    uint32_t suppliedChannels)
{
    // The geometry's own streams must already be in `buffers`, because the defaults are appended
    // right after them.
    const uint32_t missing = shaderChannels & ~suppliedChannels & GetGraphicsCaps().defaultSuppliedChannels;
    bool appended[2] = {false, false};
    for (int c = 0; c < kShaderChannelCount && (1u << c) <= missing; ++c)
    {
        if (!(missing & (1u << c)))
            continue;
        const int kind = kDefaultChannelSources[c].kind;
        if (appended[kind])
            continue;
        appended[kind] = true;
        // The declaration leaves a channel without a slot absent: so does the buffer set.
        if (buffers.vertexStreamCount >= uint32_t(kMaxVertexStreams))
            continue;
        VertexStreamSource source = device.GetDefaultVertexBuffer(kind, int(vertexCount));
        source.stride = kDefaultBufferStride;
        buffers.vertexStreams[buffers.vertexStreamCount++] = source;
    }
}
