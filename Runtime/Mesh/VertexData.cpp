/*
 * Holds a mesh's vertices as one buffer split into streams, each interleaving some of the shader
 * channels, and keeps the tables that say where each channel lies. ComputeLayout is the centre:
 * copying, resizing and reading all fill the tables through it before a buffer is allocated to the
 * size it found. When old and new tables differ, the values move channel by channel through
 * ConvertVertexChannels, which also changes formats. Serialization sends the channel mask, vertex
 * count and channel records before the data block, because the reader needs the layout to judge
 * the block's size.
 */
#include "Runtime/Mesh/VertexData.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Serialize/Transfer/SwapEndianBytes.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
// Stored records above these limits would index past the tables or overflow
// the 8-bit stride: the reader refuses them.
constexpr uint8_t kMaxStoredFormat = 4;
constexpr uint8_t kMaxStoredDimension = 4;

// The mask trick needs kVertexStreamAlignment to be a power of two. If it were 16, for example, 40
// would become 48 and 48 would stay 48.
uint32_t RoundUpToStreamAlignment(uint64_t value)
{
    return uint32_t((value + kVertexStreamAlignment - 1) & ~uint64_t(kVertexStreamAlignment - 1));
}
} // namespace

const VertexChannelFormats VertexChannelFormats::Default = {{
    {kChannelFormatFloat, 3},
    {kChannelFormatFloat, 3},
    {kChannelFormatColor, 4},
    {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 4},
}};

// Each entry is the channel mask of one stream. SkinSplit puts bits 0, 1 and 7 (0x83) in stream 0,
// so position, normal and tangent can be rewritten apart from bits 2 to 6 (0x7C) in stream 1.
const VertexStreamsLayout VertexStreamsLayout::SingleStream = {{kAllShaderChannelsMask, 0, 0, 0}};
const VertexStreamsLayout VertexStreamsLayout::SkinSplit = {{0x83u, 0x7Cu, 0, 0}};

bool CompareKey32Less(const VertexChannelsLayout& a, const VertexChannelsLayout& b)
{
    // A bytewise order, good for sorting or map keys but without numeric meaning. Identical tables
    // compare as not less in both directions, as a strict ordering requires.
    return std::memcmp(a.channels, b.channels, sizeof(a.channels)) < 0;
}

// The view borrows the data pointer and copies the tables, so it goes stale once Resize, a swap or
// a read replaces the buffer.
VertexLayoutView VertexData::GetLayoutView() const
{
    VertexLayoutView view;
    view.data = m_Data;
    std::memcpy(view.channels, m_Channels.channels, sizeof(view.channels));
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
    {
        view.streamOffsets[stream] = m_Streams[stream].offset;
        view.streamStrides[stream] = m_Streams[stream].stride;
    }
    return view;
}

// Sums the channels of the mask in channel order, as one interleaved vertex. With the default
// formats, mask 0x0B (position, normal, first UV) gives offsets 0, 12 and 24 and a size of 32.
// Entries of offsets for channels outside the mask are left untouched.
uint32_t GetVertexSizeForChannelMask(uint32_t mask, const VertexChannelFormats& formats, uint32_t* offsets)
{
    uint32_t size = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (!(mask & (1u << channel)))
            continue;
        if (offsets != nullptr)
            offsets[channel] = size;
        size += GetChannelFormatSize(formats.channels[channel].format) * formats.channels[channel].dimension;
    }
    return size;
}

// Lays out the union of both masks in stream 0. Where a channel is in both, formatsA wins. Entries
// of layout outside the union are not written, so the caller has to start from a cleared layout if
// it wants them empty.
uint32_t BuildChannelLayoutFromMasks(uint32_t maskA, const VertexChannelFormats& formatsA, uint32_t maskB,
    const VertexChannelFormats& formatsB, VertexChannelsLayout& layout)
{
    const uint32_t mask = maskA | maskB;
    uint32_t stride = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (!(mask & (1u << channel)))
            continue;
        const VertexChannelFormats::Pair& pair =
            (maskA & (1u << channel)) ? formatsA.channels[channel] : formatsB.channels[channel];
        layout.channels[channel] = ChannelInfo{0, uint8_t(stride), pair.format, pair.dimension};
        stride += GetChannelFormatSize(pair.format) * pair.dimension;
    }
    return stride;
}

uint32_t BuildChannelLayoutFromMask(uint32_t mask, const VertexChannelFormats& formats, VertexChannelsLayout& layout)
{
    return BuildChannelLayoutFromMasks(mask, formats, 0, formats, layout);
}

namespace
{
// Widens a 16-bit float exactly. Normal values need the exponent rebiased by 127 - 15 = 112 and
// the mantissa moved up 23 - 10 = 13 bits: 0x3C00 has exponent 15, which becomes 127, giving 1.0.
// Exponent 31 keeps its mantissa, so infinities and NaNs stay what they were.
float HalfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    const uint32_t mantissa = half & 0x3FFu;
    uint32_t bits;
    if (exponent == 0 && mantissa == 0)
        bits = sign;
    else if (exponent == 31)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else if (exponent == 0)
    {
        // Subnormal: mantissa x 2^-24, exact in single precision.
        const float value = float(mantissa) * (1.0f / 16777216.0f);
        std::memcpy(&bits, &value, 4);
        bits |= sign;
    }
    else
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    float result;
    std::memcpy(&result, &bits, 4);
    return result;
}

uint8_t FloatToColorByte(float x)
{
    const float v = std::max(x, 0.0f);
    if (v > 1.0f)
        return 255;
    // Adding 0.5 before truncation rounds to nearest: 0.5 scales to 127.5, becomes 128.0 and is
    // stored as 128.
    return uint8_t(v * 255.0f + 0.5f);
}

#if defined(__SSE2__)
// FloatToColorByte on the four components of each vertex at once: clamping to
// [0, 1] before the scale gives the same 255 for values above 1 (1 scales to
// 255.5, which truncates to 255), and the truncated values fit a byte, so the
// saturating packs only narrow them.
void ConvertFloatColorsToBytes(uint32_t vertexCount, const uint8_t* source, uint32_t sourceStride, uint8_t* destination,
    uint32_t destinationStride)
{
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    for (uint32_t v = 0; v < vertexCount; ++v, source += sourceStride, destination += destinationStride)
    {
        // The value first: maxps answers its second operand, 0, for a NaN.
        const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(reinterpret_cast<const float*>(source)), zero), one);
        const __m128i words = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, scale), half));
        const __m128i shorts = _mm_packs_epi32(words, words);
        const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(shorts, shorts));
        // The low four bytes hold the components in their original order. The memcpy allows a
        // destination that is not aligned to 4.
        std::memcpy(destination, &bytes, 4);
    }
}
#endif

// Maps [-1, 1] to the symmetric range -127 to 127, clamping outside it, so -128 is never produced.
// For 1 the sum is 127.5, which truncates to 127; for -1 it is -126.5, which the correction takes
// to -127.5 and truncation to -127.
int8_t FloatToSignedByte(float x)
{
    const float v = std::max(x, -1.0f);
    float r = v > 1.0f ? 127.5f : v * 127.0f + 0.5f;
    // Adding the negative of the largest float below 1 makes truncation round
    // negative halves away from zero, every step in single precision.
    if (r < 0.0f)
        r += -0.99999994f;
    return int8_t(int(r));
}

// One component of a source format as a float; false for a format that has no float reading.
bool ReadComponentAsFloat(const uint8_t* source, uint8_t format, float& value)
{
    switch (format)
    {
    case kChannelFormatFloat16:
    {
        uint16_t half;
        std::memcpy(&half, source, 2);
        value = HalfToFloat(half);
        return true;
    }
    case kChannelFormatColor: value = float(*source) / 255.0f; return true;
    // Inverse of the signed scale by 127. A stored -128 therefore reads slightly below -1.
    case kChannelFormatByte: value = float(int8_t(*source)) * (1.0f / 127.0f); return true;
    case kChannelFormatFloat: std::memcpy(&value, source, 4); return true;
    }
    return false;
}

// Only float, colour and signed byte can be targets. The last branch takes any other format as a
// signed byte, so callers check IsSupportedConversion first.
void WriteComponentFromFloat(uint8_t* destination, uint8_t format, float value)
{
    if (format == kChannelFormatFloat)
        std::memcpy(destination, &value, 4);
    else if (format == kChannelFormatColor)
        *destination = FloatToColorByte(value);
    else
        *destination = uint8_t(FloatToSignedByte(value));
}

// One side must be float: half, colour and byte widen to float, while float narrows only to colour
// or byte. There is no float-to-half path, and equal formats are handled by CopySameFormat before
// this is asked.
bool IsSupportedConversion(uint8_t from, uint8_t to)
{
    if (to == kChannelFormatFloat)
        return from == kChannelFormatFloat16 || from == kChannelFormatColor || from == kChannelFormatByte;
    return from == kChannelFormatFloat && (to == kChannelFormatColor || to == kChannelFormatByte);
}

// Copies the bytes both sides have and zeroes the remainder of a wider destination channel. Going
// from 8 to 12 bytes copies 8 and clears 4; going from 12 to 8 drops the last 4. Bytes of the
// vertex outside this channel are not touched.
void CopySameFormat(uint32_t vertexCount, const uint8_t* source, uint32_t sourceStride, uint32_t sourceSize,
    uint8_t* destination, uint32_t destinationStride, uint32_t destinationSize)
{
    const uint32_t copied = std::min(sourceSize, destinationSize);
    const uint32_t zeroed = destinationSize - copied;
    // Whole words for the common 4-, 8- and 12-byte channels.
    if (zeroed == 0 && (copied == 4 || copied == 8 || copied == 12))
    {
        const uint32_t words = copied / 4;
        for (uint32_t v = 0; v < vertexCount; ++v, source += sourceStride, destination += destinationStride)
            for (uint32_t w = 0; w < words; ++w)
                std::memcpy(destination + w * 4, source + w * 4, 4);
        return;
    }
    for (uint32_t v = 0; v < vertexCount; ++v, source += sourceStride, destination += destinationStride)
    {
        std::memcpy(destination, source, copied);
        std::memset(destination + copied, 0, zeroed);
    }
}
} // namespace

// Converts each channel of the mask on its own, walking source and destination with their own
// strides, so the two sides may group channels into streams differently. The mask should name only
// channels present in both tables. Source and destination must be separate buffers, since a
// channel may be written where another has yet to be read. An unsupported format pair is logged
// and leaves that channel's destination bytes as they were.
void ConvertVertexChannels(uint32_t vertexCount, uint32_t mask, const StreamInfo* sourceStreams,
    const ChannelInfo* sourceChannels, const uint8_t* sourceData, const StreamInfo* destinationStreams,
    const ChannelInfo* destinationChannels, uint8_t* destinationData)
{
    if (vertexCount == 0 || mask == 0 || sourceData == nullptr || destinationData == nullptr)
        return;
    // The second condition ends the loop once no higher bit can be set in the mask.
    for (int c = 0; c < kShaderChannelCount && (1u << c) <= mask; ++c)
    {
        if (!(mask & (1u << c)))
            continue;
        const ChannelInfo& from = sourceChannels[c];
        const ChannelInfo& to = destinationChannels[c];
        const StreamInfo& fromStream = sourceStreams[from.stream];
        const StreamInfo& toStream = destinationStreams[to.stream];
        const uint8_t* source = sourceData + fromStream.offset + from.offset;
        uint8_t* destination = destinationData + toStream.offset + to.offset;
        const uint32_t fromSize = GetChannelFormatSize(from.format);
        const uint32_t toSize = GetChannelFormatSize(to.format);
        if (from.format == to.format)
        {
            CopySameFormat(vertexCount, source, fromStream.stride, fromSize * from.dimension, destination,
                toStream.stride, toSize * to.dimension);
            continue;
        }
        if (!IsSupportedConversion(from.format, to.format))
        {
            LogError("Unsupported conversion of vertex formats");
            continue;
        }
        const uint32_t converted = std::min(from.dimension, to.dimension);
        // Requires the source to fill every destination component. Three floats into a
        // four-component colour fail this test and take the general loop, which pads the fourth.
        if (from.format == kChannelFormatFloat && to.format == kChannelFormatColor && converted == to.dimension)
        {
            // Float colours into packed ones: the common case gets a loop of its own.
#if defined(__SSE2__)
            if (converted == 4)
            {
                ConvertFloatColorsToBytes(vertexCount, source, fromStream.stride, destination, toStream.stride);
                continue;
            }
#endif
            for (uint32_t v = 0; v < vertexCount; ++v, source += fromStream.stride, destination += toStream.stride)
            {
                const float* values = reinterpret_cast<const float*>(source);
                for (uint32_t k = 0; k < converted; ++k)
                    destination[k] = FloatToColorByte(values[k]);
            }
            continue;
        }
        // Component 3 pads with w = 1 for positions only.
        uint8_t padding[4] = {};
        // The pad is encoded once in the destination format, ahead of the vertex loop. For a
        // position widened to four floats it is 1.0.
        WriteComponentFromFloat(padding, to.format, c == kShaderChannelVertex ? 1.0f : 0.0f);
        for (uint32_t v = 0; v < vertexCount; ++v, source += fromStream.stride, destination += toStream.stride)
        {
            for (uint32_t k = 0; k < converted; ++k)
            {
                float value = 0.0f;
                ReadComponentAsFloat(source + k * fromSize, from.format, value);
                WriteComponentFromFloat(destination + k * toSize, to.format, value);
            }
            for (uint32_t k = converted; k < to.dimension; ++k)
            {
                if (k == 3)
                    std::memcpy(destination + k * toSize, padding, toSize);
                else
                    std::memset(destination + k * toSize, 0, toSize);
            }
        }
    }
}

VertexData::VertexData()
    : m_Streams(), m_VertexSize(0), m_Data(nullptr), m_CurrentChannels(0), m_VertexCount(0), m_DataSize(0)
{
}

VertexData::VertexData(const VertexData& source) : VertexData(source, source.m_CurrentChannels)
{
}

// Copies the source restricted to the given channels; bits the source lacks are ignored. The
// source tables go in first because ComputeLayout keeps formats and dimensions of surviving
// channels from the object's own table when none are added. An empty source, or one without data,
// yields a layout with no buffer.
VertexData::VertexData(const VertexData& source, uint32_t channels) : VertexData()
{
    m_Channels = source.m_Channels;
    std::memcpy(m_Streams, source.m_Streams, sizeof(m_Streams));
    m_CurrentChannels = source.m_CurrentChannels;
    const uint32_t kept = channels & source.m_CurrentChannels;
    ComputeLayout(source.m_VertexCount, 0, ~kept, source.GetStreamsLayout(), source.GetChannelFormats());
    if (m_VertexCount == 0 || source.m_Data == nullptr)
        return;
    m_Data = static_cast<uint8_t*>(AllocateDataBuffer(m_DataSize));
    // Equal sizes do not mean equal layouts: only identical tables copy verbatim.
    if (source.HasSameTables(m_Channels, m_Streams))
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        ConvertFrom(m_VertexCount, m_CurrentChannels, source, *this);
}

VertexData::~VertexData()
{
    FreeData();
}

// The tail past the requested size is extra room that m_DataSize does not count. Zeroing the whole
// block gives the gaps between streams and any newly added channels a defined value.
void* VertexData::AllocateDataBuffer(size_t size)
{
    void* block = KEMRA_MALLOC_ALIGNED(kMemVertexData, size + kVertexDataTailBytes, kVertexDataAlignment);
    std::memset(block, 0, size + kVertexDataTailBytes);
    return block;
}

void VertexData::FreeData()
{
    if (m_Data != nullptr)
        KEMRA_FREE(kMemVertexData, m_Data);
    m_Data = nullptr;
}

// Compares the tables only, not the vertex count. Stream offsets take part, so with several
// streams a new count usually makes the tables differ, because later streams move.
bool VertexData::HasSameTables(const VertexChannelsLayout& channels, const StreamInfo* streams) const
{
    if (!(m_Channels == channels))
        return false;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        if (m_Streams[s] != streams[s])
            return false;
    return true;
}

// Rebuilds the stream and channel tables without touching m_Data; the caller must then supply a
// buffer that fits. Channels kept from before retain their format and dimension, while added ones
// take theirs from formats. A channel that no stream mask holds is dropped, even if it was asked
// for. As an example, ten vertices with default position, normal and first UV under SkinSplit give
// stream 0 a stride of 24 and 240 bytes, and stream 1 a stride of 8 starting at 240 rounded up to
// the stream alignment.
uint64_t VertexData::ComputeLayout(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
    const VertexStreamsLayout& streams, const VertexChannelFormats& formats)
{
    const uint32_t keep = ((m_CurrentChannels & ~removeChannels) | addChannels) & kAllShaderChannelsMask;
    m_CurrentChannels = 0;
    m_VertexCount = vertexCount;
    m_VertexSize = 0;
    uint64_t running = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        StreamInfo& stream = m_Streams[s];
        stream = StreamInfo{};
        const uint32_t mask = streams.channelMasks[s] & keep;
        stream.channelMask = mask;
        if (mask == 0)
            continue;
        m_CurrentChannels |= mask;
        uint8_t stride = 0;
        for (int c = 0; c < kShaderChannelCount && (1u << c) <= mask; ++c)
        {
            if (!(mask & (1u << c)))
                continue;
            ChannelInfo& info = m_Channels.channels[c];
            info.stream = uint8_t(s);
            // Channels are packed in ascending channel order with no padding between them, an
            // order SwapEndianness relies on when it recomputes offsets.
            info.offset = stride;
            if (addChannels & (1u << c))
            {
                info.format = formats.channels[c].format;
                info.dimension = formats.channels[c].dimension;
            }
            stride = uint8_t(stride + GetChannelFormatSize(info.format) * info.dimension);
        }
        stream.stride = stride;
        const uint32_t offset = RoundUpToStreamAlignment(running);
        stream.offset = offset;
        running = uint64_t(offset) + uint64_t(stride) * vertexCount;
        m_VertexSize += stride;
    }
    // Dropped channels are cleared so that their zero dimension marks them absent to
    // GetStreamsLayout and later comparisons.
    for (int c = 0; c < kShaderChannelCount; ++c)
        if (!(m_CurrentChannels & (1u << c)))
            m_Channels.channels[c] = ChannelInfo{};
    m_DataSize = uint32_t(running);
    return running;
}

// Changes the count, channels, streams or formats while keeping the values both layouts share. The
// old tables must be saved before ComputeLayout overwrites them, since the conversion still needs
// them to read the old buffer. With unchanged tables the block is reallocated in place of a
// conversion; otherwise a new buffer is filled and the old one freed last.
void VertexData::Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
    const VertexStreamsLayout& streams, const VertexChannelFormats& formats)
{
    const VertexChannelsLayout oldChannels = m_Channels;
    StreamInfo oldStreams[kMaxVertexStreams];
    std::memcpy(oldStreams, m_Streams, sizeof(oldStreams));
    const uint32_t oldMask = m_CurrentChannels;
    const uint32_t oldCount = m_VertexCount;
    const uint32_t oldSize = m_DataSize;
    uint8_t* oldData = m_Data;

    ComputeLayout(vertexCount, addChannels, removeChannels, streams, formats);
    if (vertexCount == 0)
    {
        FreeData();
        m_DataSize = 0;
        return;
    }
    // Equal tables mean each surviving vertex keeps its byte position, so the reallocation's own
    // copy is enough.
    if (oldData != nullptr && HasSameTables(oldChannels, oldStreams))
    {
        m_Data = static_cast<uint8_t*>(KEMRA_REALLOC_ALIGNED(
            kMemVertexData, oldData, m_DataSize + kVertexDataTailBytes, kVertexDataAlignment));
        if (m_DataSize + kVertexDataTailBytes > oldSize)
        {
            // Clears from the end of the surviving data through the new tail. Growing from 320 to
            // 640 bytes clears from 320, which also wipes the old tail; shrinking starts at the
            // new size instead.
            const uint32_t from = std::min(oldSize, m_DataSize);
            std::memset(m_Data + from, 0, m_DataSize + kVertexDataTailBytes - from);
        }
        else
            std::memset(m_Data + m_DataSize, 0, kVertexDataTailBytes);
        return;
    }
    m_Data = static_cast<uint8_t*>(AllocateDataBuffer(m_DataSize));
    if (oldData == nullptr)
        return;
    // Only vertices and channels present in both layouts are carried over. Added channels and
    // extra vertices keep the zeros from the allocation.
    ConvertVertexChannels(std::min(oldCount, vertexCount), oldMask & m_CurrentChannels, oldStreams,
        oldChannels.channels, oldData, m_Streams, m_Channels.channels, m_Data);
    KEMRA_FREE(kMemVertexData, oldData);
}

// Presents outside memory as a single-channel, single-stream object without copying it. The memory
// stays the caller's: DetachStream has to run before destruction, because the destructor frees
// whatever m_Data points to. Start from a fresh or detached object, since the old pointer is
// overwritten without being freed and the stream and channel offsets are taken to be 0 already.
void VertexData::AttachStream(void* data, uint32_t vertexCount, uint32_t channel, uint8_t format, uint8_t dimension)
{
    const uint32_t stride = GetChannelFormatSize(format) * dimension;
    m_Data = static_cast<uint8_t*>(data);
    m_VertexCount = vertexCount;
    m_VertexSize = stride;
    m_DataSize = stride * vertexCount;
    // A channel of 8 or more gives a view without channels.
    const uint32_t bit = channel < 8 ? (1u << channel) : 0u;
    m_CurrentChannels = bit;
    m_Streams[0].channelMask = bit;
    m_Streams[0].stride = uint8_t(stride);
    if (bit != 0)
    {
        m_Channels.channels[channel].format = format;
        m_Channels.channels[channel].dimension = dimension;
    }
}

// Counterpart of AttachStream: it forgets the pointer without freeing it and returns the object to
// its empty state. On an object that owns its buffer this would leak it.
void VertexData::DetachStream()
{
    m_Data = nullptr;
    m_Channels = VertexChannelsLayout();
    std::memset(m_Streams, 0, sizeof(m_Streams));
    m_VertexSize = m_CurrentChannels = m_VertexCount = m_DataSize = 0;
}

VertexChannelFormats VertexData::GetChannelFormats() const
{
    VertexChannelFormats formats;
    for (int c = 0; c < kShaderChannelCount; ++c)
        formats.channels[c] = {m_Channels.channels[c].format, m_Channels.channels[c].dimension};
    return formats;
}

// Recovers the stream masks from the channel table, so feeding the result back to ComputeLayout
// keeps the same grouping. A zero dimension means the channel is absent.
VertexStreamsLayout VertexData::GetStreamsLayout() const
{
    VertexStreamsLayout streams = {{0, 0, 0, 0}};
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& info = m_Channels.channels[c];
        if (info.dimension != 0 && info.stream < kMaxVertexStreams)
            streams.channelMasks[info.stream] |= 1u << c;
    }
    return streams;
}

// Exchanges buffer ownership along with the tables, so no vertex data is copied and each buffer
// still has one owner.
void VertexData::Swap(VertexData& other)
{
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_Data, other.m_Data);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
}

// Reverses the bytes of each 2- or 4-byte float component in place; single-byte formats need
// nothing. Applying it twice restores the data. Afterwards the values are in the other byte order,
// so other methods that interpret them should not run on the buffer.
void VertexData::SwapEndianness()
{
    if (m_Data == nullptr)
        return;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& stream = m_Streams[s];
        if (stream.stride == 0 || m_VertexCount == 0)
            continue;
        for (uint32_t v = 0; v < m_VertexCount; ++v)
        {
            uint8_t* vertex = m_Data + stream.offset + size_t(v) * stream.stride;
            uint32_t offset = 0;
            for (int c = 0; c < kShaderChannelCount; ++c)
            {
                if (!(stream.channelMask & (1u << c)))
                    continue;
                const ChannelInfo& info = m_Channels.channels[c];
                const uint32_t size = GetChannelFormatSize(info.format);
                for (uint32_t k = 0; k < info.dimension; ++k)
                {
                    uint8_t* component = vertex + offset + k * size;
                    if (info.format == kChannelFormatFloat)
                        std::reverse(component, component + 4);
                    else if (info.format == kChannelFormatFloat16)
                        std::reverse(component, component + 2);
                }
                offset += size * info.dimension;
            }
        }
    }
}

void VertexData::SetDefaultValues(uint32_t firstVertex, uint32_t count, uint32_t channels)
{
    if (m_Data == nullptr)
        return;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!(channels & m_CurrentChannels & (1u << c)))
            continue;
        const ChannelInfo& info = m_Channels.channels[c];
        const uint32_t size = GetChannelFormatSize(info.format) * info.dimension;
        const uint8_t value = c == kShaderChannelColor ? 0xFF : 0x00;
        StrideIterator<uint8_t> it = MakeStrideIterator<uint8_t>(c, firstVertex);
        for (uint32_t v = 0; v < count; ++v, ++it)
            std::memset(&*it, value, size);
    }
}

void VertexData::ConvertFrom(uint32_t vertexCount, uint32_t mask, const VertexData& source, VertexData& destination)
{
    ConvertVertexChannels(vertexCount, mask, source.m_Streams, source.m_Channels.channels, source.m_Data,
        destination.m_Streams, destination.m_Channels.channels, destination.m_Data);
}

// Turns stored records into a valid layout. Lists of 0, 6 and 8 records are accepted; an unknown
// count or an out-of-range record is logged and leaves no channels. Stored offsets are not used,
// because ComputeLayout derives them again from channel order, formats and streams.
void VertexData::ApplyReadChannels(const ChannelInfo* records, size_t count, uint32_t storedChannels, uint32_t vertexCount)
{
    m_Channels = VertexChannelsLayout();
    bool valid = true;
    // Without records only the mask describes the data: bits 0 to 4 stay put and bit 5 moves to
    // bit 7, the tangent. So 0x3F becomes 0x9F.
    if (count == 0)
        m_CurrentChannels = (storedChannels & 0x1Fu) | ((storedChannels << 2) & 0x80u);
    else if (count == 6)
    {
        // In the six-record form the tangent comes last and has to move to its own slot, leaving
        // channels 5 and 6 empty. A packed colour is four bytes per vertex here, whatever
        // dimension its record gives.
        for (int c = 0; c < 5; ++c)
            m_Channels.channels[c] = records[c];
        m_Channels.channels[kShaderChannelTangent] = records[5];
        if (m_Channels.channels[kShaderChannelColor].format == kChannelFormatColor)
            m_Channels.channels[kShaderChannelColor].dimension = 4;
        m_CurrentChannels = storedChannels;
    }
    else if (count == 8)
    {
        for (int c = 0; c < kShaderChannelCount; ++c)
            m_Channels.channels[c] = records[c];
        m_CurrentChannels = storedChannels;
    }
    else
    {
        LogError("Unknown shader channel count");
        valid = false;
    }
    for (int c = 0; c < kShaderChannelCount && valid; ++c)
    {
        const ChannelInfo& info = m_Channels.channels[c];
        if (info.dimension != 0 &&
            (info.stream >= kMaxVertexStreams || info.format > kMaxStoredFormat || info.dimension > kMaxStoredDimension))
        {
            LogError("Invalid vertex channel in mesh data");
            valid = false;
        }
    }
    if (!valid)
    {
        m_Channels = VertexChannelsLayout();
        m_CurrentChannels = 0;
    }
    std::memset(m_Streams, 0, sizeof(m_Streams));
    // The records, not the stored mask, decide which channels exist when any has a dimension.
    // Otherwise the mask is used with default formats in one stream.
    const uint32_t present = m_Channels.GetChannelMask();
    if (present != 0)
    {
        const VertexStreamsLayout streams = GetStreamsLayout();
        const VertexChannelFormats formats = GetChannelFormats();
        // Cleared so that ComputeLayout starts from nothing and takes the channels, with their
        // formats, purely from the added mask.
        m_CurrentChannels = 0;
        ComputeLayout(vertexCount, present, ~present, streams, formats);
    }
    else
    {
        const uint32_t channels = m_CurrentChannels;
        m_CurrentChannels = 0;
        ComputeLayout(vertexCount, channels, ~channels, VertexStreamsLayout::SingleStream, VertexChannelFormats::Default);
    }
}

// Sends the byte count and then the raw block. When reading, the layout must already be in place,
// as Transfer arranges through ApplyReadChannels.
template<class TransferFunction>
void VertexData::TransferBlock(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsReading)
    {
        uint32_t stored = 0;
        transfer.TransferTypeless(&stored, "m_DataSize");
        FreeData();
        // The layout decides what iterators, conversions and uploads touch:
        // a block too small for it is refused, a surplus ignored.
        const uint64_t needed = ComputeLayout(m_VertexCount, 0, 0, GetStreamsLayout(), GetChannelFormats());
        if (uint64_t(stored) < needed)
        {
            LogError(FormatString("Mesh vertex data is %u bytes but its layout needs %u", stored, uint32_t(needed)));
            // The block call is still made with the stored size, so reads stay paired with what
            // was written. The layout is then recomputed for zero vertices, leaving an object
            // without data whose tables agree with that.
            transfer.TransferTypelessData(stored, nullptr);
            ComputeLayout(0, 0, 0, GetStreamsLayout(), GetChannelFormats());
            return;
        }
        if (stored == 0)
        {
            transfer.TransferTypelessData(0, nullptr);
            return;
        }
        // Sized by the stored count, not the layout, because the whole block is read in, surplus
        // included.
        m_Data = static_cast<uint8_t*>(AllocateDataBuffer(stored));
        transfer.TransferTypelessData(stored, m_Data);
        // Surplus bytes land just past m_DataSize, where the tail is expected to be zero, so it is
        // cleared again. With 330 bytes stored for a 320-byte layout, clearing starts at byte 320.
        std::memset(m_Data + m_DataSize, 0, kVertexDataTailBytes);
    }
    else
    {
        uint32_t size = m_Data != nullptr ? m_DataSize : 0;
        transfer.TransferTypeless(&size, "m_DataSize");
        transfer.TransferTypelessData(size, m_Data);
    }
}

// The order of the calls defines the stored form and must not change. Writing always emits
// kShaderChannelCount records, while reading accepts the shorter lists too and builds the tables
// before the block is read.
template<class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_CurrentChannels, "m_CurrentChannels");
    transfer.Transfer(m_VertexCount, "m_VertexCount");
    dynamic_array<ChannelInfo> channels(kMemTempAlloc);
    if constexpr (!TransferFunction::kIsReading)
        channels.assign(m_Channels.channels, m_Channels.channels + kShaderChannelCount);
    transfer.Transfer(channels, "m_Channels");
    if constexpr (TransferFunction::kIsReading)
        ApplyReadChannels(channels.data(), channels.size(), m_CurrentChannels, m_VertexCount);
    TransferBlock(transfer);
}

INSTANTIATE_TEMPLATE_TRANSFER(VertexData)
