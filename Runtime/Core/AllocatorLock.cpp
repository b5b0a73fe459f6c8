/*
 * Slow path of Lock: counts a recursive take or waits for the owner word to clear.
 */
#include "Runtime/Core/AllocatorLock.h"

#include <sched.h>

#include "Runtime/Core/AtomicOps.h"

void AllocatorLock::LockHeld(uintptr_t self, uintptr_t owner)
{
    if (owner == self)
    {
        ++m_Depth;
        return;
    }
    for (int spins = 0;; ++spins)
    {
        if (spins < 64)
            SpinPause();
        else
            sched_yield();
        // A failed exchange leaves the holder's identity in owner, so expect zero again.
        owner = 0;
        if (m_Owner.load(std::memory_order_relaxed) == 0
            && m_Owner.compare_exchange_strong(owner, self, std::memory_order_acquire, std::memory_order_relaxed))
            return;
    }
}
