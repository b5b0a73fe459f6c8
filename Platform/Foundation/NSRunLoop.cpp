/*
 * Drives a thread's work in turns. RunUntil repeats RunOnce, tests its condition, then sleeps
 * until the nearest deadline, delayed block or source poll, or until another thread signals.
 * Delayed blocks and sources belong to the loop's own thread and have no lock; the dispatch queue
 * and the wake-up flag are shared under m_QueueLock. The termination flag stands apart from the
 * loops: a signal sets it and callers ask for it.
 */
#include "Platform/Foundation/NSRunLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

#include "Platform/Foundation/MonotonicClock.h"

namespace
{
std::atomic<bool> s_TerminationSignal{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the termination flag is set from a signal handler");

void OnTerminationSignal(int)
{
    // A lock-free atomic store is allowed in a signal handler; relaxed order is enough because the
    // flag announces no other data.
    s_TerminationSignal.store(true, std::memory_order_relaxed);
}

long long NowNanoseconds()
{
    return (long long)(GetTimeSinceStartup() * 1e9);
}

// Static initialisation runs on the process's main thread.
const std::thread::id s_MainThread = std::this_thread::get_id();
}

NSRunLoop& NSRunLoop::Main()
{
    // Never destroyed: objects destroyed at exit still take their sources off.
    static NSRunLoop* s_Main = new NSRunLoop();
    return *s_Main;
}

NSRunLoop& NSRunLoop::Current()
{
    if (IsMainThread())
        return Main();
    thread_local std::unique_ptr<NSRunLoop> s_Loop(new NSRunLoop());
    return *s_Loop;
}

bool NSRunLoop::IsMainThread()
{
    return std::this_thread::get_id() == s_MainThread;
}

void NSRunLoop::PerformAfterDelay(Block block, double seconds)
{
    // A zero or negative delay is due at once: 0.5 gives 500000000 ns, -1 gives 0.
    const long long delay = seconds > 0.0 ? (long long)(seconds * 1e9) : 0;
    m_Delayed.push_back(Delayed{NowNanoseconds() + delay, m_Order++, std::move(block)});
}

void NSRunLoop::DispatchAsync(Block block)
{
    std::lock_guard<std::mutex> lock(m_QueueLock);
    m_Queue.push_back(std::move(block));
    m_QueueSignal.notify_all();
}

void NSRunLoop::WakeUp()
{
    // The flag remembers a wake-up that arrives before the loop begins to wait, so it is not lost.
    std::lock_guard<std::mutex> lock(m_QueueLock);
    m_WokenUp = true;
    m_QueueSignal.notify_all();
}

size_t NSRunLoop::GetPendingCount() const
{
    std::lock_guard<std::mutex> lock(m_QueueLock);
    return m_Delayed.size() + m_Queue.size();
}

bool NSRunLoop::RunUntil(const std::function<bool()>& done, double timeoutSeconds)
{
    // -1 stands for no deadline. A timeout of 0 still runs one turn and tests the condition once
    // before answering false.
    const long long deadline = timeoutSeconds >= 0.0 ? NowNanoseconds() + (long long)(timeoutSeconds * 1e9) : -1;
    // Input sources are polled, not signalled: a loop that has any looks
    // again after a short wait.
    constexpr long long kSourcePollNanoseconds = 5000000;
    for (;;)
    {
        RunOnce();
        if (done())
            return true;
        const long long now = NowNanoseconds();
        if (deadline >= 0 && now >= deadline)
            return false;
        // Without a deadline the loop still looks again after a second at the latest. With a
        // source present and a block due in 3 ms, the wait is 3 ms, not the 5 ms of the poll.
        long long wake = deadline >= 0 ? deadline : now + 1000000000LL;
        for (const Delayed& work : m_Delayed)
            wake = std::min(wake, work.due);
        if (!m_Sources.empty())
            wake = std::min(wake, now + kSourcePollNanoseconds);
        std::unique_lock<std::mutex> lock(m_QueueLock);
        // A block already overdue makes the difference negative, hence the floor of 0. The
        // predicate is tested before sleeping, so work queued since the turn does not wait.
        m_QueueSignal.wait_for(lock, std::chrono::nanoseconds(std::max(0LL, wake - now)),
            [this] { return !m_Queue.empty() || m_WokenUp; });
        m_WokenUp = false;
    }
}

int NSRunLoop::AddInputSource(Block poll)
{
    m_Sources.push_back(Source{m_NextSource, std::move(poll)});
    return m_NextSource++;
}

void NSRunLoop::RemoveInputSource(int source)
{
    m_Sources.erase(std::remove_if(m_Sources.begin(), m_Sources.end(), [source](const Source& s) { return s.id == source; }),
        m_Sources.end());
}

void NSRunLoop::AcceptInputBeforePastDate()
{
    // A source may add or remove sources while it runs: poll a copy.
    const std::vector<Source> sources = m_Sources;
    for (const Source& source : sources)
        source.poll();
}

void NSRunLoop::RunOnce()
{
    // What is due when the turn begins, in the order scheduled; work that
    // this turn schedules waits for the next one.
    const long long now = NowNanoseconds();
    std::vector<Block> queued;
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        // Taking the whole queue lets the blocks run unlocked; they may call DispatchAsync, which
        // locks the same mutex.
        queued.swap(m_Queue);
    }
    std::vector<Delayed> due;
    for (auto it = m_Delayed.begin(); it != m_Delayed.end();)
    {
        if (it->due <= now)
        {
            // Due work leaves m_Delayed before any of it runs, so blocks may schedule more without
            // disturbing this walk, and a nested turn does not run them twice.
            due.push_back(std::move(*it));
            it = m_Delayed.erase(it);
        }
        else
            ++it;
    }
    // Order of scheduling wins over due time: if a 0.2 s block was scheduled before a 0.1 s block
    // and both are due in this turn, the 0.2 s block runs first.
    std::sort(due.begin(), due.end(), [](const Delayed& a, const Delayed& b) { return a.order < b.order; });
    AcceptInputBeforePastDate();
    for (Delayed& work : due)
        work.block();
    for (Block& block : queued)
        block();
}

// The source and order counters keep counting, so an old source id cannot match a source added
// later.
void NSRunLoop::Reset()
{
    m_Delayed.clear();
    m_Sources.clear();
    std::lock_guard<std::mutex> lock(m_QueueLock);
    m_Queue.clear();
}

void NSInstallTerminationSignalHandlers()
{
    struct sigaction action = {};
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a sleep until the next refresh wakes up at once.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool NSTerminationSignalReceived()
{
    return s_TerminationSignal.load(std::memory_order_relaxed);
}

void NSSetTerminationSignalReceived(bool received)
{
    s_TerminationSignal.store(received, std::memory_order_relaxed);
}
