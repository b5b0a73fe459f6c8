#pragma once

#include <atomic>
#include <cstdint>

// The lock of the default allocators and of operator new's small blocks:
// recursive like a Mutex, held for a few dozen instructions at a time. Taking it is one compare-and-swap of the
// owner word and releasing it one plain store, where the system's recursive
// mutex needs an atomic read-modify-write for each and its own bookkeeping
// besides: the pair per block costs more than the system heap's own
// allocation. The owner finds itself in the word when it takes the lock
// again (only it can have stored its own identity there), so the depth is
// touched only then. A waiter spins briefly, then yields its processor.
class AllocatorLock
{
public:
    void Lock()
    {
        const uintptr_t self = Self();
        uintptr_t owner = 0;
        if (!m_Owner.compare_exchange_strong(owner, self, std::memory_order_acquire, std::memory_order_relaxed)) [[unlikely]]
            LockHeld(self, owner);
    }
    // Takes the lock only when no thread holds it, this one included; false,
    // with nothing changed, otherwise.
    bool TryLock()
    {
        uintptr_t owner = 0;
        return m_Owner.compare_exchange_strong(owner, Self(), std::memory_order_acquire, std::memory_order_relaxed);
    }
    // Releases a lock TryLock took, with no Lock of this thread since: its
    // depth is zero, so only the owner word changes.
    void UnlockTried() { m_Owner.store(0, std::memory_order_release); }
    void Unlock()
    {
        if (m_Depth != 0) [[unlikely]]
        {
            --m_Depth;
            return;
        }
        m_Owner.store(0, std::memory_order_release);
    }

private:
    // Any address that is the calling thread's own names it.
    static uintptr_t Self()
    {
        static thread_local char t_Identity;
        return reinterpret_cast<uintptr_t>(&t_Identity);
    }
    // The compare-and-swap found `owner` in the word: this thread again, or
    // another one to wait for.
    void LockHeld(uintptr_t self, uintptr_t owner);

    std::atomic<uintptr_t> m_Owner{0};
    // Times the owner took the lock again; read and written only by it.
    int m_Depth = 0;
};

class AllocatorLockHolder
{
public:
    explicit AllocatorLockHolder(AllocatorLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
    ~AllocatorLockHolder() { m_Lock.Unlock(); }
    AllocatorLockHolder(const AllocatorLockHolder&) = delete;
    AllocatorLockHolder& operator=(const AllocatorLockHolder&) = delete;

private:
    AllocatorLock& m_Lock;
};
