#include "Platform/Foundation/NSRunLoop.h"

#include <algorithm>
#include <atomic>
#include <csignal>

#include "Platform/Foundation/MonotonicClock.h"

namespace
{
std::atomic<bool> s_TerminationSignal{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the termination flag is set from a signal handler");

void OnTerminationSignal(int)
{
    s_TerminationSignal.store(true, std::memory_order_relaxed);
}

long long NowNanoseconds()
{
    return (long long)(GetTimeSinceStartup() * 1e9);
}
}

NSRunLoop& NSRunLoop::Main()
{
    // Never destroyed: objects destroyed at exit still take their sources off.
    static NSRunLoop* s_Main = new NSRunLoop();
    return *s_Main;
}

void NSRunLoop::PerformAfterDelay(Block block, double seconds)
{
    const long long delay = seconds > 0.0 ? (long long)(seconds * 1e9) : 0;
    m_Delayed.push_back(Delayed{NowNanoseconds() + delay, m_Order++, std::move(block)});
}

void NSRunLoop::DispatchAsync(Block block)
{
    m_Queue.push_back(std::move(block));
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
    queued.swap(m_Queue);
    std::vector<Delayed> due;
    for (auto it = m_Delayed.begin(); it != m_Delayed.end();)
    {
        if (it->due <= now)
        {
            due.push_back(std::move(*it));
            it = m_Delayed.erase(it);
        }
        else
            ++it;
    }
    std::sort(due.begin(), due.end(), [](const Delayed& a, const Delayed& b) { return a.order < b.order; });
    AcceptInputBeforePastDate();
    for (Delayed& work : due)
        work.block();
    for (Block& block : queued)
        block();
}

void NSRunLoop::Reset()
{
    m_Delayed.clear();
    m_Queue.clear();
    m_Sources.clear();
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
