#include "Runtime/Core/ThreadSlot.h"

#include <atomic>

namespace
{
// Constant-initialised and trivially destructible, so threads that exit
// after the statics of the process are gone still find the list intact.
std::atomic_flag s_SlotLock = ATOMIC_FLAG_INIT;
int s_FreedSlots[kMaxThreadSlots];
int s_FreedCount = 0;
int s_NeverUsed = 0;

class SlotLockGuard
{
public:
    SlotLockGuard()
    {
        while (s_SlotLock.test_and_set(std::memory_order_acquire))
            s_SlotLock.wait(true, std::memory_order_relaxed);
    }
    ~SlotLockGuard()
    {
        s_SlotLock.clear(std::memory_order_release);
        s_SlotLock.notify_one();
    }
};

int TakeSlot()
{
    SlotLockGuard guard;
    if (s_FreedCount > 0)
        return s_FreedSlots[--s_FreedCount];
    return s_NeverUsed < kMaxThreadSlots ? s_NeverUsed++ : -1;
}

void GiveBackSlot(int slot)
{
    if (slot < 0)
        return;
    SlotLockGuard guard;
    s_FreedSlots[s_FreedCount++] = slot;
}

// Gives the slot back when the thread exits. Whatever still runs on the
// thread after that (other destructors that allocate or free) finds no slot,
// rather than one another thread may already own.
struct ThreadSlotHolder
{
    ~ThreadSlotHolder()
    {
        GiveBackSlot(ThreadSlotDetail::t_Slot);
        ThreadSlotDetail::t_Slot = -1;
    }
};
}

int ThreadSlotDetail::TakeSlotForThisThread()
{
    static thread_local ThreadSlotHolder holder;
    (void)holder;
    t_Slot = TakeSlot();
    return t_Slot;
}
