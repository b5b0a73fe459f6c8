#include "Runtime/Core/PointerBitmap.h"

#include "Runtime/Core/LowLevelAllocator.h"

static constexpr unsigned kEntries[PointerBitmap::kLevels - 1] = {256, 256, 128, 128, 32};
static constexpr unsigned kLeafWords = 16;

PointerBitmap::~PointerBitmap()
{
    if (m_Root != nullptr)
        FreeNode(0, m_Root);
    for (uint64_t* spare : m_Spare)
        LowLevelAllocator::Free(spare);
}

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

void PointerBitmap::ReleaseNode(int level, uint64_t* node)
{
    if (node == m_CachedParent)
        m_CachedParent = nullptr;
    if (m_Spare[level] == nullptr)
        m_Spare[level] = node;
    else
        LowLevelAllocator::Free(node);
}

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

static bool SetLeafBit(uint32_t* words, unsigned word, unsigned bit)
{
    uint32_t mask = 1u << bit;
    if (words[word] & mask)
        return false;
    words[word] |= mask;
    words[kLeafWords] += 1;
    return true;
}

bool PointerBitmap::Mark(const void* ptr, size_t& nodeBytes)
{
    nodeBytes = 0;
    unsigned index[kLevels];
    unsigned bit;
    if (!Index(ptr, index, bit))
        return false;
    if (m_CachedParent != nullptr && ParentKey(ptr) == m_CachedParentKey)
    {
        uint64_t*& leaf = reinterpret_cast<uint64_t*&>(m_CachedParent[index[kParentLevel]]);
        if (leaf == nullptr)
        {
            leaf = NewNode(kLevels - 1);
            if (leaf == nullptr)
                return false;
            NodeCount(m_CachedParent, kParentLevel) += 1;
            nodeBytes = kNodeBytes[kLevels - 1];
        }
        SetLeafBit(LeafWords(leaf), index[kLevels - 1], bit);
        return true;
    }

    // Create the missing path first, so that a failed node allocation leaves
    // the tree exactly as it was.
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
        if (level < kLevels - 1)
            path[level + 1] = created[level] != nullptr ? nullptr : reinterpret_cast<uint64_t*>(path[level][index[level]]);
    }

    // Link the new nodes and raise each parent's count for a new child.
    if (created[0] != nullptr)
        m_Root = created[0];
    for (int level = 1; level < kLevels; ++level)
    {
        if (created[level] != nullptr)
        {
            path[level - 1][index[level - 1]] = reinterpret_cast<uintptr_t>(created[level]);
            NodeCount(path[level - 1], level - 1) += 1;
        }
    }
    SetLeafBit(LeafWords(path[kLevels - 1]), index[kLevels - 1], bit);
    m_CachedParent = path[kParentLevel];
    m_CachedParentKey = ParentKey(ptr);
    return true;
}

bool PointerBitmap::Clear(const void* ptr, size_t& nodeBytes)
{
    nodeBytes = 0;
    unsigned index[kLevels];
    unsigned bit;
    if (!Index(ptr, index, bit) || m_Root == nullptr)
        return false;
    if (m_CachedParent != nullptr && ParentKey(ptr) == m_CachedParentKey)
    {
        uint64_t*& leaf = reinterpret_cast<uint64_t*&>(m_CachedParent[index[kParentLevel]]);
        if (leaf == nullptr)
            return false;
        uint32_t* words = LeafWords(leaf);
        uint32_t mask = 1u << bit;
        if ((words[index[kLevels - 1]] & mask) == 0)
            return false;
        // Emptying the parent's last leaf frees nodes further up; the walk
        // below handles that.
        if (words[kLeafWords] > 1 || NodeCount(m_CachedParent, kParentLevel) > 1)
        {
            words[index[kLevels - 1]] &= ~mask;
            if (--words[kLeafWords] == 0)
            {
                ReleaseNode(kLevels - 1, leaf);
                leaf = nullptr;
                NodeCount(m_CachedParent, kParentLevel) -= 1;
                nodeBytes = kNodeBytes[kLevels - 1];
            }
            return true;
        }
    }
    uint64_t* path[kLevels];
    path[0] = m_Root;
    for (int level = 0; level < kLevels - 1; ++level)
    {
        path[level + 1] = reinterpret_cast<uint64_t*>(path[level][index[level]]);
        if (path[level + 1] == nullptr)
            return false;
    }
    uint32_t* words = LeafWords(path[kLevels - 1]);
    uint32_t mask = 1u << bit;
    if ((words[index[kLevels - 1]] & mask) == 0)
        return false;
    words[index[kLevels - 1]] &= ~mask;
    if (--words[kLeafWords] != 0)
        return true;

    // The leaf emptied: free it and every ancestor that empties with it.
    for (int level = kLevels - 1; level >= 0; --level)
    {
        ReleaseNode(level, path[level]);
        nodeBytes += kNodeBytes[level];
        if (level == 0)
        {
            m_Root = nullptr;
            break;
        }
        path[level - 1][index[level - 1]] = 0;
        if (--NodeCount(path[level - 1], level - 1) != 0)
            break;
    }
    return true;
}

bool PointerBitmap::Contains(const void* ptr) const
{
    unsigned index[kLevels];
    unsigned bit;
    if (m_Root == nullptr || !Index(ptr, index, bit))
        return false;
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
