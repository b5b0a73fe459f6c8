#pragma once

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/LowLevelAllocator.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/PointerBitmap.h"

// General-purpose blocks from the system heap, each behind an
// AllocationHeader, with every live user pointer marked in a bitmap so that
// Contains answers without touching the block.
// Thread safety: m_Mutex guards the bitmap; the system heap is called outside it.
template<class LLAlloctor>
class KemraDefaultAllocator : public BaseAllocator
{
public:
    explicit KemraDefaultAllocator(const char* name) : BaseAllocator(name) {}

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;

    // Bytes of header counted per block in reserved and bookkeeping.
    static constexpr size_t kHeaderBookKeeping = 16 + 7;

private:
    bool Register(void* user, size_t size);
    // Caller holds m_Mutex. False when the pointer is not marked.
    bool UnregisterLocked(void* user);

    Mutex m_Mutex;
    PointerBitmap m_Bitmap;
};
