#pragma once

#include <semaphore.h>

// A counting semaphore (an unnamed POSIX semaphore) whose count starts at 0.
// Thread safety: Signal and WaitForSignal from any thread; Create, Release
// and Reset only while no thread waits.
class Semaphore
{
public:
    // Created, with count 0.
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // A fresh semaphore with count 0 (releases the current one first).
    void Create();
    // Releases the semaphore; until the next Create, waiting and signalling
    // return at once.
    void Release();
    // Releases and creates again, count 0.
    void Reset();

    // Waits without a time-out. A signal handler running on the waiting thread
    // does not end the wait.
    void WaitForSignal();
    void Signal();

private:
    sem_t m_Semaphore;
    bool m_Created;
};
