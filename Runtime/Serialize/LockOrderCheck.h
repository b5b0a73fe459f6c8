#pragma once

#include <atomic>

#include "Runtime/Core/Mutex.h"

// The persistent manager's locks are taken in one order on every thread: its
// main lock (M), its loading lock (L), then the object registry lock (R).
// A thread that waits for M while holding L or R (but not M), or for L while
// holding R, can deadlock against a thread that follows the order. The check
// keeps per-thread counts of M and L (R's comes from the registry) and, when
// on, logs an error and calls the violation hook for each breach.
//
// It is on by default in debug builds; test programs turn it on.
enum PersistentLockKind
{
    kPersistentMainLock = 0,
    kPersistentLoadingLock = 1,
};

void SetLockOrderCheckEnabled(bool enabled);
bool IsLockOrderCheckEnabled();
// Called with the logged text after each breach; null removes it.
typedef void (*LockOrderViolationHook)(const char* message);
void SetLockOrderViolationHook(LockOrderViolationHook hook);
// The calling thread's nesting of M and L.
int GetHeldLockDepth(PersistentLockKind kind);

// The check's switch, the calling thread's counts of M and L, and the check
// itself; read inline by every lock and unlock.
extern std::atomic<bool> g_LockOrderCheckEnabled;
inline thread_local int t_HeldPersistentLocks[2] = {0, 0};
void CheckLockRequest(PersistentLockKind kind);

// A recursive Mutex that reports every request to the check.
class CheckedPersistentMutex
{
public:
    explicit CheckedPersistentMutex(PersistentLockKind kind) : m_Kind(kind) {}
    CheckedPersistentMutex(const CheckedPersistentMutex&) = delete;
    CheckedPersistentMutex& operator=(const CheckedPersistentMutex&) = delete;

    void Lock()
    {
        if (g_LockOrderCheckEnabled.load(std::memory_order_relaxed))
            CheckLockRequest(m_Kind);
        m_Mutex.Lock();
        ++t_HeldPersistentLocks[m_Kind];
    }
    void Unlock()
    {
        --t_HeldPersistentLocks[m_Kind];
        m_Mutex.Unlock();
    }
    // A try-lock never waits, so it cannot deadlock and is not checked.
    bool TryLock();

private:
    PersistentLockKind m_Kind;
    Mutex m_Mutex;
};

class CheckedPersistentAutoLock
{
public:
    explicit CheckedPersistentAutoLock(CheckedPersistentMutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
    ~CheckedPersistentAutoLock() { m_Mutex.Unlock(); }
    CheckedPersistentAutoLock(const CheckedPersistentAutoLock&) = delete;
    CheckedPersistentAutoLock& operator=(const CheckedPersistentAutoLock&) = delete;

private:
    CheckedPersistentMutex& m_Mutex;
};
