#pragma once

#include <cstddef>

// Every cache line holding a byte of [first, last] of the object at `base`
// is asked for: a hint, no access. Always inlined: a function that only asks
// for memory has no effect the compiler must keep, and a call to it is dropped.
[[gnu::always_inline]] inline void PrefetchBytes(const void* base, size_t first, size_t last)
{
    const char* bytes = static_cast<const char*>(base);
    for (size_t offset = first; offset < last + 64; offset += 64)
        __builtin_prefetch(bytes + (offset < last ? offset : last));
}
