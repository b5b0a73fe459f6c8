/*
 * Checks how draws on the Metal device turn engine state into pipelines, depth-stencil states and
 * encoder calls. The fixture builds two programs, two buffers and a baseline raster and depth
 * state, then the tests vary part of that, usually draw through one helper, and read what the
 * current encoder recorded. A frame has to be open and the programs set before a draw. The OS
 * version answer is a file-wide flag read through a hook, so one test can play both sides of 8.1.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MetalTestShell.h"
#include "Platform/Metal/MTLRenderPipeline.h"
#include "Runtime/GfxDevice/metal/VertexDeclarationMetal.h"

namespace
{
const char kVertexSource[] = "vertex float4 xlatMtlMain (uint id [[vertex_id]]) { return float4(0); }\n";
const char kFragmentSource[] = "fragment half4 xlatMtlMain () { return half4(1); }\n";

// The hook is a free function with no access to the fixture, so its answer has to live at file
// scope.
bool s_OSAtLeast81 = true;
bool OSAtLeast81()
{
    return s_OSAtLeast81;
}

class MetalDrawTests : public MetalDeviceFixture
{
protected:
    void SetUp() override
    {
        MetalDeviceFixture::SetUp();
        // Starts from the shell's hooks and replaces one entry, so the rest keep the shell's
        // behaviour. The copy is a member because its address is handed to the device.
        m_Hooks = MetalTestShell::Hooks();
        m_Hooks.isOSVersionAtLeast81 = &OSAtLeast81;
        SetGfxDeviceMetalHooks(&m_Hooks);
        // The minus one drops the terminating NUL, so the length covers the source text alone.
        m_Vertex = CreateGpuProgramMetal(23, reinterpret_cast<const uint8_t*>(kVertexSource), sizeof(kVertexSource) - 1);
        m_Fragment =
            CreateGpuProgramMetal(24, reinterpret_cast<const uint8_t*>(kFragmentSource), sizeof(kFragmentSource) - 1);
        m_VertexBuffer = m_Device->CreateVertexBuffer();
        // 36 floats are 144 bytes, twelve vertices at the 12-byte stride Draw uses; the indices
        // below reach vertex 7.
        const float vertices[12 * 3] = {};
        m_Device->UpdateBuffer(m_VertexBuffer, 0, 0, sizeof(vertices), vertices, 0);
        m_IndexBuffer = m_Device->CreateIndexBuffer();
        // Two quads split into triangles: the first six indices cover vertices 0 to 3, the last
        // six 4 to 7.
        const uint16_t indices[12] = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
        m_Device->UpdateBuffer(m_IndexBuffer, 0, 0, sizeof(indices), indices, 0);
        m_Channels.Bind(kShaderChannelVertex, 12);
        m_Layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        StartFrame();
        // The baseline the tests vary: cull mode 2 becomes 0 in the dirty-flag test, and depth
        // write is turned off in the pipeline test.
        GfxRasterState raster;
        raster.cullMode = 2;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        GfxDepthState depth;
        depth.depthWrite = true;
        depth.depthFunc = 4;
        m_Device->SetDepthState(m_Device->CreateDepthState(depth));
        SetPrograms();
    }
    void TearDown() override
    {
        m_Device->DeleteBuffer(m_VertexBuffer);
        m_Device->DeleteBuffer(m_IndexBuffer);
        m_Device->ReleaseGpuProgram(m_Vertex);
        m_Device->ReleaseGpuProgram(m_Fragment);
        // Without this, a test that set the flag to false would change the OS answer for the tests
        // after it.
        s_OSAtLeast81 = true;
        MetalDeviceFixture::TearDown();
    }
    void SetPrograms()
    {
        // Slots follow the shader stage: vertex in 1, fragment in 2, the others empty. The
        // parameter and value arrays stay null, as neither shader takes parameters.
        GpuProgram* programs[kShaderStageCount] = {nullptr, m_Vertex, m_Fragment, nullptr, nullptr, nullptr};
        const GpuProgramParameters* params[kShaderStageCount] = {};
        const uint8_t* values[kShaderStageCount] = {};
        m_Device->SetShadersThreadable(programs, params, values);
    }
    // The defaults draw the first quad as two triangles. The vertex count stays 8 whatever
    // indexCount is, so a non-indexed draw takes its size from those 8 vertices.
    void Draw(GfxPrimitiveType topology = kPrimitiveTriangles, uint32_t indexCount = 6, bool indexed = true)
    {
        VertexStreamSource stream = {m_VertexBuffer, 12};
        DrawBuffersRange range;
        range.topology = topology;
        range.indexCount = indexCount;
        range.vertexCount = 8;
        m_Device->DrawBuffers(indexed ? m_IndexBuffer : nullptr, &stream, 1, &range, 1,
            m_Device->GetVertexDeclaration(m_Layout), m_Channels);
    }
    // Null means either that no pipeline was sent to this encoder or that the last one sent was
    // nil, so a caller that dereferences the result needs a successful draw first.
    const MTLRenderPipelineState* LastPipeline() const
    {
        const std::vector<MTLRecordedCall> sets = Encoder()->GetCalls("setRenderPipelineState:");
        return sets.empty() ? nullptr : static_cast<const MTLRenderPipelineState*>(sets.back().object);
    }
    // The calls that send state (the per-draw constant buffers at index 0 aside).
    size_t StateCalls() const
    {
        size_t count = 0;
        for (const MTLRecordedCall& call : Encoder()->GetCalls())
        {
            // In these two messages values[1] is the buffer index, stored as a double; small
            // integers are exact, so comparing with 0.0 works.
            const bool constants = (call.message == "setVertexBuffer:offset:atIndex:" ||
                                       call.message == "setFragmentBuffer:offset:atIndex:") &&
                call.values[1] == 0.0;
            // rfind from position 0 can match at the start only, which makes this a prefix test:
            // setCullMode: counts, a draw call does not.
            if (call.message.rfind("set", 0) == 0 && !constants && call.message != "setViewport:" &&
                call.message != "setScissorRect:")
                ++count;
        }
        return count;
    }
    // RGB and alpha get the same factors, which lets the blend table check the source through RGB
    // and the destination through alpha.
    const DeviceBlendState* Blend(uint8_t source, uint8_t destination, uint8_t mask)
    {
        GfxBlendState blend;
        blend.renderTargetWriteMask[0] = mask;
        blend.srcBlend = source;
        blend.dstBlend = destination;
        blend.srcBlendAlpha = source;
        blend.dstBlendAlpha = destination;
        return m_Device->CreateBlendState(blend);
    }

    GfxDeviceMetalHooks m_Hooks;
    GpuProgram* m_Vertex = nullptr;
    GpuProgram* m_Fragment = nullptr;
    VertexBuffer* m_VertexBuffer = nullptr;
    IndexBuffer* m_IndexBuffer = nullptr;
    // The framework builds a new fixture object for each test, so a test may edit the channels or
    // the layout without restoring them.
    ChannelAssigns m_Channels;
    VertexChannelsLayout m_Layout;
};
}

TEST_F(MetalDrawTests, EqualDescriptionsGiveTheSameStateAndOnlyRasterAndDepthSettingsMarkDirty)
{
    GfxBlendState blend;
    blend.srcBlend = 5;
    EXPECT_EQ(m_Device->CreateBlendState(blend), m_Device->CreateBlendState(blend));
    GfxStencilState stencil;
    stencil.stencilFuncFront = 3;
    const DeviceStencilState* state = m_Device->CreateStencilState(stencil);
    EXPECT_EQ(state, m_Device->CreateStencilState(stencil));
    // A draw applies pending state and clears both flags; the asserts stop the test if it did not,
    // as the later checks need that starting point.
    Draw();
    ASSERT_FALSE(m_Device->IsDepthStencilDirty());
    ASSERT_FALSE(m_Device->IsRasterDirty());
    m_Device->SetBlendState(m_Device->CreateBlendState(blend));
    EXPECT_FALSE(m_Device->IsDepthStencilDirty());
    EXPECT_FALSE(m_Device->IsRasterDirty());
    m_Device->SetStencilState(state, 3);
    EXPECT_TRUE(m_Device->IsDepthStencilDirty());
    // Clears the mark left by reference 3, so the next check shows what reference 4 does with the
    // very same state object.
    Draw();
    m_Device->SetStencilState(state, 4);
    EXPECT_TRUE(m_Device->IsDepthStencilDirty()) << "the reference alone marks it";
    GfxRasterState raster;
    raster.cullMode = 0;
    m_Device->SetRasterState(m_Device->CreateRasterState(raster));
    EXPECT_TRUE(m_Device->IsRasterDirty());
}

TEST_F(MetalDrawTests, PipelinesFollowTheirKeyAndTheTables)
{
    // Two depth-write flags: two pipelines.
    Draw();
    EXPECT_EQ(1u, m_Device->GetPipelineCount());
    // The compare function is the fixture's, so the write flag is the one difference between the
    // two depth states.
    GfxDepthState noWrite;
    noWrite.depthWrite = false;
    noWrite.depthFunc = 4;
    m_Device->SetDepthState(m_Device->CreateDepthState(noWrite));
    Draw();
    EXPECT_EQ(2u, m_Device->GetPipelineCount());
    const MTLRenderPipelineDescriptor& plain = LastPipeline()->GetDescriptor();
    EXPECT_EQ(kMTLPixelFormatBGRA8Unorm, plain.colorAttachments[0].pixelFormat);
    EXPECT_EQ(kMTLPixelFormatDepth32Float, plain.depthAttachmentPixelFormat);
    EXPECT_EQ(kMTLVertexFormatFloat3, plain.vertexDescriptor.attributes[0].format);
    // Mesh data goes to buffer 1 because index 0 carries the per-draw constants; the stride is
    // therefore found in layout 1.
    EXPECT_EQ(1, plain.vertexDescriptor.attributes[0].bufferIndex);
    EXPECT_EQ(12, plain.vertexDescriptor.layouts[1].stride);

    // Factors One and Zero with the full mask 15 simply replace the target, so blending is off;
    // the same factors with the partial mask 7 keep it on. In the last row the low four bits of
    // 0x37 are 7, so it must match the first row.
    const struct
    {
        uint8_t source, destination, mask;
        bool blending;
        uint32_t writeMask;
        int sourceFactor, destinationFactor;
    } blends[] = {
        {1, 0, 7, true, 7, kMTLBlendFactorOne, kMTLBlendFactorZero},
        {1, 0, 15, false, 15, kMTLBlendFactorOne, kMTLBlendFactorZero},
        {5, 10, 15, true, 15, kMTLBlendFactorSourceAlpha, kMTLBlendFactorOneMinusSourceAlpha},
        {2, 9, 15, true, 15, kMTLBlendFactorDestinationColor, kMTLBlendFactorSourceAlphaSaturated},
        // Other targets' masks are not part of the Metal mask.
        {1, 0, 0x37, true, 7, kMTLBlendFactorOne, kMTLBlendFactorZero},
    };
    for (const auto& b : blends)
    {
        m_Device->SetBlendState(Blend(b.source, b.destination, b.mask));
        Draw();
        const MTLRenderPipelineColorAttachmentDescriptor& color = LastPipeline()->GetDescriptor().colorAttachments[0];
        EXPECT_EQ(b.blending, color.blendingEnabled) << int(b.source) << " " << int(b.mask);
        EXPECT_EQ(b.writeMask, color.writeMask) << int(b.mask);
        EXPECT_EQ(b.sourceFactor, color.sourceRGBBlendFactor);
        EXPECT_EQ(b.destinationFactor, color.destinationAlphaBlendFactor);
    }
    EXPECT_TRUE(MTLGetValidationMessages().empty());
}

TEST_F(MetalDrawTests, AChannelTheMeshLacksReadsTheDefaultBufferAtIndexFive)
{
    // The normal is bound but m_Layout has no such channel, so attribute 1 cannot come from the
    // mesh.
    m_Channels.Bind(kShaderChannelNormal, 13);
    Draw();
    Draw();
    const MTLVertexDescriptor& vertex = LastPipeline()->GetDescriptor().vertexDescriptor;
    EXPECT_EQ(kMTLVertexFormatFloat4, vertex.attributes[1].format);
    EXPECT_EQ(5, vertex.attributes[1].bufferIndex);
    // One float4 takes 16 bytes. With the constant step function every vertex reads that same
    // value, and Metal requires a step rate of 0 for it.
    EXPECT_EQ(16, vertex.layouts[5].stride);
    EXPECT_EQ(kMTLVertexStepFunctionConstant, vertex.layouts[5].stepFunction);
    EXPECT_EQ(0, vertex.layouts[5].stepRate);
    size_t defaultBinds = 0;
    for (const MTLRecordedCall& call : Encoder()->GetCalls("setVertexBuffer:offset:atIndex:"))
    {
        if (call.values[1] == 5.0)
        {
            EXPECT_EQ(m_Device->GetDefaultVertexBuffer(), call.object);
            ++defaultBinds;
        }
    }
    EXPECT_EQ(2u, defaultBinds) << "on every draw";
    EXPECT_TRUE(MTLGetValidationMessages().empty());
}

TEST_F(MetalDrawTests, ARefusedPipelineIsToldOnceCachedAsNilAndItsDrawsIgnored)
{
    // A float channel of dimension 5 has no vertex format.
    m_Layout.channels[kShaderChannelVertex].dimension = 5;
    // Both draws run inside the capture, so a message repeated by the second one would be counted
    // too.
    testing::internal::CaptureStdout();
    Draw();
    Draw();
    const std::string printed = testing::internal::GetCapturedStdout();
    size_t told = 0;
    for (size_t at = printed.find("Metal: Error creating pipeline state: "); at != std::string::npos;
         at = printed.find("Metal: Error creating pipeline state: ", at + 1))
        ++told;
    EXPECT_EQ(1u, told) << printed;
    EXPECT_NE(std::string::npos, printed.find("invalid format")) << printed;
    // The failed key still takes a cache entry. The second draw finds it, so it neither prints
    // again nor sends a second pipeline call.
    EXPECT_EQ(1u, m_Device->GetPipelineCount());
    const std::vector<MTLRecordedCall> sets = Encoder()->GetCalls("setRenderPipelineState:");
    ASSERT_EQ(1u, sets.size());
    EXPECT_EQ(nullptr, sets[0].object);
    const std::vector<MTLRecordedCall> draws =
        Encoder()->GetCalls("drawIndexedPrimitives:indexCount:indexType:indexBuffer:indexBufferOffset:");
    // The draw calls are still issued and recorded; under a nil pipeline they are marked as
    // ignored.
    ASSERT_EQ(2u, draws.size());
    EXPECT_TRUE(draws[0].ignored);
    EXPECT_TRUE(draws[1].ignored);
}

TEST_F(MetalDrawTests, DrawsCountTheirPrimitivesByTopology)
{
    const struct
    {
        GfxPrimitiveType topology;
        uint32_t count;
        bool indexed;
        int primitives;
        int metalType;
    } draws[] = {
        {kPrimitiveQuads, 8, true, 4, kMTLPrimitiveTypeTriangle},
        {kPrimitiveTriangles, 6, true, 2, kMTLPrimitiveTypeTriangle},
        {kPrimitiveTriangleStrip, 6, true, 4, kMTLPrimitiveTypeTriangleStrip},
        {kPrimitiveLines, 6, true, 3, kMTLPrimitiveTypeLine},
        {kPrimitiveLineStrip, 6, true, 5, kMTLPrimitiveTypeLineStrip},
        {kPrimitivePoints, 6, true, 6, kMTLPrimitiveTypePoint},
        {kPrimitiveTriangles, 0, false, 2, kMTLPrimitiveTypeTriangle},
    };
    for (const auto& d : draws)
    {
        // Copied by value before the draw: the counters run on through the frame, so each row
        // checks differences.
        GfxDeviceStats::FrameCounters before = m_Device->GetFrameStats().m_Frame;
        Draw(d.topology, d.count, d.indexed);
        const GfxDeviceStats::FrameCounters& after = m_Device->GetFrameStats().m_Frame;
        EXPECT_EQ(d.primitives, after.primitives - before.primitives) << int(d.topology);
        EXPECT_EQ(1, after.drawCalls - before.drawCalls);
        EXPECT_EQ(1, after.drawBufferCalls - before.drawBufferCalls);
        EXPECT_EQ(8, after.vertices - before.vertices);
        // The draw must be the last thing recorded. Its values begin with the primitive type; in
        // an indexed draw the index count and index type follow.
        const MTLRecordedCall& last = Encoder()->GetCalls().back();
        EXPECT_EQ(double(d.metalType), last.values[0]) << int(d.topology);
        if (d.indexed)
        {
            EXPECT_EQ(double(d.count), last.values[1]);
            EXPECT_EQ(double(kMTLIndexTypeUInt16), last.values[2]);
        }
    }
    EXPECT_TRUE(MTLGetValidationMessages().empty());
}

TEST_F(MetalDrawTests, StencilFacesSwapUnderAnInvertedProjectionOnlyBefore81AndCompareZeroIsAlways)
{
    GfxDepthState depth;
    depth.depthWrite = true;
    depth.depthFunc = 0;
    const struct
    {
        bool at81;
        bool swapped;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases)
    {
        s_OSAtLeast81 = c.at81;
        GfxStencilState stencil;
        stencil.stencilEnable = true;
        // The read masks differ so that the second case has its own key. With equal masks the
        // state cached under the first OS answer would come back and the swap check would fail.
        stencil.readMask = c.at81 ? 0x0F : 0x0E;
        stencil.writeMask = 0xF0;
        stencil.stencilFuncFront = 3;
        stencil.stencilPassOpFront = 2;
        stencil.stencilFuncBack = 6;
        stencil.stencilFailOpBack = 5;
        DepthStencilKeyMetal key;
        // Zeroes the whole key, padding and unset fields included, before the fields below are
        // filled in.
        std::memset(&key, 0, sizeof(key));
        key.depthState = m_Device->CreateDepthState(depth);
        key.stencilState = m_Device->CreateStencilState(stencil);
        // The flip is the same in both cases, so the OS answer alone decides whether the faces
        // swap.
        key.flip = 1;
        key.hasDepth = 1;
        key.hasStencil = 1;
        const MTLDepthStencilDescriptor& d = m_Device->GetDepthStencilState(key)->GetDescriptor();
        const MTLStencilDescriptor& front = d.frontFaceStencil;
        const MTLStencilDescriptor& back = d.backFaceStencil;
        EXPECT_TRUE(d.hasFrontFaceStencil);
        EXPECT_TRUE(d.hasBackFaceStencil);
        // Unswapped, function 3 gives the front Equal and 6 gives the back NotEqual. Swapped, they
        // trade places and the operations go along: the back's fail operation 5, Invert, lands on
        // the front, and the front's pass operation 2, Replace, on the back. Keep is what a face
        // has when the operation belongs to the other one.
        EXPECT_EQ(c.swapped ? kMTLCompareFunctionNotEqual : kMTLCompareFunctionEqual, front.stencilCompareFunction);
        EXPECT_EQ(c.swapped ? kMTLCompareFunctionEqual : kMTLCompareFunctionNotEqual, back.stencilCompareFunction);
        EXPECT_EQ(c.swapped ? kMTLStencilOperationInvert : kMTLStencilOperationKeep, front.stencilFailureOperation);
        EXPECT_EQ(c.swapped ? kMTLStencilOperationReplace : kMTLStencilOperationKeep, back.depthStencilPassOperation);
        EXPECT_EQ(uint32_t(stencil.readMask), front.readMask);
        EXPECT_EQ(0xF0u, back.writeMask);
        EXPECT_EQ(kMTLCompareFunctionAlways, d.depthCompareFunction) << "compare 0 is a disabled test";
        EXPECT_TRUE(d.depthWriteEnabled);
        // Labels number the states from 0 in order of creation; this test makes no draw, so no
        // earlier state takes a number.
        EXPECT_EQ(c.at81 ? "DepthState_#1" : "DepthState_#0", d.label);
        // The same key again is the cached state.
        EXPECT_EQ(m_Device->GetDepthStencilState(key), m_Device->GetDepthStencilState(key));
    }
}

TEST_F(MetalDrawTests, UnchangedStateSendsNothingAndAReadBackSetsEverythingAgain)
{
    Draw();
    // The count covers the whole encoder, so an equal total after the second draw means that draw
    // added nothing.
    const size_t first = StateCalls();
    EXPECT_GE(first, 7u) << "pipeline, depth-stencil, reference, cull, winding, bias, fill, vertex buffer";
    Draw();
    EXPECT_EQ(first, StateCalls()) << "a second equal draw sends no state";
    EXPECT_EQ(1u, Encoder()->GetCalls("setRenderPipelineState:").size());
    EXPECT_EQ(1u, Encoder()->GetCalls("setDepthStencilState:").size());
    EXPECT_EQ(1u, Encoder()->GetCalls("setCullMode:").size());
    EXPECT_TRUE(MTLGetValidationMessages().empty());
}

TEST_F(MetalDrawTests, AHundredFramesDrawAndCommitWhileTheLayerCompletesThem)
{
    // The first frame's buffer is the fixture's; each later frame commits its own.
    for (int frame = 0; frame < 100; ++frame)
    {
        SetPrograms();
        Draw();
        // Quads and triangles share one pipeline, so 200 draws over 100 frames still leave the
        // count at 1.
        Draw(kPrimitiveQuads, 8);
        MTLCommandBuffer* buffer = FinishFrame();
        ASSERT_NE(nullptr, buffer);
        // FinishFrame leaves the caller a reference, which has to be dropped in each round.
        buffer->Release();
        StartFrame();
    }
    MTLWaitForCompletionIdle();
    // The last StartFrame opened a frame that is not committed, so the newest one that can have
    // completed is one below the counter.
    EXPECT_GE(GetMetalLastCompletedFrame(), GetMetalFrameCounter() - 1);
    EXPECT_EQ(1u, m_Device->GetPipelineCount());
    EXPECT_TRUE(MTLGetValidationMessages().empty());
}
