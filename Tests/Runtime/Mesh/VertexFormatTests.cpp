/*
 * Checks how vertex formats are shared and how they turn into device declarations. A record
 * holding a channel mask goes through a process-wide cache to a format, and the format asks the
 * current graphics device for a declaration. Both the format cache and the device are global
 * state, so each test empties the cache at its end, and the second also takes its local device
 * away again.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mesh/VertexFormat.h"
#include "Tests/Support/RecordingGfxDevice.h"

TEST(VertexFormatTests, FormatsAreMadeOnceAndCachedAndLayOutTheirChannelsInOneStream)
{
    // 0x8B sets bits 0, 1, 3 and 7. Two records share that mask, so they must reach one format,
    // while 0x01 needs its own; three records therefore leave a count of 2.
    VertexFormatCacheRecord first, second, other;
    first.channelMask = second.channelMask = 0x8Bu;
    other.channelMask = 0x01u;
    MeshVertexFormat* format = GetVertexFormatCached(first);
    ASSERT_NE(nullptr, format);
    EXPECT_EQ(format, first.cachedFormat);
    EXPECT_EQ(format, GetVertexFormatCached(first));
    EXPECT_EQ(format, GetVertexFormatCached(second));
    EXPECT_NE(format, GetVertexFormatCached(other));
    EXPECT_EQ(2u, GetVertexFormatCount());

    const VertexChannelsLayout& layout = format->GetLayout();
    EXPECT_EQ(0x8Bu, layout.GetChannelMask());
    // Offsets are running sums in bytes: three position floats end at 12, three normal floats at
    // 24, and two texture coordinate floats at 32, where the tangent starts. A dimension of 0
    // marks a channel the mask leaves out.
    EXPECT_EQ(0, layout.channels[kShaderChannelVertex].offset);
    EXPECT_EQ(12, layout.channels[kShaderChannelNormal].offset);
    EXPECT_EQ(24, layout.channels[kShaderChannelTexCoord0].offset);
    EXPECT_EQ(2, layout.channels[kShaderChannelTexCoord0].dimension);
    EXPECT_EQ(32, layout.channels[kShaderChannelTangent].offset);
    EXPECT_EQ(0, layout.channels[kShaderChannelColor].dimension);
    CleanupVertexFormats();
    EXPECT_EQ(0u, GetVertexFormatCount());
}

TEST(VertexFormatTests, DeclarationsComeFromTheDeviceOnePerLayout)
{
    VertexFormatCacheRecord record;
    record.channelMask = 0x0Bu;
    MeshVertexFormat* format = GetVertexFormatCached(record);
    // The default null device keeps no declarations.
    EXPECT_EQ(nullptr, format->GetVertexDeclaration());

    // The format was already asked once under the default device, so this also shows that a null
    // answer does not stick once another device is set.
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    VertexDeclaration* declaration = format->GetVertexDeclaration();
    ASSERT_NE(nullptr, declaration);
    EXPECT_EQ(declaration, format->GetVertexDeclaration());
    ASSERT_EQ(3u, declaration->channels.size());
    EXPECT_EQ(0, declaration->channels[0]);
    EXPECT_EQ(1, declaration->channels[1]);
    EXPECT_EQ(3, declaration->channels[2]);
    EXPECT_EQ(0x0Bu, declaration->channelMask);

    // Fewer channels are another layout; the same layout from another format is the same declaration.
    VertexDeclaration* positionsOnly = format->GetVertexDeclaration(0x1u);
    EXPECT_NE(declaration, positionsOnly);
    VertexFormatCacheRecord positions;
    positions.channelMask = 0x1u;
    EXPECT_EQ(positionsOnly, GetVertexFormatCached(positions)->GetVertexDeclaration());
    // Four requests reached this device, but they covered just the masks 0x0B and 0x1.
    EXPECT_EQ(2u, device.GetDeclarationCount());
    // The device is a local, so the global pointer has to let go of it before the test returns.
    SetGfxDevice(nullptr);
    CleanupVertexFormats();
}
