/*
 * Serves reads from bytes already in memory, held in one vector or in separate blocks. Locking
 * copies nothing: it hands out pointers into the borrowed storage, cut off where the data end, and
 * two null pointers beyond that.
 */
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Serialize/Transfer/CachedReader.h"

bool MemoryCacheReader::DirectRead(void* destination, uint64_t position, size_t size)
{
    const uint64_t length = m_Data.size();
    // The position is tested first so that length - position cannot wrap. At position 250 of 256
    // bytes, a read of 10 copies 6, zeroes 4 and returns false.
    const size_t available = position < length ? (size_t)std::min<uint64_t>(size, length - position) : 0;
    if (available != 0)
        memcpy(destination, m_Data.data() + position, available);
    if (available < size)
        memset(static_cast<uint8_t*>(destination) + available, 0, size - available);
    return available == size;
}

void MemoryCacheReader::LockCacheBlock(size_t block, uint8_t** start, uint8_t** end)
{
    ++m_LockCount;
    const uint64_t offset = (uint64_t)block * kCacheSize;
    if (offset >= m_Data.size())
    {
        *start = *end = nullptr;
        return;
    }
    // The interface hands out non-const pointers, so writing through them would change the vector
    // borrowed as const.
    uint8_t* data = const_cast<uint8_t*>(m_Data.data());
    *start = data + offset;
    *end = *start + std::min<uint64_t>(m_Data.size() - offset, kCacheSize);
}

void MemoryCacheReader::UnlockCacheBlock(size_t block)
{
    (void)block;
    --m_LockCount;
}

bool MemoryCacherReadBlocks::DirectRead(void* destination, uint64_t position, size_t size)
{
    ReadFromCacheReader(*this, destination, position, size);
    // The answer comes from the range alone; subtracting instead of adding keeps a huge size from
    // wrapping.
    return position <= m_TotalSize && m_TotalSize - position >= size;
}

void MemoryCacherReadBlocks::LockCacheBlock(size_t block, uint8_t** start, uint8_t** end)
{
    const uint64_t offset = (uint64_t)block * m_BlockSize;
    if (block >= m_BlockCount || offset >= m_TotalSize)
    {
        *start = *end = nullptr;
        return;
    }
    *start = m_Blocks[block];
    *end = *start + std::min<uint64_t>(m_BlockSize, m_TotalSize - offset);
}
