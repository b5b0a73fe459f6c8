#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Mutex.h"

// One span of address space reserved once (no access, no backing) and never
// moved. Runs of whole pages are committed when handed out and given back to
// the system when freed, so every block it ever hands out lies inside
// [GetBase(), GetBase() + GetSize()): records that link each other by 32-bit
// self-relative offsets stay within reach of each other as long as the span
// is at most 2 GiB.
// Thread safety: every operation takes m_Mutex.
class ReservedAddressRange
{
public:
    // `size` is rounded up to whole pages. When the system refuses the
    // reservation the range is empty and every Allocate answers null.
    explicit ReservedAddressRange(size_t size);
    ~ReservedAddressRange();
    ReservedAddressRange(const ReservedAddressRange&) = delete;
    ReservedAddressRange& operator=(const ReservedAddressRange&) = delete;

    // A page-aligned run of at least `size` bytes, first fit from the base.
    // Null for size 0, when no free run is long enough or when the system
    // cannot commit the pages.
    void* Allocate(size_t size);
    // `ptr` is null or a start Allocate gave; anything else is ignored.
    void Free(void* ptr);
    bool Contains(const void* ptr) const;

    char* GetBase() const { return m_Base; }
    size_t GetSize() const { return m_PageCount * m_PageSize; }
    size_t GetPageSize() const { return m_PageSize; }
    size_t GetCommittedBytes() const;

private:
    bool TestBit(const uint64_t* bits, size_t page) const { return (bits[page / 64] >> (page % 64)) & 1; }
    void SetBits(uint64_t* bits, size_t first, size_t count, bool value);
    // The first free run of `pages` pages; m_PageCount when there is none.
    size_t FindFreeRun(size_t pages) const;

    mutable Mutex m_Mutex;
    char* m_Base;
    size_t m_PageSize;
    size_t m_PageCount;
    // One bit per page: in use, and last page of a run in use.
    uint64_t* m_Used;
    uint64_t* m_RunEnd;
    size_t m_CommittedPages;
};

// The system heap as DynamicHeapAllocator sees it, served from one
// process-wide reserved range (kNearRangeBytes, reserved on first use and
// never released): pools, large blocks and their records all come from it.
// Null when the range is exhausted.
class NearLowLevelAllocator
{
public:
    static constexpr size_t kNearRangeBytes = size_t(1) << 30;

    static void* Malloc(size_t size) { return GetRange().Allocate(size); }
    static void Free(void* ptr) { GetRange().Free(ptr); }
    static ReservedAddressRange& GetRange();
};
