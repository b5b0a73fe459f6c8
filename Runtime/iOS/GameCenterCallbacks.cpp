#include "Runtime/iOS/GameCenterCallbacks.h"

#include <vector>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/STLAllocator.h"

namespace
{
struct PendingResult
{
    GameCenterResultCallback callback;
    void* userData;
};

struct PendingResults
{
    Mutex mutex;
    std::vector<PendingResult, stl_allocator<PendingResult, kMemDefault>> queue;
};

PendingResults& GetPendingResults()
{
    static PendingResults s_Results;
    return s_Results;
}
}

void GameCenterQueuePendingCallback(GameCenterResultCallback callback, void* userData)
{
    if (callback == nullptr)
        return;
    PendingResults& results = GetPendingResults();
    MutexAutoLock lock(results.mutex);
    results.queue.push_back(PendingResult{callback, userData});
}

bool GameCenterDispatchPendingCallback()
{
    PendingResults& results = GetPendingResults();
    PendingResult next;
    {
        MutexAutoLock lock(results.mutex);
        if (results.queue.empty())
            return false;
        next = results.queue.front();
        results.queue.erase(results.queue.begin());
    }
    next.callback(next.userData);
    return true;
}

size_t GameCenterPendingCallbackCount()
{
    PendingResults& results = GetPendingResults();
    MutexAutoLock lock(results.mutex);
    return results.queue.size();
}
