#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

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

    // The block operations without an instance: operator new's fast path,
    // and blocks handed out before teardown that are released after it.
    // A 16-byte aligned block straight from the system; null when it has none.
    static void* AllocateBlock(size_t size)
    {
        // malloc's own 16-byte alignment serves the common case without the
        // cost of posix_memalign.
        char* base = static_cast<char*>(malloc(size + kPrefixSize));
        if (base != nullptr && IsAligned(base, 16))
            return WritePrefix(base, kPrefixSize);
        free(base);
        return AllocateAligned(size, 16);
    }
    static bool OwnsBlock(const void* ptr)
    {
        if (ptr == nullptr || !IsAligned(ptr, 16))
            return false;
        uint64_t check;
        memcpy(&check, static_cast<const char*>(ptr) - 8, 8);
        return check == CheckWord(ptr);
    }
    static void FreeBlock(void* ptr)
    {
        if (ptr == nullptr)
            return;
        // No need to spoil the check word: the system heap's own free-list
        // links land on the prefix, and any allocator placing a block there
        // later writes its own header below the pointer.
        free(SystemBase(ptr));
    }

private:
    static constexpr uint64_t kCheckConstant = 0x6E65775F64656C31ull;
    static constexpr size_t kPrefixSize = 16;

    static void* AllocateAligned(size_t size, size_t alignment);
    static uint64_t CheckWord(const void* user) { return kCheckConstant ^ reinterpret_cast<uintptr_t>(user); }
    static void* WritePrefix(char* base, size_t distance)
    {
        char* user = base + distance;
        uint64_t words[2] = {distance, CheckWord(user)};
        memcpy(user - kPrefixSize, words, sizeof(words));
        return user;
    }
    static size_t Distance(const void* user)
    {
        uint64_t distance;
        memcpy(&distance, static_cast<const char*>(user) - kPrefixSize, 8);
        return (size_t)distance;
    }
    static char* SystemBase(const void* user)
    {
        return const_cast<char*>(static_cast<const char*>(user)) - Distance(user);
    }
};
