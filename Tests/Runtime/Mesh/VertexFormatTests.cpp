#include <gtest/gtest.h>

#include "Runtime/Mesh/VertexFormat.h"

TEST(VertexFormatTests, FormatsAndDeclarationsAreMadeOnceAndCached)
{
    VertexFormatCacheRecord first, second, other;
    first.channelMask = second.channelMask = 0x0Bu;
    other.channelMask = 0x01u;
    MeshVertexFormat* format = GetVertexFormatCached(first);
    ASSERT_NE(nullptr, format);
    EXPECT_EQ(format, first.cachedFormat);
    EXPECT_EQ(format, GetVertexFormatCached(first));
    EXPECT_EQ(format, GetVertexFormatCached(second));
    EXPECT_NE(format, GetVertexFormatCached(other));
    EXPECT_EQ(2u, GetVertexFormatCount());

    VertexDeclaration* declaration = format->GetVertexDeclaration(nullptr);
    ASSERT_NE(nullptr, declaration);
    EXPECT_EQ(declaration, format->GetVertexDeclaration(nullptr));
    ASSERT_EQ(3u, declaration->channels.size());
    EXPECT_EQ(0, declaration->channels[0]);
    EXPECT_EQ(1, declaration->channels[1]);
    EXPECT_EQ(3, declaration->channels[2]);
    int stream = 0;
    VertexDeclaration* withStream = format->GetVertexDeclaration(&stream);
    EXPECT_NE(declaration, withStream);
    EXPECT_EQ(&stream, withStream->extraStream);
    EXPECT_EQ(withStream, format->GetVertexDeclaration(&stream));
    CleanupVertexFormats();
    EXPECT_EQ(0u, GetVertexFormatCount());
}
