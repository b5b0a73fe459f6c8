/*
 * Passes reallocation and zeroed allocation to the C heap, after first using up one of the
 * refusals that tests request through a shared atomic counter.
 */
#include "Runtime/Core/LowLevelAllocator.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Core/LogAssert.h"

bool LowLevelAllocator::ShouldFail()
{
    int pending = s_FailuresRequested.load(std::memory_order_relaxed);
    while (pending > 0)
    {
        // A failed exchange reloads pending, so concurrent requests each take a separate refusal
        // and the count stops at zero.
        if (s_FailuresRequested.compare_exchange_weak(pending, pending - 1, std::memory_order_relaxed))
            return true;
    }
    return false;
}

void LowLevelAllocator::FailNextAllocations(int count)
{
    s_FailuresRequested.store(count, std::memory_order_relaxed);
}

void* LowLevelAllocator::Realloc(void* ptr, size_t size)
{
    // A refusal leaves the old block allocated, as a failed realloc does.
    if (ShouldFail())
        return nullptr;
    return realloc(ptr, size);
}

void* LowLevelAllocator::Calloc(size_t count, size_t size)
{
    size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total) || total > UINT32_MAX)
    {
        LogString("Overflow in memory allocator.", 0, __FILE__, __LINE__, kLogModeError | kLogModeFatal);
        return nullptr;
    }
    if (ShouldFail())
        return nullptr;
    return calloc(count, size);
}
