/*
 * Exercises the path from a channel mask to a format object and from there to a device's vertex
 * declaration. The format manager hands out one shared format per layout, and a format asked for a
 * declaration combines its own channels, those of an optional second format and the device's
 * default streams. The recording device counts what it is asked to create, so caching shows up as
 * repeated pointers and unchanged counts. The format manager is reached through a global accessor,
 * so the tests compare its counts and ids relatively, while declaration counts are read from the
 * device in use.
 */
#include <gtest/gtest.h>

#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Tests/Runtime/Mesh/MeshTestSupport.h"

namespace
{
// A recording device current, with the OpenGL ES devices' default-channel mask.
class MeshVertexFormatTests : public RecordingDeviceTest
{
};

// Compares the four fields of a channel record at once. The parameters are plain ints, so literals
// and format constants can be passed without casts.
bool SameRecord(const ChannelInfo& info, int stream, int offset, int format, int dimension)
{
    return info.stream == stream && info.offset == offset && info.format == format && info.dimension == dimension;
}
} // namespace

TEST(MeshVertexFormatManagerTests, FormatsAreMadeOnceAndCachedAndLayOutTheirChannelsInOneStream)
{
    CachedVertexFormat first, second, other;
    // Mask 0x8B sets bits 0, 1, 3 and 7, which are position, normal, first texture coordinate and
    // tangent. Two separate records with the same mask must end up at one format, which shows that
    // the sharing lives in the manager and not in the record.
    first.channelMask = second.channelMask = 0x8Bu;
    other.channelMask = 0x61u;
    MeshVertexFormat* format = GetVertexFormatCached(first);
    ASSERT_NE(nullptr, format);
    EXPECT_EQ(format, first.cachedFormat);
    EXPECT_EQ(format, GetVertexFormatCached(first));
    EXPECT_EQ(format, GetVertexFormatCached(second));
    // A layout nobody asked for before: one more format, with the next id.
    const size_t before = GetMeshVertexFormatManager().GetFormatCount();
    MeshVertexFormat* other61 = GetVertexFormatCached(other);
    EXPECT_NE(format, other61);
    EXPECT_EQ(before + 1, GetMeshVertexFormatManager().GetFormatCount());
    CachedVertexFormat later;
    // Ids are compared as a difference of one, so no other format may be created between these two
    // requests. Mask 0x63 must also be new to the manager at this point; an existing format would
    // come back with its older id.
    later.channelMask = 0x63u;
    EXPECT_EQ(other61->GetID() + 1, GetVertexFormatCached(later)->GetID());

    const VertexChannelsLayout& layout = format->GetLayout();
    EXPECT_EQ(0x8Bu, layout.GetChannelMask());
    EXPECT_EQ(0x8Bu, format->GetChannelMask());
    // Offsets add up in channel order: position takes 0 to 11, normal 12 to 23, the two-float
    // texture coordinate 24 to 31, and the tangent starts at 32. Colour is not in the mask, so its
    // dimension of 0 marks it absent and it takes no space.
    EXPECT_EQ(0, layout.channels[kShaderChannelVertex].offset);
    EXPECT_EQ(12, layout.channels[kShaderChannelNormal].offset);
    EXPECT_EQ(24, layout.channels[kShaderChannelTexCoord0].offset);
    EXPECT_EQ(2, layout.channels[kShaderChannelTexCoord0].dimension);
    EXPECT_EQ(32, layout.channels[kShaderChannelTangent].offset);
    EXPECT_EQ(0, layout.channels[kShaderChannelColor].dimension);
    EXPECT_EQ(1u, format->GetStreamCount());
    // Looking a format up by its full layout must reach the same object as looking it up by mask,
    // so both routes have to share one set of formats.
    EXPECT_EQ(format, GetMeshVertexFormatManager().GetVertexFormat(layout));
}

TEST_F(MeshVertexFormatTests, DeclarationsComeFromTheDeviceOnePerLayout)
{
    CachedVertexFormat record;
    record.channelMask = 0x0Bu;
    MeshVertexFormat* format = GetVertexFormatCached(record);
    VertexDeclaration* declaration = format->GetVertexDeclaration(0x0Bu);
    ASSERT_NE(nullptr, declaration);
    EXPECT_EQ(declaration, format->GetVertexDeclaration(0x0Bu));
    // The declaration lists channel indices in ascending order: mask 0x0B has bits 0, 1 and 3. The
    // size is asserted first because the next lines index the list.
    ASSERT_EQ(3u, declaration->channels.size());
    EXPECT_EQ(0, declaration->channels[0]);
    EXPECT_EQ(1, declaration->channels[1]);
    EXPECT_EQ(3, declaration->channels[2]);
    EXPECT_EQ(0x0Bu, declaration->channelMask);

    // Fewer channels are another layout; the same layout from another format is the same declaration.
    VertexDeclaration* positionsOnly = format->GetVertexDeclaration(kVertex);
    EXPECT_NE(declaration, positionsOnly);
    CachedVertexFormat positions;
    positions.channelMask = kVertex;
    EXPECT_EQ(positionsOnly, GetVertexFormatCached(positions)->GetVertexDeclaration(kVertex));
    // Four requests through two formats leave two declarations on the device: one for the three
    // channels and one for positions alone.
    EXPECT_EQ(2u, m_Device.GetDeclarationCount());
}

TEST_F(MeshVertexFormatTests, MissingTexCoordsAliasTheLastLowerSet)
{
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetFormatForChannelMask(kVertex | kNormal | kUV0);
    // Mask 0x78 is bits 3 to 6, the four texture coordinate sets. The format stores only the
    // first, at offset 24 after position and normal, so sets 1 to 3 must repeat that record.
    VertexDeclaration* declaration = format->GetVertexDeclaration(0x78u);
    const VertexChannelsLayout& layout = declaration->layout;
    for (int c = kShaderChannelTexCoord0; c <= kShaderChannelTexCoord3; ++c)
        EXPECT_TRUE(SameRecord(layout.channels[c], 0, 24, kChannelFormatFloat, 2)) << c;

    // With no texture coordinate stored there is no lower set to alias, so the four channels stay
    // absent instead of taking a default stream.
    MeshVertexFormat* bare = GetMeshVertexFormatManager().GetFormatForChannelMask(kVertex);
    EXPECT_EQ(0u, bare->GetVertexDeclaration(kVertex | 0x78u)->layout.GetChannelMask() & 0x78u);
}

TEST_F(MeshVertexFormatTests, MissingDeviceChannelsComeFromDefaultSlotsInOrderOfFirstUse)
{
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetFormatForChannelMask(kVertex | kUV0);
    const VertexChannelsLayout& layout =
        format->GetVertexDeclaration(kVertex | kNormal | kColor | kUV0 | kTangent)->layout;
    // Missing channels are visited in channel order. Normal comes first and claims stream 1,
    // colour comes next and claims stream 2, and tangent then shares the normal's stream at offset
    // 4. Streams are therefore numbered by first use and not by slot number.
    EXPECT_TRUE(SameRecord(layout.channels[kShaderChannelNormal], 1, 0, kChannelFormatColor, 4));
    EXPECT_TRUE(SameRecord(layout.channels[kShaderChannelTangent], 1, 4, kChannelFormatColor, 4));
    EXPECT_TRUE(SameRecord(layout.channels[kShaderChannelColor], 2, 0, kChannelFormatColor, 4));
    EXPECT_TRUE(SameRecord(layout.channels[kShaderChannelTexCoord0], 0, 12, kChannelFormatFloat, 2));

    // And the buffer set numbers its default streams the same way.
    MeshBuffers buffers = {};
    buffers.vertexStreamCount = 1;
    AddDefaultVertexStreams(m_Device, buffers, 3, kVertex | kNormal | kColor | kUV0 | kTangent, kVertex | kUV0);
    ASSERT_EQ(3u, buffers.vertexStreamCount);
    // The numbering has to match the declaration's, or a channel would be read from the wrong
    // buffer. Stream 1 is the device's default slot 1, for normal and tangent, and stream 2 is
    // slot 0, for colour.
    EXPECT_EQ(m_Device.GetDefaultVertexBuffer(1, 3).buffer, buffers.vertexStreams[1].buffer);
    EXPECT_EQ(m_Device.GetDefaultVertexBuffer(0, 3).buffer, buffers.vertexStreams[2].buffer);
    EXPECT_EQ(8u, buffers.vertexStreams[2].stride);
}

TEST_F(MeshVertexFormatTests, RequestsForChannelsNobodySuppliesShareACacheEntry)
{
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetFormatForChannelMask(kVertex | kUV0);
    VertexDeclaration* declaration = format->GetVertexDeclaration(kVertex | kUV0);
    // Bits 8 and 15 lie past the eight channels of a layout. The count is taken after the plain
    // request, so an unchanged value shows that the wider mask added no entry of its own.
    const size_t cached = format->GetCachedDeclarationCount();
    // TexCoord1 aliases, but position-like channels outside every source drop out.
    EXPECT_EQ(declaration, format->GetVertexDeclaration(kVertex | kUV0 | 0x100u | 0x8000u));
    EXPECT_EQ(cached, format->GetCachedDeclarationCount());
}

TEST_F(MeshVertexFormatTests, AdditionalStreamsFollowTheOwnAndDefaultsComeLast)
{
    // Own: one stream. Additional: two streams (position+normal, uv).
    MeshVertexFormat* own = GetMeshVertexFormatManager().GetFormatForChannelMask(kVertex);
    VertexChannelsLayout twoStreams;
    // The additional format's streams are shifted by the one stream of the own format: colour
    // moves from 0 to 1 and the texture coordinate from 1 to 2. The default for the missing normal
    // then takes 3, the last of the four streams.
    twoStreams.channels[kShaderChannelColor] = ChannelInfo{0, 0, kChannelFormatColor, 4};
    twoStreams.channels[kShaderChannelTexCoord0] = ChannelInfo{1, 0, kChannelFormatFloat, 2};
    MeshVertexFormat* additional = GetMeshVertexFormatManager().GetVertexFormat(twoStreams);
    EXPECT_EQ(2u, additional->GetStreamCount());
    const VertexChannelsLayout& layout =
        own->GetVertexDeclaration(kVertex | kNormal | kColor | kUV0, additional)->layout;
    EXPECT_EQ(1, layout.channels[kShaderChannelColor].stream);
    EXPECT_EQ(2, layout.channels[kShaderChannelTexCoord0].stream);
    EXPECT_TRUE(SameRecord(layout.channels[kShaderChannelNormal], 3, 0, kChannelFormatColor, 4));
}

TEST_F(MeshVertexFormatTests, NoChannelIsDeclaredBeyondTheFourthStream)
{
    // Own: three streams; additional: two streams. Only the additional's first
    // stream fits, and no default slot is left.
    VertexChannelsLayout three;
    three.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    three.channels[kShaderChannelTexCoord1] = ChannelInfo{1, 0, kChannelFormatFloat, 2};
    three.channels[kShaderChannelTexCoord2] = ChannelInfo{2, 0, kChannelFormatFloat, 2};
    VertexChannelsLayout two;
    two.channels[kShaderChannelColor] = ChannelInfo{0, 0, kChannelFormatColor, 4};
    two.channels[kShaderChannelTexCoord0] = ChannelInfo{1, 0, kChannelFormatFloat, 2};
    MeshVertexFormat* own = GetMeshVertexFormatManager().GetVertexFormat(three);
    MeshVertexFormat* additional = GetMeshVertexFormatManager().GetVertexFormat(two);
    const VertexChannelsLayout& layout =
        own->GetVertexDeclaration(kVertex | kNormal | kColor | kUV0 | 0x30u | kTangent, additional)->layout;
    // The own format fills streams 0 to 2, so the additional stream 0 becomes 3 and its stream 1
    // would become 4, which is dropped. Texture coordinate 0 stays absent although sets 1 and 2
    // exist, because aliasing only looks at lower sets.
    EXPECT_EQ(3, layout.channels[kShaderChannelColor].stream);
    EXPECT_EQ(0, layout.channels[kShaderChannelTexCoord0].dimension);
    EXPECT_EQ(0, layout.channels[kShaderChannelNormal].dimension);
    EXPECT_EQ(0, layout.channels[kShaderChannelTangent].dimension);

    MeshBuffers buffers = {};
    buffers.vertexStreamCount = 4;
    // Normal and tangent are both wanted and nothing supplies them, yet a buffer set already
    // holding four streams must not grow.
    AddDefaultVertexStreams(m_Device, buffers, 3, kNormal | kTangent, 0);
    EXPECT_EQ(4u, buffers.vertexStreamCount);
}

TEST_F(MeshVertexFormatTests, AnotherDeviceGetsDeclarationsOfItsOwn)
{
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetFormatForChannelMask(kVertex | kColor);
    // This first request fills the format's cache for the fixture's device, so the later one would
    // return that device's declaration if the cache ignored which device is current.
    format->GetVertexDeclaration(kVertex | kColor);
    RecordingGfxDevice other;
    SetGfxDevice(&other);
    VertexDeclaration* declaration = format->GetVertexDeclaration(kVertex | kColor);
    EXPECT_EQ(1u, other.GetDeclarationCount());
    EXPECT_EQ(declaration, other.GetVertexDeclaration(declaration->layout));
    // The second device is a local object, so the fixture's device has to be made current again
    // before this scope ends.
    SetGfxDevice(&m_Device);
}
