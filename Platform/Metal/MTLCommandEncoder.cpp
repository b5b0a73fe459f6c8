/*
 * Stores the messages sent to an encoder as a list of calls, and applies a pass's clears, resolves
 * and texture copies directly to texture memory on the CPU. Record is the gate the setters, draws
 * and blits go through: it refuses calls after the end of encoding and has the command buffer keep
 * the named object. A render encoder clears its attachments on construction, then remembers the
 * pipeline and vertex buffers from its setters so that a later draw can be checked against them.
 * EndEncoding records itself, closes the gate and lets the subclass run its resolves.
 */
#include "Platform/Metal/MTLCommandEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLRenderPipeline.h"
#include "Platform/Metal/MTLSamplerState.h"

namespace
{
std::atomic<int> s_LiveSamplers{0};

uint8_t UnormByte(double value)
{
    // Out-of-range values clamp to the ends, and lround takes halves away from zero: 0.5 gives
    // 127.5, stored as 128.
    return uint8_t(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

// IEEE half from float, rounded to nearest, for clear colours.
uint16_t HalfFromFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    // Rebiases the exponent from float's 127 to half's 15: for 1.0 the stored 127 becomes 15, and
    // the result is 0x3C00.
    const int exponent = int((bits >> 23) & 0xFF) - 127 + 15;
    uint32_t mantissa = bits & 0x7FFFFFu;
    // Below 2^-14 in magnitude, too small for a normal half: the result is a zero that keeps the
    // sign.
    if (exponent <= 0)
        return uint16_t(sign);
    if (exponent >= 31)
        return uint16_t(sign | 0x7C00u);
    // Adds half of the lowest kept bit, since the shift below drops 13 bits. A carry into bit 23
    // raises the exponent by one and leaves a zero mantissa: 65520 has mantissa 0x7FF000, carries,
    // and reaches exponent 31, which is infinity, 0x7C00.
    mantissa += 0x1000u;
    if (mantissa & 0x800000u)
        return uint16_t(sign | (uint32_t(exponent + 1) << 10));
    return uint16_t(sign | (uint32_t(exponent) << 10) | (mantissa >> 13));
}

// The bytes of one texel of `pixelFormat` holding the clear colour; 0 bytes
// for a format whose clears the layer does not write.
size_t ClearColorTexel(int pixelFormat, const double color[4], uint8_t texel[16])
{
    switch (pixelFormat)
    {
    case kMTLPixelFormatRGBA8Unorm:
    case kMTLPixelFormatRGBA8Unorm_sRGB:
        for (int i = 0; i < 4; ++i)
            texel[i] = UnormByte(color[i]);
        return 4;
    case kMTLPixelFormatBGRA8Unorm:
    case kMTLPixelFormatBGRA8Unorm_sRGB:
        texel[0] = UnormByte(color[2]);
        texel[1] = UnormByte(color[1]);
        texel[2] = UnormByte(color[0]);
        texel[3] = UnormByte(color[3]);
        return 4;
    case kMTLPixelFormatRGBA16Float:
        for (int i = 0; i < 4; ++i)
        {
            const uint16_t half = HalfFromFloat(float(color[i]));
            std::memcpy(texel + 2 * i, &half, 2);
        }
        return 8;
    case kMTLPixelFormatRGBA32Float:
        for (int i = 0; i < 4; ++i)
        {
            const float channel = float(color[i]);
            std::memcpy(texel + 4 * i, &channel, 4);
        }
        return 16;
    default: return 0;
    }
}

void FillAttachment(const MTLRenderPassAttachmentDescriptor& attachment, const uint8_t* texel, size_t bytes)
{
    if (bytes != 0)
        attachment.texture->FillWithTexel(texel, bytes, attachment.level, attachment.slice);
}
}

void MTLCommandEncoder::EndEncoding()
{
    if (m_Ended)
        return;
    // Recorded before m_Ended is set, since Record would refuse the message afterwards. The early
    // return above keeps the resolves in OnEndEncoding from running twice.
    Record("endEncoding", nullptr, {});
    m_Ended = true;
    OnEndEncoding();
}

std::vector<MTLRecordedCall> MTLCommandEncoder::GetCalls(const char* message) const
{
    std::vector<MTLRecordedCall> calls;
    for (const MTLRecordedCall& call : m_Calls)
    {
        if (call.message == message)
            calls.push_back(call);
    }
    return calls;
}

// Returns whether the call was stored, so that callers change their own state only for accepted
// calls.
bool MTLCommandEncoder::Record(const char* message, const MTLObject* object, std::initializer_list<double> values)
{
    if (m_Ended)
    {
        MTLRecordValidationMessage(std::string(message) + " sent to an encoder that ended encoding");
        return false;
    }
    m_Calls.push_back({message, std::vector<double>(values), object});
    // The call stores a bare pointer; the command buffer takes the reference that keeps the object
    // alive. m_Buffer is null once the command buffer is destroyed.
    if (m_Buffer != nullptr)
        m_Buffer->KeepUntilCompleted(const_cast<MTLObject*>(object));
    return true;
}

MTLRenderCommandEncoder::MTLRenderCommandEncoder(MTLCommandBuffer* buffer, const MTLRenderPassDescriptor& descriptor) :
    MTLCommandEncoder(buffer), m_Descriptor(descriptor)
{
    // OnEndEncoding and ValidateDraw read these textures later through bare pointers, so the
    // command buffer takes a reference to each first. Unlike in Record, buffer must not be null
    // here.
    auto keep = [buffer](const MTLRenderPassAttachmentDescriptor& attachment) {
        buffer->KeepUntilCompleted(attachment.texture);
        buffer->KeepUntilCompleted(attachment.resolveTexture);
    };
    for (const MTLRenderPassAttachmentDescriptor& color : m_Descriptor.colorAttachments)
        keep(color);
    keep(m_Descriptor.depthAttachment);
    keep(m_Descriptor.stencilAttachment);
    ApplyLoadActions();
}

// Runs in the constructor, so clears land in texture memory when the encoder is created, not at
// commit.
void MTLRenderCommandEncoder::ApplyLoadActions()
{
    uint8_t texel[16];
    for (const MTLRenderPassAttachmentDescriptor& color : m_Descriptor.colorAttachments)
    {
        if (color.texture != nullptr && color.loadAction == kMTLLoadActionClear)
            FillAttachment(color, texel, ClearColorTexel(color.texture->GetPixelFormat(), color.clearColor, texel));
    }
    const MTLRenderPassAttachmentDescriptor& depth = m_Descriptor.depthAttachment;
    if (depth.texture != nullptr && depth.loadAction == kMTLLoadActionClear &&
        depth.texture->GetPixelFormat() == kMTLPixelFormatDepth32Float)
    {
        const float value = float(depth.clearDepth);
        FillAttachment(depth, reinterpret_cast<const uint8_t*>(&value), 4);
    }
    const MTLRenderPassAttachmentDescriptor& stencil = m_Descriptor.stencilAttachment;
    if (stencil.texture != nullptr && stencil.loadAction == kMTLLoadActionClear &&
        stencil.texture->GetPixelFormat() == kMTLPixelFormatStencil8)
    {
        // Stencil8 has one byte per texel, so only the low 8 bits of the clear value count: 0x1FF
        // clears to 0xFF.
        const uint8_t value = uint8_t(stencil.clearStencil);
        FillAttachment(stencil, &value, 1);
    }
}

void MTLRenderCommandEncoder::OnEndEncoding()
{
    // A multisample texture keeps one value per pixel: resolving copies it.
    for (const MTLRenderPassAttachmentDescriptor& color : m_Descriptor.colorAttachments)
    {
        if (color.texture != nullptr && color.resolveTexture != nullptr &&
            color.storeAction == kMTLStoreActionMultisampleResolve)
            color.resolveTexture->CopyStorageFrom(*color.texture, color.level, color.slice);
    }
}

void MTLRenderCommandEncoder::SetViewport(const MTLViewport& viewport)
{
    Record("setViewport:", nullptr,
        {viewport.originX, viewport.originY, viewport.width, viewport.height, viewport.znear, viewport.zfar});
}

void MTLRenderCommandEncoder::SetScissorRect(const MTLScissorRect& rect)
{
    Record("setScissorRect:", nullptr, {double(rect.x), double(rect.y), double(rect.width), double(rect.height)});
}

void MTLRenderCommandEncoder::SetVertexBuffer(const MTLBuffer* buffer, size_t offset, int index)
{
    // Record comes first so that the call is stored even when the index lies outside 0 to 30; only
    // the tracking for ValidateDraw needs a slot. Binding null empties the slot again.
    if (Record("setVertexBuffer:offset:atIndex:", buffer, {double(offset), double(index)}) && index >= 0 &&
        index < kBufferSlots)
        m_VertexBuffers[index] = buffer;
}

void MTLRenderCommandEncoder::SetFragmentBuffer(const MTLBuffer* buffer, size_t offset, int index)
{
    Record("setFragmentBuffer:offset:atIndex:", buffer, {double(offset), double(index)});
}

void MTLRenderCommandEncoder::SetVertexTexture(const MTLTexture* texture, int index)
{
    Record("setVertexTexture:atIndex:", texture, {double(index)});
}

void MTLRenderCommandEncoder::SetFragmentTexture(const MTLTexture* texture, int index)
{
    Record("setFragmentTexture:atIndex:", texture, {double(index)});
}

void MTLRenderCommandEncoder::SetVertexSamplerState(const MTLSamplerState* sampler, int index)
{
    Record("setVertexSamplerState:atIndex:", sampler, {double(index)});
}

void MTLRenderCommandEncoder::SetFragmentSamplerState(const MTLSamplerState* sampler, int index)
{
    Record("setFragmentSamplerState:atIndex:", sampler, {double(index)});
}

void MTLBlitCommandEncoder::GenerateMipmapsForTexture(MTLTexture* texture)
{
    if (Record("generateMipmapsForTexture:", texture, {}) && texture != nullptr)
        texture->RecordMipmapGeneration();
}

MTLSamplerState::MTLSamplerState(const MTLSamplerDescriptor& descriptor) : m_Descriptor(descriptor)
{
    s_LiveSamplers.fetch_add(1);
}

MTLSamplerState::~MTLSamplerState()
{
    s_LiveSamplers.fetch_sub(1);
}

int MTLSamplerState::GetLiveCount()
{
    return s_LiveSamplers.load();
}

void MTLRenderCommandEncoder::SetRenderPipelineState(const MTLRenderPipelineState* pipeline)
{
    // Held as a bare pointer and kept alive by the command buffer through Record. Setting null is
    // accepted, and later draws are then marked ignored.
    if (Record("setRenderPipelineState:", pipeline, {}))
        m_Pipeline = pipeline;
}

void MTLRenderCommandEncoder::SetDepthStencilState(const MTLDepthStencilState* state)
{
    Record("setDepthStencilState:", state, {});
}

void MTLRenderCommandEncoder::SetStencilReferenceValue(uint32_t value)
{
    Record("setStencilReferenceValue:", nullptr, {double(value)});
}

void MTLRenderCommandEncoder::SetCullMode(int cullMode)
{
    Record("setCullMode:", nullptr, {double(cullMode)});
}

void MTLRenderCommandEncoder::SetFrontFacingWinding(int winding)
{
    Record("setFrontFacingWinding:", nullptr, {double(winding)});
}

void MTLRenderCommandEncoder::SetDepthBias(float depthBias, float slopeScale, float clamp)
{
    Record("setDepthBias:slopeScale:clamp:", nullptr, {double(depthBias), double(slopeScale), double(clamp)});
}

void MTLRenderCommandEncoder::SetTriangleFillMode(int fillMode)
{
    Record("setTriangleFillMode:", nullptr, {double(fillMode)});
}

int MTLRenderCommandEncoder::GetPassSampleCount() const
{
    if (const MTLTexture* color = m_Descriptor.colorAttachments[0].texture)
        return color->GetSampleCount();
    if (const MTLTexture* depth = m_Descriptor.depthAttachment.texture)
        return depth->GetSampleCount();
    return 1;
}

void MTLRenderCommandEncoder::ValidateDraw(const char* message)
{
    // m_Pipeline must be set; RecordDraw calls this only then. One mismatch does not stop the
    // later checks, and the draw stays recorded without being marked ignored.
    const MTLRenderPipelineDescriptor& pipeline = m_Pipeline->GetDescriptor();
    char text[256];
    auto report = [&](const char* what, int expected, int found) {
        std::snprintf(text, sizeof(text), "%s: the pipeline's %s %d does not match the pass's %d", message, what,
            expected, found);
        MTLRecordValidationMessage(text);
    };
    for (int i = 0; i < kMTLMaxColorAttachments; ++i)
    {
        const MTLTexture* texture = m_Descriptor.colorAttachments[i].texture;
        // A missing attachment counts as format 0, so it matches only a pipeline that has 0 in
        // that slot.
        const int passFormat = texture != nullptr ? texture->GetPixelFormat() : 0;
        const int pipelineFormat = pipeline.colorAttachments[i].pixelFormat;
        if (pipelineFormat != passFormat)
            report("colour format", pipelineFormat, passFormat);
    }
    const MTLTexture* depth = m_Descriptor.depthAttachment.texture;
    const int depthFormat = depth != nullptr ? depth->GetPixelFormat() : 0;
    if (pipeline.depthAttachmentPixelFormat != depthFormat)
        report("depth format", pipeline.depthAttachmentPixelFormat, depthFormat);
    const MTLTexture* stencil = m_Descriptor.stencilAttachment.texture;
    const int stencilFormat = stencil != nullptr ? stencil->GetPixelFormat() : 0;
    if (pipeline.stencilAttachmentPixelFormat != stencilFormat)
        report("stencil format", pipeline.stencilAttachmentPixelFormat, stencilFormat);
    if (pipeline.sampleCount != GetPassSampleCount())
        report("sample count", pipeline.sampleCount, GetPassSampleCount());
    // One message per empty slot and draw: if three attributes read unbound buffer 1, the first is
    // reported and the other two are skipped.
    bool reported[kBufferSlots] = {};
    for (const MTLVertexAttributeDescriptor& attribute : pipeline.vertexDescriptor.attributes)
    {
        const int index = attribute.bufferIndex;
        if (!attribute.given || index < 0 || index >= kBufferSlots || m_VertexBuffers[index] != nullptr ||
            reported[index])
            continue;
        reported[index] = true;
        std::snprintf(text, sizeof(text), "%s: no vertex buffer is bound at index %d", message, index);
        MTLRecordValidationMessage(text);
    }
}

void MTLRenderCommandEncoder::RecordDraw(const char* message, const MTLObject* object, std::initializer_list<double> values)
{
    // A refused draw must return here: MarkLastCallIgnored flags the newest stored call, which
    // would then be an older one. For the same reason nothing may be recorded between the two.
    if (!Record(message, object, values))
        return;
    if (m_Pipeline == nullptr)
        MarkLastCallIgnored();
    else
        ValidateDraw(message);
}

void MTLRenderCommandEncoder::DrawPrimitives(int primitiveType, size_t vertexStart, size_t vertexCount)
{
    RecordDraw("drawPrimitives:vertexStart:vertexCount:", nullptr,
        {double(primitiveType), double(vertexStart), double(vertexCount)});
}

void MTLRenderCommandEncoder::DrawIndexedPrimitives(
    int primitiveType, size_t indexCount, int indexType, const MTLBuffer* indexBuffer, size_t indexBufferOffset)
{
    // After the end of encoding, Record is called only for its refusal message; returning here
    // avoids a second message about the index range.
    if (IsEnded())
    {
        Record("drawIndexedPrimitives:indexCount:indexType:indexBuffer:indexBufferOffset:", indexBuffer, {});
        return;
    }
    const size_t indexBytes = indexType == kMTLIndexTypeUInt32 ? 4 : 2;
    // Six 16-bit indices from byte 4 end at 4 + 6 * 2 = 16, so a 16-byte buffer passes and a
    // 14-byte one is reported. The draw is recorded either way.
    if (indexBuffer == nullptr || indexBufferOffset + indexCount * indexBytes > indexBuffer->Length())
    {
        char text[160];
        std::snprintf(text, sizeof(text),
            "drawIndexedPrimitives: %zu indices from byte %zu lie past the end of the index buffer (%zu bytes)",
            indexCount, indexBufferOffset, indexBuffer != nullptr ? indexBuffer->Length() : size_t(0));
        MTLRecordValidationMessage(text);
    }
    // MetalTrace reads the count from position 1 and the offset from position 3, so the order here
    // has to match it.
    RecordDraw("drawIndexedPrimitives:indexCount:indexType:indexBuffer:indexBufferOffset:", indexBuffer,
        {double(primitiveType), double(indexCount), double(indexType), double(indexBufferOffset)});
}

void MTLBlitCommandEncoder::CopyFromTexture(MTLTexture* source, int sourceSlice, int sourceLevel,
    const MTLRegion& sourceRegion, MTLTexture* destination, int destinationSlice, int destinationLevel,
    int destinationX, int destinationY)
{
    if (!Record("copyFromTexture:sourceSlice:sourceLevel:sourceOrigin:sourceSize:toTexture:destinationSlice:"
                "destinationLevel:destinationOrigin:",
            source,
            {double(sourceRegion.x), double(sourceRegion.y), double(sourceRegion.width), double(sourceRegion.height),
                double(destinationX), double(destinationY)}))
        return;
    // Record keeps only the object it is given, the source, so the destination needs a reference
    // of its own.
    if (m_Buffer != nullptr)
        m_Buffer->KeepUntilCompleted(destination);
    if (source == nullptr || destination == nullptr || source->GetPixelFormat() != destination->GetPixelFormat())
    {
        MTLRecordValidationMessage("copyFromTexture: the textures are missing or differ in pixel format");
        return;
    }
    const MTLPixelFormatLayout layout = MTLGetPixelFormatLayout(source->GetPixelFormat());
    if (layout.blockBytes == 0 || layout.blockWidth != 1)
        return;
    const size_t rowBytes = size_t(sourceRegion.width) * size_t(layout.blockBytes);
    // Negative heights and depths count as 0 instead of wrapping to a huge size_t. With 4-byte
    // blocks, a 64 by 32 region of depth 1 has rows of 256 bytes and 8192 bytes in all.
    std::vector<uint8_t> bytes(rowBytes * size_t(std::max(sourceRegion.height, 0)) * size_t(std::max(sourceRegion.depth, 0)));
    const MTLRegion target = {destinationX, destinationY, 0, sourceRegion.width, sourceRegion.height, sourceRegion.depth};
    // The region is read in full before anything is written, so both textures may be the same one.
    // If the read fails, the destination is not touched.
    if (source->GetBytes(bytes.data(), rowBytes, 0, sourceRegion, sourceLevel, sourceSlice))
        destination->ReplaceRegion(target, destinationLevel, destinationSlice, bytes.data(), rowBytes, 0);
}
