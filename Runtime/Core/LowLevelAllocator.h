#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>

// The system heap as the template allocators see it. Tests can make the next
// few requests fail so that out-of-memory paths run without exhausting memory.
class LowLevelAllocator
{
public:
    // Null when the system has no memory (or a test asked for a failure).
    // Inline: the default allocators call it on every block.
    static void* Malloc(size_t size)
    {
        if (RequestRefused())
            return nullptr;
        return malloc(size);
    }
    // True when a test asked for this request to fail: pools that serve
    // blocks from memory already taken from the system answer it too, so
    // that a refused request means the same whichever way a block is served.
    static bool RequestRefused() { return FailureRequested() && ShouldFail(); }
    static void* Realloc(void* ptr, size_t size);
    // Null, with "Overflow in memory allocator." logged, when count * size
    // does not fit in 32 bits.
    static void* Calloc(size_t count, size_t size);
    static void Free(void* ptr)
    {
        if (ptr != nullptr)
            free(ptr);
    }

    // Test-only: the next `count` Malloc, Realloc or Calloc calls answer null.
    static void FailNextAllocations(int count);
    // A test's refusal is pending: a path that cannot answer it (it takes
    // one up) leaves the request to one that can.
    static bool FailureRequested() { return s_FailuresRequested.load(std::memory_order_relaxed) > 0; }

private:
    static bool ShouldFail();

    static inline std::atomic<int> s_FailuresRequested{0};
};
