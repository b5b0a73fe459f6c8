#pragma once

#include <cstdint>

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/dynamic_array.h"

// Hands out 32-bit handles (version << 24) | index with a 24-bit index and an
// 8-bit version, so that a handle kept after its index was freed and handed
// out again is recognised as stale. Entry 0 is reserved: handle 0 is never
// valid. The table holds at most kMaxEntries entries (index 0xFFFFFE at most),
// which keeps every index and the end-of-list marker inside 24 bits.
//
// Thread safety: none; owners lock around it.
class HandleAllocator
{
public:
    static constexpr uint32_t kIndexBits = 24;
    static constexpr uint32_t kIndexMask = 0x00FFFFFF;
    static constexpr uint32_t kMaxEntries = 0x00FFFFFF;

    explicit HandleAllocator(MemoryLabel label);
    ~HandleAllocator();
    HandleAllocator(const HandleAllocator&) = delete;
    HandleAllocator& operator=(const HandleAllocator&) = delete;

    // A new handle; 0, with a logged error, once the table is full and no
    // index is free.
    uint32_t Allocate();
    // Allocate without the version bits (0 on failure).
    uint32_t AllocateIndex() { return Allocate() & kIndexMask; }
    // Frees a handle, or an index given without version bits. False, with a
    // logged error and nothing changed, for a stale or out-of-range handle and
    // for an index that is not allocated (a second Free, or 0).
    bool Free(uint32_t handleOrIndex);
    // True when `handle` is the current handle of an allocated index.
    bool IsValid(uint32_t handle) const;
    // Frees every allocated index, keeping versions: every handle becomes invalid.
    void FreeAll();

    static uint32_t GetIndex(uint32_t handle) { return handle & kIndexMask; }
    static uint32_t GetVersion(uint32_t handle) { return handle >> kIndexBits; }
    // Entries in the table, the reserved entry 0 included.
    size_t GetEntryCount() const { return m_Entries.size(); }

private:
    bool IsAllocatedIndex(uint32_t index) const
    {
        return index != 0 && index < m_Entries.size() && GetIndex(m_Entries[index]) == index;
    }
    void PushFree(uint32_t index);

    dynamic_array<uint32_t> m_Entries;
    uint32_t m_FreeHead;
};
