/*
 * Recycles GL buffers so that one the GPU may still read is not handed out for rewriting. An owner
 * takes a buffer from the pool, writes it, marks it used for the frame and releases it; the pool
 * then files it as free or parks it as in flight, comparing its last use with the newest frame
 * known to be finished. Each frame end advances that safe frame, by fences or by plain counting,
 * and then sorts the parked buffers again. Buffers read the frame counters through their pool
 * pointer, so the pool has to outlive them.
 */
#include "Runtime/GfxDevice/gles/DataBufferGLES.h"

#include <algorithm>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"

namespace
{
DataBufferPoolGLES* g_Pool = nullptr;

enum TargetClass
{
    kClassVertex,
    kClassIndex,
    kClassOther,
};

struct UsageRow
{
    GLenum hint;
    TargetClass targetClass;
};

// Indexed by usage: rows 0 to 2 are vertex data, 4 to 6 index data, the rest neither. The draw
// buffers' usage mappers return these row numbers, so the order must not change alone.
const UsageRow kUsages[kDataBufferUsageCount] = {
    {GL_STATIC_DRAW, kClassVertex},
    {GL_DYNAMIC_DRAW, kClassVertex},
    {GL_STREAM_DRAW, kClassVertex},
    {GL_STATIC_COPY, kClassOther},
    {GL_STATIC_DRAW, kClassIndex},
    {GL_DYNAMIC_DRAW, kClassIndex},
    {GL_STREAM_DRAW, kClassIndex},
    {GL_STATIC_DRAW, kClassOther},
    {GL_DYNAMIC_DRAW, kClassOther},
    {GL_DYNAMIC_DRAW, kClassOther},
    {GL_DYNAMIC_DRAW, kClassOther},
};

// Needs a current layer, since the pointer is dereferenced unchecked.
GLLayerGLES& Layer()
{
    return *GetCurrentGLLayerGLES();
}

int ValidUsage(int usage)
{
    if (usage >= 0 && usage < kDataBufferUsageCount)
        return usage;
    // An unknown usage would index past the binding caches and free lists.
    ConsolePrintf("ERROR: Invalid DataBufferGLES usage: %d", usage);
    return kDataBufferUsageOther;
}
} // namespace

// Without clear no GL object is made yet: only the planned size is kept, so that a first full-size
// Upload can create and fill the storage in one call.
DataBufferGLES::DataBufferGLES(DataBufferPoolGLES& pool, uint32_t size, int usage, bool clear)
    : m_Pool(&pool), m_Size(size), m_Usage(ValidUsage(usage)), m_Hint(kUsages[m_Usage].hint)
{
    if (!clear)
        return;
    SpecifyStorage(size, nullptr);
    if (GetGraphicsCaps().gles.hasClearBuffer)
        Layer().ClearBuffer(m_Name, GetTargetIndex());
    else
        Layer().ClearBufferRange(m_Name, GetTargetIndex(), 0, size);
}

DataBufferGLES::~DataBufferGLES()
{
    if (m_Name != 0 && GetCurrentGLLayerGLES() != nullptr)
        Layer().DeleteBuffer(m_Name);
}

// With copy buffers, a Mali renderer gets 0 for index data, 1 for vertex data and 2 for the rest,
// while other renderers get 2 throughout. Without copy buffers, index data gets 0 and everything
// else 1.
int DataBufferGLES::GetTargetIndex() const
{
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    const bool copy = gles.hasCopyBuffers;
    switch (kUsages[m_Usage].targetClass)
    {
        case kClassOther: return copy ? 2 : 1;
        case kClassVertex: return gles.isRendererMali || !copy ? 1 : 2;
        case kClassIndex: return gles.isRendererMali || !copy ? 0 : 2;
    }
    return 2;
}

// Creates the GL buffer on the first call and respecifies the same name afterwards, which drops
// the earlier contents.
void DataBufferGLES::SpecifyStorage(uint32_t size, const void* data)
{
    GLLayerGLES& layer = Layer();
    if (m_Name != 0)
        layer.BufferData(m_Name, GetTargetIndex(), size, data, m_Hint);
    else
        m_Name = layer.CreateBuffer(GetTargetIndex(), size, data, m_Hint);
    m_Size = size;
    m_AllocationFrame = m_Pool->GetCurrentFrame();
    m_HasStorage = true;
}

// Call it once per Get: the pool may hand the buffer to another owner at once, and a second call
// would file it twice.
void DataBufferGLES::Release()
{
    m_Pool->Put(this);
}

void DataBufferGLES::EnsureStorage(uint32_t size)
{
    if (!m_HasStorage || m_Size < size)
        SpecifyStorage(size, nullptr);
}

void DataBufferGLES::Upload(uint32_t offset, uint32_t size, const void* data)
{
    if (!m_HasStorage)
    {
        // A write covering the whole planned size becomes the initial data. A smaller one, say
        // 1,000 bytes into a planned 1,200, needs all 1,200 allocated first.
        if (offset == 0 && size == m_Size)
        {
            SpecifyStorage(size, data);
            MarkWritten();
            return;
        }
        SpecifyStorage(m_Size, nullptr);
    }
    if (data != nullptr)
        Layer().BufferSubData(m_Name, GetTargetIndex(), offset, size, data);
    MarkWritten();
}

void DataBufferGLES::MarkWritten()
{
    m_LastWriteFrame = m_Pool->GetCurrentFrame();
}

void* DataBufferGLES::Map(uint32_t offset, uint32_t length, GLbitfield access)
{
    if (!m_HasStorage)
        SpecifyStorage(m_Size, nullptr);
    void* pointer = Layer().MapBufferRange(m_Name, GetTargetIndex(), offset, length, access);
    // Kept for Unmap, which records no write for a mapping that could only read.
    m_MappedReadOnly = (access & GL_MAP_READ_BIT) && !(access & GL_MAP_WRITE_BIT);
    return pointer;
}

void DataBufferGLES::Flush(uint32_t offset, uint32_t length)
{
    if (GetGraphicsCaps().gles.hasMapBufferRange)
        Layer().FlushMappedBufferRange(m_Name, GetTargetIndex(), offset, length);
}

void DataBufferGLES::Unmap()
{
    Layer().UnmapBuffer(m_Name, GetTargetIndex());
    if (!m_MappedReadOnly)
        MarkWritten();
}

void DataBufferGLES::CopyFrom(const DataBufferGLES& source, uint32_t sourceOffset, uint32_t destinationOffset,
    uint32_t size)
{
    if (!m_HasStorage)
        SpecifyStorage(m_Size, nullptr);
    Layer().CopyBufferSubData(source.m_Name, m_Name, sourceOffset, destinationOffset, size);
    MarkWritten();
}

// Writes do not set the last-use frame, so an owner that skips this call makes the buffer look
// free while the GPU may still read it.
void DataBufferGLES::MarkUsed()
{
    m_LastUseFrame = m_Pool->GetCurrentFrame();
}

// With safe frame 5 and current frame 8, a buffer last used in frame 7 is in flight until the safe
// frame reaches 7. One never marked used has last use 0 and is not in flight.
bool DataBufferGLES::IsInFlight() const
{
    // Unsigned: a last use beyond the current frame (wrap-around) is not in flight.
    const uint32_t safe = m_Pool->GetSafeFrame();
    return safe < m_LastUseFrame && m_LastUseFrame <= m_Pool->GetCurrentFrame();
}

DataBufferPoolGLES::DataBufferPoolGLES() = default;

DataBufferPoolGLES::~DataBufferPoolGLES()
{
    for (DataBufferGLES* buffer : m_InFlight)
        KEMRA_DELETE(buffer, kMemGfxDevice);
    for (FreeMap& free : m_Free)
        for (auto& entry : free)
            KEMRA_DELETE(entry.second, kMemGfxDevice);
}

DataBufferGLES* DataBufferPoolGLES::Get(uint32_t size, int usage, bool clear)
{
    usage = ValidUsage(usage);
    FreeMap& free = m_Free[usage];
    auto found = free.lower_bound(size);
    // lower_bound finds the smallest buffer that fits, and the limit keeps a small request from
    // tying up a large one: for 1,000 bytes, sizes 1,000 to 1,499 are accepted and 1,500 is not.
    if (found != free.end() && found->first < size * 3 / 2)
    {
        DataBufferGLES* buffer = found->second;
        m_SpareNodes.push_back(free.extract(found));
        if (clear)
            GetCurrentGLLayerGLES()->ClearBufferRange(buffer->m_Name, buffer->GetTargetIndex(), 0, buffer->m_Size);
        return buffer;
    }
    return KEMRA_NEW(DataBufferGLES, kMemGfxDevice)(*this, size, usage, clear);
}

void DataBufferPoolGLES::Put(DataBufferGLES* buffer)
{
    if (buffer->IsInFlight())
        m_InFlight.push_back(buffer);
    else
        AddFree(buffer);
}

void DataBufferPoolGLES::AddFree(DataBufferGLES* buffer)
{
    FreeMap& free = m_Free[buffer->m_Usage];
    if (m_SpareNodes.empty())
    {
        free.emplace(buffer->m_Size, buffer);
        return;
    }
    FreeMap::node_type node = std::move(m_SpareNodes.back());
    m_SpareNodes.pop_back();
    // A map node's key can be changed only while the node is outside the map. A spare node may
    // come from another usage's list, as all lists share one type.
    node.key() = buffer->m_Size;
    node.mapped() = buffer;
    free.insert(std::move(node));
}

void DataBufferPoolGLES::WaitForFences()
{
    const GLEntryPointsGLES& api = GetCurrentGLLayerGLES()->m_Api;
    // A fence that was never flushed need never signal: headless frames have
    // no present to push the commands out, so the query flushes them itself.
    // Beyond kMaxFramesInFlight the oldest is waited for, which bounds both
    // the records and how far the CPU runs ahead.
    while (m_FenceHead < m_Fences.size())
    {
        const FenceRecord oldest = m_Fences[m_FenceHead];
        // With three fences pending this blocks until the oldest is done; the remaining two are
        // then only polled, and the new fence makes three again.
        const bool mustWait = m_Fences.size() - m_FenceHead >= kMaxFramesInFlight;
        GLenum status = api.glClientWaitSync(oldest.sync, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
        while (mustWait && status == GL_TIMEOUT_EXPIRED)
            status = api.glClientWaitSync(oldest.sync, GL_SYNC_FLUSH_COMMANDS_BIT, kFenceWaitStepNanoseconds);
        // A failed wait (the sync object is gone with its context) has nothing left to wait for.
        if (status == GL_TIMEOUT_EXPIRED)
            break;
        // Fences are queued in frame order, so a finished one vouches for the earlier frames too,
        // and the loop can stop at the first unfinished one.
        m_SafeFrame = oldest.frame;
        api.glDeleteSync(oldest.sync);
        ++m_FenceHead;
    }
    // The waiting fences move to the front once half the storage is passed over.
    if (m_FenceHead * 2 >= m_Fences.size())
    {
        // For example, four records with the head at 2 move the last two to the front. The head is
        // at least half the size, so source and destination do not overlap.
        const size_t waiting = m_Fences.size() - m_FenceHead;
        for (size_t i = 0; i < waiting; ++i)
            m_Fences[i] = m_Fences[m_FenceHead + i];
        m_Fences.resize_uninitialized(waiting);
        m_FenceHead = 0;
    }
    m_Fences.push_back(FenceRecord{api.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), m_CurrentFrame});
}

// The fence must carry the number of the frame it closes, so it is made before the counter
// advances; the sweep comes last to see the new safe frame. Without fences both counters step
// together, 4 apart from the start, so a buffer used in frame 4 is free after four frame ends.
void DataBufferPoolGLES::EndFrame()
{
    if (GetGraphicsCaps().gles.isES3OrDesktop)
        WaitForFences();
    else
        ++m_SafeFrame;
    ++m_CurrentFrame;
    SweepInFlight();
    if (m_CurrentFrame % 10 == 0)
        CollectIdle();
}

void DataBufferPoolGLES::SweepInFlight()
{
    for (size_t i = 0; i < m_InFlight.size();)
    {
        DataBufferGLES* buffer = m_InFlight[i];
        if (buffer->IsInFlight())
        {
            ++i;
            continue;
        }
        AddFree(buffer);
        // The last entry fills the gap and the index stays put, so the moved buffer is checked
        // next.
        m_InFlight[i] = m_InFlight.back();
        m_InFlight.pop_back();
    }
}

void DataBufferPoolGLES::CollectIdle()
{
    // Larger buffers go sooner: a small one lasts about 59 idle frames, one of
    // 300,000 bytes or more about 9.
    for (FreeMap& free : m_Free)
    {
        for (auto it = free.begin(); it != free.end();)
        {
            DataBufferGLES* buffer = it->second;
            const float idle = static_cast<float>(m_CurrentFrame - buffer->m_LastUseFrame);
            const float sizeWeight = std::min(static_cast<float>(buffer->m_Size) * 0.00016666666f, 50.0f);
            // A 60,000-byte buffer weighs about 10 and so goes after about 49 idle frames. This
            // runs every tenth frame, so a buffer can outlast its limit by a few frames.
            if (idle + sizeWeight >= 59.0f && !buffer->IsInFlight())
            {
                KEMRA_DELETE(buffer, kMemGfxDevice);
                it = free.erase(it);
            }
            else
            {
                ++it;
            }
        }
    }
}

// Zeroing the name keeps the destructor from calling GL. Buffers still held by owners are in
// neither container and are not reached.
void DataBufferPoolGLES::Forget()
{
    auto forget = [](DataBufferGLES* buffer) {
        buffer->m_Name = 0;
        KEMRA_DELETE(buffer, kMemGfxDevice);
    };
    for (DataBufferGLES* buffer : m_InFlight)
        forget(buffer);
    m_InFlight.clear();
    for (FreeMap& free : m_Free)
    {
        for (auto& entry : free)
            forget(entry.second);
        free.clear();
    }
}

DataBufferPoolGLES& GetDataBufferPool()
{
    if (g_Pool == nullptr)
        g_Pool = KEMRA_NEW(DataBufferPoolGLES, kMemGfxDevice)();
    return *g_Pool;
}

void DestroyDataBufferPool()
{
    KEMRA_DELETE(g_Pool, kMemGfxDevice);
    g_Pool = nullptr;
}
