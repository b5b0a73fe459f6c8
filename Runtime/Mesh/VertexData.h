#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/BatchVertexTransform.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

// The vocabulary of vertex geometry: shader channels, element formats, the
// per-channel records (ChannelInfo, VertexChannelsLayout, from the device
// layer), up to four interleaved streams in one block, and the VertexData
// that owns such a block.

constexpr int kMaxVertexStreams = 4;
constexpr uint32_t kAllShaderChannelsMask = 0xFFu;
constexpr uint32_t kTexCoordChannelsMask = 0x78u;
// The block's zeroed tail beyond the data, and its alignment.
constexpr size_t kVertexDataTailBytes = 16;
constexpr size_t kVertexDataAlignment = 32;
constexpr size_t kVertexStreamAlignment = 16;

// True when a byte-wise comparison of the two 32-byte keys finds `a` smaller.
bool CompareKey32Less(const VertexChannelsLayout& a, const VertexChannelsLayout& b);

// Eight (format, dimension) pairs in channel order.
struct VertexChannelFormats
{
    struct Pair
    {
        uint8_t format;
        uint8_t dimension;
    };
    Pair channels[kShaderChannelCount];

    // Position and normal Float x 3, colour Color x 4, texture coordinates
    // Float x 2, tangent Float x 4.
    static const VertexChannelFormats Default;
};
static_assert(sizeof(VertexChannelFormats) == 16, "eight byte pairs");

// The channel masks of the four streams.
struct VertexStreamsLayout
{
    uint32_t channelMasks[kMaxVertexStreams];

    static const VertexStreamsLayout SingleStream;
    // Position, normal and tangent in stream 0; colour and texture coordinates in stream 1.
    static const VertexStreamsLayout SkinSplit;
};

// One stream of a block. The host pads the record; the padding is kept zero
// so that records compare and copy as plain values.
struct StreamInfo
{
    uint32_t channelMask;
    uint32_t offset;
    uint8_t stride;
    uint8_t padding[3];

    bool operator==(const StreamInfo& other) const
    {
        return channelMask == other.channelMask && offset == other.offset && stride == other.stride;
    }
    bool operator!=(const StreamInfo& other) const { return !(*this == other); }
};

// A pointer that advances by a stride in bytes. The null iterator is (null, 1).
template<class T>
class StrideIterator
{
public:
    StrideIterator() : m_Pointer(nullptr), m_Stride(1) {}
    StrideIterator(void* pointer, uint32_t stride) : m_Pointer(static_cast<uint8_t*>(pointer)), m_Stride(stride) {}

    T& operator*() const { return *reinterpret_cast<T*>(m_Pointer); }
    T* operator->() const { return reinterpret_cast<T*>(m_Pointer); }
    StrideIterator& operator++()
    {
        m_Pointer += m_Stride;
        return *this;
    }
    T& operator[](size_t index) const { return *reinterpret_cast<T*>(m_Pointer + index * m_Stride); }
    bool IsNull() const { return m_Pointer == nullptr; }
    void* GetPointer() const { return m_Pointer; }
    uint32_t GetStride() const { return m_Stride; }

private:
    uint8_t* m_Pointer;
    uint32_t m_Stride;
};

// The sum of component size x dimension over the channels of `mask` in
// channel order; `offsets` (8 entries, optional) receives the running sum
// before each channel of the mask.
uint32_t GetVertexSizeForChannelMask(uint32_t mask, const VertexChannelFormats& formats, uint32_t* offsets = nullptr);
// Writes {stream 0, running offset, format, dimension} for each channel of
// `mask` and answers the stride; other channels are left as the caller set them.
uint32_t BuildChannelLayoutFromMask(uint32_t mask, const VertexChannelFormats& formats, VertexChannelsLayout& layout);
// The same over maskA | maskB, each channel taking its pair from formatsA when in maskA.
uint32_t BuildChannelLayoutFromMasks(uint32_t maskA, const VertexChannelFormats& formatsA, uint32_t maskB,
    const VertexChannelFormats& formatsB, VertexChannelsLayout& layout);

// Copies the channels of `mask` (present in both layouts) for `vertexCount`
// vertices from one layout into another, converting formats: compact formats
// widen to float, float narrows to bytes; any other pair logs "Unsupported
// conversion of vertex formats" once per channel and leaves its bytes.
void ConvertVertexChannels(uint32_t vertexCount, uint32_t mask, const StreamInfo* sourceStreams,
    const ChannelInfo* sourceChannels, const uint8_t* sourceData, const StreamInfo* destinationStreams,
    const ChannelInfo* destinationChannels, uint8_t* destinationData);

// Vertex data: a channel table, four streams and one block holding them.
// Owns its block (label VertexData: data size + 16 zeroed bytes, aligned to
// 32), except for a view made by AttachStream, which borrows its memory and
// must be released with DetachStream instead of being freed.
// Thread safety: none; shared copies are read-only (see the mesh's shared data).
class VertexData
{
public:
    VertexData();
    // A deep copy.
    VertexData(const VertexData& source);
    // A copy that keeps only `channels` of the source, in the source's streams and formats.
    VertexData(const VertexData& source, uint32_t channels);
    ~VertexData();
    VertexData& operator=(const VertexData&) = delete;

    static void* AllocateDataBuffer(size_t size);
    void FreeData();

    // Lays the channels out anew (no data is touched); answers the block size
    // in 64 bits, of which m_DataSize keeps the low 32.
    uint64_t ComputeLayout(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
        const VertexStreamsLayout& streams, const VertexChannelFormats& formats);
    // Relays out keeping the data of the surviving channels.
    void Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
        const VertexStreamsLayout& streams, const VertexChannelFormats& formats);

    // Makes an empty object a one-channel view over `data` (borrowed).
    void AttachStream(void* data, uint32_t vertexCount, uint32_t channel, uint8_t format, uint8_t dimension);
    // Forgets a view's borrowed memory and empties the object.
    void DetachStream();

    VertexChannelFormats GetChannelFormats() const;
    VertexStreamsLayout GetStreamsLayout() const;
    void Swap(VertexData& other);
    // Swaps Float and Float16 components of the block in place.
    void SwapEndianness();
    // 0x00 bytes (0xFF for the colour channel) for the channels of `channels`.
    void SetDefaultValues(uint32_t firstVertex, uint32_t count, uint32_t channels);

    // Converts `vertexCount` vertices of `mask` from `source` into `destination`.
    static void ConvertFrom(uint32_t vertexCount, uint32_t mask, const VertexData& source, VertexData& destination);

    template<class T>
    StrideIterator<T> MakeStrideIterator(int channel, uint32_t firstVertex = 0) const
    {
        if (channel < 0 || channel >= kShaderChannelCount || m_Data == nullptr || m_Channels.channels[channel].dimension == 0)
            return StrideIterator<T>();
        const ChannelInfo& info = m_Channels.channels[channel];
        const StreamInfo& stream = m_Streams[info.stream];
        return StrideIterator<T>(
            m_Data + stream.offset + size_t(firstVertex) * stream.stride + info.offset, stream.stride);
    }

    const ChannelInfo& GetChannel(int channel) const { return m_Channels.channels[channel]; }
    const ChannelInfo* GetChannels() const { return m_Channels.channels; }
    const VertexChannelsLayout& GetChannelsLayout() const { return m_Channels; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    const StreamInfo* GetStreams() const { return m_Streams; }
    bool HasChannel(int channel) const { return m_Channels.channels[channel].dimension != 0; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    uint32_t GetDataSize() const { return m_DataSize; }
    uint8_t* GetDataPtr() const { return m_Data; }
    // The bytes vertices of `stream` take.
    uint32_t GetStreamSize(int stream) const { return uint32_t(m_Streams[stream].stride) * m_VertexCount; }
    // The block, channels and streams as the device's batching reads them (borrowed).
    VertexLayoutView GetLayoutView() const;

    // "m_CurrentChannels", "m_VertexCount", "m_Channels" (8 "ChannelInfo"),
    // "m_DataSize" (the block, typeless). Reading checks the records and the
    // block against each other (see the .cpp).
    DECLARE_SERIALIZE_NO_PPTR(VertexData)

private:
    // Applies the stored channel records after a read: remaps old counts,
    // rejects bad records, normalises the layout.
    void ApplyReadChannels(const ChannelInfo* records, size_t count, uint32_t storedChannels, uint32_t vertexCount);
    template<class TransferFunction>
    void TransferBlock(TransferFunction& transfer);
    bool HasSameTables(const VertexChannelsLayout& channels, const StreamInfo* streams) const;

    VertexChannelsLayout m_Channels;
    StreamInfo m_Streams[kMaxVertexStreams];
    uint32_t m_VertexSize;
    uint8_t* m_Data;
    uint32_t m_CurrentChannels;
    uint32_t m_VertexCount;
    uint32_t m_DataSize;
};

template<>
struct SerializeTraits<ChannelInfo>
{
    typedef ChannelInfo value_type;
    static constexpr bool kIsBasicType = false;
    static constexpr bool kAllowTransferOptimization = true;
    static constexpr int kPlainSize = 4;
    static constexpr size_t kMinimumStreamSize = 4;
    static constexpr bool kMightContainPPtr = false;
    static const char* GetTypeString() { return "ChannelInfo"; }
    template<class TransferFunction>
    static void Transfer(ChannelInfo& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.stream, "stream");
        transfer.Transfer(data.offset, "offset");
        transfer.Transfer(data.format, "format");
        transfer.Transfer(data.dimension, "dimension");
    }
};
static_assert(sizeof(ChannelInfo) == 4, "a channel record is 4 bytes");
