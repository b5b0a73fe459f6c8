#pragma once

#include "Runtime/Core/BaseAllocator.h"

// The plain system heap behind operator new. Each block carries a 16-byte
// prefix: user - 16 holds the distance to the system block, user - 8 a check
// word (a constant XOR the user pointer). The check lets Contains recognise
// its own blocks by reading only the 8 bytes below a pointer, which every
// allocator of the manager leaves readable. Keeps no counters.
// Thread safety: stateless; the system heap serialises itself.
class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name) : BaseAllocator(name) {}

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;

    // The prefix test and release without an instance, so that blocks handed
    // out before teardown can still be released after it.
    static bool OwnsBlock(const void* ptr);
    // A 16-byte aligned block straight from the system; null when it has none.
    static void* AllocateBlock(size_t size);
    static void FreeBlock(void* ptr);
};
