#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GfxDevice/gles/GLEntryPointsGLES.h"

class DataBufferPoolGLES;

constexpr int kDataBufferUsageCount = 11;
// The buffer usage that uniform blocks, compute and skinning data take.
constexpr int kDataBufferUsageOther = 8;

// One rewritable GL buffer from the pool. It is never overwritten while the GPU
// may still read it: its owner hands it back and takes another.
// Thread safety: render thread only.
class DataBufferGLES
{
public:
    // A usage above 10 is reported and treated as usage 8 in every respect.
    DataBufferGLES(DataBufferPoolGLES& pool, uint32_t size, int usage, bool clear);
    ~DataBufferGLES();
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    // Back to the pool; the owner forgets the buffer.
    void Release();
    void EnsureStorage(uint32_t size);
    void Upload(uint32_t offset, uint32_t size, const void* data);
    void MarkWritten();
    void* Map(uint32_t offset, uint32_t length, GLbitfield access);
    void Flush(uint32_t offset, uint32_t length);
    void Unmap();
    void CopyFrom(const DataBufferGLES& source, uint32_t sourceOffset, uint32_t destinationOffset, uint32_t size);
    void MarkUsed();
    bool IsInFlight() const;

    GLuint GetName() const { return m_Name; }
    uint32_t GetSize() const { return m_Size; }
    int GetUsage() const { return m_Usage; }
    GLenum GetHint() const { return m_Hint; }
    bool HasStorage() const { return m_HasStorage; }
    uint32_t GetLastUseFrame() const { return m_LastUseFrame; }
    // The layer's buffer target index for this usage.
    int GetTargetIndex() const;

private:
    friend class DataBufferPoolGLES;
    void SpecifyStorage(uint32_t size, const void* data);

    DataBufferPoolGLES* m_Pool;
    GLuint m_Name = 0;
    uint32_t m_Size;
    int m_Usage;
    GLenum m_Hint;
    bool m_HasStorage = false;
    bool m_MappedReadOnly = false;
    uint32_t m_AllocationFrame = 0;
    uint32_t m_LastWriteFrame = 0;
    uint32_t m_LastUseFrame = 0;
};

// The process's pool of data buffers: free buffers by usage and size, buffers
// still in flight, and one fence per frame telling how far the GPU got.
// Thread safety: render thread only.
class DataBufferPoolGLES
{
public:
    // Frames whose fences may be pending at once; the next frame's end waits
    // for the oldest.
    static constexpr size_t kMaxFramesInFlight = 3;
    static constexpr uint64_t kFenceWaitStepNanoseconds = 100000000;

    DataBufferPoolGLES();
    ~DataBufferPoolGLES();
    DataBufferPoolGLES(const DataBufferPoolGLES&) = delete;
    DataBufferPoolGLES& operator=(const DataBufferPoolGLES&) = delete;

    // Reuses a free buffer of at least `size` and below 1.5 x `size`, else makes one.
    DataBufferGLES* Get(uint32_t size, int usage, bool clear);
    void Put(DataBufferGLES* buffer);
    void EndFrame();
    // Drops every pooled buffer without GL calls (the GL objects are gone).
    void Forget();

    uint32_t GetCurrentFrame() const { return m_CurrentFrame; }
    uint32_t GetSafeFrame() const { return m_SafeFrame; }
    size_t GetFreeCount(int usage) const { return m_Free[usage].size(); }
    size_t GetInFlightCount() const { return m_InFlight.size(); }
    size_t GetFenceCount() const { return m_Fences.size() - m_FenceHead; }

private:
    struct FenceRecord
    {
        GLsync sync;
        uint32_t frame;
    };
    using FreeMap = std::multimap<uint32_t, DataBufferGLES*, std::less<uint32_t>,
        stl_allocator<std::pair<const uint32_t, DataBufferGLES*>, kMemGfxDevice>>;

    void WaitForFences();
    void SweepInFlight();
    void CollectIdle();
    // Files the buffer under its size, in a node taken out earlier when there is one.
    void AddFree(DataBufferGLES* buffer);

    uint32_t m_CurrentFrame = 4;
    dynamic_array<DataBufferGLES*> m_InFlight{kMemGfxDevice};
    FreeMap m_Free[kDataBufferUsageCount];
    // Nodes of buffers taken from the free lists, so handing a buffer back and
    // taking it again allocates nothing.
    std::vector<FreeMap::node_type, stl_allocator<FreeMap::node_type, kMemGfxDevice>> m_SpareNodes;
    // A queue that keeps its storage: the frame's fence costs no allocation once warmed up.
    dynamic_array<FenceRecord> m_Fences{kMemGfxDevice};
    size_t m_FenceHead = 0;
    uint32_t m_SafeFrame = 0;
};

// Created on first call.
DataBufferPoolGLES& GetDataBufferPool();
void DestroyDataBufferPool();
