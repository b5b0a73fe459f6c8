/*
 * Checks the Metal display surface code: the textures the build steps make, how each frame's
 * drawable is wired into the engine surfaces, and what is left after the releases. The fixture
 * owns the device, layer and record; Build fills the record, and the frame tests then run begin,
 * prepare, present and end in that order. CommandBufferDevice supplies the command buffer on which
 * a drawable is presented, so presents are counted only after its EndFrame has committed that
 * buffer. Failed runtime assertions are collected in DisplayTestShell::assertions.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Classes/Display/CVTextureCache.h"
#include "Classes/Display/MetalHelper.h"
#include "Platform/CoreVideo/CVPixelBuffer.h"
#include "Platform/CoreVideo/CVTextureCache.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLTexture.h"
#include "Platform/QuartzCore/CAMetalLayer.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Tests/Classes/Display/DisplayTestSupport.h"

namespace
{
// Stands in for the Metal device: the frame's command buffer from a queue.
class CommandBufferDevice : public NullGfxDevice
{
public:
    // The queue is borrowed, not retained, so a test must keep it alive until the device is no
    // longer used.
    explicit CommandBufferDevice(MTLCommandQueue* queue) : NullGfxDevice(kGfxRendererMetal), m_Queue(queue) {}
    void BeginFrame() override
    {
        NullGfxDevice::BeginFrame();
        // The buffer is published through the base class's member after the base has begun its
        // frame, and stays there until EndFrame.
        m_CurrentMetalCommandBuffer = m_Queue->CommandBuffer();
    }
    void EndFrame() override
    {
        auto* buffer = static_cast<MTLCommandBuffer*>(m_CurrentMetalCommandBuffer);
        // Committing sends off the frame's work, including any present scheduled on the buffer, so
        // it has to come before the reference is given up. Clearing the member then leaves no
        // stale buffer between frames.
        buffer->Commit();
        buffer->Release();
        m_CurrentMetalCommandBuffer = nullptr;
        NullGfxDevice::EndFrame();
    }

private:
    MTLCommandQueue* m_Queue;
};

class MetalHelperTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DisplayTestShell::api = apiMetal;
        DisplayTestShell::assertions.clear();
        m_Device = MTLCreateSystemDefaultDeviceObject();
        ASSERT_NE(nullptr, m_Device);
        DisplayTestShell::metalDevice = m_Device;
        KemraSetAppHooks(&DisplayTestShell::Hooks());
        NSSetAssertionHandler(&DisplayTestShell::Assertion);
        // The capability flags are global and may still hold what an earlier GL test set.
        // Resetting them first means that only what the next call enables remains.
        GetGLESCapabilityFlags() = GLESCapabilityFlags();
        EnableMetalMultisampling();
        // The record has no initialiser of its own, so it is zeroed here. The build and release
        // steps tell by null pointers what has not been made yet.
        std::memset(static_cast<void*>(&m_Surface), 0, sizeof(m_Surface));
        m_Surface.metalLayer = &m_Layer;
        m_Surface.metalDevice = m_Device;
        m_Surface.commandQueue = m_Device->NewCommandQueue();
        m_Surface.api = apiMetal;
    }

    void TearDown() override
    {
        // Ends a frame that a test left open, since several stop after BeginFrameSurfaceMTL. The
        // releases may also find their work already done, as in ReleasesDropEveryTexture, and must
        // accept that.
        EndFrameSurfaceMTL(&m_Surface);
        ReleaseSystemSurfaceMTL(&m_Surface);
        ReleaseTargetBuffersMTL(&m_Surface);
        ReleaseDepthBufferMTL(&m_Surface);
        ReleaseEngineSurfacesMTL(&m_Surface);
        // The queue and the device go last, after the textures and surfaces made from them.
        m_Surface.commandQueue->Release();
        m_Device->Release();
        DisplayTestShell::metalDevice = nullptr;
        KemraSetAppHooks(nullptr);
        NSSetAssertionHandler(nullptr);
    }

    void Build(int drawableWidth, int drawableHeight, int targetWidth, int targetHeight, int samples, int srgb,
        int cvCache)
    {
        // The layer and the record must state the same drawable size, as the build steps compare
        // the rendering size with the record's.
        m_Layer.SetDrawableSize(drawableWidth, drawableHeight);
        m_Surface.systemWidth = uint32_t(drawableWidth);
        m_Surface.systemHeight = uint32_t(drawableHeight);
        m_Surface.targetWidth = uint32_t(targetWidth);
        m_Surface.targetHeight = uint32_t(targetHeight);
        m_Surface.sampleCount = samples;
        m_Surface.srgbFormats = srgb;
        m_Surface.cvCacheTarget = cvCache;
        // The engine surfaces are wrapped last because they refer to the textures made by the
        // steps before. Some tests call Build again without a release, so the steps also have to
        // cope with a record that is already filled.
        BuildSystemSurfaceMTL(&m_Surface);
        BuildTargetBuffersMTL(&m_Surface);
        BuildDepthBufferMTL(&m_Surface);
        WrapEngineSurfacesMTL(&m_Surface);
    }

    // The record holds base class pointers; the Metal texture fields exist only in the derived
    // surface type.
    static const DisplayRenderSurface* Engine(RenderSurfaceBase* surface)
    {
        return static_cast<const DisplayRenderSurface*>(surface);
    }

    MTLDevice* m_Device = nullptr;
    CAMetalLayer m_Layer;
    KemraDisplaySurfaceMTL m_Surface;
};

TEST_F(MetalHelperTests, OnlyMultisamplingIsEnabled)
{
    // Depends on SetUp having reset the flags before enabling Metal multisampling; the two GL-only
    // flags must still be false.
    EXPECT_TRUE(GetGLESCapabilityFlags().multisample);
    EXPECT_FALSE(GetGLESCapabilityFlags().discard);
    EXPECT_FALSE(GetGLESCapabilityFlags().packedDepthStencil);
}

TEST_F(MetalHelperTests, TheLayerIsSetUpForTheColourFormat)
{
    for (int srgb : {0, 1})
    {
        Build(64, 48, 32, 24, 1, srgb, 0);
        // The layer, the record and the target texture must agree on this one value: 80 without
        // sRGB and 81 with it.
        const int format = srgb ? 81 : 80;
        EXPECT_EQ(format, m_Layer.GetPixelFormat());
        EXPECT_EQ(uint32_t(format), m_Surface.colorPixelFormat);
        EXPECT_EQ(format, m_Surface.targetColorTexture->GetPixelFormat());
        EXPECT_FALSE(m_Layer.IsFramebufferOnly());
        EXPECT_FALSE(m_Layer.GetPresentsWithTransaction());
        EXPECT_TRUE(m_Layer.GetDrawsAsynchronously());
        EXPECT_EQ(m_Device, m_Layer.GetDevice());
        EXPECT_EQ(1.f, m_Layer.GetBackgroundColor()[3]);
        EXPECT_EQ(0u, m_Surface.spareFormatWord);
    }
    // A cache-backed target is always 80.
    Build(64, 48, 64, 48, 1, 1, 1);
    // Both sizes are 64x48 here, so the target exists only because a cache was requested. The
    // record still asks for sRGB, yet the texture must not follow it to 81.
    ASSERT_NE(nullptr, m_Surface.cvTextureCache);
    ASSERT_NE(nullptr, m_Surface.targetColorTexture);
    EXPECT_EQ(80, m_Surface.targetColorTexture->GetPixelFormat());
    EXPECT_EQ("targetColorRT", m_Surface.targetColorTexture->GetLabel());
}

// One case, measured against a fixed 64x48 drawable: the rendering size and samples asked for,
// then whether a target and a multisampled texture should result.
struct MetalRow
{
    int targetWidth, targetHeight, samples;
    bool target, msaa;
};

// Sample counts 0 and 1 both mean no multisampling. The 32x24 rows need a target because they
// differ from the drawable.
const MetalRow kMetalRows[] = {
    {64, 48, 0, false, false},
    {64, 48, 1, false, false},
    {64, 48, 4, false, true},
    {32, 24, 1, true, false},
    {32, 24, 4, true, true},
};

TEST_F(MetalHelperTests, BuildAndFrameStepsMakeWhatEachRowAsksFor)
{
    MTLCommandQueue* queue = m_Device->NewCommandQueue();
    CommandBufferDevice device(queue);
    // The device is a global pointer to a local object, so it is unset before this function
    // returns.
    SetGfxDevice(&device);
    for (const MetalRow& row : kMetalRows)
    {
        SCOPED_TRACE(::testing::Message() << row.targetWidth << "x" << row.targetHeight << " samples " << row.samples);
        Build(64, 48, row.targetWidth, row.targetHeight, row.samples, 0, 0);
        EXPECT_EQ(row.target, m_Surface.targetColorTexture != nullptr);
        EXPECT_EQ(row.msaa, m_Surface.msaaColorTexture != nullptr);
        if (row.msaa)
        {
            EXPECT_EQ("targetAAColorRT", m_Surface.msaaColorTexture->GetLabel());
            EXPECT_EQ(kMTLTextureType2DMultisample, m_Surface.msaaColorTexture->GetTextureType());
            EXPECT_EQ(row.samples, m_Surface.msaaColorTexture->GetSampleCount());
        }
        ASSERT_NE(nullptr, m_Surface.depthTexture);
        ASSERT_NE(nullptr, m_Surface.stencilTexture);
        EXPECT_EQ(252, m_Surface.depthTexture->GetPixelFormat());
        EXPECT_EQ(253, m_Surface.stencilTexture->GetPixelFormat());
        // Depth and stencil are separate textures, and both must match the colour texture's sample
        // count to be used in the same pass.
        EXPECT_EQ(row.msaa ? kMTLTextureType2DMultisample : kMTLTextureType2D, m_Surface.depthTexture->GetTextureType());
        EXPECT_EQ(row.msaa ? row.samples : 1, m_Surface.stencilTexture->GetSampleCount());
        // Unlike the OpenGL ES surface, multisampling alone needs no system pair: the samples
        // resolve directly into the drawable's texture.
        EXPECT_EQ(row.target, m_Surface.systemColorBuffer != nullptr);
        EXPECT_EQ(m_Surface.depthTexture, Engine(m_Surface.engineDepthBuffer)->metalTexture);
        EXPECT_EQ(m_Surface.stencilTexture, Engine(m_Surface.engineDepthBuffer)->metalStencilTexture);
        if (!row.target && !row.msaa)
        {
            // With neither a target nor multisampling the colour texture is the drawable's own,
            // which exists only once a frame begins. Until then the surface is flagged empty.
            EXPECT_NE(0u, m_Surface.engineColorBuffer->flags & kSurfaceEmpty);
        }

        // Two frames: each gets a drawable, presented on the frame's buffer.
        for (int frame = 0; frame < 2; ++frame)
        {
            const int presented = m_Layer.GetPresentCount();
            // The device's frame opens first and closes last, so the command buffer is there for
            // each surface step in between.
            device.BeginFrame();
            BeginFrameSurfaceMTL(&m_Surface);
            ASSERT_NE(nullptr, m_Surface.drawable);
            ASSERT_NE(nullptr, m_Surface.drawableTexture);
            const DisplayRenderSurface* color = Engine(m_Surface.engineColorBuffer);
            if (row.target)
            {
                EXPECT_EQ(m_Surface.drawableTexture, Engine(m_Surface.systemColorBuffer)->metalTexture);
                // With a target the engine never touches the drawable: it draws into the target,
                // or into the multisampled texture that resolves into the target. The system
                // surface alone refers to the drawable.
                EXPECT_EQ(row.msaa ? m_Surface.msaaColorTexture : m_Surface.targetColorTexture, color->metalTexture);
                EXPECT_EQ(row.msaa ? m_Surface.targetColorTexture : nullptr, color->metalResolveTexture);
            }
            else
            {
                // Without a target the drawable takes the target's place, either drawn to directly
                // or as the resolve destination.
                EXPECT_EQ(row.msaa ? m_Surface.msaaColorTexture : m_Surface.drawableTexture, color->metalTexture);
                EXPECT_EQ(row.msaa ? m_Surface.drawableTexture : nullptr, color->metalResolveTexture);
            }
            PreparePresentMTL(&m_Surface);
            // The final blit leaves the system pair as the active target.
            EXPECT_EQ(row.target ? m_Surface.systemColorBuffer : nullptr, GetActiveDisplayColorSurface());
            PresentSurfaceMTL(&m_Surface);
            EndFrameSurfaceMTL(&m_Surface);
            // The record lets go of its drawable before the buffer is committed, and the present
            // must still happen.
            EXPECT_EQ(nullptr, m_Surface.drawable);
            device.EndFrame();
            EXPECT_EQ(presented + 1, m_Layer.GetPresentCount());
        }
        // Null clears the blit target, so it does not go on referring to this row's system pair
        // when the next Build or the tear-down replaces it.
        KemraSetPresentBlitTarget(nullptr, nullptr);
        EXPECT_TRUE(DisplayTestShell::assertions.empty());
    }
    SetGfxDevice(nullptr);
    queue->Release();
}

TEST_F(MetalHelperTests, NoDrawableDrawsAndPresentsNothing)
{
    MTLCommandQueue* queue = m_Device->NewCommandQueue();
    CommandBufferDevice device(queue);
    SetGfxDevice(&device);
    Build(64, 48, 64, 48, 1, 0, 0);
    // Set after Build and before the frame, so the build is normal and only the request for a
    // drawable comes back empty.
    m_Layer.SetAnswersNoDrawableForTesting(true);
    device.BeginFrame();
    BeginFrameSurfaceMTL(&m_Surface);
    EXPECT_EQ(nullptr, m_Surface.drawable);
    EXPECT_EQ(nullptr, m_Surface.drawableTexture);
    // Both calls have to accept a null drawable, and committing a buffer without a present must
    // leave the count at 0.
    PreparePresentMTL(&m_Surface);
    PresentSurfaceMTL(&m_Surface);
    device.EndFrame();
    EXPECT_EQ(0, m_Layer.GetPresentCount());
    SetGfxDevice(nullptr);
    queue->Release();
}

TEST_F(MetalHelperTests, ADrawableWithoutTextureLeavesTheEngineSurfacesAlone)
{
    Build(64, 48, 64, 48, 1, 0, 0);
    // Kept to show that the same surface object stays in place and is not rebuilt around a null
    // texture.
    RenderSurfaceBase* color = m_Surface.engineColorBuffer;
    m_Layer.SetDrawablesWithoutTextureForTesting(true);
    BeginFrameSurfaceMTL(&m_Surface);
    EXPECT_NE(nullptr, m_Surface.drawable);
    EXPECT_EQ(nullptr, m_Surface.drawableTexture);
    EXPECT_EQ(color, m_Surface.engineColorBuffer);
    EXPECT_EQ(nullptr, Engine(color)->metalTexture);
}

TEST_F(MetalHelperTests, OutsideAFrameNothingIsPresented)
{
    Build(64, 48, 64, 48, 1, 0, 0);
    // No graphics device is set in this test, so a drawable is at hand but there is no frame's
    // command buffer to present it on.
    BeginFrameSurfaceMTL(&m_Surface);
    ASSERT_NE(nullptr, m_Surface.drawable);
    PresentSurfaceMTL(&m_Surface);
    EXPECT_EQ(0, m_Layer.GetPresentCount());
}

TEST_F(MetalHelperTests, ReleasesDropEveryTexture)
{
    const int texturesBefore = MTLTexture::GetLiveCount();
    const int surfacesBefore = GetLiveDisplayRenderSurfaceCount();
    // Target, multisampling and cache together give the releases a texture of each kind to drop.
    Build(64, 48, 32, 24, 4, 0, 1);
    // A whole surface frame runs first, so the engine surfaces have also been pointed at a
    // drawable's texture before the releases.
    BeginFrameSurfaceMTL(&m_Surface);
    EndFrameSurfaceMTL(&m_Surface);
    ReleaseSystemSurfaceMTL(&m_Surface);
    ReleaseTargetBuffersMTL(&m_Surface);
    ReleaseDepthBufferMTL(&m_Surface);
    ReleaseEngineSurfacesMTL(&m_Surface);
    for (MTLTexture* texture : {m_Surface.drawableTexture, m_Surface.targetColorTexture, m_Surface.msaaColorTexture,
             m_Surface.depthTexture, m_Surface.stencilTexture})
        EXPECT_EQ(nullptr, texture);
    EXPECT_EQ(nullptr, m_Surface.cvTextureCache);
    EXPECT_EQ(nullptr, m_Surface.engineColorBuffer);
    EXPECT_EQ(surfacesBefore, GetLiveDisplayRenderSurfaceCount());
    // The layer's ring keeps its own drawables' textures.
    m_Layer.SetDrawableSize(0, 0);
    // Compared with the count from before Build, so textures that other code may hold do not
    // matter, and taken only after the layer has emptied its ring.
    EXPECT_EQ(texturesBefore, MTLTexture::GetLiveCount());
    EXPECT_EQ(0, CVPixelBuffer::GetLiveCount());
}

TEST_F(MetalHelperTests, AMissingSystemPairAtTheFinalBlitIsAProgrammingError)
{
    Build(64, 48, 32, 24, 1, 0, 0);
    // The colour half goes this time, with the pointer cleared so that the tear-down does not
    // destroy it twice. No frame has begun, so the condition is checked even without a drawable.
    KemraDestroyRenderSurface(m_Surface.systemColorBuffer);
    m_Surface.systemColorBuffer = nullptr;
    PreparePresentMTL(&m_Surface);
    ASSERT_EQ(1u, DisplayTestShell::assertions.size());
    EXPECT_EQ("surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0", DisplayTestShell::assertions[0]);
}
} // namespace
