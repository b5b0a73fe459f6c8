#include "Runtime/Serialize/LockOrderCheck.h"

#include <atomic>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Objects/Object.h"

namespace
{
#if defined(NDEBUG)
std::atomic<bool> s_Enabled(false);
#else
std::atomic<bool> s_Enabled(true);
#endif
std::atomic<LockOrderViolationHook> s_Hook(nullptr);
thread_local int s_Depth[2] = {0, 0};

void ReportViolation(const char* message)
{
    LogString(message, 0, __FILE__, __LINE__, kLogModeError);
    LockOrderViolationHook hook = s_Hook.load();
    if (hook != nullptr)
        hook(message);
}

void CheckRequest(PersistentLockKind kind)
{
    if (!s_Enabled.load(std::memory_order_relaxed))
        return;
    int registryDepth = Object::RegistryLockDepth();
    if (kind == kPersistentMainLock)
    {
        if (s_Depth[kPersistentMainLock] == 0 && (s_Depth[kPersistentLoadingLock] > 0 || registryDepth > 0))
            ReportViolation("Lock order violation: the persistent manager's main lock was requested while the loading "
                            "lock or the registry lock is held without it.");
    }
    else if (registryDepth > 0 && s_Depth[kPersistentLoadingLock] == 0)
    {
        ReportViolation(
            "Lock order violation: the persistent manager's loading lock was requested while the registry lock is held.");
    }
}
}

void SetLockOrderCheckEnabled(bool enabled)
{
    s_Enabled.store(enabled);
}

bool IsLockOrderCheckEnabled()
{
    return s_Enabled.load();
}

void SetLockOrderViolationHook(LockOrderViolationHook hook)
{
    s_Hook.store(hook);
}

int GetHeldLockDepth(PersistentLockKind kind)
{
    return s_Depth[kind];
}

void CheckedPersistentMutex::Lock()
{
    CheckRequest(m_Kind);
    m_Mutex.Lock();
    ++s_Depth[m_Kind];
}

void CheckedPersistentMutex::Unlock()
{
    --s_Depth[m_Kind];
    m_Mutex.Unlock();
}

bool CheckedPersistentMutex::TryLock()
{
    if (!m_Mutex.TryLock())
        return false;
    ++s_Depth[m_Kind];
    return true;
}
