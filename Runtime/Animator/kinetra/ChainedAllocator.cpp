/*
 * Hands out memory by moving a position through the last block of a linked chain, adding a block
 * when a request does not fit. What is left of an earlier block is not used again unless
 * ReleaseSince returns to it. A mark records the last block and the position, so later blocks can
 * be counted, measured or freed as a group. Failed block requests return null or false without
 * unlinking what is already chained.
 */
#include "Runtime/Animator/kinetra/ChainedAllocator.h"

#include <algorithm>

#include "Runtime/Core/MemoryManager.h"

namespace kinetra
{
namespace memory
{
ChainedAllocator::ChainedAllocator(size_t blockSize)
    : m_First(nullptr), m_Last(nullptr), m_Current(nullptr), m_BlockSize(blockSize)
{
}

ChainedAllocator::~ChainedAllocator()
{
    for (Block* block = m_First; block != nullptr;)
    {
        Block* next = block->next;
        FreeWithLabel(block, kMemAnimation);
        block = next;
    }
}

ChainedAllocator::Block* ChainedAllocator::NewBlock(size_t capacity)
{
    // Keeps the sum below from wrapping to a small size that would then be treated as a large
    // block.
    if (capacity > SIZE_MAX - kBlockOverhead)
        return nullptr;
    void* memory = AllocateWithLabel(capacity + kBlockOverhead, kBlockAlignment, kMemAnimation,
        kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    // Aligning after the head uses at most the overhead, so `capacity` bytes always fit. With a
    // 24-byte head the data starts at offset 32.
    block->dataStart = reinterpret_cast<uint8_t*>(
        AlignAddress(reinterpret_cast<uintptr_t>(block) + sizeof(Block), kBlockAlignment));
    block->capacity = capacity;
    return block;
}

void ChainedAllocator::Append(Block* block)
{
    if (m_Last == nullptr)
        m_First = block;
    else
        m_Last->next = block;
    m_Last = block;
    m_Current = block->dataStart;
}

// The first block has the plain block size whatever the request; a larger request leaves it empty
// and chains a second one.
void* ChainedAllocator::Allocate(size_t size, size_t alignment)
{
    if (m_Last == nullptr)
    {
        Block* first = NewBlock(m_BlockSize);
        if (first == nullptr)
            return nullptr;
        Append(first);
    }
    const size_t slack = alignment > 0 ? alignment - 1 : 0;
    if (size > SIZE_MAX - slack)
        return nullptr;
    // The room is measured from the aligned address, not with the worst-case
    // slack: a reservation of exactly what the records need then holds them
    // all in one block, where their 32-bit offsets can reach each other.
    const uintptr_t end = reinterpret_cast<uintptr_t>(m_Last->dataStart + m_Last->capacity);
    uintptr_t result = AlignAddress(reinterpret_cast<uintptr_t>(m_Current), alignment);
    // The first test keeps the unsigned subtraction from wrapping when alignment carries the
    // address past the end.
    if (result > end || size > end - result)
    {
        // Size plus slack fits at whatever address the data starts, so the new block needs no
        // second check.
        Block* block = NewBlock(std::max(m_BlockSize, size + slack));
        if (block == nullptr)
            return nullptr;
        Append(block);
        result = AlignAddress(reinterpret_cast<uintptr_t>(m_Current), alignment);
    }
    m_Current = reinterpret_cast<uint8_t*>(result) + size;
    return reinterpret_cast<void*>(result);
}

size_t ChainedAllocator::BlocksSince(const Mark& mark) const
{
    size_t count = 0;
    // A null last block means the mark was taken on an empty chain, so counting starts at the
    // head.
    for (const Block* block = mark.last != nullptr ? mark.last->next : m_First; block != nullptr; block = block->next)
        ++count;
    return count;
}

size_t ChainedAllocator::BytesSince(const Mark& mark) const
{
    size_t used = 0;
    // A full block of 4096 followed by 100 used bytes gives 4196. Bytes added to the mark's own
    // block are not counted.
    for (const Block* block = mark.last != nullptr ? mark.last->next : m_First; block != nullptr; block = block->next)
        used += block == m_Last ? size_t(m_Current - block->dataStart) : block->capacity;
    return used;
}

// The mark's block must still be in this chain: a mark taken after the one released here may point
// to a freed block.
void ChainedAllocator::ReleaseSince(const Mark& mark)
{
    Block* block = mark.last != nullptr ? mark.last->next : m_First;
    while (block != nullptr)
    {
        Block* next = block->next;
        FreeWithLabel(block, kMemAnimation);
        block = next;
    }
    if (mark.last != nullptr)
        mark.last->next = nullptr;
    else
        m_First = nullptr;
    m_Last = mark.last;
    m_Current = mark.current;
}

bool ChainedAllocator::Reserve(size_t size)
{
    if (size == 0)
        return true;
    // A block is chained even when the current one still has room.
    Block* block = NewBlock(m_Last == nullptr ? size : std::max(m_BlockSize, size));
    if (block == nullptr)
        return false;
    Append(block);
    return true;
}
}
}
