#pragma once

#include <condition_variable>
#include <mutex>

// A lock with a signal: a waiter tests its condition while holding the lock
// and waits on it, a signaller changes that condition and signals while
// holding it, so no signal falls between the test and the wait.
// Thread safety: any thread; Wait, Signal and Broadcast only with the lock
// held by the caller.
class NSCondition
{
public:
    void Lock() { m_Mutex.lock(); }
    void Unlock() { m_Mutex.unlock(); }
    // Releases the lock while waiting and holds it again on return; a return
    // may be spurious, so the caller tests its condition again.
    void Wait();
    void Signal() { m_Signal.notify_one(); }
    void Broadcast() { m_Signal.notify_all(); }

private:
    std::mutex m_Mutex;
    std::condition_variable_any m_Signal;
};
