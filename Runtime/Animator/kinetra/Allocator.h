#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/MemoryLabels.h"

class BaseAllocator;

namespace kinetra
{
namespace memory
{
// What every create and destroy operation of the animation runtime takes, last:
// the same record code then lives on the engine heap, in a clip's block chain
// or inside a caller's buffer. Callers pass the alignment the record needs
// (4 for most records, 16 for records of float4s, 1 for bool arrays).
// The interface owns nothing; nothing is ever deleted through it.
class Allocator
{
public:
    // Null when the allocator has no room.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* pointer) = 0;

protected:
    ~Allocator() = default;
};

// Every block from one process-wide heap of TLSF pools inside a single
// reserved address range of at most 2 GiB, so that any two blocks it gives
// (a record and the arrays it links by 32-bit offsets) are within reach of
// each other; the heap's own counters (GetHeap) hold the bytes. Under the
// temporary label a block comes from the thread's temporary stack (one
// block, so its records reach each other too) while the stack has room;
// past that from the range. A record whose parts fall on both sides cannot
// link them, and its creation fails (null) rather than linking wrongly.
// Null when the range is exhausted or the request cannot fit in it.
// Thread safety: any thread; the heap serialises itself.
class KinetraAllocator : public Allocator
{
public:
    explicit KinetraAllocator(MemoryLabel label) : m_Label(label) {}
    virtual ~KinetraAllocator() = default;

    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    MemoryLabel GetLabel() const { return m_Label; }

    // The shared heap, created on first use and never destroyed.
    static BaseAllocator& GetHeap();
    // True when `pointer` lies inside the shared range.
    static bool InRange(const void* pointer);

    // TLSF pool size; blocks of a quarter of it or more get their own pages.
    static constexpr size_t kPoolSize = size_t(1) << 20;
    // The line the temporary stack is told, for its out-of-memory report.
    static constexpr int kAllocationLine = 404;

private:
    MemoryLabel m_Label;
};

// Hands out a caller's buffer front to back and frees nothing. Borrows the
// buffer, which must outlive every record made in it.
// Thread safety: one thread at a time.
class InPlaceAllocator : public Allocator
{
public:
    InPlaceAllocator(void* base, size_t size);
    virtual ~InPlaceAllocator() = default;

    // Null, position unchanged, when the aligned request does not fit in the
    // room left.
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}

    uint8_t* GetCurrent() const { return m_Current; }
    uint8_t* GetBase() const { return m_Base; }
    size_t GetSize() const { return m_Size; }

private:
    uint8_t* m_Current;
    uint8_t* m_Base;
    size_t m_Size;
};

// A caller's buffer first, front to back, and what no longer fits in the
// room left from `rest`: records made together share a few lines while
// they fit, and are made all the same when they do not. What came from
// `rest` goes back to it. Borrows both.
// Thread safety: one thread at a time.
class SpillingAllocator : public Allocator
{
public:
    SpillingAllocator(void* base, size_t size, Allocator& rest) : m_Buffer(base, size), m_Rest(rest) {}
    virtual ~SpillingAllocator() = default;

    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    // Whether `pointer` lies in the buffer.
    bool Holds(const void* pointer) const;

private:
    InPlaceAllocator m_Buffer;
    Allocator& m_Rest;
};

// `address` rounded up to `alignment` (a power of two); 0 when that wraps.
uintptr_t AlignAddress(uintptr_t address, size_t alignment);
}
}
