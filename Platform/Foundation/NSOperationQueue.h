#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class NSOperationQueue;

// One unit of work of an operation queue. A plain operation runs Main on a
// thread the queue gives it; a concurrent one (IsConcurrent) starts its own
// work in Start and calls MarkFinished when it ends. Finishing is what the
// queue watches to start the next operation.
// Thread safety: the flags are atomics, read from any thread; Cancel may be
// called from any thread; m_Lock guards the finish notice.
class NSOperation : public std::enable_shared_from_this<NSOperation>
{
public:
    virtual ~NSOperation() = default;

    virtual bool IsConcurrent() const { return false; }
    // Unless cancelled, marks the operation executing and runs Main; then
    // marks it finished.
    virtual void Start();
    virtual void Main() {}
    // Marks the operation cancelled; what that stops is the operation's own.
    virtual void Cancel();

    bool IsCancelled() const { return m_Cancelled.load(); }
    bool IsExecuting() const { return m_Executing.load(); }
    bool IsFinished() const { return m_Finished.load(); }
    // False when `timeoutSeconds` passed first.
    bool WaitUntilFinished(double timeoutSeconds);

protected:
    void MarkExecuting();
    // Once: clears executing, sets finished and tells the queue.
    void MarkFinished();

private:
    friend class NSOperationQueue;
    std::atomic<bool> m_Cancelled{false};
    std::atomic<bool> m_Executing{false};
    std::atomic<bool> m_Finished{false};
    std::mutex m_Lock;
    std::condition_variable m_FinishSignal;
    std::function<void()> m_OnFinished;  // guarded by m_Lock
};

// An operation that runs one block.
class NSBlockOperation : public NSOperation
{
public:
    explicit NSBlockOperation(std::function<void()> block) : m_Block(std::move(block)) {}
    void Main() override;

private:
    std::function<void()> m_Block;
};

// Runs operations in the order added, at most GetMaxConcurrentOperationCount
// at once, each started on a thread of its own. This host lets 64 run at once
// by default. An operation added keeps the queue's state alive until it
// finished, so a queue may go away with operations still running.
// Thread safety: any thread; m_State's lock guards the waiting and running
// lists.
class NSOperationQueue
{
public:
    static constexpr int kDefaultMaxConcurrentOperationCount = 64;

    explicit NSOperationQueue(int maxConcurrentOperationCount = kDefaultMaxConcurrentOperationCount);
    ~NSOperationQueue();
    NSOperationQueue(const NSOperationQueue&) = delete;
    NSOperationQueue& operator=(const NSOperationQueue&) = delete;

    void AddOperation(std::shared_ptr<NSOperation> operation);
    void AddOperationWithBlock(std::function<void()> block);
    void CancelAllOperations();
    // Operations waiting or running.
    size_t GetOperationCount() const;
    int GetMaxConcurrentOperationCount() const;
    // False when `timeoutSeconds` passed first.
    bool WaitUntilAllOperationsAreFinished(double timeoutSeconds);

    struct State;

private:
    std::shared_ptr<State> m_State;
};
