#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/Semaphore.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/ScriptingTypes.h"
#include "Runtime/Serialize/AsyncOperation.h"

// One piece of background loading work: Perform runs on the loading thread,
// then the main thread calls IntegrateTimeSliced once per frame until it
// reports ready, and finally IntegrateMainThread.
//
// Thread safety: state, priority and progress are atomics (the loading thread
// writes progress and state, the main thread and scripts read them); the rest
// of an operation belongs to whichever thread runs its current step.
class PreloadManagerOperation : public AsyncOperation
{
public:
    enum State
    {
        kQueued = 0,
        kPerformed = 1,
        kDone = 2,
    };

    // One reference, the creator's.
    PreloadManagerOperation() : AsyncOperation(1) {}
    ~PreloadManagerOperation() override {}

    bool IsDone() override { return GetState() == kDone; }
    float GetProgress() override { return m_Progress.load(std::memory_order_acquire); }
    int32_t GetPriority() override { return m_Priority.load(std::memory_order_acquire); }
    void SetPriority(int32_t priority) override { m_Priority.store(priority, std::memory_order_release); }

    // Loading thread.
    virtual void Perform() = 0;
    // Main thread, once per frame after Perform: one slice of at most
    // `budgetMilliseconds`; true when the operation is ready to complete.
    virtual bool IntegrateTimeSliced(int32_t budgetMilliseconds)
    {
        (void)budgetMilliseconds;
        return true;
    }
    // Main thread, once, after the last slice.
    virtual void IntegrateMainThread() = 0;
    // True makes the next frame wait for every queued operation (synchronous loads).
    virtual bool MustCompleteNextFrame() { return false; }
    // False keeps the loading thread waiting after Perform until this
    // operation was integrated, so its main-thread step never races a load.
    virtual bool CanPerformNextBeforeIntegration() { return true; }

    State GetState() const { return static_cast<State>(m_State.load(std::memory_order_acquire)); }
    // The preload manager's: the store is sequentially consistent, so every
    // write of the step before it is seen by whoever reads the new state.
    void SetState(State state) { m_State.store(state, std::memory_order_seq_cst); }
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_release); }

protected:
    // Handed to the persistent manager's progress record while loading.
    std::atomic<float>& GetProgressStorage() { return m_Progress; }

private:
    std::atomic<int32_t> m_State{kQueued};
    std::atomic<int32_t> m_Priority{0};
    std::atomic<float> m_Progress{0.0f};
};

// Runs queued operations one at a time on the loading thread "KemraPreload"
// and integrates them on the main thread, in the order the thread took them,
// within a per-frame time budget.
//
// Thread safety: AddToQueue, IsLoadingOrQueued and PeekIntegratingOperation
// from any thread; everything else from the main thread. m_QueueMutex guards
// m_Queue and m_Integrating; Perform runs outside it. The loading thread
// touches an operation only between taking it and setting its state to
// performed (and, when the operation blocks it, waits on m_IntegrationSemaphore
// until the main thread integrated it). m_ProgressMutex guards
// m_ProgressCount and m_LeftLoop; the loading thread raises the count (and signals
// m_ProgressSignal for) whenever an operation turns performed and when it
// leaves its loop, so that a waiting main thread wakes at once.
class PreloadManager : public Thread
{
public:
    enum StepFlags
    {
        // Stopping: never start the thread, and integrate even when scene
        // activation is not allowed.
        kStepStopping = 1,
        // Integrate even when scene activation is not allowed.
        kStepIgnoreSceneActivation = 2,
    };
    static constexpr int32_t kUnlimitedBudget = 2147483647;
    static constexpr size_t kTempAllocatorBlockSize = 256 * 1024;
    // Twice the 128 KB the loader needs on 32-bit devices, for 64-bit frames;
    // the sanitizers' instrumentation needs still more.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static constexpr size_t kThreadStackSize = 1024 * 1024;
#else
    static constexpr size_t kThreadStackSize = 256 * 1024;
#endif
    static constexpr uint32_t kProcessorMask = 1;

    // The thread is named and set below normal priority, not started.
    PreloadManager();
    // Stops first.
    ~PreloadManager();

    // Retains `operation` for the queue and wakes the thread; does not start it.
    void AddToQueue(PreloadManagerOperation* operation);
    // Once per frame: integrates finished operations within the budget of the
    // thread's priority, or everything when one must complete next frame.
    void UpdatePreloading();
    // Integrates at most one operation; true when one completed.
    bool UpdatePreloadingSingleStep(int flags, int32_t budgetMilliseconds);
    // Blocks until every queued and integrating operation completed.
    void WaitForAllAsyncOperationsToComplete();
    bool IsLoadingOrQueued();
    // The operation to be integrated next, or null; borrowed.
    PreloadManagerOperation* PeekIntegratingOperation();
    // Stops the thread after draining (unless skip-draining is set); queued
    // operations never performed get their clean-up, never their completion.
    void Stop();

    // Stop then neither integrates nor waits for the operation in flight.
    void SetSkipDraining(bool skip) { m_SkipDraining = skip; }
    bool GetSkipDraining() const { return m_SkipDraining; }

    // Main-thread milliseconds per frame for a loading-thread priority.
    static int32_t GetIntegrationBudget(int priority);

private:
    static uint32_t Run(void* userData);
    void RunLoop();
    void StartThreadIfNeeded(bool stopping);
    void PerformNextOperation();
    // Drops what Stop found still queued or taken but not integrated.
    void CancelRemainingOperations();
    // Loading thread: an operation turned performed, or (`leaving`) the
    // thread left its loop.
    void SignalProgress(bool leaving = false);
    // True from the loading thread's leaving its loop until it is started again.
    bool HasLeftLoop();
    uint64_t GetProgressCount();
    // Main thread: returns once the loading thread signalled progress past
    // `seen`, or after `seconds` (which bounds the wait when it never does).
    void WaitForProgress(uint64_t seen, double seconds);
    // Main thread, between integration steps while waiting for everything:
    // no pause when the next operation to integrate is performed (it asked
    // for one more step), a brief one when it keeps asking, and otherwise a
    // wait for the loading thread, which ends as soon as it performed one.
    void PauseBetweenSteps(uint64_t seen, int& stepsWithoutProgress);

    Semaphore m_WorkSemaphore;
    Semaphore m_IntegrationSemaphore;
    Mutex m_QueueMutex;
    dynamic_array<PreloadManagerOperation*> m_Queue;
    dynamic_array<PreloadManagerOperation*> m_Integrating;
    std::mutex m_ProgressMutex;
    std::condition_variable m_ProgressSignal;
    uint64_t m_ProgressCount;
    bool m_LeftLoop;
    ScriptingDomainPtr m_Domain;
    bool m_SkipDraining;
};

// The process-wide manager, created on first use (without starting its
// thread). Main thread.
PreloadManager& GetPreloadManager();
// Stops the manager when it exists (the quit path).
void StopPreloadManager();
// Destroys the manager when it exists (stopping it first); harmless twice.
void DestroyPreloadManager();
// The manager when it exists, else null; for callers that must not create it.
PreloadManager* GetPreloadManagerPtr();
