#pragma once

#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

class GfxDeviceClient;

// The client's records for the objects callers keep across calls. Callers
// hold the record; the real object is made later on the render thread, which
// fills the `real` field when it runs the creating command. The client never
// reads a real field the worker fills except after a command it waited for.

// One record per distinct render-state description: the description as
// given, then the real device's state object.
template <class Description, class RealState>
struct ClientStateRecord
{
    Description sourceState;
    RealState* real = nullptr;
};
struct ClientBlendState : ClientStateRecord<GfxBlendState, DeviceBlendState>
{
};
struct ClientDepthState : ClientStateRecord<GfxDepthState, DeviceDepthState>
{
};
struct ClientStencilState : ClientStateRecord<GfxStencilState, DeviceStencilState>
{
};
struct ClientRasterState : ClientStateRecord<GfxRasterState, DeviceRasterState>
{
};

// Content states of a surface the client tracks for the real device.
enum ClientSurfaceContent : int32_t
{
    kSurfaceContentUndefined = 0,
    kSurfaceContentCleared = 1,
    kSurfaceContentDrawn = 2,
    kSurfaceContentKept = 3,
};

// The client's render surface: the description block callers read and
// write, then the real device's record.
struct ClientRenderSurface : RenderSurfaceBase
{
    RenderSurfaceBase* real;
    int32_t contentState;
};

// What the client keeps of a buffer; staging holds the bytes between
// BeginBufferWrite and EndBufferWrite.
struct ThreadedBufferData
{
    virtual ~ThreadedBufferData() = default;
    int32_t callerTag = 0;
    uint8_t* staging = nullptr;
    size_t stagingOffset = 0;
    size_t stagingSize = 0;
    GfxBuffer* real = nullptr;
};
// The buffer handles the client gives out, one of each kind callers expect.
class ThreadedIndexBuffer : public IndexBuffer, public ThreadedBufferData
{
};
class ThreadedVertexBuffer : public VertexBuffer, public ThreadedBufferData
{
};
// The client's data of a buffer it made (null for none). Every buffer the
// client is handed is one it made, so the typed forms need no run-time cast
// on the draw path.
inline ThreadedBufferData* AsThreadedBuffer(GfxBuffer* buffer)
{
    return buffer != nullptr ? dynamic_cast<ThreadedBufferData*>(buffer) : nullptr;
}
inline ThreadedBufferData* AsThreadedBuffer(VertexBuffer* buffer)
{
    return buffer != nullptr ? static_cast<ThreadedVertexBuffer*>(buffer) : nullptr;
}
inline ThreadedBufferData* AsThreadedBuffer(IndexBuffer* buffer)
{
    return buffer != nullptr ? static_cast<ThreadedIndexBuffer*>(buffer) : nullptr;
}
// Destroys and frees a buffer record made by the client (label GfxThread).
void DestroyThreadedBuffer(ThreadedBufferData* buffer);
// The real buffer behind a client buffer, cast to the kind the caller passed.
template <class T>
T* RealBuffer(T* buffer)
{
    ThreadedBufferData* data = AsThreadedBuffer(buffer);
    return data != nullptr ? static_cast<T*>(data->real) : nullptr;
}

class ThreadedGPUSkinPoseBuffer
{
public:
    int GetBoneCount() const { return boneCount; }
    int32_t boneCount = 0;
    void* real = nullptr;
};

class ThreadedVertexDeclaration : public VertexDeclaration
{
public:
    explicit ThreadedVertexDeclaration(const VertexChannelsLayout& layout) : VertexDeclaration(layout) {}
    VertexDeclaration* real = nullptr;
    bool created = false;
};

// Hands out threaded declarations; the real ones belong to the real
// device's cache.
class ThreadedVertexDeclarationCache : public VertexDeclarationCache
{
protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

// A compute handle cell: what the worker fills, and for a constant buffer
// the size asked for.
struct ComputeHandleCell
{
    void* handle = nullptr;
    uint32_t id = 0;
    uint32_t size = 0;
};

// The client's dynamic geometry buffer: chunks are staged on the main
// thread and their bytes travel in the stream to the real device's buffer.
// Not serialising, every call goes to the real device's own buffer.
class ThreadedDynamicVBO : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& client);
    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology,
        DynamicVBOChunkHandle* outHandle) override;
    void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices, uint32_t actualIndices) override;
    void DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels, uint32_t channelMask,
        VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount, uint32_t stride = 0) override;
    bool IsChunkHandleValid(const DynamicVBOChunkHandle& handle) const override;
    void NewFrame(uint32_t frame) override;

private:
    // What a released chunk of this frame holds, by chunk id; a frame's
    // chunks may be drawn in any order after their releases.
    struct ReleasedChunk
    {
        int32_t id;
        uint32_t vertices;
        uint32_t indices;
        GfxPrimitiveType topology;
    };
    const ReleasedChunk* FindReleased(int32_t id) const;
    void FreeStaging();

    GfxDeviceClient& m_Client;
    dynamic_array<uint8_t> m_Vertices;
    dynamic_array<uint16_t> m_Indices;
    dynamic_array<ReleasedChunk> m_Released;
    uint32_t m_Stride = 0;
    GfxPrimitiveType m_Topology = kPrimitiveTriangles;
    bool m_LastChunkSucceeded = false;
    int32_t m_NextChunkID = 0;
};
