/*
 * Runs geometry jobs on worker threads and keeps one entry per job handle with what must be undone
 * when the job ends: the fence, the mapped buffers or shared chunk, and the copied tasks. One
 * scheduling path maps separate vertex and index buffers for each task and gives each its own
 * entry; the other packs a whole batch into one dynamic buffer chunk under the first task's
 * handle. Output pointers are filled in before the jobs are scheduled. Ending a handle, or all of
 * them, waits, unmaps or releases, frees the copy and clears the entry.
 */
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"

// The device's geometry jobs: workers write vertices and indices straight
// into mapped buffers or one shared chunk of the dynamic buffer, and the
// device thread unmaps only after a job's fence.

namespace
{
// What a scheduled job reads: its own copy of the caller's record, kept
// until the job has ended, so the caller's array may go at once.
struct ScheduledGeometryJobs
{
    GeometryJobFunc function;
    int count;
    GeometryJobTask tasks[1];
};

// The struct already holds one task, so a count of 3 allocates room for two more behind it. The
// caller owns the block; here it goes into an entry, and EndGeometryJobEntry frees it.
ScheduledGeometryJobs* CopyTasks(GeometryJobFunc function, const GeometryJobTask* tasks, int count)
{
    const size_t bytes = sizeof(ScheduledGeometryJobs) + sizeof(GeometryJobTask) * size_t(count > 0 ? count - 1 : 0);
    ScheduledGeometryJobs* copy = static_cast<ScheduledGeometryJobs*>(KEMRA_MALLOC(kMemGfxDevice, bytes));
    copy->function = function;
    copy->count = count;
    std::memcpy(copy->tasks, tasks, sizeof(GeometryJobTask) * size_t(count));
    return copy;
}

// Works for any non-zero multiple, not just powers of two: 60 rounded to 16 gives 64, and 60
// rounded to 12 stays 60.
size_t RoundUp(size_t value, size_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}
}

// Grows the table on demand, so a returned reference may dangle after a later call with a higher
// handle index.
GfxDevice::GeometryJobEntry& GfxDevice::GetGeometryJobEntry(uint32_t handle)
{
    const size_t index = HandleAllocator::GetIndex(handle);
    if (index >= m_GeometryJobs.size())
    {
        const size_t old = m_GeometryJobs.size();
        m_GeometryJobs.resize_uninitialized(index + 1);
        // EndAllGeometryJobs walks every slot, even ones no job has used; zeroed slots have no
        // buffer or chunk to give back.
        std::memset(static_cast<void*>(m_GeometryJobs.data() + old), 0, sizeof(GeometryJobEntry) * (index + 1 - old));
    }
    return m_GeometryJobs[index];
}

void GfxDevice::ScheduleGeometryJobs(GeometryJobFunc function, const GeometryJobTask* tasks, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // Each task gets its own copy because each handle ends separately and frees its own block.
        ScheduledGeometryJobs* copy = CopyTasks(function, tasks + i, 1);
        GeometryJobTask& task = copy->tasks[0];
        GeometryJobEntry& entry = GetGeometryJobEntry(task.handle);
        // Clears without waiting or unmapping, so an earlier job on this handle must have been
        // ended first.
        std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
        GeometryJobOutput* output = task.output;
        if (output != nullptr)
            std::memset(output, 0, sizeof(*output));
        if (task.vertexBuffer != nullptr)
        {
            void* pointer = BeginBufferWrite(task.vertexBuffer, task.vertexOffset, task.vertexSize);
            // Only a successful map is recorded, so ending the job unmaps nothing else. After a
            // failed map the job still runs, with a null pointer and an amount of 0.
            if (pointer != nullptr)
            {
                entry.vertexBuffer = task.vertexBuffer;
                entry.mappedVertexBytes = task.vertexSize;
            }
            if (output != nullptr)
            {
                output->vertexData = pointer;
                output->vertexAmount = pointer != nullptr ? task.vertexSize : 0;
            }
        }
        if (task.indexBuffer != nullptr)
        {
            void* pointer = BeginBufferWrite(task.indexBuffer, task.indexOffset, task.indexSize);
            if (pointer != nullptr)
            {
                entry.indexBuffer = task.indexBuffer;
                entry.mappedIndexBytes = task.indexSize;
            }
            if (output != nullptr)
            {
                output->indexData = pointer;
                output->indexAmount = pointer != nullptr ? task.indexSize : 0;
            }
        }
        entry.jobs = copy;
        ScheduleJob(entry.fence, function, &task);
    }
}

void GfxDevice::ScheduleDynamicVBOGeometryJobs(GeometryJobFunc function, const GeometryJobTask* tasks, int count,
    GfxPrimitiveType topology, uint32_t)
{
    if (count <= 0)
        return;
    // A job of stride 0 writes no vertices: it takes no part in the common stride.
    size_t commonStride = 0;
    size_t totalBytes = 0;
    uint32_t totalIndices = 0;
    m_GeometryJobScratch.resize_uninitialized(sizeof(size_t) * size_t(count));
    size_t* offsets = reinterpret_cast<size_t*>(m_GeometryJobScratch.data());
    for (int i = 0; i < count; ++i)
    {
        const size_t stride = size_t(tasks[i].data[2]);
        const size_t vertices = size_t(tasks[i].data[3]);
        totalIndices += uint32_t(tasks[i].data[4]);
        if (stride == 0)
        {
            // SIZE_MAX marks a task without vertices; its output pointer becomes null below.
            offsets[i] = SIZE_MAX;
            continue;
        }
        commonStride = commonStride == 0 ? stride : std::lcm(commonStride, stride);
        // Starting at a multiple of the task's own stride lets its data begin on a whole vertex.
        // With 5 vertices of stride 12 and 3 of stride 16, the offsets are 0 and 64 and the total
        // is 112 bytes.
        offsets[i] = RoundUp(totalBytes, stride);
        totalBytes = offsets[i] + stride * vertices;
    }

    ScheduledGeometryJobs* copy = CopyTasks(function, tasks, count);
    GeometryJobEntry& entry = GetGeometryJobEntry(tasks[0].handle);
    std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
    entry.jobs = copy;
    // The chunk is sized in vertices of the common stride, rounded up: 112 bytes at lcm(12, 16) =
    // 48 need 3 vertices.
    const uint32_t chunkVertices = commonStride != 0 ? uint32_t((totalBytes + commonStride - 1) / commonStride) : 0;
    bool mapped = false;
    // There is one shared chunk, so a batch scheduled while another holds it gets no memory. Its
    // jobs still run, with null output pointers.
    if (commonStride != 0 && chunkVertices != 0 && !m_GeometryJobChunk.IsValid())
    {
        mapped = GetDynamicVBO().GetChunk(uint32_t(commonStride), chunkVertices, totalIndices, topology, &m_GeometryJobChunk);
        // A refused chunk keeps no handle: the next schedule asks again.
        if (!mapped)
            m_GeometryJobChunk.Reset();
    }
    if (mapped)
    {
        entry.usesSharedChunk = true;
        entry.chunkVertices = chunkVertices;
        entry.chunkIndices = totalIndices;
    }

    dynamic_array<JobMultipleEntry> jobs(kMemTempAlloc);
    jobs.resize_uninitialized(size_t(count));
    uint32_t indicesBefore = 0;
    for (int i = 0; i < count; ++i)
    {
        GeometryJobTask& task = copy->tasks[i];
        const uint32_t indexCount = uint32_t(task.data[4]);
        if (GeometryJobOutput* output = task.output)
        {
            output->vertexData = mapped && offsets[i] != SIZE_MAX ? static_cast<uint8_t*>(m_GeometryJobChunk.vbPtr) + offsets[i] : nullptr;
            output->indexData = mapped && m_GeometryJobChunk.ibPtr != nullptr
                ? static_cast<uint16_t*>(m_GeometryJobChunk.ibPtr) + indicesBefore
                : nullptr;
            // Amounts here are vertex and index counts, set even when nothing was mapped;
            // ScheduleGeometryJobs reports bytes instead.
            output->vertexAmount = size_t(task.data[3]);
            output->indexAmount = indexCount;
        }
        // Indices are packed in task order as 16-bit values: after a task with 6 indices, the next
        // starts at element 6, byte 12.
        indicesBefore += indexCount;
        jobs[size_t(i)] = JobMultipleEntry{function, &task};
    }
    ScheduleMultipleJobs(entry.fence, jobs.data(), unsigned(count));
}

// A stale handle is ignored, so ending one twice does nothing the second time. A batch ends
// through its first task's handle.
void GfxDevice::EndGeometryJob(uint32_t handle)
{
    if (!m_GeometryJobHandles.IsValid(handle))
        return;
    m_GeometryJobHandles.Free(handle);
    const size_t index = HandleAllocator::GetIndex(handle);
    if (index < m_GeometryJobs.size())
        EndGeometryJobEntry(m_GeometryJobs[index]);
}

void GfxDevice::EndGeometryJobEntry(GeometryJobEntry& entry)
{
    if (!entry.fence.IsEmpty())
        WaitForJobFence(entry.fence);
    if (entry.vertexBuffer != nullptr)
        EndBufferWrite(entry.vertexBuffer, entry.mappedVertexBytes);
    if (entry.indexBuffer != nullptr)
        EndBufferWrite(entry.indexBuffer, entry.mappedIndexBytes);
    if (entry.usesSharedChunk)
    {
        GetDynamicVBO().ReleaseChunk(m_GeometryJobChunk, entry.chunkVertices, entry.chunkIndices);
        m_GeometryJobChunk.Reset();
    }
    KEMRA_FREE(kMemGfxDevice, entry.jobs);
    // The cleared entry keeps a later EndAllGeometryJobs from unmapping or releasing the same
    // memory again.
    std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
}

void GfxDevice::EndAllGeometryJobs()
{
    for (GeometryJobEntry& entry : m_GeometryJobs)
        EndGeometryJobEntry(entry);
    m_GeometryJobHandles.FreeAll();
}
