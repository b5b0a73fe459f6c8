#pragma once

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

class GfxDevice;
class IndexBuffer;
class VertexBuffer;

// One immediate-mode vertex: 88 bytes, all floats.
struct ImmediateVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector4f color;
    Vector3f texCoords[4];
};
static_assert(sizeof(ImmediateVertex) == 88, "an immediate vertex is 88 bytes");

// The device's begin/vertex/end interface: vertices collect in batches of
// 768 in a chunk of the dynamic buffer (or the object's own buffer when the
// device draws without one) and are drawn when a batch fills or ends.
// Thread safety: the device's thread.
class ImmediateModeGeometry
{
public:
    static constexpr int kMaxVertices = 768;
    static constexpr int kQuadIndexCount = kMaxVertices / 4 * 6;

    explicit ImmediateModeGeometry(GfxDevice& device);
    ~ImmediateModeGeometry();
    ImmediateModeGeometry(const ImmediateModeGeometry&) = delete;
    ImmediateModeGeometry& operator=(const ImmediateModeGeometry&) = delete;

    // Ignored while a primitive is open. `channels` null: the default assignment.
    void Begin(GfxPrimitiveType mode, const ChannelAssigns* channels);
    // Inline: the common vertex is one copy into the batch.
    void Vertex(float x, float y, float z)
    {
        if (m_WriteCursor == nullptr)
            return;
        m_Current.vertex = Vector3f(x, y, z);
        std::memcpy(m_WriteCursor + size_t(m_VertexCount) * sizeof(ImmediateVertex), &m_Current, sizeof(ImmediateVertex));
        if (++m_VertexCount >= kMaxVertices - 1)
            OnBatchNearlyFull();
    }
    void Normal(float x, float y, float z) { m_Current.normal = Vector3f(x, y, z); }
    void Color(float r, float g, float b, float a) { m_Current.color = Vector4f(r, g, b, a); }
    void TexCoordAll(float x, float y, float z);
    // Units above 3 are ignored.
    void TexCoord(int unit, float x, float y, float z);
    void End();
    // 0 cube, 1 sphere; anything else logs "Unknown ImmediateShape".
    void Shape(float x, float y, float z, float size, int shape);
    // Back to the begin defaults (a state invalidation).
    void ResetCurrentVertex();

    // Frees the own buffers through the device (its helpers' release).
    void ReleaseBuffers();

    bool IsOpen() const { return m_WriteCursor != nullptr; }
    int GetVertexCount() const { return m_VertexCount; }
    const ChannelAssigns& GetDefaultChannels() const { return m_DefaultChannels; }
    const ImmediateVertex& GetCurrentVertex() const { return m_Current; }
    // The fixed layout of the immediate vertex.
    static VertexChannelsLayout GetVertexLayout(uint32_t channelMask);

private:
    // At 767 a strip keeps the vertex for the next batch; at 768 the batch is drawn and another opened.
    void OnBatchNearlyFull();
    bool OpenBatch();
    void DrawBatch();
    void WriteVertex(const ImmediateVertex& vertex);
    void DrawCube(float x, float y, float z, float size);
    void DrawSphere(float x, float y, float z, float size);
    IndexBuffer* GetQuadIndexBuffer();

    GfxDevice& m_Device;
    ChannelAssigns m_Channels;
    ChannelAssigns m_DefaultChannels;
    VertexBuffer* m_VertexBuffer;
    IndexBuffer* m_QuadIndexBuffer;
    uint8_t* m_WriteCursor;
    DynamicVBOChunkHandle m_Chunk;
    ImmediateVertex m_Current;
    ImmediateVertex m_Saved;
    GfxPrimitiveType m_Mode;
    int m_VertexCount;
    bool m_UseDynamicVBO;
};
