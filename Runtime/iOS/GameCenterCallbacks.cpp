/*
 * Keeps a first-in, first-out queue of script calls behind one mutex. Producers append a method
 * name and a value; the dispatcher removes the front entry under the lock, lets go of the lock and
 * then calls the script.
 */
#include "Runtime/iOS/GameCenterCallbacks.h"

#include <deque>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/iOS/GameCenterScripts.h"

namespace
{
struct PendingCallback
{
    const char* method;
    int32_t value;
};

struct PendingCallbacks
{
    Mutex mutex;
    std::deque<PendingCallback, stl_allocator<PendingCallback, kMemDefault>> queue;
};

PendingCallbacks& GetPendingCallbacks()
{
    // Built at the first call; the language makes that safe when several threads arrive together.
    static PendingCallbacks s_Callbacks;
    return s_Callbacks;
}
}

void GameCenterQueuePendingCallback(const char* method, int32_t value)
{
    if (method == nullptr)
        return;
    PendingCallbacks& callbacks = GetPendingCallbacks();
    MutexAutoLock lock(callbacks.mutex);
    callbacks.queue.push_back(PendingCallback{method, value});
}

bool GameCenterDispatchPendingCallback()
{
    PendingCallbacks& callbacks = GetPendingCallbacks();
    PendingCallback next;
    {
        MutexAutoLock lock(callbacks.mutex);
        if (callbacks.queue.empty())
            return false;
        // Copied out first, because pop_front destroys the entry.
        next = callbacks.queue.front();
        callbacks.queue.pop_front();
    }
    // The marker shares the range of real values, so -1000 itself cannot be delivered as an
    // argument.
    if (next.value == kGameCenterNoArgument)
        CallGameCenterScript(next.method);
    else
        CallGameCenterScript(next.method, GameCenterArgument::Int(next.value));
    return true;
}

size_t GameCenterPendingCallbackCount()
{
    PendingCallbacks& callbacks = GetPendingCallbacks();
    MutexAutoLock lock(callbacks.mutex);
    return callbacks.queue.size();
}

void GameCenterClearPendingCallbacks()
{
    PendingCallbacks& callbacks = GetPendingCallbacks();
    MutexAutoLock lock(callbacks.mutex);
    callbacks.queue.clear();
}
