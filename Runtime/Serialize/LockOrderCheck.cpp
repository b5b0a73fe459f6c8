/*
 * Reports requests for the persistent manager's locks that break the order main, loading,
 * registry. CheckedPersistentMutex::Lock calls CheckLockRequest before it waits, so a breach is
 * reported even when no deadlock follows. The counts consulted belong to the calling thread, while
 * the switch and the hook are atomics shared by all threads.
 */
#include "Runtime/Serialize/LockOrderCheck.h"

#include <atomic>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Objects/Object.h"

#if defined(NDEBUG)
std::atomic<bool> g_LockOrderCheckEnabled(false);
#else
std::atomic<bool> g_LockOrderCheckEnabled(true);
#endif

namespace
{
std::atomic<LockOrderViolationHook> s_Hook(nullptr);

void ReportViolation(const char* message)
{
    LogString(message, 0, __FILE__, __LINE__, kLogModeError);
    LockOrderViolationHook hook = s_Hook.load();
    if (hook != nullptr)
        hook(message);
}
}

void CheckLockRequest(PersistentLockKind kind)
{
    if (!g_LockOrderCheckEnabled.load(std::memory_order_relaxed))
        return;
    const int* held = t_HeldPersistentLocks;
    int registryDepth = Object::RegistryLockDepth();
    if (kind == kPersistentMainLock)
    {
        // A thread that holds the main lock already cannot wait for it again, as the mutex is
        // recursive: counts of main 1, loading 1 pass, main 0, loading 1 is reported.
        if (held[kPersistentMainLock] == 0 && (held[kPersistentLoadingLock] > 0 || registryDepth > 0))
            ReportViolation("Lock order violation: the persistent manager's main lock was requested while the loading "
                            "lock or the registry lock is held without it.");
    }
    else if (registryDepth > 0 && held[kPersistentLoadingLock] == 0)
    {
        ReportViolation(
            "Lock order violation: the persistent manager's loading lock was requested while the registry lock is held.");
    }
}

void SetLockOrderCheckEnabled(bool enabled)
{
    g_LockOrderCheckEnabled.store(enabled);
}

bool IsLockOrderCheckEnabled()
{
    return g_LockOrderCheckEnabled.load();
}

void SetLockOrderViolationHook(LockOrderViolationHook hook)
{
    s_Hook.store(hook);
}

int GetHeldLockDepth(PersistentLockKind kind)
{
    return t_HeldPersistentLocks[kind];
}

bool CheckedPersistentMutex::TryLock()
{
    if (!m_Mutex.TryLock())
        return false;
    // Counted only on success, because Unlock takes one off for each lock held.
    ++t_HeldPersistentLocks[m_Kind];
    return true;
}
