#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

// The main thread's run loop and main dispatch queue. Work scheduled with a
// delay (0 included) runs on a later turn, never inside the call that
// scheduled it; blocks of the main queue run in the order queued. Input
// sources (the window system's event pump) are polled every turn, and once
// more when a caller lets the loop accept input without waiting.
// Every thread has a run loop of its own (Current); the main thread's is
// Main.
// Thread safety: a loop runs on its own thread only; DispatchAsync and WakeUp
// may be called from any thread (m_QueueLock guards the queue), so other
// threads hand work to a loop through them. The termination flag is set by a
// signal handler.
class NSRunLoop
{
public:
    typedef std::function<void()> Block;

    static NSRunLoop& Main();
    // The calling thread's loop, made on first use and destroyed with the
    // thread; the main thread's is Main.
    static NSRunLoop& Current();
    static bool IsMainThread();

    // Runs `block` on the first turn at least `seconds` from now.
    void PerformAfterDelay(Block block, double seconds);
    // The loop's dispatch queue (Main's is the main dispatch queue): runs on
    // the next turn. Any thread; wakes a loop waiting in RunUntil.
    void DispatchAsync(Block block);
    // Ends the wait of RunUntil at once, so it checks its condition again.
    void WakeUp();

    // Polled every turn; the answer of AddInputSource removes it again.
    int AddInputSource(Block poll);
    void RemoveInputSource(int source);
    // Polls the input sources once without waiting (a date in the past).
    void AcceptInputBeforePastDate();

    // One turn: input sources, then the due delayed work, then the main queue
    // as it stood when the turn began.
    void RunOnce();
    // Runs turns until `done` answers true, waiting between turns for queued
    // work, a wake-up or the next delayed block; false when `timeoutSeconds`
    // (negative: none) passed first.
    bool RunUntil(const std::function<bool()>& done, double timeoutSeconds = -1.0);
    // How much work is scheduled (delayed and queued).
    size_t GetPendingCount() const;
    // Forgets every scheduled block and source (tests).
    void Reset();

private:
    struct Delayed
    {
        long long due;
        long long order;
        Block block;
    };
    struct Source
    {
        int id;
        Block poll;
    };
    std::vector<Delayed> m_Delayed;
    mutable std::mutex m_QueueLock;
    std::condition_variable m_QueueSignal;
    std::vector<Block> m_Queue;  // guarded by m_QueueLock
    bool m_WokenUp = false;      // guarded by m_QueueLock
    std::vector<Source> m_Sources;
    long long m_Order = 0;
    int m_NextSource = 1;
};

// SIGINT and SIGTERM only raise the termination flag; the window system ends
// the application between turns (as the system's terminate does).
void NSInstallTerminationSignalHandlers();
bool NSTerminationSignalReceived();
// Sets or clears the flag as a signal would (the owner and tests).
void NSSetTerminationSignalReceived(bool received);
