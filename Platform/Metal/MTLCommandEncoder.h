#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "Platform/Metal/MTLObject.h"
#include "Platform/Metal/MTLRenderPass.h"

class MTLBuffer;
class MTLCommandBuffer;
class MTLSamplerState;

// One message an encoder was sent: its name, its numbers in order, and the
// object it named (held by the command buffer until completion).
struct MTLRecordedCall
{
    std::string message;
    std::vector<double> values;
    const MTLObject* object;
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

private:
    friend class MTLCommandBuffer;
    MTLRenderCommandEncoder(MTLCommandBuffer* buffer, const MTLRenderPassDescriptor& descriptor);
    void OnEndEncoding() override;
    void ApplyLoadActions();
    MTLRenderPassDescriptor m_Descriptor;
};

// Blits: mipmap generation is recorded on the texture, nothing is computed.
class MTLBlitCommandEncoder : public MTLCommandEncoder
{
public:
    void GenerateMipmapsForTexture(MTLTexture* texture);

private:
    friend class MTLCommandBuffer;
    explicit MTLBlitCommandEncoder(MTLCommandBuffer* buffer) : MTLCommandEncoder(buffer) {}
};
