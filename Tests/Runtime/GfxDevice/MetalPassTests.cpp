/*
 * Drives the Metal device through render passes and whole frames and checks what the encoders,
 * command buffers and shell record. Choosing targets opens no pass by itself: BeforeDrawCall does,
 * with a pending clear as its load action, and a change of targets or the present ends it.
 * Recorded calls are read from the current encoder, so a check has to come before the next pass
 * opens. Frames run from StartFrame to FinishFrame, which returns a command buffer the test has to
 * release.
 */
#include <gtest/gtest.h>

#include "MetalTestShell.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class MetalPassTests : public MetalDeviceFixture
{
protected:
    // Load and store actions stay 0 unless a test changes them afterwards. A null colour gives a
    // colorCount of 0, which is how the depth-only setups are made.
    RenderTargetSetup Targets(RenderSurfaceBase* color, RenderSurfaceBase* depth, int mip = 0, int face = -1)
    {
        RenderTargetSetup setup = {};
        setup.color[0] = color;
        setup.colorCount = color != nullptr ? 1 : 0;
        setup.depth = depth;
        setup.mipLevel = mip;
        setup.cubemapFace = face;
        return setup;
    }
    RenderSurfaceBase* Color(int width, int height, int samples = 1, uint32_t flags = 0, int dimension = 2)
    {
        return m_Device->CreateRenderColorSurface(0, width, height, samples, 1, dimension, 7, flags);
    }
    RenderSurfaceBase* Depth(int width, int height, int samples = 1)
    {
        return m_Device->CreateRenderDepthSurface(0, width, height, samples, 2, 2, 0);
    }
    // Gives the numbers of the last such call on the current encoder. With no such call the vector
    // is empty, so a missing call shows up as a failed comparison.
    std::vector<double> Values(const char* message) const
    {
        const std::vector<MTLRecordedCall> calls = Encoder()->GetCalls(message);
        return calls.empty() ? std::vector<double>() : calls.back().values;
    }
    static constexpr float kRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};
};

TEST_F(MetalPassTests, AClearRightAfterChoosingTargetsIsTheNewPassLoadAction)
{
    StartFrame();
    RenderSurfaceBase* color = Color(64, 32);
    m_Device->SetRenderTargets(Targets(color, nullptr));
    EXPECT_EQ(nullptr, Encoder());
    m_Device->Clear(1, kRed, 1.0f, 0);
    m_Device->BeforeDrawCall();
    ASSERT_EQ(1u, RenderEncoders().size());
    const MTLRenderPassAttachmentDescriptor& attachment = Encoder()->GetDescriptor().colorAttachments[0];
    EXPECT_EQ(kMTLLoadActionClear, attachment.loadAction);
    EXPECT_EQ(kMTLStoreActionStore, attachment.storeAction);
    // Red's 1.0 is 255 in the texture's first byte: the load action alone coloured it, as the quad
    // count below is still 0.
    EXPECT_EQ(255, AsMetalSurface(color)->texture->GetLevelStorage(0, 0)[0]);
    EXPECT_EQ(0, m_Shell.quadClears);
    // A load action takes effect at the start of a pass, so a clear while encoding has to be drawn
    // as a quad in the same encoder.
    m_Device->Clear(1, kRed, 1.0f, 0);
    EXPECT_EQ(1, m_Shell.quadClears);
    EXPECT_EQ(1u, RenderEncoders().size());
    // The same targets again, or ones differing only in their actions: the pass goes on.
    RenderTargetSetup same = Targets(color, nullptr);
    m_Device->SetRenderTargets(same);
    same.colorLoadAction[0] = 2;
    same.colorStoreAction[0] = 1;
    m_Device->SetRenderTargets(same);
    EXPECT_EQ(kPassEncoding, GetMetalFrameState().passState);
    EXPECT_EQ(1u, RenderEncoders().size());
    FinishFrame()->Release();
    m_Device->DestroyRenderSurface(color);
}

TEST_F(MetalPassTests, PassAttachmentsFollowSamplesMipsFacesAndActions)
{
    StartFrame();
    // Four samples: the colour resolves into its resolve texture, the depth is not stored.
    RenderSurfaceBase* msaa = Color(32, 32, 4);
    RenderSurfaceBase* msaaDepth = Depth(32, 32, 4);
    m_Device->SetRenderTargets(Targets(msaa, msaaDepth));
    m_Device->BeforeDrawCall();
    const MTLRenderPassDescriptor& pass = Encoder()->GetDescriptor();
    EXPECT_EQ(kMTLStoreActionMultisampleResolve, pass.colorAttachments[0].storeAction);
    EXPECT_EQ(AsMetalSurface(msaa)->secondTexture, pass.colorAttachments[0].resolveTexture);
    EXPECT_EQ(kMTLStoreActionDontCare, pass.depthAttachment.storeAction);
    EXPECT_EQ(kMTLStoreActionDontCare, pass.stencilAttachment.storeAction);

    // Mip 2 of 256 x 128: viewport and scissor are the level's size.
    RenderSurfaceBase* mipped = Color(256, 128, 1, kSurfaceHasMipMaps);
    // The level's size is 256 >> 2 = 64 by 128 >> 2 = 32.
    m_Device->SetRenderTargets(Targets(mipped, nullptr, 2));
    m_Device->BeforeDrawCall();
    EXPECT_EQ((std::vector<double>{0, 0, 64, 32, 0, 1}), Values("setViewport:"));
    EXPECT_EQ((std::vector<double>{0, 0, 64, 32}), Values("setScissorRect:"));
    EXPECT_EQ(2, Encoder()->GetDescriptor().colorAttachments[0].level);

    // Faces clamp to the six slices.
    RenderSurfaceBase* cube = Color(16, 16, 1, 0, 4);
    // Each pair is the face asked for and the slice expected. No face repeats the one before it,
    // so each round opens a new pass with its own descriptor.
    for (const auto& [face, slice] : std::vector<std::pair<int, int>>{{-1, 0}, {7, 5}, {3, 3}})
    {
        m_Device->SetRenderTargets(Targets(cube, nullptr, 0, face));
        m_Device->BeforeDrawCall();
        EXPECT_EQ(slice, Encoder()->GetDescriptor().colorAttachments[0].slice) << face;
    }
    // Load 2 and store 1 ask for DontCare.
    RenderTargetSetup careless = Targets(mipped, nullptr);
    // The cube was the last target, so this setup opens a new pass. If the running pass already
    // had this target, a change of actions alone would leave that pass going and the new actions
    // unseen.
    careless.colorLoadAction[0] = 2;
    careless.colorStoreAction[0] = 1;
    m_Device->SetRenderTargets(careless);
    m_Device->BeforeDrawCall();
    EXPECT_EQ(kMTLLoadActionDontCare, Encoder()->GetDescriptor().colorAttachments[0].loadAction);
    EXPECT_EQ(kMTLStoreActionDontCare, Encoder()->GetDescriptor().colorAttachments[0].storeAction);
    FinishFrame()->Release();
    // Destroyed once the frame is finished and they are no longer active; destroying an active
    // target logs a warning and switches targets.
    for (RenderSurfaceBase* surface : {msaa, msaaDepth, mipped, cube})
        m_Device->DestroyRenderSurface(surface);
}

TEST_F(MetalPassTests, AnAutomaticMipTargetGeneratesItsMipsOnceAtThePassEnd)
{
    StartFrame();
    RenderSurfaceBase* plain = Color(64, 64, 1, kSurfaceHasMipMaps);
    RenderSurfaceBase* automatic = Color(64, 64, 1, kSurfaceHasMipMaps | kSurfaceRegenerateMips);
    for (RenderSurfaceBase* surface : {plain, automatic})
    {
        m_Device->SetRenderTargets(Targets(surface, nullptr));
        m_Device->BeforeDrawCall();
        // The second call stays in the same pass: generating per draw would make the count below
        // 2.
        m_Device->BeforeDrawCall();
    }
    // Choosing the back buffer ends the automatic target's pass, which is when its mips are made.
    // The plain target's pass ended when the loop moved on.
    m_Device->SetRenderTargets(Targets(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface()));
    EXPECT_EQ(0, AsMetalSurface(plain)->texture->GetMipmapGenerationCount());
    EXPECT_EQ(1, AsMetalSurface(automatic)->texture->GetMipmapGenerationCount());
    int blits = 0;
    // Metal generates mipmaps in a blit encoder, so one blit among all encoders shows that the
    // plain target cost none.
    for (MTLCommandEncoder* encoder : Encoders())
        blits += dynamic_cast<MTLBlitCommandEncoder*>(encoder) != nullptr ? 1 : 0;
    EXPECT_EQ(1, blits);
    FinishFrame()->Release();
    m_Device->DestroyRenderSurface(plain);
    m_Device->DestroyRenderSurface(automatic);
}

TEST_F(MetalPassTests, BackBufferViewportsAreFlippedAndAppliedAtOnceWhileEncoding)
{
    // Has to come before StartFrame, because the display record is copied when the frame begins.
    m_Shell.color->height = 100;
    StartFrame();
    // Opens the encoder first. No such call follows the setters below, so the recorded rectangles
    // must come from the setters themselves.
    m_Device->BeforeDrawCall();
    m_Device->SetViewport(RectInt(10, 20, 30, 40));
    // The caller counts y from the bottom, Metal from the top: 100 - 20 - 40 = 40 here and 100 - 0
    // - 10 = 90 for the scissor. GetViewport still returns the rectangle as it was set.
    EXPECT_EQ((std::vector<double>{10, 40, 30, 40, 0, 1}), Values("setViewport:"));
    EXPECT_EQ(RectInt(10, 20, 30, 40), m_Device->GetViewport());
    m_Device->SetScissorRect(RectInt(0, 0, 10, 10));
    EXPECT_EQ((std::vector<double>{0, 90, 10, 10}), Values("setScissorRect:"));
    FinishFrame()->Release();
}

TEST_F(MetalPassTests, ADepthOnlyPresentTargetTakesTheDepthSize)
{
    StartFrame();
    RenderSurfaceBase* depth = Depth(48, 24);
    // As the present blit target sends it: no colour at all.
    m_Device->SetRenderTargetsMetal(Targets(nullptr, depth));
    m_Device->DisableScissor();
    m_Device->BeforeDrawCall();
    EXPECT_EQ((std::vector<double>{0, 0, 48, 24, 0, 1}), Values("setViewport:"));
    EXPECT_EQ(nullptr, Encoder()->GetDescriptor().colorAttachments[0].texture);
    // With neither, the rectangles are empty.
    m_Device->SetRenderTargetsMetal(Targets(nullptr, nullptr));
    m_Device->BeforeDrawCall();
    // Width and height fall to 0 while the depth range stays 0 to 1.
    EXPECT_EQ((std::vector<double>{0, 0, 0, 0, 0, 1}), Values("setViewport:"));
    EXPECT_EQ(nullptr, Encoder()->GetDescriptor().depthAttachment.texture);
    FinishFrame()->Release();
    m_Device->DestroyRenderSurface(depth);
}

TEST_F(MetalPassTests, APassAfterPresentOpensOnThePlainBackBuffer)
{
    StartFrame();
    RenderSurfaceBase* first = Color(16, 16);
    RenderSurfaceBase* second = Color(8, 8);
    // Face 3, a second colour and load action 2 all differ from a plain back-buffer pass, so
    // whichever of them outlived the present would show in the checks below.
    RenderTargetSetup two = Targets(first, nullptr, 0, 3);
    two.color[1] = second;
    two.colorCount = 2;
    two.colorLoadAction[0] = 2;
    m_Device->SetRenderTargets(two);
    m_Device->BeforeDrawCall();
    m_Device->PresentFrame();
    m_Device->DestroyRenderSurface(first);
    m_Device->DestroyRenderSurface(second);
    // The old setup's surfaces are gone by now, so the new pass must not be built from it.
    m_Device->BeforeDrawCall();
    const MTLRenderPassDescriptor& pass = Encoder()->GetDescriptor();
    EXPECT_EQ(AsMetalSurface(m_Device->GetBackBufferColorSurface())->texture, pass.colorAttachments[0].texture);
    EXPECT_EQ(nullptr, pass.colorAttachments[1].texture);
    EXPECT_EQ(0, pass.colorAttachments[0].slice);
    EXPECT_EQ(kMTLLoadActionLoad, pass.colorAttachments[0].loadAction);
    EXPECT_EQ(1, m_Device->GetActiveRenderColorSurfaceCount());
    // The present was made by hand above, so the frame is closed in separate steps in place of
    // FinishFrame, which presents as well.
    m_Device->EndFrame();
    EndMetalFrame()->Release();
}

// A camera clears the back buffer at the start of every frame: the present
// ended the last pass on the same back-buffer setup the next frame names.
TEST_F(MetalPassTests, EveryFramesFirstClearOfTheBackBufferIsItsPassLoadAction)
{
    // The first round has no present from this test before it; the second and third do, which is
    // the case described above.
    for (int frame = 0; frame < 3; ++frame)
    {
        StartFrame();
        m_Device->Clear(1, kRed, 1.0f, 0);
        m_Device->BeforeDrawCall();
        ASSERT_NE(nullptr, Encoder()) << frame;
        EXPECT_EQ(kMTLLoadActionClear, Encoder()->GetDescriptor().colorAttachments[0].loadAction) << frame;
        EXPECT_EQ(0, m_Shell.quadClears) << frame;
        FinishFrame()->Release();
    }
}

TEST_F(MetalPassTests, DestroyingAnActiveSurfaceSwitchesToTheBackBufferFirst)
{
    StartFrame();
    RenderSurfaceBase* color = Color(16, 16);
    m_Device->SetRenderTargets(Targets(color, nullptr));
    m_Device->BeforeDrawCall();
    LogCapture log;
    m_Device->DestroyRenderSurface(color);
    EXPECT_TRUE(log.Contains("RenderTexture warning: Destroying active render texture. Switching to main context."));
    EXPECT_EQ(m_Device->GetBackBufferColorSurface(), m_Device->GetActiveRenderColorSurface(0));
    // A pass must still open after the destroy, now on the back buffer.
    m_Device->BeforeDrawCall();
    FinishFrame()->Release();
}

TEST_F(MetalPassTests, FramesCompleteInOrderAndRecordTheLastCompletedFrame)
{
    // StartFrame raises the counter by one, so this is the number of the first frame below.
    const int first = GetMetalFrameCounter() + 1;
    std::vector<MTLCommandBuffer*> buffers;
    for (int i = 0; i < 3; ++i)
    {
        StartFrame();
        EXPECT_EQ(first + i, GetMetalFrameCounter());
        m_Device->BeforeDrawCall();
        buffers.push_back(FinishFrame());
    }
    EXPECT_EQ(3, m_Shell.presents);
    EXPECT_EQ(3, m_Shell.starts);
    // Frames complete in order, so waiting for the last buffer covers the two before it.
    buffers.back()->WaitUntilCompleted();
    EXPECT_EQ(first + 2, GetMetalLastCompletedFrame());
    for (MTLCommandBuffer* buffer : buffers)
        buffer->Release();
}

TEST_F(MetalPassTests, TwoHundredFramesCompleteOnTheLayerThread)
{
    const int first = GetMetalFrameCounter() + 1;
    MTLCommandBuffer* last = nullptr;
    for (int i = 0; i < 200; ++i)
    {
        StartFrame();
        m_Device->Clear(1, kRed, 1.0f, 0);
        m_Device->BeforeDrawCall();
        // Keeps a reference to the newest buffer alone, for the wait after the loop; in the first
        // round there is none yet.
        MTLRelease(last);
        last = FinishFrame();
        // The main thread reads what the completion thread writes.
        EXPECT_LE(GetMetalLastCompletedFrame(), first + i);
    }
    last->WaitUntilCompleted();
    EXPECT_EQ(first + 199, GetMetalLastCompletedFrame());
    MTLRelease(last);
}

TEST_F(MetalPassTests, BeginFrameCopiesTheDisplayRecordsOncePerFrameWithReferences)
{
    StartFrame();
    const RenderSurfaceMetal* back = AsMetalSurface(m_Device->GetBackBufferColorSurface());
    EXPECT_EQ(m_Shell.color->texture, back->texture);
    // The shell's reference and the back-buffer record's.
    EXPECT_GE(m_Shell.color->texture->GetRetainCount(), 2);
    m_Device->BeginFrame();
    // The second begin in the same frame must not reach the shell again, so the count stays at 1.
    EXPECT_EQ(1, m_Shell.starts);
    EXPECT_EQ(m_Shell.width, back->width);
    EXPECT_TRUE(back->backBuffer);
    FinishFrame()->Release();
}

TEST_F(MetalPassTests, ViewMatricesResetTheWorldAndProjectionsBecomeDeviceProjections)
{
    Matrix4x4f world;
    world.SetIdentity();
    world.Get(0, 3) = 5.0f;
    m_Device->SetWorldMatrix(world);
    Matrix4x4f view;
    view.SetIdentity();
    view.Get(1, 3) = 2.0f;
    m_Device->SetViewMatrix(view);
    // The world's 5 is gone, so world-view equals the view with its 2. Code that wants its own
    // world matrix has to set it after the view.
    EXPECT_EQ(0.0f, m_Device->GetWorldMatrix().Get(0, 3));
    EXPECT_EQ(2.0f, m_Device->GetWorldViewMatrix().Get(1, 3));
    Matrix4x4f projection;
    projection.SetIdentity();
    projection.Get(2, 2) = -1.0f;
    projection.Get(2, 3) = -2.0f;
    projection.Get(3, 2) = -1.0f;
    projection.Get(3, 3) = 0.0f;
    m_Device->SetProjectionMatrix(projection);
    // The calculation rewrites the matrix in place, so it runs on a copy. Exact comparison is fine
    // because the device should reach the same floats by the same calculation.
    Matrix4x4f expected = projection;
    m_Device->CalculateDeviceProjectionMatrix(expected, GetGraphicsCaps().renderTexturesFollowGLConvention, false);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(expected.GetPtr()[i], m_Device->GetDeviceProjectionMatrix().GetPtr()[i]);
    // Depth from [-1, 1] to [0, 1]: row 2 became the mean of rows 2 and 3.
    EXPECT_EQ(-1.0f, m_Device->GetDeviceProjectionMatrix().Get(2, 2));
    // Row 2 was (0, 0, -1, -2) and row 3 (0, 0, -1, 0). Column 2 gives (-1 - 1) / 2 = -1, the same
    // as before, so it is column 3, (-2 + 0) / 2 = -1, that proves the conversion.
    EXPECT_EQ(-1.0f, m_Device->GetDeviceProjectionMatrix().Get(2, 3));
}
} // namespace
