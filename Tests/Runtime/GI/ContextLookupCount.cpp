#include "Tests/Runtime/GI/ContextLookupCount.h"

#include <atomic>

namespace
{
// Atomic: the solver's threads may look managers up while a test reads.
std::atomic<int> s_BySlot[kManagerCount];
std::atomic<int> s_Total{0};
}

// The linker's names for `Object* GetManagerFromContext(int)` under --wrap.
extern "C" Object* __real__Z21GetManagerFromContexti(int slot);

extern "C" Object* __wrap__Z21GetManagerFromContexti(int slot)
{
    s_Total.fetch_add(1, std::memory_order_relaxed);
    if (slot >= 0 && slot < kManagerCount)
        s_BySlot[slot].fetch_add(1, std::memory_order_relaxed);
    return __real__Z21GetManagerFromContexti(slot);
}

namespace gitests
{
ContextLookups GetContextLookups()
{
    ContextLookups lookups;
    for (int slot = 0; slot < kManagerCount; ++slot)
        lookups.bySlot[slot] = s_BySlot[slot].load(std::memory_order_relaxed);
    lookups.total = s_Total.load(std::memory_order_relaxed);
    return lookups;
}

void ResetContextLookups()
{
    for (std::atomic<int>& count : s_BySlot)
        count.store(0, std::memory_order_relaxed);
    s_Total.store(0, std::memory_order_relaxed);
}
}
