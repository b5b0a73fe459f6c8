#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Runtime/Core/AllocatorLock.h"
#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/SmallBlockPool.h"

// The header of operator new's small blocks: user - 16 holds the slab,
// user - 8 a check word as a system block has, of another constant and with
// the block's size in its low ten bits. The check alone, read from the 8
// bytes below a pointer, tells the two kinds apart and from other blocks.
struct NewDeleteSmallBlockHeader
{
    // Low ten bits clear: they carry the size (at most 512).
    static constexpr uint64_t kCheckConstant = 0x736D616C6C5F6C00ull;
    static constexpr uint64_t kSizeMask = 1023;
    static_assert((kCheckConstant & kSizeMask) == 0, "the size bits of the check must be clear");

    static uint64_t Check(const void* user)
    {
        uint64_t word;
        memcpy(&word, static_cast<const char*>(user) - 8, 8);
        return word ^ reinterpret_cast<uintptr_t>(user);
    }
    static bool IsSmallCheck(uint64_t check) { return (check & ~kSizeMask) == kCheckConstant; }
    static void Write(char* slot, const void* slab, size_t size)
    {
        const uint64_t words[2] = {reinterpret_cast<uint64_t>(slab),
            kCheckConstant ^ reinterpret_cast<uintptr_t>(slot + 16) ^ size};
        memcpy(slot, words, 16);
    }
    static bool IsBlock(const void* user) { return IsSmallCheck(Check(user)); }
    static void* Slab(const void* user)
    {
        uint64_t word;
        memcpy(&word, static_cast<const char*>(user) - 16, 8);
        return reinterpret_cast<void*>(word);
    }
    static size_t Size(const void* user) { return (size_t)(Check(user) & kSizeMask); }
    static void SetSize(void* user, size_t size)
    {
        const uint64_t word = kCheckConstant ^ reinterpret_cast<uintptr_t>(user) ^ size;
        memcpy(static_cast<char*>(user) - 8, &word, 8);
    }
};

// The pool's slabs come straight from the system: a test's refused
// requests are meant for the allocator it drives, not for operator new.
struct NewDeleteSlabHeap
{
    static bool RequestRefused() { return false; }
    static void* Malloc(size_t size) { return malloc(size); }
    static void Free(void* ptr) { free(ptr); }
};
typedef SmallBlockPool<NewDeleteSlabHeap, NewDeleteSmallBlockHeader> NewDeleteSmallPool;

struct NewDeleteSmallBlocks
{
    AllocatorLock lock;
    NewDeleteSmallPool pool;
};
// Never destroyed, so that blocks made before teardown are released after
// it; set up before any code runs, so that using it costs no check.
union NewDeleteSmallBlocksStorage
{
    constexpr NewDeleteSmallBlocksStorage() : blocks() {}
    ~NewDeleteSmallBlocksStorage() {}
    NewDeleteSmallBlocks blocks;
};
inline constinit NewDeleteSmallBlocksStorage g_NewDeleteSmallBlocks;

// The system heap behind operator new. Blocks of up to 512 bytes come from
// slabs of a pool of its own: a load makes thousands of objects and small
// arrays in a burst, and a bump of a slab costs a fraction of the system
// heap's allocation. Larger blocks come from the system; each carries a
// 16-byte prefix: user - 16 holds the distance to the system block, user - 8
// a check word (a constant XOR the user pointer). The checks let Contains
// recognise its own blocks of either kind by reading only the 8 bytes below a
// pointer, which every allocator of the manager leaves readable. Keeps no
// counters.
// Thread safety: the pool is used under its own lock; the system heap
// serialises itself.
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
    // A 16-byte aligned block; null when the system has none.
    [[gnu::always_inline]] static void* AllocateBlock(size_t size)
    {
        if (SmallPool::Serves(size, 16)) [[likely]]
        {
            if (void* user = AllocateSmall(size)) [[likely]]
                return user;
        }
        return AllocateSystemBlock(size);
    }
    // AllocateBlock's small case when the pool's lock is free and the slabs
    // held have the block: it makes no call, so operator new saves no
    // registers for it. Null, with nothing changed, otherwise.
    [[gnu::always_inline]] static void* TryAllocateQuick(size_t size)
    {
        NewDeleteSmallBlocks& blocks = g_NewDeleteSmallBlocks.blocks;
        if (!SmallPool::Serves(size, 16) || !blocks.lock.TryLock())
            return nullptr;
        const NewDeleteSmallPool::Slot slot = blocks.pool.Next(size);
        if (slot.user != nullptr)
            blocks.pool.Take(size, slot);
        blocks.lock.UnlockTried();
        return slot.user;
    }
    static bool OwnsBlock(const void* ptr)
    {
        if (ptr == nullptr || !IsAligned(ptr, 16))
            return false;
        const uint64_t check = NewDeleteSmallBlockHeader::Check(ptr);
        return check == kCheckConstant || NewDeleteSmallBlockHeader::IsSmallCheck(check);
    }
    static void FreeBlock(void* ptr)
    {
        if (ptr == nullptr)
            return;
        if (SmallPool::IsPoolBlock(ptr))
        {
            FreeSmall(ptr);
            return;
        }
        // No need to spoil the check word: the system heap's own free-list
        // links land on the prefix, and any allocator placing a block there
        // later writes its own header below the pointer.
        free(SystemBase(ptr));
    }

private:
    static constexpr uint64_t kCheckConstant = 0x6E65775F64656C31ull;
    static constexpr size_t kPrefixSize = 16;

    typedef NewDeleteSmallPool SmallPool;

    [[gnu::always_inline]] static void* AllocateSmall(size_t size)
    {
        AllocatorLockHolder lock(g_NewDeleteSmallBlocks.blocks.lock);
        return g_NewDeleteSmallBlocks.blocks.pool.Allocate(size);
    }
    [[gnu::always_inline]] static void FreeSmall(void* ptr)
    {
        AllocatorLockHolder lock(g_NewDeleteSmallBlocks.blocks.lock);
        g_NewDeleteSmallBlocks.blocks.pool.Free(ptr);
    }

    static void* AllocateAligned(size_t size, size_t alignment);
    // A block from the system with the prefix in front of it.
    static void* AllocateSystemBlock(size_t size);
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
