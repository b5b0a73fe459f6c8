/*
 * Covers the vertex block of a mesh through its whole life: computing a layout from channel masks,
 * allocating and resizing the block, viewing foreign memory, reading and writing the stored form,
 * and converting channels between formats. Channels are described by four-byte records holding
 * stream, offset, format and dimension, and streams by a mask, offset and stride; a change of
 * layout has to move the vertices to match. A zeroed tail follows an allocated block and is
 * checked after steps that reallocate or load it. Malformed stored data has to be logged and
 * refused without leaving a block behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mesh/VertexData.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Tests/Runtime/Mesh/MeshTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Reads past GetDataSize on purpose: the block is allocated with extra bytes behind the data that
// must be zero. The data pointer must not be null, so this cannot be used after a resize to no
// vertices.
bool TailIsZero(const VertexData& data)
{
    const uint8_t* tail = data.GetDataPtr() + data.GetDataSize();
    for (size_t i = 0; i < kVertexDataTailBytes; ++i)
        if (tail[i] != 0)
            return false;
    return true;
}

// Goes through the stride iterator, so it works for any stream arrangement as long as positions
// are present as three floats and `count` does not exceed the vertex count.
void WritePositions(VertexData& data, const Vector3f* positions, uint32_t count)
{
    StrideIterator<Vector3f> it = data.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
    for (uint32_t v = 0; v < count; ++v, ++it)
        *it = positions[v];
}

// The stored form of a VertexData, for read tests.
dynamic_array<uint8_t> Write(VertexData& data)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter sink(bytes);
    StreamedWriter writer(0, -2, 0);
    writer.GetCachedWriter().InitWrite(sink);
    data.Transfer(writer);
    // The writer has to be completed before the bytes are used, since it is a cached writer and
    // may still hold data.
    writer.GetCachedWriter().CompleteWriting();
    return bytes;
}
} // namespace

TEST(VertexDataTests, RecordsKeepTheirStoredSizes)
{
    EXPECT_EQ(4u, sizeof(ChannelInfo));
    EXPECT_EQ(32u, sizeof(VertexChannelsLayout));
    // Sizes are per component, indexed by format number. Format 5 is past the known formats and
    // gives 0.
    const uint32_t sizes[] = {4, 2, 1, 1, 4, 0};
    for (uint32_t format = 0; format < 6; ++format)
        EXPECT_EQ(sizes[format], GetChannelFormatSize(format)) << format;
}

TEST(VertexDataTests, LayoutKeysCompareAsBytes)
{
    VertexChannelsLayout a, b;
    EXPECT_FALSE(CompareKey32Less(a, b));
    // The change is in the last of the 32 bytes, so a comparison that stopped early would call the
    // keys equal.
    b.channels[7].dimension = 1;
    EXPECT_TRUE(CompareKey32Less(a, b));
    // The first byte now differs and outweighs the last one, which reverses the order.
    a.channels[0].stream = 1;
    EXPECT_FALSE(CompareKey32Less(a, b));
    EXPECT_TRUE(CompareKey32Less(b, a));
}

TEST(VertexDataTests, SkinSplitLayoutPacksEachStreamAndAlignsTheSecond)
{
    VertexData data;
    // The arguments are vertex count, channels to add, channels to remove, the stream split and
    // the formats. Position and normal share stream 0, and the texture coordinate goes to stream
    // 1, where its offsets start again from 0.
    data.ComputeLayout(5, kVertex | kNormal | kUV0, 0, VertexStreamsLayout::SkinSplit, VertexChannelFormats::Default);
    EXPECT_EQ(24, data.GetStream(0).stride);
    EXPECT_EQ(0u, data.GetStream(0).offset);
    EXPECT_EQ(0, data.GetChannel(kShaderChannelVertex).offset);
    EXPECT_EQ(12, data.GetChannel(kShaderChannelNormal).offset);
    EXPECT_EQ(8, data.GetStream(1).stride);
    EXPECT_EQ(1, data.GetChannel(kShaderChannelTexCoord0).stream);
    EXPECT_EQ(0, data.GetChannel(kShaderChannelTexCoord0).offset);
    // 24 x 5 = 120 bytes, rounded up to 128.
    EXPECT_EQ(128u, data.GetStream(1).offset);
    EXPECT_EQ(32u, data.GetVertexSize());
    // The total is the aligned start of the second stream plus 5 x 8 bytes. The 8 padding bytes
    // count towards the data size but not towards the vertex size of 24 + 8 = 32.
    EXPECT_EQ(128u + 40u, data.GetDataSize());
    EXPECT_EQ(kVertex | kNormal | kUV0, data.GetChannelMask());
}

TEST(VertexDataTests, StreamSelectingOnlyDroppedChannelsStaysZero)
{
    VertexData data;
    // Stream 1 selects colour, but only position is in the channel mask. An emptied stream must
    // have no mask, offset or stride, so that it cannot be mistaken for one holding data.
    const VertexStreamsLayout streams = {{kVertex, kColor, 0, 0}};
    data.ComputeLayout(3, kVertex, 0, streams, VertexChannelFormats::Default);
    const StreamInfo& second = data.GetStream(1);
    EXPECT_EQ(0u, second.channelMask);
    EXPECT_EQ(0u, second.offset);
    EXPECT_EQ(0, second.stride);
    EXPECT_EQ(0, data.GetChannel(kShaderChannelColor).dimension);
}

TEST(VertexDataTests, KeptChannelsKeepTheirFormatAndReAddedOnesTakeTheArgument)
{
    VertexData data;
    VertexChannelFormats halfNormals = VertexChannelFormats::Default;
    // Four halves make 8 bytes, so the format differs from the default three floats in both format
    // and dimension.
    halfNormals.channels[kShaderChannelNormal] = {kChannelFormatFloat16, 4};
    data.ComputeLayout(2, kVertex | kNormal, 0, VertexStreamsLayout::SingleStream, halfNormals);
    // Kept, not re-added: the Float16 normal survives though the formats say Float x 3.
    data.ComputeLayout(4, kColor, 0, VertexStreamsLayout::SingleStream, VertexChannelFormats::Default);
    EXPECT_EQ(kChannelFormatFloat16, data.GetChannel(kShaderChannelNormal).format);
    EXPECT_EQ(4, data.GetChannel(kShaderChannelNormal).dimension);
    // Removed: all four bytes zero.
    data.ComputeLayout(4, 0, kNormal, VertexStreamsLayout::SingleStream, VertexChannelFormats::Default);
    const ChannelInfo& removed = data.GetChannel(kShaderChannelNormal);
    // Combining the four fields with a bitwise or gives 0 only if each one is 0. Stale bytes would
    // matter because layouts are compared as raw bytes.
    EXPECT_EQ(0, removed.stream | removed.offset | removed.format | removed.dimension);
    // Re-added: the argument's format.
    data.ComputeLayout(4, kNormal, 0, VertexStreamsLayout::SingleStream, VertexChannelFormats::Default);
    EXPECT_EQ(kChannelFormatFloat, data.GetChannel(kShaderChannelNormal).format);
    EXPECT_EQ(3, data.GetChannel(kShaderChannelNormal).dimension);
}

TEST(VertexDataTests, GrowingKeepsTheVerticesAndZeroesTheNewOnesAndTheTail)
{
    VertexData data;
    data.Resize(2, kVertex, 0, VertexStreamsLayout::SingleStream, VertexChannelFormats::Default);
    ASSERT_NE(nullptr, data.GetDataPtr());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(data.GetDataPtr()) % kVertexDataAlignment);
    EXPECT_TRUE(TailIsZero(data));
    const Vector3f positions[2] = {Vector3f(1, 2, 3), Vector3f(4, 5, 6)};
    WritePositions(data, positions, 2);
    // The block may move when it grows, so the iterator is created after the resize. Old vertices
    // keep their values, and 7 x 12 = 84 bytes are in use.
    data.Resize(7, kVertex, 0, VertexStreamsLayout::SingleStream, VertexChannelFormats::Default);
    StrideIterator<Vector3f> it = data.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
    EXPECT_EQ(Vector3f(1, 2, 3), it[0]);
    EXPECT_EQ(Vector3f(4, 5, 6), it[1]);
    for (int v = 2; v < 7; ++v)
        EXPECT_EQ(Vector3f(0, 0, 0), it[v]) << v;
    EXPECT_EQ(84u, data.GetDataSize());
    EXPECT_TRUE(TailIsZero(data));
    // Shrinking leaves a zero tail too.
    data.Resize(1, kVertex, 0, VertexStreamsLayout::SingleStream, VertexChannelFormats::Default);
    EXPECT_TRUE(TailIsZero(data));
}

TEST(VertexDataTests, ResizingToNoVerticesLeavesANullBlock)
{
    VertexData data;
    data.Resize(4, kVertex | kColor, 0, VertexStreamsLayout::SingleStream, VertexChannelFormats::Default);
    // Nothing is added or removed, so the channel mask survives although the block is gone. A
    // later resize can therefore bring the same channels back.
    data.Resize(0, 0, 0, VertexStreamsLayout::SingleStream, VertexChannelFormats::Default);
    EXPECT_EQ(nullptr, data.GetDataPtr());
    EXPECT_EQ(0u, data.GetDataSize());
    EXPECT_EQ(kVertex | kColor, data.GetChannelMask());
}

TEST(VertexDataTests, RelayoutConvertsSharedChannels)
{
    VertexData data;
    data.Resize(2, kVertex | kNormal, 0, VertexStreamsLayout::SingleStream, VertexChannelFormats::Default);
    const Vector3f positions[2] = {Vector3f(1, 2, 3), Vector3f(4, 5, 6)};
    WritePositions(data, positions, 2);
    // Position and normal shared a 24-byte stride; afterwards position is alone in stream 0 with a
    // stride of 12. The second vertex moves from byte 24 to byte 12, so it would be lost if the
    // bytes were copied unchanged. The added third vertex must be zero.
    data.Resize(3, kUV0, kNormal, VertexStreamsLayout::SkinSplit, VertexChannelFormats::Default);
    StrideIterator<Vector3f> it = data.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
    EXPECT_EQ(Vector3f(1, 2, 3), it[0]);
    EXPECT_EQ(Vector3f(4, 5, 6), it[1]);
    EXPECT_EQ(Vector3f(0, 0, 0), it[2]);
    EXPECT_TRUE(TailIsZero(data));
}

// Equal block sizes do not mean equal layouts: the copy must convert.
TEST(VertexDataTests, SubsetCopyOfEqualSizeConvertsInsteadOfCopyingBytes)
{
    VertexData source;
    const VertexStreamsLayout streams = {{kVertex | kColor, kUV0, 0, 0}};
    source.Resize(2, kVertex | kColor | kUV0, 0, streams, VertexChannelFormats::Default);
    // Source: 2 x 16 = 32 bytes for position and colour, plus 2 x 8 for the texture coordinate, 48
    // in total.
    ASSERT_EQ(48u, source.GetDataSize());
    const Vector3f positions[2] = {Vector3f(1, 2, 3), Vector3f(4, 5, 6)};
    WritePositions(source, positions, 2);
    StrideIterator<uint32_t> colors = source.MakeStrideIterator<uint32_t>(kShaderChannelColor);
    colors[0] = 0xAABBCCDDu;
    colors[1] = 0x11223344u;

    // Without colour, stream 0 needs 2 x 12 = 24 bytes, which is padded to 32, so the total is 48
    // again. A plain byte copy would read the second position from byte 12, where the source keeps
    // the first vertex's colour.
    VertexData copy(source, kVertex | kUV0);
    ASSERT_EQ(48u, copy.GetDataSize());
    StrideIterator<Vector3f> it = copy.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
    EXPECT_EQ(Vector3f(1, 2, 3), it[0]);
    EXPECT_EQ(Vector3f(4, 5, 6), it[1]);
    EXPECT_EQ(0, copy.GetChannel(kShaderChannelColor).dimension);
}

TEST(VertexDataTests, AttachedStreamIsAOneChannelView)
{
    float values[6] = {1, 2, 3, 4, 5, 6};
    VertexData view;
    // The view points straight at the caller's array. Three vertices of two floats give a stride
    // of 8 and a size of 24, with the channel alone in stream 0.
    view.AttachStream(values, 3, kShaderChannelTexCoord1, kChannelFormatFloat, 2);
    EXPECT_EQ(values, reinterpret_cast<float*>(view.GetDataPtr()));
    EXPECT_EQ(24u, view.GetDataSize());
    EXPECT_EQ(8u, view.GetVertexSize());
    EXPECT_EQ(1u << kShaderChannelTexCoord1, view.GetChannelMask());
    EXPECT_EQ(8, view.GetStream(0).stride);
    // Attach and detach are paired, so the view no longer refers to the stack array when it goes
    // out of scope.
    view.DetachStream();

    VertexData none;
    // Channel 8 is one past the last index of 7. The request is ignored, which leaves both the
    // channel mask and the stream mask empty.
    none.AttachStream(values, 3, 8, kChannelFormatFloat, 2);
    EXPECT_EQ(0u, none.GetChannelMask());
    EXPECT_EQ(0u, none.GetStream(0).channelMask);
    none.DetachStream();
}

TEST(VertexDataTests, IteratorsOfAbsentChannelsAreNull)
{
    VertexData data;
    EXPECT_TRUE(data.MakeStrideIterator<Vector3f>(kShaderChannelVertex).IsNull());
    data.Resize(2, kVertex, 0, VertexStreamsLayout::SingleStream, VertexChannelFormats::Default);
    StrideIterator<Vector3f> absent = data.MakeStrideIterator<Vector3f>(kShaderChannelNormal);
    EXPECT_TRUE(absent.IsNull());
    // A null iterator still has a nonzero stride of 1. Callers have to test IsNull and cannot rely
    // on the stride to recognise a missing channel.
    EXPECT_EQ(1u, absent.GetStride());
    EXPECT_TRUE(data.MakeStrideIterator<Vector3f>(-1).IsNull());
    EXPECT_FALSE(data.MakeStrideIterator<Vector3f>(kShaderChannelVertex).IsNull());
}

TEST(VertexDataTests, DefaultValuesAreWhiteColoursAndZeroElsewhere)
{
    VertexData data;
    data.Resize(3, kVertex | kColor | kUV0, 0, VertexStreamsLayout::SingleStream, VertexChannelFormats::Default);
    std::memset(data.GetDataPtr(), 0x55, data.GetDataSize());
    // Starts at vertex 1 and covers two vertices, so vertex 0 must keep the 0x55 fill.
    data.SetDefaultValues(1, 2, kColor | kUV0);
    StrideIterator<uint32_t> colors = data.MakeStrideIterator<uint32_t>(kShaderChannelColor);
    // Two floats are read as one 64-bit value, so a single comparison checks both components.
    StrideIterator<uint64_t> uvs = data.MakeStrideIterator<uint64_t>(kShaderChannelTexCoord0);
    EXPECT_EQ(0x55555555u, colors[0]);
    EXPECT_EQ(0xFFFFFFFFu, colors[1]);
    EXPECT_EQ(0xFFFFFFFFu, colors[2]);
    EXPECT_EQ(0u, uvs[1]);
    // Positions were not in the mask.
    EXPECT_EQ(0x55, data.MakeStrideIterator<uint8_t>(kShaderChannelVertex, 2)[0]);
}

TEST(VertexDataTests, SwappingEndiannessSwapsFloatsAndHalvesButNotBytes)
{
    VertexData data;
    VertexChannelFormats formats = VertexChannelFormats::Default;
    formats.channels[kShaderChannelTexCoord0] = {kChannelFormatFloat16, 2};
    data.Resize(1, kVertex | kColor | kUV0, 0, VertexStreamsLayout::SingleStream, formats);
    uint8_t* bytes = data.GetDataPtr();
    for (uint32_t i = 0; i < data.GetDataSize(); ++i)
        bytes[i] = uint8_t(i);
    data.SwapEndianness();
    // Bytes are reversed within a component, not within a channel: three floats in groups of four,
    // the colour at 12 to 15 unchanged because its components are single bytes, and two halves in
    // groups of two.
    const uint8_t expected[] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 12, 13, 14, 15, 17, 16, 19, 18};
    ASSERT_EQ(sizeof(expected), data.GetDataSize());
    for (size_t i = 0; i < sizeof(expected); ++i)
        EXPECT_EQ(expected[i], bytes[i]) << i;
}

TEST(VertexDataTests, LayoutHelpersSumSizesInChannelOrder)
{
    uint32_t offsets[8] = {};
    // 12 + 12 + 4 + 8 = 36. The offsets follow the channel numbers, so colour lies between normal
    // and texture coordinate however the mask is written.
    EXPECT_EQ(36u, GetVertexSizeForChannelMask(kVertex | kColor | kUV0 | kNormal, VertexChannelFormats::Default, offsets));
    EXPECT_EQ(0u, offsets[kShaderChannelVertex]);
    EXPECT_EQ(12u, offsets[kShaderChannelNormal]);
    EXPECT_EQ(24u, offsets[kShaderChannelColor]);
    EXPECT_EQ(28u, offsets[kShaderChannelTexCoord0]);
    VertexChannelsLayout layout;
    EXPECT_EQ(0u, BuildChannelLayoutFromMask(0, VertexChannelFormats::Default, layout));
    EXPECT_EQ(0u, layout.GetChannelMask());
    VertexChannelFormats packed = VertexChannelFormats::Default;
    packed.channels[kShaderChannelTangent] = {kChannelFormatByte, 4};
    // Position is in both masks but is laid out once: 12 bytes plus a tangent of four single bytes
    // gives 16, where counting it twice would give 28. The tangent takes its format from the
    // second set.
    EXPECT_EQ(16u, BuildChannelLayoutFromMasks(kVertex, VertexChannelFormats::Default, kTangent | kVertex, packed, layout));
    EXPECT_EQ(kChannelFormatByte, layout.channels[kShaderChannelTangent].format);
    EXPECT_EQ(12, layout.channels[kShaderChannelTangent].offset);
}

// Reading the stored records.

namespace
{
// Builds a stored VertexData by hand: channel mask, count, records, block.
dynamic_array<uint8_t> StoredVertexData(uint32_t channels, uint32_t vertexCount, const ChannelInfo* records,
    uint32_t recordCount, uint32_t blockSize)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    const auto put = [&](const void* data, size_t size)
    {
        const uint8_t* from = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            bytes.push_back(from[i]);
    };
    put(&channels, 4);
    put(&vertexCount, 4);
    put(&recordCount, 4);
    put(records, recordCount * 4);
    put(&blockSize, 4);
    // The block is filled with 1, 2, 3 and so on, so its first byte is nonzero and surplus bytes
    // that leak into the tail would be noticed.
    for (uint32_t i = 0; i < blockSize; ++i)
        bytes.push_back(uint8_t(i + 1));
    // The stored form is padded to a multiple of four bytes, so a block of, say, 10 bytes would
    // get two more here.
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    return bytes;
}

void Read(VertexData& data, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader source(bytes);
    StreamedReader reader(0, kMemDefault);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    data.Transfer(reader);
}
} // namespace

TEST(VertexDataTests, ReadsZeroSixAndEightRecordsAndRefusesOtherCounts)
{
    // 0 records: old bit 5 is the tangent; default single-stream layout.
    {
        VertexData data;
        LogCapture log;
        // In the old numbering the tangent was channel 5; today it is channel 7, so the bit has to
        // be moved. With no records stored, the layout follows from the mask alone: 12 bytes of
        // position and 16 of tangent make 28.
        Read(data, StoredVertexData(kVertex | 0x20u, 1, nullptr, 0, 28));
        EXPECT_EQ(kVertex | kTangent, data.GetChannelMask());
        EXPECT_EQ(4, data.GetChannel(kShaderChannelTangent).dimension);
        EXPECT_EQ(12, data.GetChannel(kShaderChannelTangent).offset);
        EXPECT_EQ(0u, log.Count());
    }
    // 6 records: the sixth is the tangent; a packed colour gets dimension 4.
    {
        ChannelInfo records[6] = {{0, 0, 0, 3}, {0, 0, 0, 0}, {0, 12, 2, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 16, 0, 4}};
        VertexData data;
        Read(data, StoredVertexData(kVertex | kColor | kTangent, 1, records, 6, 32));
        EXPECT_EQ(kVertex | kColor | kTangent, data.GetChannelMask());
        EXPECT_EQ(4, data.GetChannel(kShaderChannelColor).dimension);
        EXPECT_EQ(4, data.GetChannel(kShaderChannelTangent).dimension);
        EXPECT_EQ(16, data.GetChannel(kShaderChannelTangent).offset);
        // Channel 5, where the sixth record sat, is a texture coordinate today. It must end up
        // empty and not keep a second copy of the tangent.
        EXPECT_EQ(0, data.GetChannel(kShaderChannelTexCoord2).dimension);
        EXPECT_EQ(32u, data.GetDataSize());
    }
    // 8 records, with stored offsets normalised.
    {
        // Position claims offset 40 but is the only channel of its stream, so it is reset to 0.
        // Two vertices take 24 bytes, padded to 32, and the normals add 24 for a total of 56,
        // which leaves 8 bytes of the stored block unused.
        ChannelInfo records[8] = {{0, 40, 0, 3}, {1, 0, 0, 3}};
        VertexData data;
        Read(data, StoredVertexData(kVertex | kNormal, 2, records, 8, 16 * 2 + 24 + 8));
        EXPECT_EQ(0, data.GetChannel(kShaderChannelVertex).offset);
        EXPECT_EQ(1, data.GetChannel(kShaderChannelNormal).stream);
        EXPECT_EQ(32u, data.GetStream(1).offset);
        EXPECT_EQ(56u, data.GetDataSize());
        ASSERT_NE(nullptr, data.GetDataPtr());
        EXPECT_EQ(1, data.GetDataPtr()[0]);
        EXPECT_TRUE(TailIsZero(data));
    }
    // 5 records: unknown.
    {
        ChannelInfo records[5] = {{0, 0, 0, 3}};
        VertexData data;
        LogCapture log;
        Read(data, StoredVertexData(kVertex, 1, records, 5, 12));
        EXPECT_TRUE(log.Contains("Unknown shader channel count"));
        // An unknown record count leaves the object without channels, so nothing later works with
        // a half-read layout.
        EXPECT_EQ(0u, data.GetChannelMask());
    }
}

TEST(VertexDataTests, RefusesRecordsThatIndexPastTheTables)
{
    // One fault per row: stream 4 where 0 to 3 exist, format 5 past the last known format, and
    // dimension 5 where a channel has at most four components. Each value would otherwise be used
    // as an index or a size.
    const ChannelInfo bad[] = {{4, 0, 0, 3}, {0, 0, 5, 3}, {0, 0, 0, 5}};
    for (const ChannelInfo& record : bad)
    {
        ChannelInfo records[8] = {record};
        VertexData data;
        LogCapture log;
        Read(data, StoredVertexData(kVertex, 2, records, 8, 64));
        EXPECT_TRUE(log.Contains("Invalid vertex channel in mesh data"));
        EXPECT_EQ(0u, data.GetChannelMask());
        EXPECT_EQ(0u, data.GetDataSize());
    }
}

TEST(VertexDataTests, RefusesABlockSmallerThanItsLayoutAndIgnoresASurplus)
{
    ChannelInfo records[8] = {{0, 0, 0, 3}};
    {
        VertexData data;
        LogCapture log;
        // 100 vertices of 12 bytes need 1200, but only 12 are stored. The count drops to 0 and the
        // block stays null so that nothing reads past the end, while the channel mask is kept.
        Read(data, StoredVertexData(kVertex, 100, records, 8, 12));
        EXPECT_TRUE(log.Contains("Mesh vertex data is 12 bytes but its layout needs 1200"));
        EXPECT_EQ(nullptr, data.GetDataPtr());
        EXPECT_EQ(0u, data.GetVertexCount());
        EXPECT_EQ(kVertex, data.GetChannelMask());
    }
    {
        VertexData data;
        LogCapture log;
        Read(data, StoredVertexData(kVertex, 1, records, 8, 40));
        EXPECT_EQ(0u, log.Count());
        // One vertex needs 12 of the 40 stored bytes. The other 28 are nonzero, so a zero tail
        // shows that they were not carried into the block.
        EXPECT_EQ(12u, data.GetDataSize());
        EXPECT_EQ(1u, data.GetVertexCount());
        EXPECT_TRUE(TailIsZero(data));
    }
}

TEST(VertexDataTests, WrittenDataReadsBackEqual)
{
    VertexData data;
    data.Resize(3, kVertex | kColor | kUV0, 0, VertexStreamsLayout::SkinSplit, VertexChannelFormats::Default);
    // The pattern reaches the vertex bytes of both streams, and the block is compared as bytes
    // because such values need not be ordinary floats.
    for (uint32_t i = 0; i < data.GetDataSize(); ++i)
        data.GetDataPtr()[i] = uint8_t(i * 7);
    dynamic_array<uint8_t> bytes = Write(data);
    VertexData read;
    Read(read, bytes);
    EXPECT_TRUE(read.GetChannelsLayout() == data.GetChannelsLayout());
    ASSERT_EQ(data.GetDataSize(), read.GetDataSize());
    EXPECT_EQ(0, std::memcmp(data.GetDataPtr(), read.GetDataPtr(), data.GetDataSize()));
}

// Conversion between formats.

namespace
{
// Converts one channel of `count` vertices, `fromDimension` components of
// `from` into `toDimension` of `to`, both single-stream layouts.
void ConvertOne(int channel, uint8_t from, uint8_t fromDimension, const void* source, uint8_t to,
    uint8_t toDimension, void* destination, uint32_t count)
{
    // The two views wrap the caller's arrays, so the conversion writes directly into
    // `destination`. The const cast is needed only to attach the source, which is read and not
    // written.
    VertexData in, out;
    in.AttachStream(const_cast<void*>(source), count, uint32_t(channel), from, fromDimension);
    out.AttachStream(destination, count, uint32_t(channel), to, toDimension);
    VertexData::ConvertFrom(count, 1u << channel, in, out);
    in.DetachStream();
    out.DetachStream();
}
} // namespace

TEST(VertexConversionTests, NarrowsAndWidensAsTheTableSays)
{
    const float floats[5] = {-1.0f, -0.5f, -0.1f, 0.5f, 1.0f};
    int8_t bytes[5] = {};
    ConvertOne(kShaderChannelNormal, kChannelFormatFloat, 1, floats, kChannelFormatByte, 1, bytes, 5);
    // Values are scaled by 127 and rounded to the nearest step: -0.1 gives -12.7 and so -13, while
    // 0.5 gives 63.5 and so 64, the same size as for -0.5.
    const int8_t expectedBytes[5] = {-127, -64, -13, 64, 127};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expectedBytes[i], bytes[i]) << floats[i];

    // Out-of-range values stop at 127 and -127, so -128 is not produced. The third value scales to
    // about -0.5 and must become 0; with 63.5 going to 64 this fits rounding ties to the even
    // neighbour.
    const float extremes[3] = {2.0f, -3.0f, -0.5f / 127.0f};
    int8_t clamped[3] = {};
    ConvertOne(kShaderChannelNormal, kChannelFormatFloat, 1, extremes, kChannelFormatByte, 1, clamped, 3);
    EXPECT_EQ(127, clamped[0]);
    EXPECT_EQ(-127, clamped[1]);
    EXPECT_EQ(0, clamped[2]);

    const float colour[4] = {1.2f, -0.1f, 0.5f, 1.0f};
    uint8_t packed[4] = {};
    ConvertOne(kShaderChannelColor, kChannelFormatFloat, 4, colour, kChannelFormatColor, 4, packed, 1);
    // Colours are clamped to 0 and 1, scaled by 255 and rounded: 0.5 gives 127.5, which becomes
    // 128.
    const uint8_t expectedColour[4] = {255, 0, 128, 255};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expectedColour[i], packed[i]) << i;

    const uint8_t stored[4] = {0, 51, 255, 128};
    float widened[4] = {};
    ConvertOne(kShaderChannelColor, kChannelFormatColor, 4, stored, kChannelFormatFloat, 4, widened, 1);
    EXPECT_FLOAT_EQ(0.2f, widened[1]);
    EXPECT_FLOAT_EQ(1.0f, widened[2]);
    EXPECT_FLOAT_EQ(128.0f / 255.0f, widened[3]);

    const int8_t signedBytes[2] = {127, -128};
    float fromBytes[2] = {};
    ConvertOne(kShaderChannelNormal, kChannelFormatByte, 1, signedBytes, kChannelFormatFloat, 1, fromBytes, 2);
    EXPECT_FLOAT_EQ(1.0f, fromBytes[0]);
    // Widening divides by 127 without a clamp, so a stored -128 comes out slightly below -1.
    EXPECT_LT(fromBytes[1], -1.0f);
}

TEST(VertexConversionTests, FloatColoursRoundEveryStepAndClampBothEnds)
{
    // Each byte's rounding edges (k - 0.5 and k + 0.5 over 255, a float apart
    // on either side), the ends and beyond them, in a stream with a gap
    // between vertices so that the stride is honoured.
    std::vector<float> values;
    for (int k = 0; k <= 255; ++k)
    {
        // This is the point where the result changes from k to k + 1, for example 0.5 / 255
        // between 0 and 1. The neighbouring floats on both sides catch a conversion that rounds
        // slightly differently.
        const float edge = (float(k) + 0.5f) / 255.0f;
        values.push_back(std::nextafter(edge, 0.0f));
        values.push_back(edge);
        values.push_back(std::nextafter(edge, 2.0f));
        values.push_back(float(k) / 255.0f);
    }
    const float inf = std::numeric_limits<float>::infinity();
    for (float f : {-inf, -2.0f, -0.0f, 0.0f, 1.0f, std::nextafter(1.0f, 2.0f), 7.5f, inf})
        values.push_back(f);
    while (values.size() % 4 != 0)
        values.push_back(0.25f);
    const uint32_t count = uint32_t(values.size() / 4);
    const uint32_t kStride = 20;
    // A source vertex has 16 bytes of colour and a 4-byte gap, and a destination vertex has 4
    // bytes of colour and a 4-byte gap. Different fill bytes keep the gaps recognisable.
    std::vector<uint8_t> source(count * kStride, 0xAB), packed(count * 8, 0xCD);
    for (uint32_t v = 0; v < count; ++v)
        std::memcpy(&source[v * kStride], &values[v * 4], 16);

    const StreamInfo sourceStreams[1] = {{1u << kShaderChannelColor, 0, uint8_t(kStride), {}}};
    const StreamInfo destinationStreams[1] = {{1u << kShaderChannelColor, 0, 8, {}}};
    ChannelInfo sourceChannels[kShaderChannelCount] = {}, destinationChannels[kShaderChannelCount] = {};
    sourceChannels[kShaderChannelColor] = {0, 0, kChannelFormatFloat, 4};
    destinationChannels[kShaderChannelColor] = {0, 0, kChannelFormatColor, 4};
    // The streams are described by hand because an attached view is tightly packed and could not
    // express the gaps.
    ConvertVertexChannels(count, 1u << kShaderChannelColor, sourceStreams, sourceChannels, source.data(), destinationStreams,
        destinationChannels, packed.data());
    for (uint32_t i = 0; i < values.size(); ++i)
    {
        const float x = values[i];
        const float clamped = x < 0.0f ? 0.0f : x;
        // The upper limit is tested before the cast, as converting infinity or another
        // out-of-range float to a byte is undefined.
        const uint8_t expected = clamped > 1.0f ? 255 : uint8_t(clamped * 255.0f + 0.5f);
        // Value i belongs to vertex i / 4 and component i % 4, with 8 bytes per destination
        // vertex: value 5 is at 1 x 8 + 1 = 9.
        EXPECT_EQ(expected, packed[i / 4 * 8 + i % 4]) << x;
    }
    // The four gap bytes of each destination vertex must keep their fill, which a conversion
    // writing more than four bytes at a time could overwrite.
    for (uint32_t v = 0; v < count; ++v)
        EXPECT_EQ(0xCDCDCDCDu, uint32_t(packed[v * 8 + 4]) | packed[v * 8 + 5] << 8 | packed[v * 8 + 6] << 16 |
            uint32_t(packed[v * 8 + 7]) << 24);
}

TEST(VertexConversionTests, HalvesWidenExactly)
{
    // In order: one, negative zero, the smallest subnormal half, which is 2 to the power of -24,
    // and infinity. Subnormals and infinity need handling of their own when the exponent is
    // widened.
    const uint16_t halves[4] = {0x3C00, 0x8000, 0x0001, 0x7C00};
    float out[4] = {};
    ConvertOne(kShaderChannelTexCoord0, kChannelFormatFloat16, 4, halves, kChannelFormatFloat, 4, out, 1);
    EXPECT_EQ(1.0f, out[0]);
    EXPECT_EQ(0.0f, out[1]);
    // Negative zero compares equal to zero, so the sign has to be checked separately.
    EXPECT_TRUE(std::signbit(out[1]));
    EXPECT_EQ(std::ldexp(1.0f, -24), out[2]);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), out[3]);
}

TEST(VertexConversionTests, PadsTheFourthComponentWithOneForPositionsOnly)
{
    const float three[3] = {1, 2, 3};
    // The 9s make a missing write visible, since neither 0 nor 1 could be left over from before.
    float positions[4] = {9, 9, 9, 9};
    float normals[4] = {9, 9, 9, 9};
    const uint16_t halves[3] = {0x3C00, 0x3C00, 0x3C00};
    ConvertOne(kShaderChannelVertex, kChannelFormatFloat16, 3, halves, kChannelFormatFloat, 4, positions, 1);
    EXPECT_EQ(1.0f, positions[3]);
    ConvertOne(kShaderChannelNormal, kChannelFormatFloat16, 3, halves, kChannelFormatFloat, 4, normals, 1);
    EXPECT_EQ(0.0f, normals[3]);
    uint8_t colour[4] = {};
    // The added component is 1 before the conversion, so as a colour byte it becomes 255.
    ConvertOne(kShaderChannelVertex, kChannelFormatFloat, 3, three, kChannelFormatColor, 4, colour, 1);
    EXPECT_EQ(255, colour[3]);

    // The same format copies and zero-fills, with no w.
    float copied[4] = {9, 9, 9, 9};
    ConvertOne(kShaderChannelVertex, kChannelFormatFloat, 2, three, kChannelFormatFloat, 4, copied, 1);
    EXPECT_EQ(1.0f, copied[0]);
    EXPECT_EQ(2.0f, copied[1]);
    EXPECT_EQ(0.0f, copied[2]);
    EXPECT_EQ(0.0f, copied[3]);
    float cut[2] = {};
    // With a smaller destination the extra components are dropped; the array holds just two
    // floats, so writing a third would overrun it.
    ConvertOne(kShaderChannelVertex, kChannelFormatFloat, 3, three, kChannelFormatFloat, 2, cut, 1);
    EXPECT_EQ(2.0f, cut[1]);
}

TEST(VertexConversionTests, RefusedPairsLogAndLeaveTheirBytes)
{
    struct Case
    {
        uint8_t from, to;
    };
    const Case cases[] = {{kChannelFormatFloat, kChannelFormatFloat16}, {kChannelFormatColor, kChannelFormatByte},
        {kChannelFormatFloat16, kChannelFormatColor}};
    // 16 bytes cover the largest source here: two vertices of two floats each.
    const uint8_t source[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (const Case& c : cases)
    {
        uint8_t destination[16];
        std::memset(destination, 0xAB, sizeof(destination));
        LogCapture log;
        ConvertOne(kShaderChannelNormal, c.from, 2, source, c.to, 2, destination, 2);
        // Exactly one message is expected for two vertices, so the refusal must be reported per
        // channel and not per vertex.
        EXPECT_EQ(1u, log.CountContaining("Unsupported conversion of vertex formats")) << int(c.from) << int(c.to);
        for (uint8_t byte : destination)
            EXPECT_EQ(0xAB, byte);
    }
}
