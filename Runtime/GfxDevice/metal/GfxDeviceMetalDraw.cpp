/*
 * Turns the engine's render state into Metal state objects and submits draws. DrawBuffers gathers
 * programs, blend state, vertex layout and target formats into a key, gets the pipeline from a
 * cache, and lets BeforeDrawCall begin the pass and bind constants. It then sends the pipeline,
 * depth-stencil, raster, texture and vertex buffer state that changed, and issues one draw per
 * range. The members that remember what was sent mirror a single encoder, so they must be reset
 * when another one begins, or needed state would be left out.
 */
#include <algorithm>
#include <cstring>

#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLCommandEncoder.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLLibrary.h"
#include "Platform/Metal/MTLRenderPipeline.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/VertexDeclarationMetal.h"

// Programs, pipeline and depth-stencil states, and draw submission.

namespace
{
// Engine values to Metal's, by the engine's numbering.
const int kBlendFactors[] = {kMTLBlendFactorZero, kMTLBlendFactorOne, kMTLBlendFactorDestinationColor,
    kMTLBlendFactorSourceColor, kMTLBlendFactorOneMinusDestinationColor, kMTLBlendFactorSourceAlpha,
    kMTLBlendFactorOneMinusSourceColor, kMTLBlendFactorDestinationAlpha, kMTLBlendFactorOneMinusDestinationAlpha,
    kMTLBlendFactorSourceAlphaSaturated, kMTLBlendFactorOneMinusSourceAlpha};
const int kBlendOperations[] = {kMTLBlendOperationAdd, kMTLBlendOperationSubtract,
    kMTLBlendOperationReverseSubtract, kMTLBlendOperationMin, kMTLBlendOperationMax};
// 0 is a disabled test, which always passes.
const int kCompareFunctions[] = {kMTLCompareFunctionAlways, kMTLCompareFunctionNever, kMTLCompareFunctionLess,
    kMTLCompareFunctionEqual, kMTLCompareFunctionLessEqual, kMTLCompareFunctionGreater, kMTLCompareFunctionNotEqual,
    kMTLCompareFunctionGreaterEqual, kMTLCompareFunctionAlways};
const int kStencilOperations[] = {kMTLStencilOperationKeep, kMTLStencilOperationZero, kMTLStencilOperationReplace,
    kMTLStencilOperationIncrementClamp, kMTLStencilOperationDecrementClamp, kMTLStencilOperationInvert,
    kMTLStencilOperationIncrementWrap, kMTLStencilOperationDecrementWrap};
// Engine cull mode 0 disables culling, 1 culls front faces and 2 culls back faces.
const int kCullModes[] = {kMTLCullModeNone, kMTLCullModeFront, kMTLCullModeBack};
// Metal has no quad primitive, so the third entry, quads, maps to a plain triangle list.
const int kPrimitiveTypes[] = {kMTLPrimitiveTypeTriangle, kMTLPrimitiveTypeTriangleStrip, kMTLPrimitiveTypeTriangle,
    kMTLPrimitiveTypeLine, kMTLPrimitiveTypeLineStrip, kMTLPrimitiveTypePoint};

// A value from shader or scene data outside its table reads as the first entry.
template<size_t N>
int Lookup(const int (&table)[N], int value)
{
    return value >= 0 && size_t(value) < N ? table[value] : table[0];
}

// Bits 12 to 27 of a target map stand for the generic attributes 0 to 15.
constexpr int kFirstGenericAttribute = 12;
constexpr int kGenericAttributeCount = 16;
// Streams 0 to 3 come from the caller; 4 is a made-up stream for attributes the mesh does not
// have.
constexpr int kDefaultStream = 4;
// Stream s is bound at vertex buffer index s + 1, so stream 4 lands at 5 and index 0 is left free
// of streams.
constexpr int kDefaultStreamIndex = 5;
// Must equal the second dimension of m_BoundTextures, which the texture loop walks.
constexpr int kTextureUnitCount = 32;

const GpuProgramMetal* AsMetalProgram(const GpuProgram* program)
{
    return dynamic_cast<const GpuProgramMetal*>(program);
}

// 0 is Metal's invalid pixel format and stands for an absent attachment in the keys.
int PixelFormatOf(const MTLTexture* texture)
{
    return texture != nullptr ? texture->GetPixelFormat() : 0;
}

// Metal numbers the formats of one component type consecutively, so the dimension can be added to
// the first: a float channel of dimension 3 gives Float + 2, which is Float3. Half and byte
// formats start at two components here, so a dimension of 1 falls through to the invalid format.
// Colours are four normalized bytes whatever the dimension says.
int VertexFormat(const ChannelInfo& channel)
{
    switch (channel.format)
    {
    case kChannelFormatFloat:
        if (channel.dimension >= 1 && channel.dimension <= 4)
            return kMTLVertexFormatFloat + channel.dimension - 1;
        break;
    case kChannelFormatFloat16:
        if (channel.dimension >= 2 && channel.dimension <= 4)
            return kMTLVertexFormatHalf2 + channel.dimension - 2;
        break;
    case kChannelFormatColor: return kMTLVertexFormatUChar4Normalized;
    case kChannelFormatByte:
        if (channel.dimension >= 2 && channel.dimension <= 4)
            return kMTLVertexFormatUChar2 + channel.dimension - 2;
        break;
    default: break;
    }
    return kMTLVertexFormatInvalid;
}

int PrimitiveCount(int type, int count)
{
    // Counts whole primitives for the statistics. Ten quad vertices give 10 / 4 * 2 = 4 triangles,
    // the division dropping the incomplete quad. A strip of one vertex would give -1, which the
    // final clamp turns into 0.
    int primitives = 0;
    switch (type)
    {
    case kPrimitiveTriangles: primitives = count / 3; break;
    case kPrimitiveTriangleStrip: primitives = count - 2; break;
    case kPrimitiveQuads: primitives = count / 4 * 2; break;
    case kPrimitiveLines: primitives = count / 2; break;
    case kPrimitiveLineStrip: primitives = count - 1; break;
    case kPrimitivePoints: primitives = count; break;
    default: break;
    }
    return std::max(primitives, 0);
}

const RenderSurfaceMetal* UsableDepthSurface(const RenderSurfaceBase* surface)
{
    // A surface flagged as empty counts as no depth target, so its formats read as 0 in the keys.
    return surface != nullptr && (surface->flags & kSurfaceEmpty) == 0 ? AsMetalSurface(surface) : nullptr;
}
}

GpuProgram* GfxDeviceMetal::CreateGpuProgram(int programType, const uint8_t* source, size_t size,
    CreateGpuProgramOutput&)
{
    // Other program types yield null, so the caller has to expect that.
    if (programType == 23 || programType == 24)
        return CreateGpuProgramMetal(programType, source, size);
    return nullptr;
}

void GfxDeviceMetal::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (GpuProgramMetal* metal = dynamic_cast<GpuProgramMetal*>(program))
        metal->SetLabel(name);
}

MTLRenderPipelineState* GfxDeviceMetal::GetPipelineState(const PipelineKeyMetal& key)
{
    auto found = m_Pipelines.find(key);
    if (found != m_Pipelines.end())
        return found->second;
    MTLRenderPipelineDescriptor descriptor;
    descriptor.depthAttachmentPixelFormat = key.depthFormat;
    descriptor.stencilAttachmentPixelFormat = key.stencilFormat;
    descriptor.sampleCount = key.sampleCount;
    // The count comes from the targets set now, not from the key, so the key must have been built
    // from the same setup.
    const int colorCount = std::clamp(GetMetalFrameState().setup.colorCount, 0, int(kMaxSupportedRenderTargets));
    for (int i = 0; i < colorCount; ++i)
    {
        MTLRenderPipelineColorAttachmentDescriptor& color = descriptor.colorAttachments[i];
        color.pixelFormat = key.colorFormats[i];
        // The attachment then keeps the descriptor's defaults; format 0 marks a slot without a
        // usable surface.
        if (key.blendState == nullptr || color.pixelFormat == 0)
            continue;
        const GfxBlendState& blend = key.blendState->sourceState;
        // Every attachment takes target 0's mask: a value above 15 has no
        // meaning as a Metal write mask.
        const uint32_t writeMask = blend.renderTargetWriteMask[0] & 0xFu;
        // Factors 1 and 0 are One and Zero in kBlendFactors and operation 0 is Add, so the result
        // is simply the source colour.
        const bool identity = blend.srcBlend == 1 && blend.dstBlend == 0 && blend.srcBlendAlpha == 1 &&
            blend.dstBlendAlpha == 0 && blend.blendOp == 0 && blend.blendOpAlpha == 0;
        // Blending stays off only when it would change nothing and all channels are written. An
        // identity blend with mask 7 still turns it on, because the write mask is set further
        // down, past the early continue. One and Zero then leave the colour as it was while the
        // mask drops one channel.
        color.blendingEnabled = !(identity && writeMask == kMTLColorWriteMaskAll);
        if (!color.blendingEnabled)
            continue;
        color.rgbBlendOperation = Lookup(kBlendOperations, blend.blendOp);
        color.alphaBlendOperation = Lookup(kBlendOperations, blend.blendOpAlpha);
        color.sourceRGBBlendFactor = Lookup(kBlendFactors, blend.srcBlend);
        color.destinationRGBBlendFactor = Lookup(kBlendFactors, blend.dstBlend);
        color.sourceAlphaBlendFactor = Lookup(kBlendFactors, blend.srcBlendAlpha);
        color.destinationAlphaBlendFactor = Lookup(kBlendFactors, blend.dstBlendAlpha);
        color.writeMask = writeMask;
    }
    descriptor.vertexFunction = key.vertexProgram != nullptr ? key.vertexProgram->GetFunction() : nullptr;
    descriptor.fragmentFunction = key.fragmentProgram != nullptr ? key.fragmentProgram->GetFunction() : nullptr;
    // The pipeline carries the fragment program's label, so it can be recognised in Metal's tools.
    if (key.fragmentProgram != nullptr && key.fragmentProgram->GetLabel() != nullptr)
        descriptor.label = key.fragmentProgram->GetLabel();
    bool usedStreams[kDefaultStream + 1] = {};
    // The declaration is dereferenced unchecked; DrawBuffers returns early when it has none.
    const VertexChannelsLayout& layout = key.declaration->layout;
    ChannelInfo defaultChannel;
    // Unpacks the device's default channel word into a ChannelInfo, so that a missing attribute
    // can go through the same steps as a present one.
    std::memcpy(&defaultChannel, &m_DefaultChannelWord, sizeof(defaultChannel));
    for (int k = 0; k < kGenericAttributeCount; ++k)
    {
        // A mask of 0x5000 has bits 12 and 14 set and so describes attributes 0 and 2.
        if ((key.componentMask & (1u << (kFirstGenericAttribute + k))) == 0)
            continue;
        // The channel may be negative or name one the mesh lacks. The test below must agree with
        // NeedsDefaultStream; otherwise the pipeline could read the default stream without
        // DrawBuffers having bound its buffer.
        const int channel = key.channels[kFirstGenericAttribute + k];
        const bool present =
            channel >= 0 && channel < kShaderChannelCount && layout.channels[channel].dimension != 0;
        const ChannelInfo& info = present ? layout.channels[channel] : defaultChannel;
        // Stream numbers of 4 and above all collapse into the default stream, which also keeps the
        // index inside usedStreams.
        const int stream = std::min(int(info.stream), kDefaultStream);
        descriptor.vertexDescriptor.SetAttribute(k, VertexFormat(info), info.offset, stream + 1);
        usedStreams[stream] = true;
    }
    for (int s = 0; s < kDefaultStream; ++s)
    {
        // A layout is set only for streams that an attribute reads and that have a stride.
        if (key.strides[s] != 0 && usedStreams[s])
            descriptor.vertexDescriptor.SetLayout(s + 1, key.strides[s], kMTLVertexStepFunctionPerVertex, 1);
    }
    // With a constant step function and rate 0, all vertices read the same element, so one default
    // value serves a mesh of any size.
    if (usedStreams[kDefaultStream])
        descriptor.vertexDescriptor.SetLayout(kDefaultStreamIndex, 16, kMTLVertexStepFunctionConstant, 0);
    MTLError* error = nullptr;
    MTLDevice* device = GetMetalFrameState().device;
    MTLRenderPipelineState* pipeline = device != nullptr ? device->NewRenderPipelineState(descriptor, &error) : nullptr;
    if (error != nullptr)
    {
        const char* description = error->GetLocalizedDescription();
        const char* reason = error->GetLocalizedFailureReason();
        // A null string must not reach %s, so missing texts are printed as empty.
        ConsolePrintf("Metal: Error creating pipeline state: %s\n%s\n", description != nullptr ? description : "",
            reason != nullptr ? reason : "");
        MTLRelease(error);
    }
    // A null result is stored too, which keeps a failing combination from being built and logged
    // again on each draw.
    m_Pipelines.emplace(key, pipeline);
    return pipeline;
}

MTLDepthStencilState* GfxDeviceMetal::GetDepthStencilState(const DepthStencilKeyMetal& key)
{
    auto found = m_DepthStencilStates.find(key);
    if (found != m_DepthStencilStates.end())
        return found->second;
    MTLDepthStencilDescriptor descriptor;
    MTLStencilDescriptor front;
    MTLStencilDescriptor back;
    bool hasFront = false;
    bool hasBack = false;
    // Without a stencil attachment both faces stay absent, whatever the stencil state asks for.
    if (key.stencilState != nullptr && key.hasStencil)
    {
        const GfxStencilState& stencil = key.stencilState->sourceState;
        // The two faces have their own functions and operations but share one read mask and one
        // write mask.
        auto fill = [&stencil](MTLStencilDescriptor& face, int compare, int pass, int fail, int depthFail) {
            face.stencilCompareFunction = Lookup(kCompareFunctions, compare);
            face.depthStencilPassOperation = Lookup(kStencilOperations, pass);
            face.stencilFailureOperation = Lookup(kStencilOperations, fail);
            face.depthFailureOperation = Lookup(kStencilOperations, depthFail);
            face.readMask = stencil.readMask;
            face.writeMask = stencil.writeMask;
        };
        // Function 0 is a disabled test, so that face gets no stencil descriptor at all.
        hasFront = stencil.stencilFuncFront != 0;
        hasBack = stencil.stencilFuncBack != 0;
        if (hasFront)
            fill(front, stencil.stencilFuncFront, stencil.stencilPassOpFront, stencil.stencilFailOpFront,
                stencil.stencilZFailOpFront);
        if (hasBack)
            fill(back, stencil.stencilFuncBack, stencil.stencilPassOpBack, stencil.stencilFailOpBack,
                stencil.stencilZFailOpBack);
    }
    if (key.depthState != nullptr)
    {
        descriptor.depthCompareFunction = Lookup(kCompareFunctions, key.depthState->sourceState.depthFunc);
        // Depth writes need a depth attachment as well as a state that asks for them.
        descriptor.depthWriteEnabled = key.hasDepth != 0 && key.depthState->sourceState.depthWrite;
    }
    auto later = GetGfxDeviceMetalHooks().isOSVersionAtLeast81;
    // Before 8.1 an inverted projection flips which side the GPU calls front.
    const bool swap = key.flip != 0 && later != nullptr && !later();
    // The flags are swapped along with the descriptors. If only the front test is in use and swap
    // is set, the back face gets both the flag and the front values. Without the version hook
    // nothing is swapped.
    descriptor.hasFrontFaceStencil = swap ? hasBack : hasFront;
    descriptor.frontFaceStencil = swap ? back : front;
    descriptor.hasBackFaceStencil = swap ? hasFront : hasBack;
    descriptor.backFaceStencil = swap ? front : back;
    char label[32];
    // The running counter gives each created state its own name, starting at DepthState_#0.
    std::snprintf(label, sizeof(label), "DepthState_#%i", m_DepthStencilCount++);
    descriptor.label = label;
    MTLDevice* device = GetMetalFrameState().device;
    MTLDepthStencilState* state = device != nullptr ? device->NewDepthStencilState(descriptor) : nullptr;
    m_DepthStencilStates.emplace(key, state);
    return state;
}

bool GfxDeviceMetal::NeedsDefaultStream(const VertexDeclaration& declaration, const ChannelAssigns& channels) const
{
    // One used attribute without a mesh channel is enough, so the search stops at the first.
    for (int k = 0; k < kGenericAttributeCount; ++k)
    {
        if ((channels.targetMap & (1u << (kFirstGenericAttribute + k))) == 0)
            continue;
        const int channel = channels.channels[kFirstGenericAttribute + k];
        if (channel < 0 || channel >= kShaderChannelCount || declaration.layout.channels[channel].dimension == 0)
            return true;
    }
    return false;
}

void GfxDeviceMetal::DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int streamCount,
    const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, const ChannelAssigns& channels)
{
    if (declaration == nullptr)
        return;
    MetalFrameState& state = GetMetalFrameState();
    const RenderTargetSetup& setup = state.setup;
    const RenderSurfaceMetal* depth = UsableDepthSurface(setup.depth);
    const int depthFormat = depth != nullptr ? PixelFormatOf(depth->texture) : 0;
    const int stencilFormat = depth != nullptr ? PixelFormatOf(depth->secondTexture) : 0;
    // The key's strides and the bound-buffer arrays hold four entries, so further streams are
    // ignored.
    streamCount = std::clamp(streamCount, 0, kDefaultStream);

    PipelineKeyMetal key;
    // The key is compared by its bytes, so padding and unset formats must be zero too; leftover
    // stack bytes would make equal states miss the cache.
    std::memset(&key, 0, sizeof(key));
    // Stage 1 holds the vertex program and stage 2 the fragment program.
    key.vertexProgram = AsMetalProgram(m_Programs[1]);
    key.fragmentProgram = AsMetalProgram(m_Programs[2]);
    key.declaration = declaration;
    key.blendState = m_BlendState;
    key.componentMask = channels.targetMap;
    key.channelMask = channels.sourceMap;
    std::memcpy(key.channels, channels.channels, sizeof(key.channels));
    for (int s = 0; s < streamCount; ++s)
        key.strides[s] = uint8_t(streams[s].stride);
    const int colorCount = std::clamp(setup.colorCount, 0, int(kMaxSupportedRenderTargets));
    // Slots that are empty or past the count keep format 0.
    for (int i = 0; i < colorCount; ++i)
    {
        const RenderSurfaceMetal* color = AsMetalSurface(setup.color[i]);
        if (color != nullptr && (color->flags & kSurfaceEmpty) == 0)
            key.colorFormats[i] = PixelFormatOf(color->texture);
    }
    key.depthFormat = depthFormat;
    key.stencilFormat = stencilFormat;
    // Colour 0's samples; a depth-only pass has its depth texture's.
    const RenderSurfaceMetal* color0 = colorCount > 0 ? AsMetalSurface(setup.color[0]) : nullptr;
    const MTLTexture* sampled = color0 != nullptr && color0->texture != nullptr ? color0->texture
        : depth != nullptr                                                     ? depth->texture
                                                                               : nullptr;
    // Falls back to one sample when neither colour 0 nor the depth surface supplies a texture.
    key.sampleCount = sampled != nullptr ? sampled->GetSampleCount() : 1;
    key.depthWrite = depthFormat != 0 && m_DepthState != nullptr && m_DepthState->sourceState.depthWrite ? 1 : 0;
    key.hasStencil = stencilFormat != 0 ? 1 : 0;
    const bool needsDefault = NeedsDefaultStream(*declaration, channels);
    key.needsDefaultStream = needsDefault ? 1 : 0;

    MTLRenderPipelineState* pipeline = GetPipelineState(key);
    // This may begin the pass, so the encoder is read from the frame state only afterwards. It
    // also writes the matrices and binds the constants for this draw.
    BeforeDrawCall();
    MTLRenderCommandEncoder* encoder = state.encoder;
    if (encoder == nullptr)
        return;
    // The separate flag is needed because a failed pipeline is cached as null: the null pointer
    // alone could not tell "nothing sent yet" from "null was sent".
    if (!m_HasCurrentPipeline || pipeline != m_CurrentPipeline)
    {
        m_CurrentPipeline = pipeline;
        m_HasCurrentPipeline = true;
        encoder->SetRenderPipelineState(pipeline);
    }
    if (m_DepthStencilDirty)
    {
        m_DepthStencilDirty = false;
        DepthStencilKeyMetal dsKey;
        std::memset(&dsKey, 0, sizeof(dsKey));
        dsKey.depthState = m_DepthState;
        dsKey.stencilState = m_StencilState;
        dsKey.flip = GetInvertProjectionMatrix() ? 1 : 0;
        // The state depends on the targets' formats as well as on the engine's states, so a change
        // of targets has to set the dirty flag too.
        dsKey.hasDepth = depthFormat != 0 ? 1 : 0;
        dsKey.hasStencil = stencilFormat != 0 ? 1 : 0;
        MTLDepthStencilState* depthStencil = GetDepthStencilState(dsKey);
        if (dsKey.hasDepth)
            encoder->SetDepthStencilState(depthStencil);
        // The reference starts at -1, meaning none was set, and is sent as 0 then.
        encoder->SetStencilReferenceValue(uint32_t(std::max(m_StencilRef, 0)));
    }
    // The flag stays set while there is no raster state, so the first draw that has one sends it.
    if (m_RasterDirty && m_RasterState != nullptr)
    {
        m_RasterDirty = false;
        const GfxRasterState& raster = m_RasterState->sourceState;
        // A forced cull mode of -1 means that nothing is forced and the raster state decides.
        const int cull = GetForceCullMode() != -1 ? GetForceCullMode() : raster.cullMode;
        encoder->SetCullMode(Lookup(kCullModes, cull));
        // With neither m_InvertWinding nor the user backface mode set, the inner comparison is
        // true and the winding is counter-clockwise exactly when the projection is inverted.
        // Setting one of the two reverses that, and setting both cancels out. Without culling the
        // winding stays clockwise.
        const bool counterClockwise =
            cull != 0 && ((m_InvertWinding == GetUserBackfaceMode()) == GetInvertProjectionMatrix());
        encoder->SetFrontFacingWinding(counterClockwise ? kMTLWindingCounterClockwise : kMTLWindingClockwise);
        // The raster state's own bias and the global one add up; the final 0 leaves the sum
        // unclamped.
        encoder->SetDepthBias(float(raster.depthBias) + GetGlobalDepthBias(),
            raster.slopeScaledDepthBias + GetGlobalSlopeDepthBias(), 0.0f);
        encoder->SetTriangleFillMode(m_FillMode);
    }
    if (m_TexturesDirty)
    {
        // Sends all recorded textures again, using the unit number for the sampler as well.
        // TextureID(-1) marks a slot with nothing bound.
        for (int stage = 0; stage < kShaderStageCount; ++stage)
        {
            for (int unit = 0; unit < kTextureUnitCount; ++unit)
            {
                if (m_BoundTextures[stage][unit] != TextureID(-1))
                    BindTextureMetal(stage, unit, unit, m_BoundTextures[stage][unit]);
            }
        }
        m_TexturesDirty = false;
    }

    const BufferMetalData* indexData = indices != nullptr ? dynamic_cast<const BufferMetalData*>(indices) : nullptr;
    GfxDeviceStats::FrameCounters& stats = m_Stats.m_Frame;
    // No non-negative base vertex equals -1, so the first range goes through the stream check
    // below; later ranges do so only when their base differs from the one before.
    int64_t previousBaseVertex = -1;
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        if (int64_t(range.baseVertex) != previousBaseVertex)
        {
            previousBaseVertex = range.baseVertex;
            for (int s = 0; s < streamCount; ++s)
            {
                const BufferMetalData* data =
                    streams[s].buffer != nullptr ? dynamic_cast<const BufferMetalData*>(streams[s].buffer) : nullptr;
                MTLBuffer* buffer = data != nullptr ? data->GetCurrentBuffer() : nullptr;
                // The draw calls take no base vertex, so it is folded into the buffer offset: a
                // stride of 24 and a base of 100 start the stream at byte 2400.
                const int offset = int(streams[s].stride * range.baseVertex);
                // The arrays outlive this call, so a following draw from the same buffers at the
                // same offsets sends nothing.
                if (buffer != m_BoundVertexBuffers[s] || offset != m_BoundVertexOffsets[s])
                {
                    encoder->SetVertexBuffer(buffer, size_t(offset), s + 1);
                    m_BoundVertexBuffers[s] = buffer;
                    m_BoundVertexOffsets[s] = offset;
                }
            }
        }
        // Bound for each range without tracking; the pipeline reads it at this index for the
        // attributes the mesh lacks.
        if (needsDefault)
            encoder->SetVertexBuffer(m_DefaultVertexBuffer, 0, kDefaultStreamIndex);
        const int primitive = Lookup(kPrimitiveTypes, int(range.topology));
        // Indices are 16-bit and firstIndexByte is already a byte offset. They count from the base
        // vertex, because the stream offsets have moved there.
        if (indexData != nullptr)
            encoder->DrawIndexedPrimitives(
                primitive, range.indexCount, kMTLIndexTypeUInt16, indexData->GetCurrentBuffer(), range.firstIndexByte);
        else
            encoder->DrawPrimitives(primitive, range.firstVertex, range.vertexCount);
        const int count = indexData != nullptr ? int(range.indexCount) : int(range.vertexCount);
        const int primitives = PrimitiveCount(int(range.topology), count);
        ++stats.drawCalls;
        stats.primitives += primitives;
        stats.primitivesSecond += primitives;
        stats.vertices += int(range.vertexCount);
        // Counted on the first range, so a call without ranges does not add to it.
        if (r == 0)
            ++stats.drawBufferCalls;
    }
}
