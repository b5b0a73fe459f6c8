/*
 * Runs the data buffer pool and the uniform block set on a real driver and compares the bytes that
 * GL ends up holding. A buffer is taken with Get, filled, marked as used, released and then
 * retired by EndFrame once the fence of its frame has signalled. The pool is a global shared with
 * the uniform blocks, so each test tears it down before the GL layer goes.
 */
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/gles/DataBufferGLES.h"
#include "Runtime/GfxDevice/gles/UniformBlockSetGLES.h"
#include "Tests/Runtime/GfxDevice/GLMesaChecks.h"
#include "Tests/Runtime/GfxDevice/GLMesaFixture.h"

namespace
{
class DataBufferMesaTests : public GLMesaFixture
{
protected:
    void SetUp() override
    {
        StartLayer(kGLES30, 3);
        m_Layer.ResetState(nullptr);
    }
    void TearDown() override
    {
        // The pool's buffers are GL objects, so they have to be deleted while the context still
        // exists.
        DestroyDataBufferPool();
        GLMesaFixture::TearDown();
    }

    // The buffer's bytes as GL holds them.
    std::string ReadBack(const DataBufferGLES& buffer, uint32_t size)
    {
        std::string bytes(size, '\0');
        glBindBuffer(GL_COPY_READ_BUFFER, buffer.GetName());
        const void* mapped = glMapBufferRange(GL_COPY_READ_BUFFER, 0, size, GL_MAP_READ_BIT);
        if (mapped != nullptr)
            std::memcpy(bytes.data(), mapped, size);
        glUnmapBuffer(GL_COPY_READ_BUFFER);
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        m_Layer.ResetState(nullptr);
        return bytes;
    }
};

// Repeats every 23 bytes: from 'a', index 22 gives 'w' and index 23 gives 'a' again. As 23 divides
// no power of two, data that lands 8 or 16 bytes off doesn't match.
std::string Pattern(uint32_t size, char first)
{
    std::string bytes(size, '\0');
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(first + i % 23);
    return bytes;
}
} // namespace

TEST_F(DataBufferMesaTests, APartialUploadWithoutStorageSpecifiesTheWholeBufferThenWritesThePart)
{
    DataBufferGLES* buffer = GetDataBufferPool().Get(64, 8, false);
    EXPECT_FALSE(buffer->HasStorage());
    const std::string part = Pattern(16, 'a');
    // GL can't write part of a buffer that has no storage yet, so all 64 bytes must be specified
    // before bytes 16 to 31 are written. The other 48 bytes are not compared.
    buffer->Upload(16, 16, part.data());
    EXPECT_TRUE(buffer->HasStorage());
    EXPECT_EQ(GLMesaChecks::Raw(GL_NO_ERROR), 0);
    const std::string bytes = ReadBack(*buffer, 64);
    EXPECT_EQ(bytes.substr(16, 16), part);
    buffer->Release();
}

TEST_F(DataBufferMesaTests, TheFramesFenceSignalsAfterFinish)
{
    DataBufferPoolGLES& pool = GetDataBufferPool();
    DataBufferGLES* buffer = pool.Get(32, 8, true);
    buffer->MarkUsed();
    buffer->Release();
    pool.EndFrame();
    // The buffer was used in the frame that just ended, whose fence has not been found signalled
    // yet, so it may not be reused.
    EXPECT_EQ(pool.GetInFlightCount(), 1u);
    m_Layer.Submit(1);
    pool.EndFrame();
    // Frame 4 is the one the buffer was used in. Once it counts as safe, the buffer moves from the
    // in-flight list to the free list of its usage.
    EXPECT_EQ(pool.GetSafeFrame(), 4u);
    EXPECT_EQ(pool.GetInFlightCount(), 0u);
    EXPECT_EQ(pool.GetFreeCount(8), 1u);
}

TEST_F(DataBufferMesaTests, AnInvalidUsageIsReportedAndBehavesAsUsageEight)
{
    s_Console.clear();
    SetConsolePrintHook(Capture);
    DataBufferGLES* buffer = GetDataBufferPool().Get(40, 11, false);
    // The hook comes off right after Get, so only the output of that call is searched.
    SetConsolePrintHook(nullptr);
    EXPECT_NE(s_Console.find("ERROR: Invalid DataBufferGLES usage: 11"), std::string::npos);
    EXPECT_EQ(buffer->GetUsage(), 8);
    EXPECT_EQ(buffer->GetHint(), static_cast<GLenum>(GL_DYNAMIC_DRAW));
    const std::string data = Pattern(40, 'A');
    buffer->Upload(0, 40, data.data());
    EXPECT_EQ(ReadBack(*buffer, 40), data);
    buffer->Release();
    // The buffer is filed under the corrected usage 8, not under the 11 it was asked for with.
    EXPECT_EQ(GetDataBufferPool().GetFreeCount(8), 1u);
}

TEST_F(DataBufferMesaTests, UniformBlocksUploadOnlyRealChangesAndRenameBlocksInFlight)
{
    UniformBlockSetGLES blocks;
    blocks.Add(7, 64);
    // Adding the same block again must not make a second entry.
    blocks.Add(7, 64);
    ASSERT_EQ(blocks.GetCount(), 1u);
    const int entry = blocks.Find(7, 2, 64);
    ASSERT_EQ(entry, 0);
    EXPECT_EQ(blocks.Find(7, -1, 32), -1);
    const float values[4] = {1, 2, 3, 4};
    blocks.SetData(entry, 16, values, sizeof(values));
    // Apply uploads the changed block, binds its buffer and clears the dirty flag.
    blocks.Apply();
    EXPECT_FALSE(blocks.GetEntry(entry).dirty);
    EXPECT_EQ(GLMesaChecks::Raw(GL_UNIFORM_BUFFER_BINDING), static_cast<GLint>(blocks.GetEntry(entry).buffer->GetName()));
    blocks.SetData(entry, 16, values, sizeof(values));
    EXPECT_FALSE(blocks.GetEntry(entry).dirty) << "unchanged bytes leave the block clean";

    // From here on the GPU may be reading the buffer, so the next change has to go into another
    // one.
    blocks.MarkUsed();
    const DataBufferGLES* used = blocks.GetEntry(entry).buffer;
    const float other[1] = {9};
    blocks.SetData(entry, 0, other, sizeof(other));
    EXPECT_TRUE(blocks.GetEntry(entry).dirty);
    blocks.Apply();
    EXPECT_NE(blocks.GetEntry(entry).buffer, used) << "a block the GPU may still read is renamed";
    // The new buffer holds nothing of the old one, so the whole block must be uploaded again: the
    // 9 in bytes 0 to 3, the four earlier values in bytes 16 to 31, and zeros where nothing was
    // ever set.
    std::string expected(64, '\0');
    std::memcpy(expected.data(), other, sizeof(other));
    std::memcpy(expected.data() + 16, values, sizeof(values));
    EXPECT_EQ(ReadBack(*blocks.GetEntry(entry).buffer, 64), expected);
}

TEST_F(DataBufferMesaTests, CopiesAndWriteMappingsLandInTheBuffer)
{
    DataBufferPoolGLES& pool = GetDataBufferPool();
    DataBufferGLES* source = pool.Get(32, 8, false);
    const std::string data = Pattern(32, 'k');
    source->Upload(0, 32, data.data());
    DataBufferGLES* copy = pool.Get(32, 7, true);
    // Takes bytes 8 to 23 of the source and puts them at 0 to 15 of the copy.
    copy->CopyFrom(*source, 8, 0, 16);
    EXPECT_EQ(ReadBack(*copy, 32).substr(0, 16), data.substr(8, 16));

    void* mapped = copy->Map(16, 16, GL_MAP_WRITE_BIT);
    ASSERT_NE(mapped, nullptr);
    std::memset(mapped, 'z', 16);
    // Must come before ReadBack, which maps the same buffer, since GL refuses to map a buffer
    // twice.
    copy->Unmap();
    EXPECT_EQ(ReadBack(*copy, 32).substr(16), std::string(16, 'z'));
    source->Release();
    copy->Release();
}

// Headless frames have no present: the frame fences must still signal, so
// the records stay bounded and used buffers come back to the free lists.
TEST_F(DataBufferMesaTests, ManyHeadlessFramesWithCommandsKeepTheFenceRecordsBounded)
{
    DataBufferPoolGLES& pool = GetDataBufferPool();
    // Tracks the peak, because a pile-up in the middle of the run could be gone again by the last
    // frame.
    size_t mostFences = 0;
    for (int frame = 0; frame < 300; ++frame)
    {
        DataBufferGLES* buffer = pool.Get(256, 8, false);
        const std::string bytes = Pattern(256, char('a' + frame % 20));
        buffer->Upload(0, 256, bytes.data());
        buffer->MarkUsed();
        // Gives each frame real GPU work for its fence to wait on.
        glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        buffer->Release();
        pool.EndFrame();
        mostFences = std::max(mostFences, pool.GetFenceCount());
    }
    EXPECT_LE(mostFences, DataBufferPoolGLES::kMaxFramesInFlight);
    // The last ended frame is the current one minus 1, and the safe frame may trail it by no more
    // than the fence limit. With one buffer used per frame, the in-flight count is bounded the
    // same way, plus one.
    EXPECT_GE(pool.GetSafeFrame(), pool.GetCurrentFrame() - 1 - DataBufferPoolGLES::kMaxFramesInFlight);
    EXPECT_LE(pool.GetInFlightCount(), DataBufferPoolGLES::kMaxFramesInFlight + 1);
    EXPECT_EQ(GLMesaChecks::Raw(GL_NO_ERROR), 0);
}
