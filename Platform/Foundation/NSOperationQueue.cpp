/*
 * Runs operations on detached threads while holding their number to a limit. AddOperation puts
 * work in a waiting list, and StartReady moves it to the running list and starts a thread for it.
 * When the operation calls MarkFinished, the notice stored in it leads back to Finished, which
 * frees the place and calls StartReady again. The lists live in a shared State, which those
 * notices keep alive after the queue object has gone.
 */
#include "Platform/Foundation/NSOperationQueue.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>
#include <vector>

struct NSOperationQueue::State : std::enable_shared_from_this<NSOperationQueue::State>
{
    explicit State(int limit) : maxConcurrent(limit) {}

    // Starts what the limit allows, each on a new thread; called with
    // nothing locked.
    void StartReady()
    {
        std::vector<std::shared_ptr<NSOperation>> starting;
        {
            std::lock_guard<std::mutex> guard(lock);
            // Places are taken under the lock before a thread exists, so two simultaneous calls
            // cannot exceed the limit. With a limit of 2, nothing running and three waiting, two
            // start and the third stays until Finished runs.
            while (!waiting.empty() && (int)running.size() < maxConcurrent)
            {
                std::shared_ptr<NSOperation> operation = waiting.front();
                waiting.pop_front();
                running.push_back(operation);
                starting.push_back(operation);
            }
        }
        for (const std::shared_ptr<NSOperation>& operation : starting)
        {
            NSOperation* raw = operation.get();
            {
                // The notice must be in place before the thread starts; an operation that finished
                // without it would hold its place for good.
                std::lock_guard<std::mutex> guard(operation->m_Lock);
                // The state stays alive while an operation of it runs.
                operation->m_OnFinished = [self = shared_from_this(), raw] { self->Finished(raw); };
            }
            std::thread([operation] { operation->Start(); }).detach();
        }
    }

    // Runs on the thread that called MarkFinished. The lock is released before StartReady, which
    // takes the same non-recursive mutex.
    void Finished(NSOperation* operation)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            running.erase(std::remove_if(running.begin(), running.end(),
                              [operation](const std::shared_ptr<NSOperation>& o) { return o.get() == operation; }),
                running.end());
            idleSignal.notify_all();
        }
        StartReady();
    }

    mutable std::mutex lock;
    std::condition_variable idleSignal;
    std::deque<std::shared_ptr<NSOperation>> waiting;
    std::vector<std::shared_ptr<NSOperation>> running;
    const int maxConcurrent;
};

void NSOperation::Start()
{
    // A cancelled operation skips Main but still finishes, because finishing is what frees its
    // place in the queue.
    if (!IsCancelled())
    {
        MarkExecuting();
        Main();
    }
    MarkFinished();
}

void NSOperation::Cancel()
{
    m_Cancelled.store(true);
}

bool NSOperation::WaitUntilFinished(double timeoutSeconds)
{
    // The flag is set under this same lock, so a finish between the check and the wait is not
    // missed. A true answer can come slightly before the queue has dropped the operation from its
    // count.
    std::unique_lock<std::mutex> guard(m_Lock);
    return m_FinishSignal.wait_for(guard, std::chrono::duration<double>(timeoutSeconds), [this] { return IsFinished(); });
}

void NSOperation::MarkExecuting()
{
    m_Executing.store(true);
}

void NSOperation::MarkFinished()
{
    std::function<void()> notice;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        if (m_Finished.load())
            return;
        m_Executing.store(false);
        m_Finished.store(true);
        // Swapping empties the member, which ends the reference cycle from State to operation to
        // notice and back to State. The notice is called after m_Lock is released, as it takes the
        // queue's lock.
        notice.swap(m_OnFinished);
        m_FinishSignal.notify_all();
    }
    // The queue may drop its last reference to this operation in there.
    std::shared_ptr<NSOperation> keepAlive = weak_from_this().lock();
    if (notice)
        notice();
}

void NSBlockOperation::Main()
{
    if (m_Block)
        m_Block();
}

// A limit of 0 or below becomes 1; with 0 the loop in StartReady would never start anything.
NSOperationQueue::NSOperationQueue(int maxConcurrentOperationCount)
    : m_State(std::make_shared<State>(std::max(1, maxConcurrentOperationCount)))
{
}

NSOperationQueue::~NSOperationQueue() = default;

void NSOperationQueue::AddOperation(std::shared_ptr<NSOperation> operation)
{
    if (!operation)
        return;
    {
        std::lock_guard<std::mutex> guard(m_State->lock);
        m_State->waiting.push_back(std::move(operation));
    }
    m_State->StartReady();
}

void NSOperationQueue::AddOperationWithBlock(std::function<void()> block)
{
    AddOperation(std::make_shared<NSBlockOperation>(std::move(block)));
}

void NSOperationQueue::CancelAllOperations()
{
    // Cancel is virtual and may finish an operation at once, which takes the queue's lock, so it
    // is called on a copy with nothing locked. Waiting operations stay listed and pass through
    // Start as usual.
    std::vector<std::shared_ptr<NSOperation>> all;
    {
        std::lock_guard<std::mutex> guard(m_State->lock);
        all.assign(m_State->waiting.begin(), m_State->waiting.end());
        all.insert(all.end(), m_State->running.begin(), m_State->running.end());
    }
    for (const std::shared_ptr<NSOperation>& operation : all)
        operation->Cancel();
}

size_t NSOperationQueue::GetOperationCount() const
{
    std::lock_guard<std::mutex> guard(m_State->lock);
    return m_State->waiting.size() + m_State->running.size();
}

int NSOperationQueue::GetMaxConcurrentOperationCount() const
{
    return m_State->maxConcurrent;
}

bool NSOperationQueue::WaitUntilAllOperationsAreFinished(double timeoutSeconds)
{
    std::unique_lock<std::mutex> guard(m_State->lock);
    return m_State->idleSignal.wait_for(guard, std::chrono::duration<double>(timeoutSeconds),
        [this] { return m_State->waiting.empty() && m_State->running.empty(); });
}
