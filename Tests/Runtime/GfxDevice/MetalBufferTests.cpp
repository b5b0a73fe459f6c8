/*
 * Exercises how the Metal device stores and binds data for its draws: the ring that holds shader
 * constants, the vertex and index buffers, the built-in matrices, and the lookups of textures,
 * declarations and programs. Binding programs reserves an area for each stage in the ring's
 * current block; BeforeDrawCall then writes the matrices, binds the block and carries a copy
 * forward for the next draw. Buffers with copies are guarded by two shared counters, the current
 * frame and the last one the GPU completed. The tests set these counters by hand to decide what
 * may still be in use.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Platform/Metal/MTLBuffer.h"
#include "MetalTestShell.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A program as the Metal shader programs will make them: a layout, and
// values written into its stage's area of the ring.
class LayoutProgram : public GpuProgramMetal
{
public:
    // Keeps a reference to the device, so the program must not be used once the device is gone.
    // The size given here is what the ring reserves for the stage.
    LayoutProgram(GfxDeviceMetal& device, int stage, int bytes) : m_Device(device), m_Stage(stage)
    {
        m_MetalLayout.constantBufferSize = bytes;
    }
    // A built-in matrix is written only for a slot that was given an offset here, counted in bytes
    // from the start of the stage's area.
    void SetMatrixOffset(int slot, int offset) { m_MetalLayout.matrixOffsets[slot] = offset; }
    void ApplyGpuProgram(const GpuProgramParameters&, const uint8_t* values) override
    {
        ++applied;
        // Copies four bytes only, enough to recognise the values, and none into a layout too small
        // to hold them. The call is counted either way.
        if (values != nullptr && m_MetalLayout.constantBufferSize >= 4)
            std::memcpy(m_Device.GetConstantBufferRing().GetStageArea(m_Stage), values, 4);
    }
    int applied = 0;

private:
    GfxDeviceMetal& m_Device;
    int m_Stage;
};

// The device never reads a parameter set: it only hands it to the program.
const GpuProgramParameters* AnyParams()
{
    // The static gives an address that is never null and stays valid. It points to an int, so
    // reading it as a parameter set would be undefined.
    static int s_Marker = 0;
    return reinterpret_cast<const GpuProgramParameters*>(&s_Marker);
}

class MetalBufferTests : public MetalDeviceFixture
{
protected:
    // A copy last written in a frame later than the completed one counts as possibly still being
    // read, so the distance between the two numbers decides whether it can be reused.
    void SetFrames(int counter, int completed)
    {
        GetMetalFrameState().frameCounter.store(counter);
        GetMetalFrameState().lastCompletedFrame.store(completed);
    }
    void Bind(LayoutProgram* vertex, LayoutProgram* fragment, const uint8_t* vertexValues = nullptr,
        const uint8_t* fragmentValues = nullptr)
    {
        // The arrays are indexed by stage, with vertex at 1 and fragment at 2. A stage without a
        // program gets no parameters either.
        GpuProgram* programs[kShaderStageCount] = {nullptr, vertex, fragment, nullptr, nullptr, nullptr};
        const GpuProgramParameters* params[kShaderStageCount] = {nullptr, vertex != nullptr ? AnyParams() : nullptr,
            fragment != nullptr ? AnyParams() : nullptr, nullptr, nullptr, nullptr};
        const uint8_t* values[kShaderStageCount] = {nullptr, vertexValues, fragmentValues, nullptr, nullptr, nullptr};
        m_Device->SetShadersThreadable(programs, params, values);
    }
};

TEST_F(MetalBufferTests, StageAreasStartAt256ByteStepsAndBindToTheirStages)
{
    StartFrame();
    LayoutProgram vertex(*m_Device, 1, 100);
    LayoutProgram fragment(*m_Device, 2, 40);
    const uint8_t vertexValues[4] = {1, 2, 3, 4};
    const uint8_t fragmentValues[4] = {5, 6, 7, 8};
    Bind(&vertex, &fragment, vertexValues, fragmentValues);
    const ConstantBufferRingMetal& ring = m_Device->GetConstantBufferRing();
    EXPECT_EQ(0, ring.GetStageOffset(1));
    // The 100 bytes of the vertex stage are rounded up to 256, which is where the fragment stage
    // begins. Its 40 bytes take another 256, so the block is 512.
    EXPECT_EQ(256, ring.GetStageOffset(2));
    EXPECT_EQ(512, ring.GetBlockSize());
    EXPECT_EQ(1, vertex.applied);
    EXPECT_EQ(5, ring.GetStageArea(2)[0]);
    // Has to be read before the draw, since BeforeDrawCall moves the write offset on to the next
    // block.
    const int block = ring.GetWriteOffset();
    m_Device->BeforeDrawCall();
    const std::vector<MTLRecordedCall> vertexBinds = Encoder()->GetCalls("setVertexBuffer:offset:atIndex:");
    const std::vector<MTLRecordedCall> fragmentBinds = Encoder()->GetCalls("setFragmentBuffer:offset:atIndex:");
    ASSERT_EQ(1u, vertexBinds.size());
    ASSERT_EQ(1u, fragmentBinds.size());
    // The first value is the byte offset in the ring and the second the buffer index. Both stages
    // use index 0, in their own binding tables.
    EXPECT_EQ((std::vector<double>{double(block), 0}), vertexBinds[0].values);
    EXPECT_EQ((std::vector<double>{double(block + 256), 0}), fragmentBinds[0].values);
    // The block was carried forward: the next draw starts from a copy of the values.
    EXPECT_EQ(block + 512, ring.GetWriteOffset());
    EXPECT_EQ(1, ring.GetStageArea(1)[0]);
    EXPECT_EQ(5, ring.GetStageArea(2)[0]);
    // FinishFrame hands over a command buffer that the caller has to release.
    FinishFrame()->Release();
}

TEST_F(MetalBufferTests, ABlockPastTheEndStartsANewBufferLabelledWithTheFrame)
{
    SetFrames(40, 39);
    ConstantBufferRingMetal ring;
    ring.SetDevice(m_Shell.device);
    ring.NextFrame();
    MTLBuffer* first = ring.GetCurrentBuffer();
    EXPECT_EQ("ConstBuffer_40", first->Label());
    // Fill up to 524,032, then a 512-byte block does not fit.
    ring.BeginDrawBlock();
    ring.ReserveStage(1, 524032);
    ring.EndDrawLayout();
    EXPECT_EQ(first, ring.GetCurrentBuffer());
    // Beginning a block moves the write offset past the last one. The 300 bytes reserved next
    // round up to 512, and 524,032 + 512 = 524,544 is beyond the 524,288 bytes of a buffer.
    ring.BeginDrawBlock();
    EXPECT_EQ(524032, ring.GetWriteOffset());
    ring.ReserveStage(1, 300);
    ring.EndDrawLayout();
    EXPECT_NE(first, ring.GetCurrentBuffer());
    EXPECT_EQ(0, ring.GetWriteOffset());
    EXPECT_EQ("ConstBuffer_40", ring.GetCurrentBuffer()->Label());
    // Carrying forward past the end also moves to a new buffer, with the block's bytes.
    ring.BeginDrawBlock();
    // This block starts at 512 and takes 261,888 bytes, so it ends at 262,400. The first carry
    // ends exactly at 524,288 and still fits; the second one finds no room.
    ring.ReserveStage(1, 262144 - 256);
    ring.EndDrawLayout();
    ring.GetStageArea(1)[7] = 42;
    MTLBuffer* before = ring.GetCurrentBuffer();
    ring.CarryForward();
    EXPECT_EQ(before, ring.GetCurrentBuffer());
    // A new value after the first carry, so that the final check can tell the latest block from
    // the older copy holding 42.
    ring.GetStageArea(1)[7] = 43;
    ring.CarryForward();
    EXPECT_NE(before, ring.GetCurrentBuffer());
    EXPECT_EQ(0, ring.GetWriteOffset());
    EXPECT_EQ(43, ring.GetStageArea(1)[7]);
}

TEST_F(MetalBufferTests, StaticUpdatesMakeNewBuffersAndDynamicOnesReuseTheirFour)
{
    const uint8_t bytes[32] = {9};
    VertexBuffer* fixed = m_Device->CreateVertexBuffer();
    m_Device->UpdateBuffer(fixed, 0, 0, sizeof(bytes), bytes, 0);
    MTLBuffer* firstStatic = static_cast<VertexBufferMetal*>(fixed)->copies[0].buffer;
    m_Device->UpdateBuffer(fixed, 0, 0, sizeof(bytes), bytes, 0);
    EXPECT_NE(firstStatic, static_cast<VertexBufferMetal*>(fixed)->copies[0].buffer);
    // A static buffer uses the first copy only, and each update replaces its MTLBuffer.
    EXPECT_EQ(nullptr, static_cast<VertexBufferMetal*>(fixed)->copies[1].buffer);

    IndexBuffer* dynamic = m_Device->CreateIndexBuffer();
    m_Device->UpdateBuffer(dynamic, 1, 0, sizeof(bytes), bytes, 0);
    std::vector<MTLBuffer*> copies;
    for (const DataBufferMetal& copy : static_cast<IndexBufferMetal*>(dynamic)->copies)
        copies.push_back(copy.buffer);
    // The same size again, and no copy is marked as written in a frame still running, so the four
    // buffers can stay.
    m_Device->UpdateBuffer(dynamic, 1, 0, sizeof(bytes), bytes, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(copies[size_t(i)], static_cast<IndexBufferMetal*>(dynamic)->copies[i].buffer) << i;
    // Index and vertex uploads are counted apart, with their bytes.
    const int32_t* uploads = m_Device->GetFrameStats().m_Frame.bufferUploads;
    // Two uploads of 32 bytes each make 64 for either kind. The size is counted once for each
    // update, not once for each of the four copies.
    EXPECT_EQ((std::vector<int32_t>{2, 64, 2, 64}), std::vector<int32_t>(uploads, uploads + 4));
    m_Device->DeleteBuffer(fixed);
    m_Device->DeleteBuffer(dynamic);
}

TEST_F(MetalBufferTests, DynamicWritesAdvanceOncePerFrameAndReplaceCopiesTheGPUMayRead)
{
    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The upload happens in frame 4, which also counts as completed. The completed number then
    // stays at 4, so what is written from frame 5 on remains in use.
    SetFrames(4, 4);
    VertexBuffer* buffer = m_Device->CreateVertexBuffer();
    m_Device->UpdateBuffer(buffer, 1, 0, sizeof(bytes), bytes, 0);
    VertexBufferMetal* metal = static_cast<VertexBufferMetal*>(buffer);
    ASSERT_EQ(0, metal->current);
    std::vector<int> copies;
    MTLBuffer* copyOneBefore = nullptr;
    for (int frame = 5; frame <= 9; ++frame)
    {
        GetMetalFrameState().frameCounter.store(frame);
        // Remembered before the write, which replaces the buffer: copy 1 was last written in frame
        // 5, and only frame 4 is complete.
        if (frame == 9)
            copyOneBefore = metal->copies[1].buffer;
        uint8_t* first = static_cast<uint8_t*>(m_Device->BeginBufferWrite(buffer, 0, 16));
        // A second write in the same frame stays on the same copy. If it advanced, the two ranges
        // would land in different buffers and the address would not be first + 4.
        uint8_t* again = static_cast<uint8_t*>(m_Device->BeginBufferWrite(buffer, 4, 4));
        EXPECT_EQ(first + 4, again);
        m_Device->EndBufferWrite(buffer, 4);
        EXPECT_EQ(-1, metal->copies[metal->current].mappedOffset);
        copies.push_back(metal->current);
    }
    EXPECT_EQ((std::vector<int>{1, 2, 3, 0, 1}), copies);
    EXPECT_NE(copyOneBefore, metal->copies[1].buffer);
    // The loop maps memory but stores nothing in it, so the bytes can only have come from the
    // earlier contents. A replaced copy must keep what a partial write does not cover.
    EXPECT_EQ(0, std::memcmp(bytes, metal->copies[1].buffer->Contents(), sizeof(bytes)));
    m_Device->DeleteBuffer(buffer);
}

TEST_F(MetalBufferTests, AnUpdateNeverRewritesBytesARecordedFrameStillReads)
{
    // Keeps the first frame's command buffer from completing, so that its buffer is still in use
    // while the next frame updates.
    MTLHoldCompletion(true);
    StartFrame();
    const int frame = GetMetalFrameCounter();
    GetMetalFrameState().lastCompletedFrame.store(frame - 1);
    const uint8_t old[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const uint8_t fresh[8] = {2, 2, 2, 2, 2, 2, 2, 2};
    VertexBuffer* buffer = m_Device->CreateVertexBuffer();
    m_Device->UpdateBuffer(buffer, 1, 0, sizeof(old), old, 0);
    m_Device->BeginBufferWrite(buffer, 0, 8);
    m_Device->EndBufferWrite(buffer, 8);
    // The buffer that the recorded frame will read. The update below must leave its bytes alone
    // and put the new ones in another buffer.
    MTLBuffer* recorded = static_cast<VertexBufferMetal*>(buffer)->GetCurrentBuffer();
    m_Device->BeforeDrawCall();
    Encoder()->SetVertexBuffer(recorded, 0, 1);
    MTLCommandBuffer* frameBuffer = FinishFrame();

    StartFrame();
    m_Device->UpdateBuffer(buffer, 1, 0, sizeof(fresh), fresh, 0);
    EXPECT_EQ(0, std::memcmp(old, recorded->Contents(), sizeof(old)));
    EXPECT_NE(recorded, static_cast<VertexBufferMetal*>(buffer)->GetCurrentBuffer());
    EXPECT_EQ(0, std::memcmp(fresh, static_cast<VertexBufferMetal*>(buffer)->GetCurrentBuffer()->Contents(), 8));
    // Completion is let go before the wait, which would otherwise have nothing to end it.
    MTLHoldCompletion(false);
    frameBuffer->WaitUntilCompleted();
    frameBuffer->Release();
    m_Device->DeleteBuffer(buffer);
    FinishFrame()->Release();
}

TEST_F(MetalBufferTests, TheBuiltInMatricesGoWhereTheProgramHasThem)
{
    StartFrame();
    // Room for six matrices of 64 bytes, of which only two are given an offset: slot 0 at byte 0
    // and slot 2 at byte 128.
    LayoutProgram vertex(*m_Device, 1, 6 * 64);
    vertex.SetMatrixOffset(0, 0);
    vertex.SetMatrixOffset(2, 128);
    Bind(&vertex, nullptr);
    // The three matrices differ in scale and translation, so a wrong order of multiplication or a
    // transposed matrix changes the result.
    Matrix4x4f world;
    world.SetIdentity();
    world.Get(0, 3) = 3.0f;
    world.Get(1, 1) = 2.0f;
    Matrix4x4f view;
    view.SetIdentity();
    view.Get(2, 3) = -5.0f;
    Matrix4x4f projection;
    projection.SetIdentity();
    projection.Get(0, 0) = 0.5f;
    projection.Get(3, 2) = -1.0f;
    m_Device->SetViewMatrix(view);
    m_Device->SetWorldMatrix(world);
    m_Device->SetProjectionMatrix(projection);
    const uint8_t* area = m_Device->GetConstantBufferRing().GetStageArea(1);
    // Taken before the draw as the reference for the slots that must not be touched.
    std::vector<uint8_t> before(area, area + 6 * 64);
    m_Device->BeforeDrawCall();
    const float* written = reinterpret_cast<const float*>(before.data());
    // BeforeDrawCall carried the block forward: read the copy just written.
    const uint8_t* block = m_Device->GetConstantBufferRing().GetStageArea(1);
    written = reinterpret_cast<const float*>(block);
    // Uses the device's own projection instead of the one passed in, because the device may adapt
    // it to Metal's clip space.
    const Matrix4x4f mvp = m_Device->GetDeviceProjectionMatrix() * (view * world);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(mvp.GetPtr()[i], written[i], 1e-6) << i;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(world.GetPtr()[i], written[32 + i], 1e-6) << i;
    // The slots the program lacks stay as they were.
    EXPECT_EQ(0, std::memcmp(before.data() + 64, block + 64, 64));
    // Bytes 64 to 127 were checked above; these are 192 to 383, the last three matrices.
    EXPECT_EQ(0, std::memcmp(before.data() + 192, block + 192, 192));
    FinishFrame()->Release();
}

TEST_F(MetalBufferTests, SizesFromShaderDataThatWouldWriteOutOfBoundsAreSkipped)
{
    StartFrame();
    LogCapture log;
    LayoutProgram huge(*m_Device, 1, 1024 * 1024);
    // Bound twice because the message may appear only once, not on every bind. The program is not
    // applied either time, since no area was reserved for its values.
    Bind(&huge, nullptr);
    Bind(&huge, nullptr);
    EXPECT_EQ(0, huge.applied);
    EXPECT_EQ(0, m_Device->GetConstantBufferRing().GetBlockSize());
    EXPECT_EQ(1u, log.CountContaining("constant buffer is larger"));

    LayoutProgram small(*m_Device, 1, 64);
    // The offset of 4096 lies far beyond the 64 bytes reserved, so writing the matrix there would
    // spoil other blocks. Two draws must give one message.
    small.SetMatrixOffset(0, 4096);
    Bind(&small, nullptr);
    m_Device->BeforeDrawCall();
    m_Device->BeforeDrawCall();
    EXPECT_EQ(1u, log.CountContaining("built-in matrix lies outside"));

    RenderSurfaceBase* color = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 4, 4, 1, 1, 2, 0, 0);
    const GfxTextureBinding bindings[] = {
        {40, 0, color->textureID}, {-1, 0, color->textureID}, {3, 3, color->textureID}};
    // A bad entry does not stop the call: after units 40 and -1 the third binding must still reach
    // stage 2, unit 3. The next call uses a good unit with stage 9.
    m_Device->SetTextures(2, 3, bindings);
    m_Device->SetTextures(9, 1, bindings + 2);
    EXPECT_EQ(color->textureID, m_Device->GetBoundTexture(2, 3));
    EXPECT_GE(log.CountContaining("texture binding outside"), 1u);
    FinishFrame()->Release();
    m_Device->DestroyRenderSurface(color);
}

TEST_F(MetalBufferTests, DeclarationsAreOnePerLayoutAndProgramsAreForgottenWhenReleased)
{
    VertexChannelsLayout layout;
    layout.channels[0] = {0, 0, 0, 3};
    VertexDeclaration* first = m_Device->GetVertexDeclaration(layout);
    // An equal layout gives the same pointer, so declarations can be compared by address.
    EXPECT_EQ(first, m_Device->GetVertexDeclaration(layout));
    layout.channels[1] = {0, 12, 0, 3};
    EXPECT_NE(first, m_Device->GetVertexDeclaration(layout));

    StartFrame();
    // Made on the heap, unlike the programs in the other tests, because ReleaseGpuProgram takes it
    // over and nothing here deletes it.
    LayoutProgram* vertex = KEMRA_NEW(LayoutProgram, kMemGfxDevice)(*m_Device, 1, 16);
    Bind(vertex, nullptr);
    EXPECT_TRUE(m_Device->DoesProgramUseStage(1));
    EXPECT_FALSE(m_Device->DoesProgramUseStage(2));
    m_Device->ReleaseGpuProgram(vertex);
    // The device must drop its own pointer as well, or the next draw would use a released program.
    EXPECT_FALSE(m_Device->DoesProgramUseStage(1));
    FinishFrame()->Release();
}
} // namespace
