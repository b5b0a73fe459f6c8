#include "Runtime/Objects/BatchDelete.h"

#include <algorithm>
#include <atomic>

#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Core/ThreadedStreamBuffer.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PersistentManagerHooks.h"

namespace
{
constexpr size_t kStreamSize = 0x80000;
// Nothing waits on the frees: the thread sleeps as soon as its stream is
// empty instead of spinning for the next batch (the stream's default spin
// suits a render thread fed every frame, not a batch every few loads, and
// took a processor from the loading and main threads after each batch).
constexpr int kStreamSpinCount = 0;
// The count is padded so that the slots after it stay 8-byte aligned: every
// value in the ring is a multiple of 8 bytes and the ring starts 64-aligned.
constexpr size_t kBatchHeaderSize = 8;
constexpr size_t kSlotSize = sizeof(Object*);
static_assert(kSlotSize == 8, "batch slots are 8 bytes on this host");
static_assert(kBatchHeaderSize + BatchDelete::kMaxBatchSize * kSlotSize == 2056, "a full batch is 2056 bytes");

Thread* s_Thread = nullptr;
ThreadedStreamBuffer* s_Stream = nullptr;
// Batches handed to the thread and batches it has freed; FlushBatchDelete
// waits for the second to reach the first.
uint64_t s_CommittedBatches = 0;
std::atomic<uint64_t> s_FreedBatches{0};
BatchDeleteCommitHook s_CommitHook = nullptr;

uint32_t BatchDeleteThreadMain(void* userData)
{
    ThreadedStreamBuffer& stream = *static_cast<ThreadedStreamBuffer*>(userData);
    for (;;)
    {
        const uint32_t count = *static_cast<const uint32_t*>(stream.GetReadDataPointer(kBatchHeaderSize));
        if (count == 0)
        {
            stream.ReadReleaseData();
            break;
        }
        Object* const* objects = static_cast<Object* const*>(stream.GetReadDataPointer(count * kSlotSize));
        for (uint32_t i = 0; i < count; ++i)
        {
            if (objects[i] != nullptr)
                Object::DestroyMemory(objects[i]);
        }
        stream.ReadReleaseData();
        s_FreedBatches.fetch_add(1, std::memory_order_release);
    }
    return 0;
}
}

void StartBatchDeleteObjectsThread()
{
    if (s_Thread != nullptr)
        return;
    s_Stream = KEMRA_NEW(ThreadedStreamBuffer, kMemGarbageCollector)(ThreadedStreamBuffer::kModeThreaded, kStreamSize);
    s_Stream->SetSpinCount(kStreamSpinCount);
    s_Thread = KEMRA_NEW(Thread, kMemGarbageCollector)();
    s_Thread->SetName("BatchDeleteObjects");
    s_Thread->SetPriority(kBelowNormalPriority);
    s_CommittedBatches = 0;
    s_FreedBatches.store(0, std::memory_order_relaxed);
    if (!s_Thread->Run(&BatchDeleteThreadMain, s_Stream, 0, 0xFFFFFFFFu))
    {
        // Run logged why; deletion then frees on the main thread.
        KEMRA_DELETE(s_Thread, kMemGarbageCollector);
        KEMRA_DELETE(s_Stream, kMemGarbageCollector);
        s_Thread = nullptr;
        s_Stream = nullptr;
    }
}

void StopBatchDeleteObjectsThread()
{
    if (s_Thread == nullptr)
        return;
    *static_cast<uint32_t*>(s_Stream->GetWriteDataPointer(kBatchHeaderSize)) = 0;
    s_Stream->WriteSubmitData();
    s_Thread->WaitForExit(true);
    KEMRA_DELETE(s_Stream, kMemGarbageCollector);
    KEMRA_DELETE(s_Thread, kMemGarbageCollector);
    s_Stream = nullptr;
    s_Thread = nullptr;
}

bool IsBatchDeleteObjectsThreadRunning()
{
    return s_Thread != nullptr;
}

BatchDelete CreateBatchDelete(int n)
{
    BatchDelete batch;
    const int capacity = std::min(n, BatchDelete::kMaxBatchSize);
    if (capacity <= 0)
        return batch;
    batch.capacity = capacity;
    if (s_Stream != nullptr)
    {
        uint32_t* header = static_cast<uint32_t*>(s_Stream->GetWriteDataPointer(kBatchHeaderSize));
        header[0] = (uint32_t)capacity;
        header[1] = 0;
        batch.objects = static_cast<Object**>(s_Stream->GetWriteDataPointer((size_t)capacity * kSlotSize));
    }
    else
    {
        batch.objects = static_cast<Object**>(KEMRA_MALLOC(kMemGarbageCollector, (size_t)capacity * kSlotSize));
    }
    std::fill(batch.objects, batch.objects + capacity, nullptr);
    return batch;
}

void CommitBatchDelete(BatchDelete& batch)
{
    if (batch.objects == nullptr)
        return;
    if (s_CommitHook != nullptr)
        s_CommitHook(batch);
    const int count = std::clamp(batch.count, 0, batch.capacity);
    Object::LockRegistry();
    for (int i = 0; i < count; ++i)
    {
        Object* object = batch.objects[i];
        if (object == nullptr)
            continue;
        // An object listed twice was cleaned at its first slot (its ID is
        // cleared then); freeing it again would be a double free.
        if (object->GetInstanceID() == 0)
        {
            batch.objects[i] = nullptr;
            continue;
        }
        Object::CleanupObject(object);
    }
    for (int i = count; i < batch.capacity; ++i)
        batch.objects[i] = nullptr;
    Object::UnlockRegistry();

    if (s_Stream != nullptr)
    {
        ++s_CommittedBatches;
        s_Stream->WriteSubmitData();
    }
    else
    {
        for (int i = 0; i < count; ++i)
            Object::DestroyMemory(batch.objects[i]);
        KEMRA_FREE(kMemGarbageCollector, batch.objects);
    }
    batch = BatchDelete();
}

void AddObjectToBatchDelete(BatchDelete& batch, Object* object)
{
    if (object == nullptr)
        return;
    if (object->IsPersistent())
        GetPersistentManagerHooks().makeObjectUnpersistent(object->GetInstanceID(), 1);
    if (batch.count >= batch.capacity)
    {
        CommitBatchDelete(batch);
        batch = CreateBatchDelete(BatchDelete::kMaxBatchSize);
    }
    batch.objects[batch.count++] = object;
}

void BatchDeleteObjectsByInstanceID(const int32_t* ids, size_t n)
{
    for (size_t first = 0; first < n; first += BatchDelete::kMaxBatchSize)
    {
        const int chunk = (int)std::min<size_t>(n - first, BatchDelete::kMaxBatchSize);
        BatchDelete batch = CreateBatchDelete(chunk);
        for (int i = 0; i < chunk; ++i)
            batch.objects[i] = Object::IDToPointer(ids[first + (size_t)i]);
        batch.count = chunk;
        CommitBatchDelete(batch);
    }
}

void SetBatchDeleteCommitHook(BatchDeleteCommitHook hook)
{
    s_CommitHook = hook;
}

void FlushBatchDelete()
{
    if (s_Stream == nullptr)
        return;
    while (s_FreedBatches.load(std::memory_order_acquire) < s_CommittedBatches)
        Thread::Sleep(0.0005);
}
