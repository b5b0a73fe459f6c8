/*
 * Gives a writer memory to fill block by block, either as windows into one growing vector or as
 * separately allocated blocks. Locking a block makes its storage exist, and CompleteWriting then
 * fits the storage to the final size. In the vector form a later lock may move the storage, so
 * pointers from an earlier lock must not be kept.
 */
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"

#include <algorithm>

bool MemoryCacheWriter::CompleteWriting(size_t size)
{
    // A size beyond the locked blocks is filled up with zeros; after that the next resize can only
    // shrink the vector or leave it as it is.
    if (size > m_Data.size())
        m_Data.resize_initialized(size, 0);
    m_Data.resize_uninitialized(size);
    if (m_Data.owns_data() && m_Data.capacity() != size)
    {
        // Trimmed into a fresh block of exactly the size.
        dynamic_array<uint8_t> trimmed(m_Data.get_label());
        trimmed.reserve(size);
        trimmed.assign(m_Data.begin(), m_Data.end());
        m_Data.clear_dealloc();
        if (size != 0)
        {
            m_Data.reserve(size);
            m_Data.assign(trimmed.begin(), trimmed.end());
        }
    }
    return true;
}

int MemoryCacheWriter::LockCacheBlock(size_t block, uint8_t** start, uint8_t** end)
{
    const size_t needed = kCacheSize * (block + 1);
    if (m_Data.size() < needed)
    {
        // Doubling keeps reallocations rare over a long write: at a capacity of 512, locking block
        // 2 needs 768 bytes but reserves 1024.
        if (m_Data.capacity() < needed)
            m_Data.reserve(std::max(needed, 2 * m_Data.capacity()));
        m_Data.resize_uninitialized(needed);
    }
    *start = m_Data.data() + kCacheSize * block;
    *end = *start + kCacheSize;
    return ++m_LockCount;
}

void MemoryCacheWriter::UnlockCacheBlock(size_t block)
{
    (void)block;
    --m_LockCount;
}

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemoryLabel label)
    : m_Length(0), m_LockCount(0), m_Label(label), m_Blocks(label)
{
    m_Blocks.reserve(256);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    for (uint8_t* block : m_Blocks)
        KEMRA_FREE(m_Label, block);
}

bool BlockMemoryCacheWriter::CompleteWriting(size_t size)
{
    m_Length = size;
    // One block more than the full ones, also at a multiple of 256: 512 bytes keep 3 blocks and 0
    // bytes keep 1. CachedWriter has likewise locked block 2 once 512 bytes are written.
    const size_t keep = size / kCacheSize + 1;
    while (m_Blocks.size() > keep)
    {
        KEMRA_FREE(m_Label, m_Blocks.back());
        m_Blocks.pop_back();
    }
    while (m_Blocks.size() < keep)
        m_Blocks.push_back(static_cast<uint8_t*>(KEMRA_MALLOC_ALIGNED(m_Label, kCacheSize, 16)));
    return true;
}

int BlockMemoryCacheWriter::LockCacheBlock(size_t block, uint8_t** start, uint8_t** end)
{
    // Indices that were skipped get their blocks too, so each entry of the list points to memory
    // that the destructor can free.
    while (m_Blocks.size() < block + 1)
        m_Blocks.push_back(static_cast<uint8_t*>(KEMRA_MALLOC_ALIGNED(m_Label, kCacheSize, 16)));
    *start = m_Blocks[block];
    *end = *start + kCacheSize;
    return ++m_LockCount;
}

void BlockMemoryCacheWriter::UnlockCacheBlock(size_t block)
{
    (void)block;
    --m_LockCount;
}
