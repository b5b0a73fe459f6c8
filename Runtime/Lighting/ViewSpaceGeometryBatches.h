#pragma once
// Halos and lens flares are camera-facing quads computed in view space by
// geometry jobs: the drawn elements go out in batches, one job a batch, all
// writing one range of the device's dynamic vertex buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"

// One batch of drawn elements for a geometry job: the device writes where its
// vertices go into `output` before the job runs.
template <typename Element>
struct ViewSpaceGeometryBatch
{
    GeometryJobOutput output;
    const Element* elements;
    int count;
    bool linearColorSpace;
};

// The batch a geometry job's task carries.
template <typename Element>
const ViewSpaceGeometryBatch<Element>& BatchOfGeometryTask(void* taskPointer)
{
    const GeometryJobTask& task = *static_cast<const GeometryJobTask*>(taskPointer);
    return *reinterpret_cast<const ViewSpaceGeometryBatch<Element>*>(task.data[0]);
}

// Splits `count` elements into batches of `perBatch`, runs `job` on each over
// the device's dynamic buffer and waits for them (the elements and batches
// must outlive the jobs, so the wait is here). Returns the chunk they wrote;
// the caller checks it with the buffer's IsChunkHandleValid.
template <typename Element>
DynamicVBOChunkHandle WriteViewSpaceGeometry(GfxDevice& device, const Element* elements, int count, int perBatch,
    int verticesPerElement, size_t vertexSize, bool linearColorSpace, GeometryJobFunc job, GfxPrimitiveType topology,
    uint32_t channelMask)
{
    const int batchCount = (count + perBatch - 1) / perBatch;
    dynamic_array<ViewSpaceGeometryBatch<Element>> batches(kMemTempJobAlloc);
    batches.resize_uninitialized(size_t(batchCount));
    dynamic_array<GeometryJobTask> tasks(kMemTempAlloc);
    tasks.resize_uninitialized(size_t(batchCount));
    const uint32_t handle = device.GetGeometryJobHandles().Allocate();
    for (int b = 0; b < batchCount; ++b)
    {
        const int first = b * perBatch;
        ViewSpaceGeometryBatch<Element>& batch = batches[size_t(b)];
        batch.output = GeometryJobOutput{};
        batch.elements = elements + first;
        batch.count = std::min(perBatch, count - first);
        batch.linearColorSpace = linearColorSpace;
        GeometryJobTask& task = tasks[size_t(b)];
        std::memset(static_cast<void*>(&task), 0, sizeof(task));
        task.handle = handle;
        task.output = &batch.output;
        task.data[0] = reinterpret_cast<uintptr_t>(&batch);
        task.data[2] = vertexSize;
        task.data[3] = uintptr_t(batch.count * verticesPerElement);
    }
    device.ScheduleDynamicVBOGeometryJobs(job, tasks.data(), batchCount, topology, channelMask);
    const DynamicVBOChunkHandle chunk = device.GetGeometryJobChunk();
    // Waits for the jobs and ends the chunk's write.
    device.EndGeometryJob(handle);
    return chunk;
}
