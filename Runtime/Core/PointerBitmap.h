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
    // Mark and Clear under a known parent of leaves, inline in both Mark and
    // Clear and in their slow forms after a recent parent is taken. Mark:
    // false when the leaf is missing, or when the parent is emptied and not
    // the kept chain. Clear: Elsewhere when the leaf is missing, or when the
    // pointer is the parent's last and the parent is not the cached one (the
    // slow form makes it so), or when the parent empties and takes nodes
    // above it along.
    enum class ClearAnswer
    {
        NotMarked,
        Cleared,
        Elsewhere,
    };
    bool MarkUnderParent(uint64_t* parent, uintptr_t address, size_t& nodeBytes);
    ClearAnswer ClearUnderParent(uint64_t* parent, uintptr_t address, size_t& nodeBytes);
    static void SetBit(uint32_t* words, uintptr_t address);
    // The parent of leaves over the address when it is the cached parent or
    // a recent one; null otherwise. Mark and Clear work in a recent parent
    // where it stands, without making it the cached one: blocks that come
    // and go across a few parents in turn would otherwise move a path with
    // every call.
    uint64_t* KnownParent(uintptr_t address) const
    {
        if (m_CachedParent != nullptr && IsUnderParent(address, m_CachedParentKey))
            return m_CachedParent;
        if ((address >> 48) != 0 || (address & 15) != 0)
            return nullptr;
        const RecentParent& recent = m_Recent[(address >> 18) % kRecentParents];
        return recent.key == (address >> 18) ? recent.parent : nullptr;
    }
    // The rest of ClearUnderParent: the pointer is the last of its leaf and
    // of the cached parent.
    ClearAnswer ClearLastOfParent(unsigned leafIndex, uint32_t* words, unsigned word, size_t& nodeBytes);
    // Mark and Clear past the cached parent: the recent parents, the kept
    // path of an emptied tree, then the walk. Out of line, so that the
    // cached parent's case inlines into the allocator.
    bool MarkSlow(const void* ptr, size_t& nodeBytes);
    bool ClearSlow(const void* ptr, size_t& nodeBytes);
    // The same three through the whole tree; the inline forms above serve
    // pointers under the cached parent.
    bool MarkWalk(const void* ptr, size_t& nodeBytes);
    bool ClearWalk(const void* ptr, size_t& nodeBytes);
    bool ContainsWalk(const void* ptr) const;
    // Keeps path[level] and everything below it, each just emptied.
    void KeepChain(int level, uint64_t* const (&path)[kLevels], const unsigned (&index)[kLevels]);
    void DropKeptChain();
    // Frees the kept leaves of a parent of leaves that is about to empty,
    // all but the one at `except`.
    void SweepKeptLeaves(uint64_t* parent, unsigned except);
    static constexpr unsigned kParentEntries = 32;
    // Entries per level above the leaves; each node's count follows them.
    static constexpr unsigned kLevelEntries[kLevels - 1] = {256, 256, 128, 128, 32};
    static constexpr unsigned kLeafCount = 16;
    static bool IsUnderParent(uintptr_t address, uint64_t key) { return (address >> 18) == key && (address & 15) == 0; }
    // Under the cached parent, or under a recent one, which then becomes the
    // cached parent.
    bool IsCachedOrRecent(uintptr_t address)
    {
        if (m_CachedParent != nullptr && IsUnderParent(address, m_CachedParentKey))
            return true;
        return (address >> 48) == 0 && (address & 15) == 0 && TakeRecentParent(address >> 18);
    }
    bool TakeRecentParent(uint64_t key);
    // Makes `parent` with its path from the root the cached parent; the one
    // before it joins the recent parents.
    void CacheParent(uint64_t key, uint64_t* const* path);
    void ForgetRecentParents();

    static bool Index(const void* ptr, unsigned (&index)[kLevels], unsigned& bit);
    // Marks into an empty tree whose last path was kept: the levels the new
    // pointer shares with that path are taken back, the rest replaced.
    bool MarkOnKeptPath(const unsigned (&index)[kLevels], unsigned bit, const void* ptr, size_t& nodeBytes);
    // True when every node above the cached parent has that one child.
    bool OnlyPathLeft() const
    {
        for (int level = 0; level < kLevels - 2; ++level)
        {
            if (m_CachedPath[level][kLevelEntries[level]] != 1)
                return false;
        }
        return true;
    }
    // KeepPath for the cached path and the given leaf under the cached parent.
    void KeepCachedPath(unsigned leafIndex, uint64_t* leaf, size_t& nodeBytes)
    {
        for (int level = 0; level < kLevels - 1; ++level)
        {
            m_CachedPath[level][kLevelEntries[level]] = 0;
            m_Kept[level] = m_CachedPath[level];
        }
        m_Kept[kLevels - 1] = leaf;
        const uint64_t key = m_CachedParentKey;
        m_KeptIndex[0] = (unsigned)(key >> 22) & 0xFF;
        m_KeptIndex[1] = (unsigned)(key >> 14) & 0xFF;
        m_KeptIndex[2] = (unsigned)(key >> 7) & 0x7F;
        m_KeptIndex[3] = (unsigned)key & 0x7F;
        m_KeptIndex[4] = leafIndex;
        nodeBytes = 0;
        for (size_t bytes : kNodeBytes)
            nodeBytes += bytes;
        // The cached parent stays: the next pointer under it takes the
        // whole path back at once.
        m_Root = nullptr;
    }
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
    // The path from the root down to the cached parent, valid with it.
    uint64_t* m_CachedPath[kLevels - 1] = {};
    // Parents of leaves cached before, by their key: live blocks spread over
    // many parents (a loaded file's objects), and one cached parent would
    // send most of them down the walk. An entry goes when its parent is freed.
    struct RecentParent
    {
        uint64_t key;
        uint64_t* path[kLevels - 1];
        uint64_t* parent;
    };
    static constexpr unsigned kRecentParents = 8;
    RecentParent m_Recent[kRecentParents] = {};
    // When the last pointer leaves, its whole path is kept linked (every
    // count zero, every node counted as freed) instead of being taken apart:
    // a lone block allocated and freed in a loop then costs a few stores.
    // Set only while m_Root is null.
    uint64_t* m_Kept[kLevels] = {};
    unsigned m_KeptIndex[kLevels - 1] = {};
    // Likewise an emptied leaf stays linked in its parent (its count zero,
    // not counted in the parent's count, its bytes counted as freed): blocks
    // come and go under one parent all the time. A parent of leaves that
    // empties frees its kept leaves. And one emptied chain above the leaves
    // (a node and the single path below it) stays linked the same way. A
    // linked node with a count of zero is always one of these.
    size_t m_KeptLeaves = 0;
    uint64_t* m_KeptChain = nullptr;
    uint64_t* m_KeptChainParent = nullptr;
    unsigned m_KeptChainIndex = 0;
    int m_KeptChainLevel = 0;
    unsigned m_KeptChainLinks[kLevels - 1] = {};
};

[[gnu::always_inline]] inline bool PointerBitmap::MarkUnderParent(uint64_t* parent, uintptr_t address, size_t& nodeBytes)
{
    uint32_t* words = reinterpret_cast<uint32_t*>(parent[(address >> 13) & 0x1F]);
    if (words == nullptr)
        return false;
    if (words[kLeafCount] == 0)
    {
        if (parent[kParentEntries] != 0)
        {
            // A kept leaf.
            parent[kParentEntries] += 1;
            m_KeptLeaves -= 1;
            nodeBytes = kNodeBytes[kLevels - 1];
        }
        else if (m_KeptChain == parent)
        {
            // The kept chain is this parent and its leaves: it comes back
            // with whichever leaf this pointer needs; off the chain's own
            // leaf, the two swap roles.
            m_KeptChainParent[kLevelEntries[kLevels - 3]] += 1;
            parent[kParentEntries] = 1;
            m_KeptChain = nullptr;
            nodeBytes = kNodeBytes[kLevels - 2] + kNodeBytes[kLevels - 1];
        }
        else
            return false;
    }
    else
        nodeBytes = 0;
    SetBit(words, address);
    return true;
}

[[gnu::always_inline]] inline void PointerBitmap::SetBit(uint32_t* words, uintptr_t address)
{
    const unsigned word = (address >> 9) & 0xF;
    const uint32_t mask = 1u << ((address >> 4) & 0x1F);
    if ((words[word] & mask) == 0)
    {
        words[word] |= mask;
        words[kLeafCount] += 1;
    }
}

[[gnu::always_inline]] inline PointerBitmap::ClearAnswer PointerBitmap::ClearUnderParent(uint64_t* parent, uintptr_t address, size_t& nodeBytes)
{
    const unsigned leafIndex = (address >> 13) & 0x1F;
    uint32_t* words = reinterpret_cast<uint32_t*>(parent[leafIndex]);
    if (words == nullptr)
        return ClearAnswer::Elsewhere;
    const unsigned word = (address >> 9) & 0xF;
    const uint32_t mask = 1u << ((address >> 4) & 0x1F);
    nodeBytes = 0;
    if ((words[word] & mask) == 0)
        return ClearAnswer::NotMarked;
    if (words[kLeafCount] > 1)
    {
        words[word] &= ~mask;
        words[kLeafCount] -= 1;
        return ClearAnswer::Cleared;
    }
    // The leaf's last pointer: its bit is the only one set.
    if (parent[kParentEntries] > 1)
    {
        // The leaf stays linked, kept.
        words[word] = 0;
        words[kLeafCount] = 0;
        m_KeptLeaves += 1;
        parent[kParentEntries] -= 1;
        nodeBytes = kNodeBytes[kLevels - 1];
        return ClearAnswer::Cleared;
    }
    if (parent != m_CachedParent)
        return ClearAnswer::Elsewhere;
    return ClearLastOfParent(leafIndex, words, word, nodeBytes);
}

[[gnu::always_inline]] inline bool PointerBitmap::Mark(const void* ptr, size_t& nodeBytes)
{
    // While the tree is empty the cached parent's count is zero and no
    // chain is kept (no recent parent is left), so its kept path goes to
    // MarkSlow from here too.
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    uint64_t* parent = KnownParent(address);
    if (parent != nullptr && MarkUnderParent(parent, address, nodeBytes))
        return true;
    return MarkSlow(ptr, nodeBytes);
}

[[gnu::always_inline]] inline bool PointerBitmap::Clear(const void* ptr, size_t& nodeBytes)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    if (uint64_t* parent = KnownParent(address))
    {
        const ClearAnswer answer = ClearUnderParent(parent, address, nodeBytes);
        if (answer != ClearAnswer::Elsewhere)
            return answer == ClearAnswer::Cleared;
    }
    return ClearSlow(ptr, nodeBytes);
}

inline bool PointerBitmap::Contains(const void* ptr) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    if (const uint64_t* parent = KnownParent(address))
    {
        const uint32_t* words = reinterpret_cast<const uint32_t*>(parent[(address >> 13) & 0x1F]);
        return words != nullptr && ((words[(address >> 9) & 0xF] >> ((address >> 4) & 0x1F)) & 1);
    }
    return ContainsWalk(ptr);
}
