/*
 * Checks the ways pixels leave Metal textures: ReadPixels and CaptureScreenshot into CPU memory,
 * ReadBackSurface from a multisampled surface, grabs into another render texture, and the final
 * blit to a drawable. The tests put known texels into a texture, by a clear or by writing its
 * storage, run one of these paths and compare the result. ReadPixels counts rows from the bottom
 * and Metal from the top, so several checks are about that flip. A read-back commits the current
 * command buffer and goes on in a new one, so the tests also check that the frame can continue.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "MetalTestShell.h"
#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLLibrary.h"
#include "Platform/Metal/MTLRenderPipeline.h"
#include "Runtime/Core/Math/Color.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class MetalReadbackTests : public MetalDeviceFixture
{
protected:
    MetalReadbackTests()
    {
        // Set in the constructor because SetUp creates the surfaces from these sizes; a later
        // change would leave them at 320 x 200.
        m_Shell.width = 8;
        m_Shell.height = 8;
    }
    MTLTexture* BackTexture() const { return m_Shell.color->texture; }
    // Every row of the back buffer holds its index in all four bytes.
    void WriteRowIndices()
    {
        std::vector<uint8_t> rows(8 * 8 * 4);
        // A row is 8 texels of 4 bytes, so byte i lies in row i / 32: bytes 224 to 255 hold 7.
        // With four equal bytes the channel order does not matter.
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = uint8_t(i / 32);
        ASSERT_TRUE(BackTexture()->ReplaceRegion({0, 0, 0, 8, 8, 1}, 0, rows.data(), 32));
    }
    void SetTarget(RenderSurfaceMetal* color)
    {
        // Everything but colour 0, the count and the cubemap face stays zero, so no depth surface
        // goes along.
        RenderTargetSetup setup = {};
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        m_Device->SetRenderTargets(setup);
    }
    static uint32_t Texel(const MTLTexture* texture, int x, int y)
    {
        // Rows are taken as tightly packed with 4 bytes a texel, so this fits formats of that size
        // only. On a little-endian machine the first byte ends up lowest: 10, 20, 30, 40 reads as
        // 0x281E140A.
        uint32_t texel = 0;
        const std::vector<uint8_t>& storage = texture->GetLevelStorage(0, 0);
        std::memcpy(&texel, storage.data() + size_t(y * texture->GetWidth() + x) * 4, 4);
        return texel;
    }
};

// As bytes these are 0.2 * 255 = 51, 0.4 * 255 = 102, 0.6 * 255 = 153 and 255, the numbers the
// read-back tests expect.
const float kClearColor[4] = {0.2f, 0.4f, 0.6f, 1.0f};
}

TEST_F(MetalReadbackTests, ReadPixelsReturnsWhatTheClearLeftAsRGBA)
{
    StartFrame();
    m_Device->Clear(kGfxClearAll, kClearColor, 1.0f, 0);
    // Filled with values that differ from the clear colour, so a pixel the read skips is noticed.
    // The back buffer is BGRA8, so red at 51 and blue at 153 also show that the channels were
    // swapped.
    std::vector<ColorRGBA32> pixels(64, ColorRGBA32(1, 2, 3, 4));
    ASSERT_TRUE(m_Device->ReadPixels(0, 0, 8, 8, pixels.data()));
    for (const ColorRGBA32& pixel : pixels)
    {
        EXPECT_EQ(51, pixel.r);
        EXPECT_EQ(102, pixel.g);
        EXPECT_EQ(153, pixel.b);
        EXPECT_EQ(255, pixel.a);
    }
    EXPECT_TRUE(MTLGetValidationMessages().empty());
}

TEST_F(MetalReadbackTests, TheBottomRowsAreMetalsLastRowsAndTheNextDrawLoadsOnANewCommandBuffer)
{
    StartFrame();
    m_Device->Clear(kGfxClearAll, kClearColor, 1.0f, 0);
    // The rows go in after the clear, and the read must return them and not the clear colour.
    WriteRowIndices();
    MTLCommandBuffer* before = GetCurrentCommandBuffer();
    // The extra reference keeps the old command buffer alive past its commit, so that its status
    // can be read and its address cannot be taken by the new one.
    before->Retain();
    std::vector<ColorRGBA32> pixels(16);
    ASSERT_TRUE(m_Device->ReadPixels(0, 0, 8, 2, pixels.data()));
    // Engine row y is Metal row 8 - 1 - y: row 0 reads 7, and pixels[8], the start of row 1, reads
    // 6.
    EXPECT_EQ(7, pixels[0].r) << "engine row 0 is Metal row 7";
    EXPECT_EQ(7, pixels[7].a);
    EXPECT_EQ(6, pixels[8].r);
    // The committed buffer finished; work goes on in a new one.
    EXPECT_EQ(MTLCommandBuffer::kStatusCompleted, before->GetStatus());
    ASSERT_NE(before, GetCurrentCommandBuffer());
    before->Release();
    EXPECT_EQ(kPassPending, GetMetalFrameState().passState);
    // The new command buffer needs a new encoder, which knows no earlier state, so the state must
    // be marked dirty to be set again.
    EXPECT_TRUE(m_Device->IsRasterDirty());
    EXPECT_TRUE(m_Device->IsDepthStencilDirty());
    // Opens the pending pass. Its attachments must load, since a clear or don't-care action would
    // lose what was drawn before the read.
    m_Device->BeforeDrawCall();
    ASSERT_NE(nullptr, Encoder());
    EXPECT_EQ(kMTLLoadActionLoad, Encoder()->GetDescriptor().colorAttachments[0].loadAction);
    EXPECT_EQ(kMTLLoadActionLoad, Encoder()->GetDescriptor().depthAttachment.loadAction);
    EXPECT_EQ(7u, Texel(BackTexture(), 0, 7) & 0xFF) << "the contents were kept";
}

TEST_F(MetalReadbackTests, RegionsAreClippedToTheSurfaceAndATexturelessSurfaceReadsNothing)
{
    StartFrame();
    WriteRowIndices();
    const ColorRGBA32 untouched(9, 9, 9, 9);
    std::vector<ColorRGBA32> pixels(80, untouched);
    // Ten rows are asked of an eight-row surface. The call succeeds, the first 64 pixels are
    // filled with a row stride of 8, and the last 16 keep their value.
    ASSERT_TRUE(m_Device->ReadPixels(0, 0, 8, 10, pixels.data()));
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(7 - row, pixels[size_t(row) * 8].r) << row;
    for (size_t i = 64; i < 80; ++i)
        EXPECT_EQ(untouched.r, pixels[i].r) << "rows above the surface are left";
    EXPECT_TRUE(MTLGetValidationMessages().empty());

    // Entirely outside: nothing to move.
    EXPECT_FALSE(m_Device->ReadPixels(8, 0, 4, 4, pixels.data()));
    // Four texels from -10 end before -6, still outside on both axes; the case before starts at
    // column 8, one past the last.
    EXPECT_FALSE(m_Device->ReadPixels(-10, -10, 4, 4, pixels.data()));
    EXPECT_EQ(untouched.r, pixels[64].r);

    // A back buffer record without a texture.
    RenderSurfaceMetal* empty = MetalTestShell::NewSurface(true, 8, 8, kMTLPixelFormatBGRA8Unorm);
    MTLRelease(empty->texture);
    SetBackBufferSurfaces(empty, m_Shell.depth);
    std::vector<ColorRGBA32> none(64, untouched);
    EXPECT_FALSE(m_Device->ReadPixels(0, 0, 8, 8, none.data()));
    EXPECT_EQ(untouched.g, none[0].g);
    // The shell's surface goes back in before the empty one is freed, or the back buffer would
    // point to freed memory.
    SetBackBufferSurfaces(m_Shell.color, m_Shell.depth);
    MetalTestShell::FreeSurface(empty);
    EXPECT_TRUE(MTLGetValidationMessages().empty());
}

// A screenshot reads colour 0 of the current targets (here a render surface,
// not the back buffer), bottom row first, and the frame goes on as after any
// read-back.
TEST_F(MetalReadbackTests, CaptureScreenshotReadsTheCurrentColourTargetBottomRowFirst)
{
    StartFrame();
    RenderSurfaceMetal* surface = MetalTestShell::NewSurface(true, 4, 2, kMTLPixelFormatBGRA8Unorm);
    SetTarget(surface);
    m_Device->Clear(kGfxClearColor, kClearColor, 1.0f, 0);
    // Opens the pass so that the clear is carried out before the row is written below; a clear
    // applied later would wipe that row.
    m_Device->BeforeDrawCall();
    // Metal's top row (0) blue-ish, its bottom row (1) left as cleared.
    const uint8_t top[4] = {200, 10, 20, 255};   // B, G, R, A
    ASSERT_TRUE(surface->texture->ReplaceRegion({0, 0, 0, 4, 1, 1}, 0,
        std::vector<uint8_t>{top[0], top[1], top[2], top[3], top[0], top[1], top[2], top[3], top[0], top[1], top[2],
            top[3], top[0], top[1], top[2], top[3]}.data(),
        16));
    MTLCommandBuffer* before = GetCurrentCommandBuffer();
    before->Retain();
    std::vector<ColorRGBA32> pixels(8, ColorRGBA32(1, 2, 3, 4));
    // Pixels 0 to 3 are Metal row 1 and pixels 4 to 7 are Metal row 0, where the stored B, G, R of
    // 200, 10, 20 come back as r 20, g 10, b 200.
    ASSERT_TRUE(m_Device->CaptureScreenshot(pixels.data(), 0, 0, 4, 2, 0, 0));
    EXPECT_EQ(51, pixels[0].r) << "the first row read is the bottom one";
    EXPECT_EQ(102, pixels[0].g);
    EXPECT_EQ(153, pixels[3].b);
    EXPECT_EQ(20, pixels[4].r);
    EXPECT_EQ(10, pixels[4].g);
    EXPECT_EQ(200, pixels[7].b);
    EXPECT_EQ(255, pixels[7].a);
    EXPECT_EQ(MTLCommandBuffer::kStatusCompleted, before->GetStatus());
    EXPECT_NE(before, GetCurrentCommandBuffer());
    before->Release();
    EXPECT_EQ(kPassPending, GetMetalFrameState().passState);
    EXPECT_TRUE(m_Device->IsRasterDirty());

    // Nothing of the region on the target, or a place the device cannot
    // know: false, the image untouched.
    std::vector<ColorRGBA32> none(8, ColorRGBA32(9, 9, 9, 9));
    // Column 4 is the first beyond a target 4 wide, so nothing overlaps.
    EXPECT_FALSE(m_Device->CaptureScreenshot(none.data(), 4, 0, 4, 2, 0, 0));
    {
        LogCapture log;
        EXPECT_FALSE(m_Device->CaptureScreenshot(none.data(), 0, 0, 4, 2, 1, 0));
        EXPECT_TRUE(log.Contains("Metal: CaptureScreenshot writes at the start of the image only"));
    }
    EXPECT_EQ(9, none[0].r);
    EXPECT_TRUE(MTLGetValidationMessages().empty());
    // The test's surface must leave the render targets, and the frame must be finished, before the
    // surface is freed.
    SetTarget(m_Shell.color);
    FinishFrame()->Release();
    MetalTestShell::FreeSurface(surface);
}

TEST_F(MetalReadbackTests, AMultisampledSurfaceIsReadThroughItsResolveTexture)
{
    RenderSurfaceMetal* surface = MetalTestShell::NewSurface(true, 4, 4, kMTLPixelFormatRGBA8Unorm, 4);
    // NewSurface makes only the multisampled texture, so the resolve texture is added here;
    // FreeSurface releases both. The different fills, 1 and 2, tell which texture was read.
    surface->secondTexture = MTLTexture::Create(MTLTextureDescriptor::Texture2D(kMTLPixelFormatRGBA8Unorm, 4, 4, false));
    const uint8_t one[4] = {1, 1, 1, 1};
    const uint8_t two[4] = {2, 2, 2, 2};
    surface->texture->FillWithTexel(one, 4, 0, 0);
    surface->secondTexture->FillWithTexel(two, 4, 0, 0);
    MetalReadBack read;
    ASSERT_TRUE(m_Device->ReadBackSurface(surface, 0, 0, 4, 4, read));
    EXPECT_EQ(2, read.bytes[0]);
    EXPECT_EQ(4, read.textureFormat);
    MetalTestShell::FreeSurface(surface);
    // The sRGB variant gives the same code, 4, as the linear format, so the code alone does not
    // tell the colour space.
    EXPECT_EQ(4, TextureFormatFromMetal(kMTLPixelFormatRGBA8Unorm_sRGB));
    EXPECT_EQ(17, TextureFormatFromMetal(kMTLPixelFormatRGBA16Float));
    EXPECT_EQ(20, TextureFormatFromMetal(kMTLPixelFormatRGBA32Float));
    EXPECT_EQ(14, TextureFormatFromMetal(kMTLPixelFormatBGRA8Unorm));
}

TEST_F(MetalReadbackTests, GrabsCopyOnTheGpuBetweenEqualFormatsAndConvertIntoTheDestinationsFormat)
{
    StartFrame();
    RenderSurfaceMetal* source = MetalTestShell::NewSurface(true, 8, 8, kMTLPixelFormatRGBA8Unorm);
    RenderSurfaceMetal* same = MetalTestShell::NewSurface(true, 4, 4, kMTLPixelFormatRGBA8Unorm);
    RenderSurfaceMetal* half = MetalTestShell::NewSurface(true, 4, 4, kMTLPixelFormatRGBA16Float);

    // Not encoding: nothing happens.
    m_Device->GrabIntoRenderTexture(same, nullptr, 0, 0, 4, 4);
    EXPECT_EQ(0u, Texel(same->texture, 0, 0));

    SetTarget(source);
    const float white[4] = {1, 1, 1, 1};
    m_Device->Clear(kGfxClearColor, white, 1.0f, 0);
    // The rectangle from (4, 4) of size 8 x 8 overlaps the 8 x 8 source in its last 4 x 4 texels.
    // Texel (5, 5) therefore lands at (1, 1); the rows are not flipped here as they are in
    // ReadPixels.
    const uint8_t marked[4] = {10, 20, 30, 40};
    source->texture->ReplaceRegion({5, 5, 0, 1, 1, 1}, 0, marked, 4);
    // The grab must add exactly one encoder, the one that holds the copy call.
    const size_t encoders = Encoders().size();
    // Half of the rectangle leaves the source: only the overlap moves.
    m_Device->GrabIntoRenderTexture(same, nullptr, 4, 4, 8, 8);
    const std::vector<MTLCommandEncoder*> after = Encoders();
    ASSERT_EQ(encoders + 1, after.size());
    ASSERT_EQ(1u, after.back()->GetCalls(
                      "copyFromTexture:sourceSlice:sourceLevel:sourceOrigin:sourceSize:toTexture:destinationSlice:"
                      "destinationLevel:destinationOrigin:")
                      .size());
    EXPECT_EQ(0x281E140Au, Texel(same->texture, 1, 1));
    EXPECT_EQ(0xFFFFFFFFu, Texel(same->texture, 0, 0));
    EXPECT_EQ(kPassPending, GetMetalFrameState().passState);

    // BGRA8 into RGBA16Float converts on the CPU.
    SetTarget(m_Shell.color);
    m_Device->Clear(kGfxClearColor, white, 1.0f, 0);
    // White is 1.0 in each channel, 0x3C00 as a half, whatever the channel order.
    m_Device->GrabIntoRenderTexture(half, nullptr, 0, 0, 4, 4);
    uint16_t halves[4];
    std::memcpy(halves, half->texture->GetLevelStorage(0, 0).data(), sizeof(halves));
    EXPECT_EQ(0x3C00, halves[0]);
    EXPECT_EQ(0x3C00, halves[3]);
    EXPECT_NE(nullptr, GetCurrentCommandBuffer());
    EXPECT_EQ(kPassPending, GetMetalFrameState().passState);
    EXPECT_TRUE(MTLGetValidationMessages().empty());
    MetalTestShell::FreeSurface(source);
    MetalTestShell::FreeSurface(same);
    MetalTestShell::FreeSurface(half);
}

TEST_F(MetalReadbackTests, TheFinalBlitKeepsItsPipelineForOneFormatAndDrawsSixIndices)
{
    StartFrame();
    FinalBlitMetal blit;
    RenderSurfaceMetal* drawable = MetalTestShell::NewSurface(true, 8, 8, kMTLPixelFormatBGRA8Unorm);
    RenderSurfaceMetal* other = MetalTestShell::NewSurface(true, 8, 8, kMTLPixelFormatRGBA16Float);
    ASSERT_TRUE(blit.Create(*m_Device, drawable));
    ASSERT_NE(nullptr, blit.GetPipeline());
    EXPECT_EQ("Final Blit", blit.GetPipeline()->GetLabel());
    EXPECT_EQ(1, blit.GetPipelineBuildCount());
    ASSERT_TRUE(blit.Create(*m_Device, drawable));
    EXPECT_EQ(1, blit.GetPipelineBuildCount()) << "kept for the same format";
    // One pipeline is kept at a time: the RGBA16Float one replaces the BGRA8 one, so going back to
    // the first format builds a third.
    ASSERT_TRUE(blit.Create(*m_Device, other));
    EXPECT_EQ(2, blit.GetPipelineBuildCount());
    EXPECT_EQ(kMTLPixelFormatRGBA16Float, blit.GetPipeline()->GetDescriptor().colorAttachments[0].pixelFormat);
    ASSERT_TRUE(blit.Create(*m_Device, drawable));
    EXPECT_EQ(3, blit.GetPipelineBuildCount());

    blit.Draw(*m_Device, TextureID(-1), m_Shell.color->texture);
    const std::vector<MTLRenderCommandEncoder*> passes = RenderEncoders();
    ASSERT_FALSE(passes.empty());
    const MTLRenderCommandEncoder* pass = passes.back();
    EXPECT_EQ(drawable->texture, pass->GetDescriptor().colorAttachments[0].texture);
    // Old contents are not loaded, so the two triangles have to cover the whole drawable.
    EXPECT_EQ(kMTLLoadActionDontCare, pass->GetDescriptor().colorAttachments[0].loadAction);
    EXPECT_EQ(kMTLStoreActionStore, pass->GetDescriptor().colorAttachments[0].storeAction);
    ASSERT_EQ(1u, pass->GetCalls("setCullMode:").size());
    // Cull mode 0 is none, so the winding of the triangles does not matter.
    EXPECT_EQ(0.0, pass->GetCalls("setCullMode:")[0].values[0]);
    const std::vector<MTLRecordedCall> draws =
        pass->GetCalls("drawIndexedPrimitives:indexCount:indexType:indexBuffer:indexBufferOffset:");
    ASSERT_EQ(1u, draws.size());
    // The values follow the order of the selector: primitive type, index count, index type and
    // index buffer offset; the index buffer itself is not among them.
    EXPECT_EQ((std::vector<double>{kMTLPrimitiveTypeTriangle, 6, kMTLIndexTypeUInt16, 0}), draws[0].values);
    EXPECT_FALSE(draws[0].ignored);
    EXPECT_EQ(m_Shell.color->texture, pass->GetCalls("setFragmentTexture:atIndex:")[0].object);
    EXPECT_TRUE(pass->IsEnded());
    EXPECT_TRUE(MTLGetValidationMessages().empty());
    blit.Release();
    MetalTestShell::FreeSurface(drawable);
    MetalTestShell::FreeSurface(other);
}

// The process's blit holds six objects once made; its release at exit lets
// go of every one.
TEST_F(MetalReadbackTests, ReleasingTheFinalBlitAtExitLetsGoOfItsObjects)
{
    StartFrame();
    RenderSurfaceMetal* drawable = MetalTestShell::NewSurface(true, 8, 8, kMTLPixelFormatBGRA8Unorm);
    // Baselines are taken first, as other objects may be alive already, and only the differences
    // count. Two functions, two buffers and one pipeline make five of the six objects; the sixth
    // is not counted here.
    const int functions = MTLFunction::GetLiveCount();
    const int buffers = MTLBuffer::GetLiveCount();
    const int pipelines = MTLRenderPipelineState::GetLiveCount();
    ASSERT_TRUE(GetFinalBlitMetal().Create(*m_Device, drawable));
    EXPECT_EQ(functions + 2, MTLFunction::GetLiveCount());
    EXPECT_EQ(buffers + 2, MTLBuffer::GetLiveCount());
    EXPECT_EQ(pipelines + 1, MTLRenderPipelineState::GetLiveCount());
    ReleaseFinalBlitMetal();
    EXPECT_EQ(functions, MTLFunction::GetLiveCount());
    EXPECT_EQ(buffers, MTLBuffer::GetLiveCount());
    EXPECT_EQ(pipelines, MTLRenderPipelineState::GetLiveCount());
    // The accessor still works after the release and gives a blit without a pipeline.
    EXPECT_EQ(nullptr, GetFinalBlitMetal().GetPipeline());
    MetalTestShell::FreeSurface(drawable);
}
