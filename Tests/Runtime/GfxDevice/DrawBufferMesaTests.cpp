/*
 * Runs the GLES vertex and index buffers against real GL objects and checks them by reading bytes
 * back. A test starts the layer at a chosen level, fills a buffer through Update or through
 * BeginWrite and EndWrite, and compares what GL holds with what was written. The level and the
 * switch that turns extensions off decide whether a write goes through a GL mapping or through a
 * shadow in memory. The data buffers come from one shared pool, so the fixture frees its draw
 * buffers before it destroys that pool.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Core/CommandLine.h"
#include "Runtime/GfxDevice/gles/DrawBufferGLES.h"
#include "Tests/Runtime/GfxDevice/GLMesaFixture.h"

namespace
{
TEST(DrawBufferUsage, MappersFollowTheTable)
{
    struct Row
    {
        int mode, vertexUsage, indexUsage;
    };
    // Mode 3 is where the two mappers part: vertices get usage 3, while indices share usage 5 with
    // mode 1. Modes 4 and -1 lie outside 0 to 3 and fall back to the usages of mode 1.
    const Row rows[] = {{0, 0, 4}, {1, 1, 5}, {2, 2, 6}, {3, 3, 5}, {4, 1, 5}, {-1, 1, 5}};
    for (const Row& row : rows)
    {
        EXPECT_EQ(VertexBufferUsageMapperGLES::GetUsage(row.mode), row.vertexUsage) << row.mode;
        EXPECT_EQ(IndexBufferUsageMapperGLES::GetUsage(row.mode), row.indexUsage) << row.mode;
    }
    // Buffers that were never updated report the usages of mode 0 and hold no data buffer, so this
    // test needs no layer.
    VertexBufferGLES vertices;
    IndexBufferGLES indices;
    EXPECT_EQ(vertices.GetCore().GetUsage(), 0);
    EXPECT_EQ(indices.GetCore().GetUsage(), 4);
    EXPECT_EQ(vertices.GetDataBuffer(), nullptr);
}

// The bytes GL holds for a buffer, read through a read mapping.
std::vector<uint8_t> ReadBack(GLLayerGLES& layer, GLuint name, size_t offset, size_t size)
{
    // The vector starts out zeroed, so a failed mapping shows up as zeros of the requested size.
    std::vector<uint8_t> bytes(size);
    const void* mapped = layer.MapBufferRange(name, 1, GLintptr(offset), GLsizeiptr(size), GL_MAP_READ_BIT);
    if (mapped != nullptr)
        std::memcpy(bytes.data(), mapped, size);
    layer.UnmapBuffer(name, 1);
    return bytes;
}

class DrawBufferMesaTest : public GLMesaFixture
{
protected:
    void StartAt(int level, bool withoutExtensions)
    {
        if (withoutExtensions)
        {
            static const char* const kArguments[] = {"player", "-no-extensions"};
            ParseCommandLine(2, kArguments);
        }
        StartLayer(level, 3);
        // The parsed arguments outlive the call, so they are cleared once the layer has started;
        // otherwise -no-extensions would reach later tests.
        ParseCommandLine(0, nullptr);
        m_Layer.ResetState(nullptr);
    }
    void TearDown() override
    {
        // The pool's buffers are GL objects too, so the pool has to go while a context is still
        // there, ahead of the base teardown.
        m_Buffers.clear();
        DestroyDataBufferPool();
        GLMesaFixture::TearDown();
    }
    VertexBufferGLES& NewBuffer()
    {
        m_Buffers.push_back(std::make_unique<VertexBufferGLES>());
        return *m_Buffers.back();
    }

    // Held by pointer so that references from NewBuffer stay valid when the vector grows.
    std::vector<std::unique_ptr<VertexBufferGLES>> m_Buffers;
};

TEST_F(DrawBufferMesaTest, WholeDynamicWriteMapsTheStoredSize)
{
    StartAt(kGLES30, false);
    ASSERT_TRUE(GetGraphicsCaps().gles.hasMapBufferRange);
    VertexBufferGLES& buffer = NewBuffer();
    buffer.Update(kDrawBufferDynamic, 7, 1000, nullptr);
    EXPECT_EQ(buffer.GetCore().GetTag(), 7);
    EXPECT_EQ(buffer.GetCore().GetUsage(), 1);
    // A size of 0 asks for the whole stored size, here the 1000 bytes that Update reserved without
    // data.
    uint8_t* pointer = static_cast<uint8_t*>(buffer.BeginWrite(0, 0));
    ASSERT_NE(pointer, nullptr);
    for (int i = 0; i < 1000; ++i)
        pointer[i] = uint8_t(i * 7);
    EXPECT_TRUE(buffer.EndWrite(1000));
    const std::vector<uint8_t> bytes = ReadBack(m_Layer, buffer.GetGLName(), 0, 1000);
    // 999 * 7 is 6993, which wraps to 81 in a byte. A mapping shorter than 1000 bytes would not
    // deliver it.
    EXPECT_EQ(bytes[999], uint8_t(999 * 7));
    EXPECT_EQ(bytes[0], 0);
}

TEST_F(DrawBufferMesaTest, StaticAndGPUOutputBuffersGiveNoPointerWhenMapping)
{
    StartAt(kGLES30, false);
    VertexBufferGLES& fixed = NewBuffer();
    fixed.Update(kDrawBufferStatic, 0, 64, nullptr);
    // With mapping available a static buffer gives no pointer, while the shadow path further down
    // does hand one out for a static buffer.
    EXPECT_EQ(fixed.BeginWrite(0, 0), nullptr);
    VertexBufferGLES& output = NewBuffer();
    output.Update(kDrawBufferGPUOutput, 0, 64, nullptr);
    EXPECT_EQ(output.GetCore().GetUsage(), 3);
    EXPECT_EQ(output.BeginWrite(0, 0), nullptr);
}

TEST_F(DrawBufferMesaTest, ChangingTheModeTakesABufferOfTheNewUsage)
{
    StartAt(kGLES30, false);
    VertexBufferGLES& buffer = NewBuffer();
    buffer.Update(kDrawBufferStatic, 0, 128, nullptr);
    EXPECT_EQ(buffer.GetDataBuffer()->GetUsage(), 0);
    // The size stays at 128, so the change of usage from 0 to 1 is the sole reason to swap
    // buffers.
    buffer.Update(kDrawBufferDynamic, 0, 128, nullptr);
    EXPECT_EQ(buffer.GetDataBuffer()->GetUsage(), 1);
    EXPECT_EQ(buffer.mode, kDrawBufferDynamic);
    // The static buffer went back to the pool's free list of its usage.
    EXPECT_EQ(GetDataBufferPool().GetFreeCount(0), 1u);
}

TEST_F(DrawBufferMesaTest, AnUpdateOfABufferInFlightGoesToAnotherBuffer)
{
    StartAt(kGLES30, false);
    VertexBufferGLES& buffer = NewBuffer();
    // Only byte 0 is set and the rest are zero, so reading back one byte is enough to tell the two
    // uploads apart.
    const uint8_t first[64] = {1};
    buffer.Update(kDrawBufferDynamic, 0, sizeof(first), first);
    const GLuint firstName = buffer.GetGLName();
    // No draw has used the buffer yet, so this update may write in place and the GL name stays.
    buffer.Update(kDrawBufferDynamic, 0, sizeof(first), first);
    EXPECT_EQ(buffer.GetGLName(), firstName);
    // A draw reads it: the next update must not write it.
    buffer.GetDataBuffer()->MarkUsed();
    const uint8_t second[64] = {2};
    buffer.Update(kDrawBufferDynamic, 0, sizeof(second), second);
    EXPECT_NE(buffer.GetGLName(), firstName);
    // The old buffer must still hold 1 for the draw that reads it, and the new one holds 2.
    EXPECT_EQ(ReadBack(m_Layer, firstName, 0, 1)[0], 1);
    EXPECT_EQ(ReadBack(m_Layer, buffer.GetGLName(), 0, 1)[0], 2);
}

TEST_F(DrawBufferMesaTest, WithoutMappingTheShadowUploadsTheWrittenRange)
{
    StartAt(kGLES20, true);
    ASSERT_FALSE(GetGraphicsCaps().gles.hasMapBufferRange);
    VertexBufferGLES& buffer = NewBuffer();
    std::vector<uint8_t> initial(512, 0xAA);
    buffer.Update(kDrawBufferDynamic, 0, initial.size(), initial.data());
    uint8_t* pointer = static_cast<uint8_t*>(buffer.BeginWrite(256, 64));
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(pointer, buffer.GetCore().GetShadow().data() + 256);
    for (int i = 0; i < 64; ++i)
        pointer[i] = uint8_t(i);
    EXPECT_TRUE(buffer.EndWrite(64));
    const std::vector<uint8_t> bytes = ReadBack(m_Layer, buffer.GetGLName(), 0, 512);
    // The write covers bytes 256 to 319. Bytes 255 and 320 are its neighbours and must keep 0xAA,
    // and byte 319 holds the last value, 63.
    EXPECT_EQ(bytes[255], 0xAA);
    EXPECT_EQ(bytes[256], 0);
    EXPECT_EQ(bytes[319], 63);
    EXPECT_EQ(bytes[320], 0xAA);
    // A dynamic buffer keeps its shadow for the next write.
    EXPECT_EQ(buffer.GetCore().GetShadow().size(), 512u);
}

TEST_F(DrawBufferMesaTest, WithoutMappingAFreshBufferGetsTheWholeRangeWritable)
{
    StartAt(kGLES20, true);
    VertexBufferGLES& buffer = NewBuffer();
    // Nothing stored yet: the shadow still covers all 256 bytes handed out.
    uint8_t* pointer = static_cast<uint8_t*>(buffer.BeginWrite(0, 256));
    ASSERT_NE(pointer, nullptr);
    ASSERT_GE(buffer.GetCore().GetShadow().size(), 256u);
    std::memset(pointer, 0x5C, 256);
    EXPECT_TRUE(buffer.EndWrite(256));
    // Update was never called, so the write itself must have brought the data buffer into being.
    ASSERT_NE(buffer.GetDataBuffer(), nullptr);
    EXPECT_GE(buffer.GetDataBuffer()->GetSize(), 256u);
    const std::vector<uint8_t> bytes = ReadBack(m_Layer, buffer.GetGLName(), 0, 256);
    EXPECT_EQ(bytes[0], 0x5C);
    EXPECT_EQ(bytes[255], 0x5C);
    // A static buffer drops its shadow once uploaded.
    EXPECT_EQ(buffer.mode, kDrawBufferStatic);
    EXPECT_EQ(buffer.GetCore().GetShadow().size(), 0u);
}
}
