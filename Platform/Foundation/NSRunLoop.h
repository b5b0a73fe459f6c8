#pragma once

#include <functional>
#include <vector>

// The main thread's run loop and main dispatch queue. Work scheduled with a
// delay (0 included) runs on a later turn, never inside the call that
// scheduled it; blocks of the main queue run in the order queued. Input
// sources (the window system's event pump) are polled every turn, and once
// more when a caller lets the loop accept input without waiting.
// Thread safety: main thread only, but the termination flag, which a signal
// handler sets.
class NSRunLoop
{
public:
    typedef std::function<void()> Block;

    static NSRunLoop& Main();

    // Runs `block` on the first turn at least `seconds` from now.
    void PerformAfterDelay(Block block, double seconds);
    // The main dispatch queue: runs on the next turn.
    void DispatchAsync(Block block);

    // Polled every turn; the answer of AddInputSource removes it again.
    int AddInputSource(Block poll);
    void RemoveInputSource(int source);
    // Polls the input sources once without waiting (a date in the past).
    void AcceptInputBeforePastDate();

    // One turn: input sources, then the due delayed work, then the main queue
    // as it stood when the turn began.
    void RunOnce();
    // How much work is scheduled (delayed and queued).
    size_t GetPendingCount() const { return m_Delayed.size() + m_Queue.size(); }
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
    std::vector<Block> m_Queue;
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
