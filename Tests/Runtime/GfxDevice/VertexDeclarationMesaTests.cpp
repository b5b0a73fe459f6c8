/*
 * Checks how vertex layouts become GL attribute state: a cache gives equal layouts one shared
 * declaration, and SetVertexAttributes points the attributes at vertex streams according to it.
 * The cache test stands alone, while the others share a fixture with a GL context, one stream and
 * a current declaration. They bind channels to shader inputs, call Set and then ask GL what it
 * holds. Attribute state lasts from one Set to the next within a test, and some checks depend on
 * that.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Runtime/GfxDevice/gles/VertexDeclarationGLES.h"
#include "Tests/Runtime/GfxDevice/GLESTestDevice.h"
#include "Tests/Runtime/GfxDevice/GLMesaFixture.h"

namespace
{
// The entries are stream, byte offset, format and component count. All three channels read stream
// 0, and the pointer offsets expected in the tests build on the 0, 12 and 16 given here.
VertexChannelsLayout MakeLayout()
{
    VertexChannelsLayout layout;
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 1};
    layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, kChannelFormatFloat, 2};
    return layout;
}

TEST(VertexDeclarationCacheGLES, EqualBytesGiveTheSameDeclaration)
{
    VertexDeclarationCacheGLES cache;
    const VertexChannelsLayout layout = MakeLayout();
    VertexDeclaration* first = cache.GetVertexDeclaration(layout);
    // A layout built separately has to find the same entry, so the lookup goes by content and not
    // by address.
    EXPECT_EQ(cache.GetVertexDeclaration(MakeLayout()), first);
    EXPECT_NE(dynamic_cast<VertexDeclarationGLES*>(first), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    EXPECT_EQ(std::memcmp(&first->layout, &layout, sizeof(layout)), 0);

    // An absent channel's bytes still make a different key.
    VertexChannelsLayout other = MakeLayout();
    other.channels[kShaderChannelTangent].offset = 9;
    EXPECT_NE(cache.GetVertexDeclaration(other), first);
    EXPECT_EQ(cache.GetCount(), 2u);
    cache.Clear();
    EXPECT_EQ(cache.GetCount(), 0u);
}

// One attribute's state as GL itself reports it, so the tests judge the real result and not what
// the layer believes it has set.
struct AttributeState
{
    bool enabled;
    GLint size;
    GLint normalized;
    GLint integer;
    GLint buffer;
    GLint stride;
    // With a buffer bound, GL's attribute pointer is a byte offset into that buffer, so it is kept
    // as an integer.
    uintptr_t offset;
};

AttributeState ReadAttribute(GLuint index)
{
    AttributeState state = {};
    GLint value = 0;
    ::glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
    state.enabled = value != 0;
    ::glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &state.size);
    ::glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &state.normalized);
    ::glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &state.integer);
    ::glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &state.buffer);
    ::glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &state.stride);
    void* pointer = nullptr;
    ::glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    state.offset = reinterpret_cast<uintptr_t>(pointer);
    return state;
}

class VertexAttributesMesaTest : public GLMesaFixture
{
protected:
    void SetUp() override
    {
        StartLayer(kGLES30, 3);
        m_Layer.ResetState(nullptr);
        m_Device = std::make_unique<GLESTestDevice>(m_Layer);
        m_Stream = static_cast<VertexBufferGLES*>(m_Device->CreateVertexBuffer());
        // Size without contents is enough, because the tests query attribute state and never draw.
        m_Stream->Update(kDrawBufferStatic, 0, 1024, nullptr);
        m_Declaration = m_Cache.GetVertexDeclaration(MakeLayout());
    }
    void TearDown() override
    {
        // The stream goes back to the device before the device is destroyed, and the GL fixture is
        // torn down last.
        m_Device->DeleteBuffer(m_Stream);
        m_Device.reset();
        m_Cache.Clear();
        DestroyDataBufferPool();
        GLMesaFixture::TearDown();
    }
    // Applies the current m_Declaration with a single stream of stride 20. The console is emptied
    // first and hooked only around the call, so s_Console afterwards holds the text of the latest
    // call alone.
    void Set(const ChannelAssigns& assigns, int firstVertex, int streamCount, int vertexCount)
    {
        const VertexStreamSource streams[1] = {{m_Stream, 20}};
        s_Console.clear();
        SetConsolePrintHook(Capture);
        SetVertexAttributes(m_Layer, *m_Device, assigns, *m_Declaration, streams, firstVertex, streamCount,
            vertexCount);
        SetConsolePrintHook(nullptr);
    }

    std::unique_ptr<GLESTestDevice> m_Device;
    VertexBufferGLES* m_Stream = nullptr;
    VertexDeclarationCacheGLES m_Cache;
    // Borrowed from m_Cache. Tests replace it to change the layout, and Set uses whichever is
    // current.
    VertexDeclaration* m_Declaration = nullptr;
};

TEST_F(VertexAttributesMesaTest, ComponentsMapToTheirIndicesKindsAndOffsets)
{
    ChannelAssigns assigns;
    assigns.Bind(kShaderChannelVertex, 0);
    assigns.Bind(kShaderChannelColor, 1);
    assigns.Bind(kShaderChannelTexCoord0, 4);
    Set(assigns, 3, 1, 0);

    const AttributeState position = ReadAttribute(0);
    EXPECT_TRUE(position.enabled);
    EXPECT_EQ(position.size, 3);
    EXPECT_EQ(position.normalized, 0);
    EXPECT_EQ(GLuint(position.buffer), m_Stream->GetGLName());
    EXPECT_EQ(position.stride, 20);
    // The first vertex is folded into the pointer: 3 * 20 = 60, to which colour adds its 12 and
    // the texture coordinate its 16.
    EXPECT_EQ(position.offset, 60u);
    const AttributeState color = ReadAttribute(1);
    EXPECT_TRUE(color.enabled);
    // Colour bytes always take four components, normalised.
    EXPECT_EQ(color.size, 4);
    EXPECT_EQ(color.normalized, 1);
    EXPECT_EQ(color.offset, 72u);
    // Input 4 lands on attribute 3, one below its own number.
    const AttributeState uv = ReadAttribute(3);
    EXPECT_TRUE(uv.enabled);
    EXPECT_EQ(uv.size, 2);
    EXPECT_EQ(uv.offset, 76u);
    EXPECT_FALSE(ReadAttribute(2).enabled);
}

TEST_F(VertexAttributesMesaTest, GenericAndIntegerInputs)
{
    VertexChannelsLayout layout = MakeLayout();
    layout.channels[kShaderChannelTexCoord1] = ChannelInfo{0, 8, kChannelFormatUInt32, 1};
    m_Declaration = m_Cache.GetVertexDeclaration(layout);
    ChannelAssigns assigns;
    assigns.Bind(kShaderChannelVertex, 0);
    assigns.Bind(kShaderChannelTexCoord0, 14);
    // Input 5 becomes attribute 4, by the same step down as input 4 in the test above.
    assigns.Bind(kShaderChannelTexCoord1, 5);
    Set(assigns, 0, 1, 0);
    // Generic input 2 is attribute 2, normalised.
    EXPECT_TRUE(ReadAttribute(2).enabled);
    EXPECT_EQ(ReadAttribute(2).normalized, 1);
    // An integer channel takes an integer pointer whatever the input.
    EXPECT_TRUE(ReadAttribute(4).enabled);
    EXPECT_EQ(ReadAttribute(4).integer, 1);
}

TEST_F(VertexAttributesMesaTest, MissingStreamReadsTheDefaultBufferUnlessNoVertices)
{
    VertexChannelsLayout layout = MakeLayout();
    // Colour now reads stream 1, while Set supplies stream 0 only.
    layout.channels[kShaderChannelColor] = ChannelInfo{1, 0, kChannelFormatColor, 1};
    m_Declaration = m_Cache.GetVertexDeclaration(layout);
    ChannelAssigns assigns;
    assigns.Bind(kShaderChannelVertex, 0);
    assigns.Bind(kShaderChannelColor, 1);
    // With a vertex count of 0 no default buffer stands in, so the attribute stays off; the call
    // with 6 vertices gets one.
    Set(assigns, 0, 1, 0);
    EXPECT_FALSE(ReadAttribute(1).enabled);
    Set(assigns, 0, 1, 6);
    const AttributeState color = ReadAttribute(1);
    EXPECT_TRUE(color.enabled);
    EXPECT_NE(GLuint(color.buffer), m_Stream->GetGLName());
    // Asking the device again with the same arguments has to name the same buffer that the
    // attribute was given.
    EXPECT_EQ(GLuint(color.buffer), GetDrawBufferGLName(m_Device->GetDefaultVertexBuffer(0, 6).buffer));
    EXPECT_EQ(color.stride, 8);

    // A stream beyond the one asked for is skipped, and an absent channel sets nothing.
    layout.channels[kShaderChannelColor] = ChannelInfo{2, 0, kChannelFormatColor, 1};
    // With a stream count of 1, stream 1 gets the default buffer but stream 2 does not. The
    // attribute was left on by the call before, so this one also has to turn it off.
    m_Declaration = m_Cache.GetVertexDeclaration(layout);
    Set(assigns, 0, 1, 6);
    EXPECT_FALSE(ReadAttribute(1).enabled);
    layout.channels[kShaderChannelColor] = ChannelInfo{0, 0, 0, 0};
    m_Declaration = m_Cache.GetVertexDeclaration(layout);
    Set(assigns, 0, 1, 6);
    EXPECT_FALSE(ReadAttribute(1).enabled);
}

TEST_F(VertexAttributesMesaTest, WarningsForTheUnindexedCoordinateAndTheLimit)
{
    ChannelAssigns assigns;
    assigns.Bind(kShaderChannelVertex, 0);
    assigns.Bind(kShaderChannelTexCoord0, 3);
    Set(assigns, 0, 1, 0);
    EXPECT_NE(s_Console.find("Warning: unspecified texcoord bound\n"), std::string::npos);

    // A fresh set of bindings, so input 3 is not carried along. Set also clears the captured text,
    // so the first warning cannot satisfy the second search.
    ChannelAssigns high;
    high.Bind(kShaderChannelVertex, 0);
    high.Bind(kShaderChannelTexCoord0, 26);
    Set(high, 0, 1, 0);
    EXPECT_NE(s_Console.find("Warning: Exceeds maximum vertex attributes.\n"), std::string::npos) << s_Console;
}

TEST_F(VertexAttributesMesaTest, UnusedAttributesAreDisabledFromOneUp)
{
    VertexChannelsLayout layout = MakeLayout();
    layout.channels[kShaderChannelNormal] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    m_Declaration = m_Cache.GetVertexDeclaration(layout);
    ChannelAssigns wide;
    wide.Bind(kShaderChannelVertex, 0);
    // Inputs 2 and 4 become attributes 2 and 3, leaving a gap at attribute 1.
    wide.Bind(kShaderChannelNormal, 2);
    wide.Bind(kShaderChannelTexCoord0, 4);
    Set(wide, 0, 1, 0);
    EXPECT_TRUE(ReadAttribute(2).enabled);
    EXPECT_TRUE(ReadAttribute(3).enabled);
    ChannelAssigns narrow;
    narrow.Bind(kShaderChannelVertex, 0);
    // Nothing resets the state between the two calls, so this one has to switch off attributes 2
    // and 3 that the wide set left on, while attribute 0 stays enabled.
    Set(narrow, 0, 1, 0);
    EXPECT_TRUE(ReadAttribute(0).enabled);
    EXPECT_FALSE(ReadAttribute(1).enabled);
    EXPECT_FALSE(ReadAttribute(2).enabled);
    EXPECT_FALSE(ReadAttribute(3).enabled);
}
}
