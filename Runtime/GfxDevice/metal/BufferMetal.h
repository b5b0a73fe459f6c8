#pragma once

#include <cstddef>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class MTLBuffer;
class MTLDevice;

// One Metal buffer of a device buffer, with what the device tracks of it:
// where it is mapped (-1 when not) and the frame that last took it for writing.
struct DataBufferMetal
{
    MTLBuffer* buffer = nullptr;
    int mappedOffset = -1;
    int mappedSize = -1;
    int frameUsed = 0;

    // A new buffer (with the bytes, or zeroed) when there is none, its length
    // differs or `recreate` is set; else the bytes are copied in place.
    void Upload(MTLDevice* device, bool recreate, const void* data, size_t size, size_t& byteLength);
    // A new buffer with the old one's bytes, for a copy the GPU may still read.
    void ReplaceWithCopy(MTLDevice* device);
    void Release();
};

// What a vertex or index buffer keeps on Metal: four copies, so that a
// dynamic buffer written once per frame never rewrites memory the GPU may
// still read. Static buffers keep one copy.
struct BufferMetalData
{
    static constexpr int kCopyCount = 4;

    ~BufferMetalData()
    {
        for (DataBufferMetal& copy : copies)
            copy.Release();
    }
    MTLBuffer* GetCurrentBuffer() const { return copies[current].buffer; }

    DataBufferMetal copies[kCopyCount];
    bool dynamic = false;
    int current = 0;
    int lastAdvanceFrame = 0;
    int tag = 0;
};

// The device's buffer of either kind; both behave the same.
template<class Base>
class BufferMetalImpl : public Base, public BufferMetalData
{
public:
    // The current copy gets a new, uninitialised buffer of the buffer's size.
    virtual void RecreateCurrentCopy(MTLDevice* device)
    {
        copies[current].Release();
        size_t length = 0;
        copies[current].Upload(device, true, nullptr, this->size, length);
    }
};

using IndexBufferMetal = BufferMetalImpl<IndexBuffer>;
using VertexBufferMetal = BufferMetalImpl<VertexBuffer>;
