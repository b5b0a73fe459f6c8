#include "Runtime/Objects/BatchDelete.h"

#include <vector>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/Semaphore.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Objects/Object.h"

namespace
{
struct BatchDeleteState
{
    Thread thread;
    Mutex mutex;
    Semaphore wake;
    Semaphore drained;
    // Cleaned-up objects whose memory the thread frees.
    std::vector<Object*> queue;
    // Queued and not yet freed, those being freed included.
    size_t pending = 0;
    bool stop = false;
    bool waiting = false;
};

BatchDeleteState* s_State = nullptr;

// Takes the queue under the lock and frees it outside, so that queueing never
// waits for a free.
bool FreeQueued(BatchDeleteState& state)
{
    std::vector<Object*> batch;
    bool stop = false;
    bool signalDrained = false;
    {
        MutexAutoLock lock(state.mutex);
        batch.swap(state.queue);
        stop = state.stop;
    }
    for (Object* object : batch)
        Object::DestroyMemory(object);
    {
        MutexAutoLock lock(state.mutex);
        state.pending -= batch.size();
        if (state.pending == 0 && state.waiting)
        {
            state.waiting = false;
            signalDrained = true;
        }
    }
    if (signalDrained)
        state.drained.Signal();
    return !stop;
}

uint32_t BatchDeleteThreadMain(void* userData)
{
    BatchDeleteState& state = *static_cast<BatchDeleteState*>(userData);
    for (;;)
    {
        state.wake.WaitForSignal();
        if (!FreeQueued(state))
            break;
    }
    // Whatever was queued with the stop command.
    FreeQueued(state);
    return 0;
}
}

void StartBatchDeleteObjectsThread()
{
    if (s_State != nullptr)
        return;
    s_State = new BatchDeleteState();
    s_State->thread.SetName("BatchDeleteObjects");
    if (!s_State->thread.Run(BatchDeleteThreadMain, s_State))
    {
        delete s_State;
        s_State = nullptr;
    }
}

void StopBatchDeleteObjectsThread()
{
    if (s_State == nullptr)
        return;
    {
        MutexAutoLock lock(s_State->mutex);
        s_State->stop = true;
    }
    s_State->wake.Signal();
    s_State->thread.WaitForExit();
    delete s_State;
    s_State = nullptr;
}

bool IsBatchDeleteObjectsThreadRunning()
{
    return s_State != nullptr;
}

void BatchDeleteObjects(Object** objects, size_t count)
{
    std::vector<Object*> cleaned;
    cleaned.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        if (objects[i] == nullptr)
            continue;
        Object::CleanupObject(objects[i]);
        cleaned.push_back(objects[i]);
    }
    if (s_State == nullptr)
    {
        for (Object* object : cleaned)
            Object::DestroyMemory(object);
        return;
    }
    {
        MutexAutoLock lock(s_State->mutex);
        s_State->queue.insert(s_State->queue.end(), cleaned.begin(), cleaned.end());
        s_State->pending += cleaned.size();
    }
    s_State->wake.Signal();
}

void WaitForBatchDeleteObjects()
{
    if (s_State == nullptr)
        return;
    {
        MutexAutoLock lock(s_State->mutex);
        if (s_State->pending == 0)
            return;
        s_State->waiting = true;
    }
    s_State->wake.Signal();
    s_State->drained.WaitForSignal();
}
