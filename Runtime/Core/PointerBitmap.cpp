/*
 * Keeps a set of 16-byte-aligned addresses in a tree indexed by successive address bits, whose
 * leaves hold one bit per address and a count. MarkSlow and ClearSlow try the cached parent of
 * leaves first, then MarkWalk and ClearWalk go from the root. Emptied nodes are kept for reuse as
 * leaves under a live parent, as one chain, as the whole last path, or as one spare per level.
 * Node counts leave out kept children, so a link can be set without being counted. nodeBytes
 * reports the bytes of nodes entering or leaving use.
 */
#include "Runtime/Core/PointerBitmap.h"

#include "Runtime/Core/LowLevelAllocator.h"

// Child links per node above the leaves. Each node also has its count of live children in the slot
// right after these links.
static constexpr unsigned kEntries[PointerBitmap::kLevels - 1] = {256, 256, 128, 128, 32};
static constexpr unsigned kLeafWords = 16;

PointerBitmap::~PointerBitmap()
{
    // Kept leaves and the kept chain are still linked into the tree, so freeing from the root
    // reaches them; spares are linked nowhere and need their own loop.
    if (m_Root != nullptr)
        FreeNode(0, m_Root);
    if (m_Kept[0] != nullptr)
        FreeNode(0, m_Kept[0]);
    for (uint64_t* spare : m_Spare)
        LowLevelAllocator::Free(spare);
}

// Hands out the level's spare node before asking the allocator. Either way the node is all zero,
// since Calloc clears it and a spare must have been zeroed before its release; callers rely on
// that for empty links and counts. The result is null when allocation fails.
uint64_t* PointerBitmap::NewNode(int level)
{
    uint64_t* node = m_Spare[level];
    if (node != nullptr)
    {
        m_Spare[level] = nullptr;
        return node;
    }
    return static_cast<uint64_t*>(LowLevelAllocator::Calloc(1, kNodeBytes[level]));
}

// The node must already be zeroed and unlinked, because NewNode reuses a spare as it is. A parent
// of leaves is also struck from the cached and recent parents, or a later lookup would go through
// a node that was freed or serves other addresses.
void PointerBitmap::ReleaseNode(int level, uint64_t* node)
{
    if (level == kLevels - 2)
    {
        if (node == m_CachedParent)
            m_CachedParent = nullptr;
        for (RecentParent& recent : m_Recent)
        {
            if (recent.parent == node)
                recent.parent = nullptr;
        }
    }
    if (m_Spare[level] == nullptr)
        m_Spare[level] = node;
    else
        LowLevelAllocator::Free(node);
}

bool PointerBitmap::MarkSlow(const void* ptr, size_t& nodeBytes)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    if (IsCachedOrRecent(address))
    {
        if (MarkUnderParent(m_CachedParent, address, nodeBytes))
            return true;
        uint32_t* words = reinterpret_cast<uint32_t*>(m_CachedParent[(address >> 13) & 0x1F]);
        if (m_Root == nullptr && words != nullptr)
        {
            // The kept path of an emptied tree, this pointer's own: it
            // comes back whole.
            for (int level = 0; level < kLevels - 1; ++level)
                m_CachedPath[level][kLevelEntries[level]] = 1;
            m_Root = m_CachedPath[0];
            m_Kept[0] = nullptr;
            nodeBytes = 0;
            for (size_t bytes : kNodeBytes)
                nodeBytes += bytes;
            const unsigned word = (address >> 9) & 0xF;
            // Assigned rather than or-ed in: the leaf was emptied before it was kept, so this is
            // its only bit and its count is 1.
            words[word] = 1u << ((address >> 4) & 0x1F);
            words[kLeafCount] = 1;
            return true;
        }
    }
    return MarkWalk(ptr, nodeBytes);
}

bool PointerBitmap::ClearSlow(const void* ptr, size_t& nodeBytes)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    if (IsCachedOrRecent(address))
    {
        const ClearAnswer answer = ClearUnderParent(m_CachedParent, address, nodeBytes);
        // Elsewhere is neither success nor failure: it passes the pointer on to the walk.
        if (answer != ClearAnswer::Elsewhere)
            return answer == ClearAnswer::Cleared;
    }
    return ClearWalk(ptr, nodeBytes);
}

// Clears the last pointer under the cached parent when that can be done without a walk. Elsewhere
// is returned before anything is changed, so ClearWalk can still find the bit and clear it.
PointerBitmap::ClearAnswer PointerBitmap::ClearLastOfParent(unsigned leafIndex, uint32_t* words, unsigned word, size_t& nodeBytes)
{
    uint64_t& aboveCount = m_CachedPath[kLevels - 3][kLevelEntries[kLevels - 3]];
    if (aboveCount > 1)
    {
        // This parent and its leaves become the kept chain.
        DropKeptChain();
        // The links stay in place and only the bit and counts go to 0. The parent therefore
        // remains cached, and its zero count is what tells MarkWalk that it is not live.
        words[word] = 0;
        words[kLeafCount] = 0;
        m_CachedParent[kParentEntries] = 0;
        aboveCount -= 1;
        m_KeptChain = m_CachedParent;
        m_KeptChainParent = m_CachedPath[kLevels - 3];
        // The key is the address shifted right by 18, so its low 7 bits are the parent's index
        // within the node above.
        m_KeptChainIndex = (unsigned)m_CachedParentKey & 0x7F;
        m_KeptChainLevel = kLevels - 2;
        m_KeptChainLinks[kLevels - 2] = leafIndex;
        nodeBytes = kNodeBytes[kLevels - 2] + kNodeBytes[kLevels - 1];
        return ClearAnswer::Cleared;
    }
    if (OnlyPathLeft())
    {
        // The tree's last pointer: its path is kept whole.
        DropKeptChain();
        // MarkOnKeptPath expects one link in each kept node, so leaves kept beside this one have
        // to go first.
        if (m_KeptLeaves != 0)
            SweepKeptLeaves(m_CachedParent, leafIndex);
        words[word] = 0;
        words[kLeafCount] = 0;
        KeepCachedPath(leafIndex, reinterpret_cast<uint64_t*>(words), nodeBytes);
        return ClearAnswer::Cleared;
    }
    // Emptying this parent frees nodes further up: the walk handles that.
    return ClearAnswer::Elsewhere;
}

// Makes a recent parent the cached one again. Each key has a single possible slot, its remainder
// by kRecentParents, so a newer parent with the same remainder replaces an older one.
bool PointerBitmap::TakeRecentParent(uint64_t key)
{
    RecentParent& recent = m_Recent[key % kRecentParents];
    if (recent.parent == nullptr || recent.key != key)
        return false;
    // Copied out first, because CacheParent files the outgoing parent among the recents and may
    // overwrite this very slot.
    RecentParent taken = recent;
    recent.parent = nullptr;
    CacheParent(taken.key, taken.path);
    return true;
}

// Replaces the cached parent and its path from the root, moving the previous one to its recent
// slot. `path` must hold the nodes of every level above the leaves.
void PointerBitmap::CacheParent(uint64_t key, uint64_t* const* path)
{
    if (m_CachedParent != nullptr)
    {
        RecentParent& slot = m_Recent[m_CachedParentKey % kRecentParents];
        slot.key = m_CachedParentKey;
        slot.parent = m_CachedParent;
        for (int level = 0; level < kLevels - 1; ++level)
            slot.path[level] = m_CachedPath[level];
    }
    for (int level = 0; level < kLevels - 1; ++level)
        m_CachedPath[level] = path[level];
    m_CachedParent = path[kLevels - 2];
    m_CachedParentKey = key;
}

void PointerBitmap::ForgetRecentParents()
{
    for (RecentParent& recent : m_Recent)
        recent.parent = nullptr;
}

// Unlinks the kept chain from its live parent and releases it from the top down. The parent's
// count stays as it is, since it was lowered when the chain was kept.
void PointerBitmap::DropKeptChain()
{
    if (m_KeptChain == nullptr)
        return;
    m_KeptChainParent[m_KeptChainIndex] = 0;
    uint64_t* node = m_KeptChain;
    for (int level = m_KeptChainLevel; level < kLevels; ++level)
    {
        uint64_t* child = nullptr;
        if (level < kLevels - 1)
        {
            // The chain's parent of leaves may hold kept leaves beside its own.
            if (level == kLevels - 2)
                SweepKeptLeaves(node, m_KeptChainLinks[level]);
            // The child is read before the link is cleared, and the link is cleared before release
            // so that the node goes back all zero.
            child = reinterpret_cast<uint64_t*>(node[m_KeptChainLinks[level]]);
            node[m_KeptChainLinks[level]] = 0;
        }
        ReleaseNode(level, node);
        node = child;
    }
    m_KeptChain = nullptr;
}

// Releases every leaf linked under `parent` except the one at `except`. All those others must be
// empty kept leaves: nothing here checks their bits, and each lowers m_KeptLeaves.
void PointerBitmap::SweepKeptLeaves(uint64_t* parent, unsigned except)
{
    for (unsigned i = 0; i < kEntries[kLevels - 2]; ++i)
    {
        if (i != except && parent[i] != 0)
        {
            m_KeptLeaves -= 1;
            ReleaseNode(kLevels - 1, reinterpret_cast<uint64_t*>(parent[i]));
            parent[i] = 0;
        }
    }
}

// Records the emptied nodes from `level` down as the one kept chain, dropping any earlier chain.
// `level` must be at least 1, because the chain hangs from the node above it. The stored links let
// it be followed later without an address.
void PointerBitmap::KeepChain(int level, uint64_t* const (&path)[kLevels], const unsigned (&index)[kLevels])
{
    DropKeptChain();
    m_KeptChain = path[level];
    m_KeptChainParent = path[level - 1];
    m_KeptChainIndex = index[level - 1];
    m_KeptChainLevel = level;
    for (int below = level; below < kLevels - 1; ++below)
        m_KeptChainLinks[below] = index[below];
}

// Frees a node after its children. Only the entries are visited, as the slot after them is a count
// and not a pointer.
void PointerBitmap::FreeNode(int level, uint64_t* node)
{
    if (level < kLevels - 1)
    {
        for (unsigned i = 0; i < kEntries[level]; ++i)
        {
            if (node[i] != 0)
                FreeNode(level + 1, reinterpret_cast<uint64_t*>(node[i]));
        }
    }
    LowLevelAllocator::Free(node);
}

// Splits an address into one index per level plus a bit number. It refuses addresses that use bits
// above 47 or are not multiples of 16. For example, 0x2A350 gives 0 for the first four levels,
// then entry 21, word 1 and bit 21.
inline bool PointerBitmap::Index(const void* ptr, unsigned (&index)[kLevels], unsigned& bit)
{
    uint64_t address = reinterpret_cast<uintptr_t>(ptr);
    if ((address >> 48) != 0 || (address & 15) != 0)
        return false;
    index[0] = (address >> 40) & 0xFF;
    index[1] = (address >> 32) & 0xFF;
    index[2] = (address >> 25) & 0x7F;
    index[3] = (address >> 18) & 0x7F;
    index[4] = (address >> 13) & 0x1F;
    index[5] = (address >> 9) & 0xF;
    bit = (address >> 4) & 0x1F;
    return true;
}

static uint64_t& NodeCount(uint64_t* node, int level)
{
    return node[kEntries[level]];
}

static uint32_t* LeafWords(uint64_t* node)
{
    return reinterpret_cast<uint32_t*>(node);
}

// Addresses under one parent of leaves agree in every bit above 17.
static uint64_t ParentKey(const void* ptr)
{
    return reinterpret_cast<uintptr_t>(ptr) >> 18;
}

static constexpr int kParentLevel = PointerBitmap::kLevels - 2;
// One node of every level: the amount that comes back into use with a kept path.
static constexpr size_t kPathBytes = PointerBitmap::kNodeBytes[0] + PointerBitmap::kNodeBytes[1] + PointerBitmap::kNodeBytes[2]
    + PointerBitmap::kNodeBytes[3] + PointerBitmap::kNodeBytes[4] + PointerBitmap::kNodeBytes[5];

// Sets the bit and raises the leaf's count together, and leaves both alone when the bit is already
// set, so the count stays equal to the number of set bits.
static bool SetLeafBit(uint32_t* words, unsigned word, unsigned bit)
{
    uint32_t mask = 1u << bit;
    if (words[word] & mask)
        return false;
    words[word] |= mask;
    words[kLeafWords] += 1;
    return true;
}

bool PointerBitmap::MarkWalk(const void* ptr, size_t& nodeBytes)
{
    nodeBytes = 0;
    unsigned index[kLevels];
    unsigned bit;
    if (!Index(ptr, index, bit))
        return false;
    if (m_Root == nullptr && m_Kept[0] != nullptr)
        return MarkOnKeptPath(index, bit, ptr, nodeBytes);
    // A new leaf under the live cached parent (Mark serves its linked leaves).
    if (m_CachedParent != nullptr && ParentKey(ptr) == m_CachedParentKey && NodeCount(m_CachedParent, kParentLevel) != 0
        && m_CachedParent[index[kParentLevel]] == 0)
    {
        uint64_t* leaf = NewNode(kLevels - 1);
        if (leaf == nullptr)
            return false;
        m_CachedParent[index[kParentLevel]] = reinterpret_cast<uintptr_t>(leaf);
        NodeCount(m_CachedParent, kParentLevel) += 1;
        nodeBytes = kNodeBytes[kLevels - 1];
        SetLeafBit(LeafWords(leaf), index[kLevels - 1], bit);
        return true;
    }

    // Create the missing path first, so that a failed node allocation leaves
    // the tree exactly as it was.
    // A pointer through the kept chain's entry takes it back when it follows
    // the chain to its leaf; otherwise the chain goes first.
    bool revive = false;
    if (m_KeptChain != nullptr && m_Root != nullptr)
    {
        // Walks to the level where the chain hangs, to see whether this pointer passes through the
        // very entry that holds it.
        const uint64_t* node = m_Root;
        for (int level = 0; level < m_KeptChainLevel - 1 && node != nullptr; ++level)
            node = reinterpret_cast<const uint64_t*>(node[index[level]]);
        if (node == m_KeptChainParent && index[m_KeptChainLevel - 1] == m_KeptChainIndex)
        {
            revive = true;
            // Any leaf of the chain's parent of leaves will do.
            for (int level = m_KeptChainLevel; level < kParentLevel; ++level)
                revive = revive && index[level] == m_KeptChainLinks[level];
            // The pointer enters the chain but leaves it before its last parent. Walking on would
            // put live nodes under ancestors whose counts are 0, so the chain is dropped and a new
            // path is created.
            if (!revive)
                DropKeptChain();
        }
    }
    uint64_t* path[kLevels] = {};
    uint64_t* created[kLevels] = {};
    path[0] = m_Root;
    for (int level = 0; level < kLevels; ++level)
    {
        if (path[level] == nullptr)
        {
            path[level] = NewNode(level);
            if (path[level] == nullptr)
            {
                // The nodes created so far are not linked yet and still all zero, so they can be
                // released as they are.
                for (int undo = 0; undo < level; ++undo)
                {
                    if (created[undo] != nullptr)
                        ReleaseNode(undo, created[undo]);
                }
                nodeBytes = 0;
                return false;
            }
            created[level] = path[level];
            nodeBytes += kNodeBytes[level];
        }
        // A node just created has no children, so every level below it is created too.
        if (level < kLevels - 1)
            path[level + 1] = created[level] != nullptr ? nullptr : reinterpret_cast<uint64_t*>(path[level][index[level]]);
    }

    // Link the new nodes and raise each parent's count for a new child.
    if (created[0] != nullptr)
        m_Root = created[0];
    // Each new node counts once in its parent; levels that already existed keep their counts.
    for (int level = 1; level < kLevels; ++level)
    {
        if (created[level] != nullptr)
        {
            path[level - 1][index[level - 1]] = reinterpret_cast<uintptr_t>(created[level]);
            NodeCount(path[level - 1], level - 1) += 1;
        }
    }
    if (revive)
    {
        const int top = m_KeptChainLevel;
        for (int level = top; level < kLevels - 1; ++level)
            nodeBytes += kNodeBytes[level];
        // Off the chain's own leaf, that one stays behind as a kept leaf.
        if (index[kParentLevel] != m_KeptChainLinks[kParentLevel])
            m_KeptLeaves += 1;
        // The leaf existed already, so its bytes were not added by the creation loop. If it is not
        // the chain's own, it was a kept leaf and now stops being one, which cancels the increment
        // above.
        if (created[kLevels - 1] == nullptr)
        {
            nodeBytes += kNodeBytes[kLevels - 1];
            if (index[kParentLevel] != m_KeptChainLinks[kParentLevel])
                m_KeptLeaves -= 1;
        }
        // The live node above regains a child. The chain's nodes are set to 1 rather than
        // incremented, since a newly created leaf has already raised its parent's count.
        NodeCount(path[top - 1], top - 1) += 1;
        for (int level = top; level < kLevels - 1; ++level)
            NodeCount(path[level], level) = 1;
        m_KeptChain = nullptr;
    }
    else if (created[kLevels - 1] == nullptr && LeafWords(path[kLevels - 1])[kLeafWords] == 0)
    {
        // An existing leaf without bits is a kept one coming back: it was left out of its parent's
        // count and has to be added again.
        m_KeptLeaves -= 1;
        NodeCount(path[kParentLevel], kParentLevel) += 1;
        nodeBytes += kNodeBytes[kLevels - 1];
    }
    SetLeafBit(LeafWords(path[kLevels - 1]), index[kLevels - 1], bit);
    CacheParent(ParentKey(ptr), path);
    return true;
}

inline bool PointerBitmap::MarkOnKeptPath(const unsigned (&index)[kLevels], unsigned bit, const void* ptr, size_t& nodeBytes)
{
    // Every kept node is zero but for its one link, so the whole path serves
    // any pointer once each link is moved to the new pointer's entry.
    for (int level = 0; level < kLevels - 1; ++level)
    {
        uint64_t* node = m_Kept[level];
        // The old link is cleared before the new one is set; when both indexes are equal, the
        // other order would erase the link just written.
        node[m_KeptIndex[level]] = 0;
        node[index[level]] = reinterpret_cast<uintptr_t>(m_Kept[level + 1]);
        NodeCount(node, level) = 1;
        m_CachedPath[level] = node;
    }
    // The kept nodes now serve other addresses.
    ForgetRecentParents();
    SetLeafBit(LeafWords(m_Kept[kLevels - 1]), index[kLevels - 1], bit);
    nodeBytes = kPathBytes;
    m_Root = m_Kept[0];
    m_Kept[0] = nullptr;
    // Set directly, because CacheParent would file the previous parent among the recents that were
    // just forgotten.
    m_CachedParent = m_CachedPath[kParentLevel];
    m_CachedParentKey = ParentKey(ptr);
    return true;
}

bool PointerBitmap::ClearWalk(const void* ptr, size_t& nodeBytes)
{
    nodeBytes = 0;
    unsigned index[kLevels];
    unsigned bit;
    if (!Index(ptr, index, bit) || m_Root == nullptr)
        return false;
    // Clear has served every case under the cached parent that stays inside
    // it; the rest walk from the root.
    uint64_t* path[kLevels];
    path[0] = m_Root;
    for (int level = 0; level < kLevels - 1; ++level)
    {
        // A missing link anywhere means the pointer was not marked, and nothing has been changed
        // yet.
        path[level + 1] = reinterpret_cast<uint64_t*>(path[level][index[level]]);
        if (path[level + 1] == nullptr)
            return false;
    }
    uint32_t* words = LeafWords(path[kLevels - 1]);
    uint32_t mask = 1u << bit;
    if ((words[index[kLevels - 1]] & mask) == 0)
        return false;
    words[index[kLevels - 1]] &= ~mask;
    // While other bits remain in the leaf no node changes state, and nodeBytes stays 0.
    if (--words[kLeafWords] != 0)
        return true;
    if (NodeCount(path[kParentLevel], kParentLevel) > 1)
    {
        // The leaf stays linked, kept.
        m_KeptLeaves += 1;
        NodeCount(path[kParentLevel], kParentLevel) -= 1;
        nodeBytes = kNodeBytes[kLevels - 1];
        return true;
    }
    // There is room for one chain only, and a leftover link to it would also break the single-link
    // rule of a kept path.
    DropKeptChain();

    // The last pointer of the tree: every node on its path has this one
    // child, and the path is kept whole for the next mark.
    int top = kLevels - 1;
    // Climbs while a node has a single live child. With counts 1, 3, 1, 1, 1 from the root down,
    // top ends at 2: levels 2 to 5 become the chain, and the level 1 node drops from 3 to 2.
    while (top > 0 && NodeCount(path[top - 1], top - 1) == 1)
        --top;
    if (top == 0)
    {
        SweepKeptLeaves(path[kParentLevel], index[kParentLevel]);
        // Cleared first so that CacheParent does not file the old parent among the recents.
        m_CachedParent = nullptr;
        CacheParent(ParentKey(ptr), path);
        KeepCachedPath(index[kParentLevel], path[kLevels - 1], nodeBytes);
        return true;
    }
    // Otherwise the leaf and the ancestors that empty with it stay linked
    // as the kept chain.
    for (int level = top; level < kLevels; ++level)
    {
        // Only counts are reset, as the links are needed to follow the chain; the leaf's own count
        // has already reached 0.
        if (level < kLevels - 1)
            NodeCount(path[level], level) = 0;
        nodeBytes += kNodeBytes[level];
    }
    // Lowered here, once, so neither KeepChain nor a later DropKeptChain touches this count.
    NodeCount(path[top - 1], top - 1) -= 1;
    KeepChain(top, path, index);
    return true;
}

// Looks a pointer up without changing any cache. Kept nodes need no special case, because their
// leaves have no bits set and so answer false.
bool PointerBitmap::ContainsWalk(const void* ptr) const
{
    unsigned index[kLevels];
    unsigned bit;
    if (m_Root == nullptr || !Index(ptr, index, bit))
        return false;
    // The cached parent spares the descent; a null entry there means that no leaf covers the
    // address.
    if (m_CachedParent != nullptr && ParentKey(ptr) == m_CachedParentKey)
    {
        const uint32_t* leaf = reinterpret_cast<const uint32_t*>(m_CachedParent[index[kParentLevel]]);
        return leaf != nullptr && ((leaf[index[kLevels - 1]] >> bit) & 1);
    }
    const uint64_t* node = m_Root;
    for (int level = 0; level < kLevels - 1; ++level)
    {
        node = reinterpret_cast<const uint64_t*>(node[index[level]]);
        if (node == nullptr)
            return false;
    }
    const uint32_t* words = reinterpret_cast<const uint32_t*>(node);
    return (words[index[kLevels - 1]] >> bit) & 1;
}
