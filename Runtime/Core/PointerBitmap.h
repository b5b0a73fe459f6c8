#pragma once

#include <cstddef>
#include <cstdint>

// Marks live user pointers at 16-byte granularity in a six-level radix tree
// over address bits 47-4: bits 47-40 and 39-32 (256 entries each), 31-25 and
// 24-18 (128 each), 17-13 (32), and a leaf of sixteen 32-bit words indexed by
// bits 12-9 whose bit is given by bits 8-4. Every node ends with a count of its
// non-empty children (leaves: of set bits); nodes are created zeroed on first
// use and freed when the count drops to zero. Addresses above bit 47 are never
// marked.
// Thread safety: none; the owning allocator holds its mutex around every call.
class PointerBitmap
{
public:
    PointerBitmap() = default;
    ~PointerBitmap();
    PointerBitmap(const PointerBitmap&) = delete;
    PointerBitmap& operator=(const PointerBitmap&) = delete;

    // False when a node could not be allocated; the bitmap is then unchanged.
    // `nodeBytes` receives the bytes of nodes created (added to bookkeeping).
    bool Mark(const void* ptr, size_t& nodeBytes);
    // False when the pointer was not marked. `nodeBytes`: bytes of nodes freed.
    bool Clear(const void* ptr, size_t& nodeBytes);
    bool Contains(const void* ptr) const;
    bool IsEmpty() const { return m_Root == nullptr; }

    static constexpr int kLevels = 6;
    // Bytes of one node per level: entries of 8 bytes plus an 8-byte count,
    // and the leaf's 16 words plus its 32-bit count.
    static constexpr size_t kNodeBytes[kLevels] = {2056, 2056, 1032, 1032, 264, 68};

private:
    static bool Index(const void* ptr, unsigned (&index)[kLevels], unsigned& bit);
    void FreeNode(int level, uint64_t* node);
    uint64_t* NewNode(int level);
    void ReleaseNode(int level, uint64_t* node);

    uint64_t* m_Root = nullptr;
    // One emptied node per level is kept for reuse: a lone block allocated and
    // freed in a loop would otherwise create and free a whole path each time.
    // An emptied node is all zeros already.
    uint64_t* m_Spare[kLevels] = {};
    // The parent of the leaves touched last (it spans 256 KiB): nearby blocks
    // share it, and it saves the walk down the upper four levels.
    uint64_t* m_CachedParent = nullptr;
    uint64_t m_CachedParentKey = 0;
};
