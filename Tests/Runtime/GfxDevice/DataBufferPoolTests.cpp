/*
 * Checks the pool's rules for reuse, retirement and trimming, and the layer's clean-up of cached
 * bindings, against a fake driver that records calls. A released buffer that was never marked as
 * used is free at once; a used one waits until its frame is known to be finished, through fences
 * or by counting frames. Start picks between those two ways, so each test calls it first.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/DataBufferGLES.h"
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"
#include "Runtime/GfxDevice/gles/GLTranslationGLES.h"
#include "Tests/Runtime/GfxDevice/GLFakeDriver.h"

namespace
{
// The pool's frame rules on the counting driver; `fences` picks the ES 3 path.
class DataBufferPoolTests : public ::testing::Test
{
protected:
    void Start(bool fences)
    {
        m_Driver.fullTable = true;
        GraphicsCaps& caps = GetGraphicsCaps();
        // The caps are global, so they go back to defaults before the fields are set. This must
        // precede the calls below, which load entries and build the translation from them.
        caps = GraphicsCaps();
        caps.gles.apiLevel = fences ? kGLES30 : kGLES20;
        caps.gles.isES3OrDesktop = fences;
        caps.gles.hasCopyBuffers = fences;
        caps.gles.bufferCopyKind = fences ? 2 : 1;
        caps.gles.hasUniformBuffers = true;
        caps.gles.maxUniformBufferBindings = 8;
        caps.maxTexUnits = 8;
        caps.gles.maxVertexAttributes = 8;
        m_Layer.MakeCurrent();
        m_Layer.LoadEntryPoints(caps.gles.apiLevel);
        m_Layer.m_Translation->Init(caps.gles.apiLevel, caps);
        m_Layer.ResetState(nullptr);
        m_Pool = new DataBufferPoolGLES();
    }
    void TearDown() override
    {
        // Runs while the driver and layer members are still alive, which the pool may need to
        // delete its buffers.
        delete m_Pool;
        GetGraphicsCaps() = GraphicsCaps();
    }

    // Declared before the layer so that it is destroyed after it.
    GLFakeDriver m_Driver;
    GLLayerGLES m_Layer;
    DataBufferPoolGLES* m_Pool = nullptr;
};
} // namespace

TEST_F(DataBufferPoolTests, ReuseOnlyBelowOneAndAHalfTimesTheAskedSize)
{
    Start(false);
    // For 100 bytes the limit is 150: 160 is refused and 149 is taken. The two cases use different
    // usages, so the 160-byte buffer can't take part in the second one.
    DataBufferGLES* large = m_Pool->Get(160, 1, false);
    large->Release();
    DataBufferGLES* fresh = m_Pool->Get(100, 1, false);
    EXPECT_NE(fresh, large);
    DataBufferGLES* close = m_Pool->Get(149, 2, false);
    close->Release();
    EXPECT_EQ(m_Pool->Get(100, 2, false), close);
    EXPECT_EQ(close->GetSize(), 149u) << "a reused buffer keeps its size";
    fresh->Release();
    close->Release();
}

TEST_F(DataBufferPoolTests, WithoutFencesABufferIsFreeFourFramesAfterItsUse)
{
    Start(false);
    DataBufferGLES* buffer = m_Pool->Get(64, 8, false);
    buffer->MarkUsed();
    buffer->Release();
    EXPECT_EQ(m_Pool->GetInFlightCount(), 1u);
    // The buffer stays in flight through three frame ends and becomes free at the fourth, with no
    // fence made.
    for (int frame = 0; frame < 3; ++frame)
    {
        m_Pool->EndFrame();
        EXPECT_EQ(m_Pool->GetInFlightCount(), 1u) << frame;
    }
    m_Pool->EndFrame();
    EXPECT_EQ(m_Pool->GetInFlightCount(), 0u);
    EXPECT_EQ(m_Pool->GetFreeCount(8), 1u);
    EXPECT_EQ(m_Driver.Count("glFenceSync"), 0);
}

TEST_F(DataBufferPoolTests, AnUnsignalledOldestFenceStopsTheWalk)
{
    Start(true);
    m_Pool->EndFrame();
    m_Pool->EndFrame();
    m_Pool->EndFrame();
    // Fences 1 and 2 signalled on the way; only fence 3 (frame 6) is left.
    m_Driver.unsignalledSyncs = {3};
    m_Pool->EndFrame();
    m_Pool->EndFrame();
    // Fences 4 and 5 would count as signalled, but the walk stops at fence 3, so all three remain
    // and the safe frame stays at 5, that of fence 2.
    EXPECT_EQ(m_Pool->GetFenceCount(), 3u);
    EXPECT_EQ(m_Pool->GetSafeFrame(), 5u);
    m_Driver.unsignalledSyncs.clear();
    // Fences 3, 4 and 5 are now passed in one walk, which moves the safe frame to 8. The one fence
    // left is the one this EndFrame adds for frame 9.
    m_Pool->EndFrame();
    EXPECT_EQ(m_Pool->GetFenceCount(), 1u);
    EXPECT_EQ(m_Pool->GetSafeFrame(), 8u);
}

TEST_F(DataBufferPoolTests, LargeIdleBuffersGoSoonerThanSmallOnes)
{
    Start(false);
    auto runTo = [&](uint32_t frame) {
        while (m_Pool->GetCurrentFrame() < frame)
            m_Pool->EndFrame();
    };
    // No call can reuse an earlier buffer: those are still in flight, and their sizes don't fit
    // either. That gives three separate buffers.
    auto usedAt = [&](uint32_t frame, uint32_t size) {
        runTo(frame);
        DataBufferGLES* buffer = m_Pool->Get(size, 7, false);
        buffer->MarkUsed();
        buffer->Release();
    };
    usedAt(11, 600000);
    usedAt(11, 1000);
    usedAt(12, 1001);
    // All three are on the free list by now, and the large one has been idle for 8 frames, one too
    // few to be dropped.
    runTo(19);
    EXPECT_EQ(m_Pool->GetFreeCount(7), 3u);
    runTo(20);
    EXPECT_EQ(m_Pool->GetFreeCount(7), 2u) << "9 idle frames are enough at 600,000 bytes";
    runTo(69);
    EXPECT_EQ(m_Pool->GetFreeCount(7), 2u);
    runTo(70);
    // Used at 11: 59 idle frames; used at 12: 58, not yet.
    EXPECT_EQ(m_Pool->GetFreeCount(7), 1u);
    runTo(80);
    EXPECT_EQ(m_Pool->GetFreeCount(7), 0u);
}

TEST_F(DataBufferPoolTests, ForgetMakesNoGLCall)
{
    Start(false);
    DataBufferGLES* buffer = m_Pool->Get(64, 0, true);
    ASSERT_NE(buffer->GetName(), 0u);
    buffer->Release();
    // Taken just before Forget, so only deletes made by Forget itself would change it.
    const int deletes = m_Driver.Count("glDeleteBuffers");
    m_Pool->Forget();
    EXPECT_EQ(m_Driver.Count("glDeleteBuffers"), deletes);
    EXPECT_EQ(m_Pool->GetFreeCount(0), 0u);
}

TEST_F(DataBufferPoolTests, DeletingABufferClearsEveryCachedBindingHoldingIt)
{
    Start(true);
    GetGraphicsCaps().gles.isRendererMali = true;
    m_Layer.BindBuffer(9, 1);
    m_Layer.BindUniformBufferBase(0, 9);
    m_Layer.BindUniformBufferBase(3, 9);
    m_Layer.BindUniformBufferBase(4, 8);
    // Only the calls made by DeleteBuffer should be compared, not the binds that set up the test.
    m_Driver.bufferBinds.clear();
    m_Driver.indexedBinds.clear();
    // A variable is needed because DeleteBuffer overwrites the name with -1.
    GLuint name = 9;
    m_Layer.DeleteBuffer(name);
    EXPECT_EQ(name, static_cast<GLuint>(-1));
    EXPECT_EQ(m_Driver.bufferBinds, (std::vector<std::pair<GLenum, GLuint>>{{GL_ARRAY_BUFFER, 0}}));
    // Slots 0 and 3 held buffer 9 and are reset; slot 4 holds buffer 8 and gets no call.
    EXPECT_EQ(m_Driver.indexedBinds,
        (std::vector<std::array<GLuint, 3>>{{GL_UNIFORM_BUFFER, 0, 0}, {GL_UNIFORM_BUFFER, 3, 0}}));
    // The cleared bindings are known to hold 0 now.
    m_Layer.BindBuffer(9, 1);
    // GL may hand out a deleted name again. Had the cache still held 9, this bind would be skipped
    // as a repeat and the new buffer never bound.
    EXPECT_EQ(m_Driver.bufferBinds.size(), 2u);
}
