#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "Platform/Metal/MTLObject.h"
#include "Platform/Metal/MTLRenderPass.h"

class MTLBuffer;
class MTLCommandBuffer;
class MTLDepthStencilState;
class MTLRenderPipelineState;
class MTLSamplerState;

// One message an encoder was sent: its name, its numbers in order, and the
// object it named (held by the command buffer until completion). A draw the
// GPU would not run (no pipeline state) is marked ignored.
struct MTLRecordedCall
{
    std::string message;
    std::vector<double> values;
    const MTLObject* object;
    bool ignored = false;
};

// What every encoder shares: the calls it recorded, in order, and the end of
// encoding. A call after the end is refused with a validation message.
// Thread safety: one thread at a time.
class MTLCommandEncoder : public MTLObject
{
public:
    void EndEncoding();
    bool IsEnded() const { return m_Ended; }
    const std::vector<MTLRecordedCall>& GetCalls() const { return m_Calls; }
    // The calls named `message`.
    std::vector<MTLRecordedCall> GetCalls(const char* message) const;

protected:
    friend class MTLCommandBuffer;
    explicit MTLCommandEncoder(MTLCommandBuffer* buffer) : m_Buffer(buffer) {}
    bool Record(const char* message, const MTLObject* object, std::initializer_list<double> values);
    virtual void OnEndEncoding() {}
    void MarkLastCallIgnored()
    {
        if (!m_Calls.empty())
            m_Calls.back().ignored = true;
    }
    void DetachFromCommandBuffer() { m_Buffer = nullptr; }
    MTLCommandBuffer* m_Buffer;

private:
    std::vector<MTLRecordedCall> m_Calls;
    bool m_Ended = false;
};

// A render pass: its memory effects are the clears its load actions ask for
// (at the start) and the copies of multisample resolves (at the end).
class MTLRenderCommandEncoder : public MTLCommandEncoder
{
public:
    const MTLRenderPassDescriptor& GetDescriptor() const { return m_Descriptor; }

    void SetViewport(const MTLViewport& viewport);
    void SetScissorRect(const MTLScissorRect& rect);
    void SetVertexBuffer(const MTLBuffer* buffer, size_t offset, int index);
    void SetFragmentBuffer(const MTLBuffer* buffer, size_t offset, int index);
    void SetVertexTexture(const MTLTexture* texture, int index);
    void SetFragmentTexture(const MTLTexture* texture, int index);
    void SetVertexSamplerState(const MTLSamplerState* sampler, int index);
    void SetFragmentSamplerState(const MTLSamplerState* sampler, int index);
    void SetRenderPipelineState(const MTLRenderPipelineState* pipeline);
    void SetDepthStencilState(const MTLDepthStencilState* state);
    void SetStencilReferenceValue(uint32_t value);
    void SetCullMode(int cullMode);
    void SetFrontFacingWinding(int winding);
    void SetDepthBias(float depthBias, float slopeScale, float clamp);
    void SetTriangleFillMode(int fillMode);
    // Draws are validated against the pass and the bindings: formats and
    // sample count of the pipeline against the attachments, the buffers its
    // attributes read bound, indices inside the index buffer; each finding
    // is a validation message. Without a pipeline the draw is ignored.
    void DrawPrimitives(int primitiveType, size_t vertexStart, size_t vertexCount);
    void DrawIndexedPrimitives(
        int primitiveType, size_t indexCount, int indexType, const MTLBuffer* indexBuffer, size_t indexBufferOffset);
    const MTLRenderPipelineState* GetRenderPipelineState() const { return m_Pipeline; }
    // The sample count of the attachments (colour 0, else depth; 1 without).
    int GetPassSampleCount() const;

private:
    friend class MTLCommandBuffer;
    static constexpr int kBufferSlots = 31;
    MTLRenderCommandEncoder(MTLCommandBuffer* buffer, const MTLRenderPassDescriptor& descriptor);
    void OnEndEncoding() override;
    void ApplyLoadActions();
    void ValidateDraw(const char* message);
    void RecordDraw(const char* message, const MTLObject* object, std::initializer_list<double> values);
    MTLRenderPassDescriptor m_Descriptor;
    const MTLRenderPipelineState* m_Pipeline = nullptr;
    const MTLBuffer* m_VertexBuffers[kBufferSlots] = {};
};

// Blits: mipmap generation is recorded on the texture, nothing is computed.
class MTLBlitCommandEncoder : public MTLCommandEncoder
{
public:
    void GenerateMipmapsForTexture(MTLTexture* texture);
    // Copies a region between textures of one pixel format; a region
    // outside either texture, or differing formats, is refused with a
    // validation message.
    void CopyFromTexture(MTLTexture* source, int sourceSlice, int sourceLevel, const MTLRegion& sourceRegion,
        MTLTexture* destination, int destinationSlice, int destinationLevel, int destinationX, int destinationY);

private:
    friend class MTLCommandBuffer;
    explicit MTLBlitCommandEncoder(MTLCommandBuffer* buffer) : MTLCommandEncoder(buffer) {}
};
