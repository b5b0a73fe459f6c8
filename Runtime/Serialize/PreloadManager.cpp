#include "Runtime/Serialize/PreloadManager.h"

#include <chrono>
#include <cstring>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/TimeUtilities.h"
#include "Runtime/Serialize/LoadOperationHooks.h"
#include "Runtime/Serialize/PreloadThreadHooks.h"

namespace
{
PreloadManager* s_PreloadManager = nullptr;

void EraseAt(dynamic_array<PreloadManagerOperation*>& operations, size_t index)
{
    memmove(operations.data() + index, operations.data() + index + 1,
        (operations.size() - index - 1) * sizeof(PreloadManagerOperation*));
    operations.pop_back();
}
}

PreloadManager::PreloadManager()
    : m_Queue(kMemDynamicArray), m_Integrating(kMemDynamicArray), m_ProgressCount(0), m_LeftLoop(false), m_Domain(nullptr), m_SkipDraining(false)
{
    SetName("KemraPreload");
    SetPriority(kBelowNormalPriority);
}

PreloadManager::~PreloadManager()
{
    Stop();
}

int32_t PreloadManager::GetIntegrationBudget(int priority)
{
    switch (priority)
    {
        case 0: return 2;
        case 1: return 4;
        case 2: return 10;
        case 3: return 4;
        case 4: return 50;
        default: return 4;
    }
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    {
        MutexAutoLock lock(m_QueueMutex);
        operation->Retain();
        m_Queue.push_back(operation);
    }
    m_WorkSemaphore.Signal();
}

bool PreloadManager::IsLoadingOrQueued()
{
    MutexAutoLock lock(m_QueueMutex);
    return !m_Queue.empty() || !m_Integrating.empty();
}

PreloadManagerOperation* PreloadManager::PeekIntegratingOperation()
{
    MutexAutoLock lock(m_QueueMutex);
    return m_Integrating.empty() ? nullptr : m_Integrating[0];
}

uint32_t PreloadManager::Run(void* userData)
{
    static_cast<PreloadManager*>(userData)->RunLoop();
    return 0;
}

void PreloadManager::RunLoop()
{
    GetMemoryManager().GrowThreadStack(kTempAllocatorBlockSize);
    // Without a runtime (no root domain) there is nothing to attach to.
    ScriptingThreadPtr attached = m_Domain != nullptr ? AttachLoadingThread(m_Domain) : nullptr;
    m_Domain = nullptr;

    for (;;)
    {
        m_WorkSemaphore.WaitForSignal();
        GlobalCallbacks::Get().preloadThreadStarted.Invoke();
        if (IsQuitSignaled())
            break;
        PerformNextOperation();
        GetMemoryManager().ThreadTempFrameMaintenance();
    }
    // Stop waits for the thread to leave.
    SignalProgress(true);

    if (attached != nullptr)
        DetachLoadingThread(attached);
}

void PreloadManager::PerformNextOperation()
{
    PreloadManagerOperation* operation = nullptr;
    {
        MutexAutoLock lock(m_QueueMutex);
        if (m_Queue.empty())
            return;
        size_t best = 0;
        int32_t bestPriority = m_Queue[0]->GetPriority();
        for (size_t i = 1; i < m_Queue.size(); ++i)
        {
            const int32_t priority = m_Queue[i]->GetPriority();
            if (priority > bestPriority)
            {
                best = i;
                bestPriority = priority;
            }
        }
        operation = m_Queue[best];
        EraseAt(m_Queue, best);
        m_Integrating.push_back(operation);
    }

    operation->Perform();
    const bool canPerformNext = operation->CanPerformNextBeforeIntegration();
    // The sequentially consistent store is the barrier: the main thread that
    // reads "performed" sees everything Perform wrote.
    operation->SetState(PreloadManagerOperation::kPerformed);
    // From here the main thread may integrate and free the operation.
    SignalProgress();
    if (!canPerformNext)
        m_IntegrationSemaphore.WaitForSignal();
}

void PreloadManager::StartThreadIfNeeded(bool stopping)
{
    if (stopping || IsRunning())
        return;
    {
        MutexAutoLock lock(m_QueueMutex);
        if (m_Queue.empty())
            return;
    }
    m_Domain = GetLoadingThreadDomain();
    {
        std::lock_guard<std::mutex> lock(m_ProgressMutex);
        m_LeftLoop = false;
    }
    Thread::Run(&PreloadManager::Run, this, kThreadStackSize, kProcessorMask);
}

bool PreloadManager::UpdatePreloadingSingleStep(int flags, int32_t budgetMilliseconds)
{
    StartThreadIfNeeded((flags & kStepStopping) != 0);
    ProcessLoadUploads();
    if (IsSubstanceSystemBusy())
        UpdateSubstanceSystem((flags & kStepStopping) != 0);

    PreloadManagerOperation* operation = PeekIntegratingOperation();
    if (operation == nullptr)
        return false;

    const PreloadManagerOperation::State noted = operation->GetState();
    if (!operation->IntegrateTimeSliced(budgetMilliseconds))
        return false;
    if (noted != PreloadManagerOperation::kPerformed)
        return false;
    if ((flags & (kStepStopping | kStepIgnoreSceneActivation)) == 0 && !operation->GetAllowSceneActivation())
        return false;

    {
        MutexAutoLock lock(m_QueueMutex);
        EraseAt(m_Integrating, 0);
    }

    operation->IntegrateMainThread();
    if (!operation->CanPerformNextBeforeIntegration())
        m_IntegrationSemaphore.Signal();
    operation->SetState(PreloadManagerOperation::kDone);
    operation->InvokeCompletionCallback();
    operation->Release();
    return true;
}

void PreloadManager::UpdatePreloading()
{
    bool mustComplete = false;
    {
        MutexAutoLock lock(m_QueueMutex);
        for (PreloadManagerOperation* operation : m_Queue)
            mustComplete = mustComplete || operation->MustCompleteNextFrame();
        for (PreloadManagerOperation* operation : m_Integrating)
            mustComplete = mustComplete || operation->MustCompleteNextFrame();
    }
    if (mustComplete)
    {
        WaitForAllAsyncOperationsToComplete();
        return;
    }

    const int32_t budget = GetIntegrationBudget(GetPriority());
    const uint64_t start = GetProcessorTicks();
    int32_t remaining = budget;
    while (UpdatePreloadingSingleStep(0, remaining))
    {
        const uint64_t elapsed = TicksToNanoseconds(GetProcessorTicks() - start) / 1000000;
        remaining = budget - (int32_t)elapsed;
        if (remaining < 1)
            break;
    }
}

void PreloadManager::SignalProgress(bool leaving)
{
    {
        std::lock_guard<std::mutex> lock(m_ProgressMutex);
        ++m_ProgressCount;
        m_LeftLoop = m_LeftLoop || leaving;
    }
    m_ProgressSignal.notify_all();
}

bool PreloadManager::HasLeftLoop()
{
    std::lock_guard<std::mutex> lock(m_ProgressMutex);
    return m_LeftLoop;
}

uint64_t PreloadManager::GetProgressCount()
{
    std::lock_guard<std::mutex> lock(m_ProgressMutex);
    return m_ProgressCount;
}

void PreloadManager::WaitForProgress(uint64_t seen, double seconds)
{
    std::unique_lock<std::mutex> lock(m_ProgressMutex);
    m_ProgressSignal.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_ProgressCount != seen; });
}

void PreloadManager::PauseBetweenSteps(uint64_t seen, int& stepsWithoutProgress)
{
    PreloadManagerOperation* next = PeekIntegratingOperation();
    if (next != nullptr && next->GetState() == PreloadManagerOperation::kPerformed)
    {
        // A scene switches one step after its assets are in, and a slice
        // leaves objects queued while the loading lock is busy: the first
        // repeat is at once, later ones let the other side run.
        if (stepsWithoutProgress++ > 0)
            Thread::Sleep(0.001);
        return;
    }
    stepsWithoutProgress = 0;
    // The loading thread is still performing: the 10 ms and 1 ms pauses
    // bound the wait, its signal ends it.
    WaitForProgress(seen, 0.011);
}

void PreloadManager::WaitForAllAsyncOperationsToComplete()
{
    const ThreadPriority previous = GetPriority();
    SetPriority(kHighPriority);
    int stepsWithoutProgress = 0;
    while (IsLoadingOrQueued())
    {
        const uint64_t seen = GetProgressCount();
        if (UpdatePreloadingSingleStep(kStepIgnoreSceneActivation, kUnlimitedBudget))
        {
            // The next operation may be performed already.
            stepsWithoutProgress = 0;
            continue;
        }
        PauseBetweenSteps(seen, stepsWithoutProgress);
    }
    SetPriority(previous);
}

void PreloadManager::Stop()
{
    SignalQuit();
    m_WorkSemaphore.Signal();
    if (m_SkipDraining)
    {
        // Nobody integrates while skipping: a thread parked after an
        // operation that blocks it would never be woken, and the join below
        // would hang.
        m_IntegrationSemaphore.Signal();
    }
    else
    {
        for (;;)
        {
            const uint64_t seen = GetProgressCount();
            // A thread that left its loop only has its detach left, which
            // the join below waits for.
            if ((!IsRunning() || HasLeftLoop()) && PeekIntegratingOperation() == nullptr)
                break;
            if (UpdatePreloadingSingleStep(kStepStopping, kUnlimitedBudget))
                continue;
            // Woken when the thread performed its last operation or left.
            WaitForProgress(seen, 0.01);
        }
    }
    WaitForExit(true);
    m_WorkSemaphore.Reset();
    m_IntegrationSemaphore.Reset();
    CancelRemainingOperations();
    m_Domain = nullptr;
}

void PreloadManager::CancelRemainingOperations()
{
    // Taken out under the lock, cancelled outside it: a clean-up may queue
    // or release operations of its own.
    dynamic_array<PreloadManagerOperation*> remaining(kMemDynamicArray);
    {
        MutexAutoLock lock(m_QueueMutex);
        remaining.assign(m_Queue.begin(), m_Queue.end());
        for (PreloadManagerOperation* operation : m_Integrating)
            remaining.push_back(operation);
        m_Queue.clear();
        m_Integrating.clear();
    }
    for (PreloadManagerOperation* operation : remaining)
    {
        operation->CancelCompletionCallback();
        operation->Release();
    }
}

PreloadManager& GetPreloadManager()
{
    if (s_PreloadManager == nullptr)
        s_PreloadManager = KEMRA_NEW(PreloadManager, kMemNewDelete)();
    return *s_PreloadManager;
}

PreloadManager* GetPreloadManagerPtr()
{
    return s_PreloadManager;
}

void StopPreloadManager()
{
    if (s_PreloadManager != nullptr)
        s_PreloadManager->Stop();
}

void DestroyPreloadManager()
{
    PreloadManager* manager = s_PreloadManager;
    if (manager == nullptr)
        return;
    // Stopped while still reachable, since clean-up callbacks of cancelled
    // operations may ask for the manager; gone before its memory is.
    manager->Stop();
    s_PreloadManager = nullptr;
    KEMRA_DELETE(manager, kMemNewDelete);
}
