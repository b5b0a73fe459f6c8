/*
 * Moves byte items from one producer to one consumer through a chain of ring blocks. The producer
 * writes into the tail block and links a new one when space runs short; the consumer reads from
 * the head block and frees it once it is drained and has a successor. No item lengths are stored:
 * each side works out the skipped bytes at a block's end from the size it is given, so items must
 * be read with the sizes they were pushed with.
 */
#include "Runtime/Serialize/BlockQueue.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Core/MemoryManager.h"

namespace
{
// Doubles from 1: 4096 stays 4096, 12288 becomes 16384 and 0 gives 1. Positions are masked with
// size - 1, which equals a modulo only for a power of two.
size_t RoundUpToPowerOfTwo(size_t value)
{
    size_t rounded = 1;
    while (rounded < value)
        rounded <<= 1;
    return rounded;
}
}

BlockQueue::BlockQueue(size_t blockSize, MemoryLabel label, size_t maximumBytes)
    : m_BlockSize(RoundUpToPowerOfTwo(std::max<size_t>(blockSize, 1))), m_Label(label), m_MaximumBytes(maximumBytes),
      m_Capacity(0), m_ByteCount(0), m_Head(nullptr), m_Tail(nullptr)
{
    // If this allocation fails both ends stay null, and pushes and reads then return false.
    m_Head = m_Tail = NewBlock();
    if (m_Head != nullptr)
        m_Capacity.store(m_Head->size, std::memory_order_release);
}

BlockQueue::~BlockQueue()
{
    FreeBlocks();
}

BlockQueue::Block* BlockQueue::NewBlock()
{
    void* record = AllocateWithLabel(sizeof(Block), alignof(Block), m_Label, kAllocateOptionReturnNullIfOutOfMemory,
        __FILE__, __LINE__);
    if (record == nullptr)
        return nullptr;
    char* buffer = static_cast<char*>(
        AllocateWithLabel(m_BlockSize, 16, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    // The record is given back when its buffer cannot be had, so the caller gets a whole block or
    // null.
    if (buffer == nullptr)
    {
        FreeWithLabel(record, m_Label);
        return nullptr;
    }
    Block* block = new (record) Block;
    block->buffer = buffer;
    block->label = m_Label;
    block->size = m_BlockSize;
    block->read.store(0, std::memory_order_relaxed);
    block->written.store(0, std::memory_order_relaxed);
    block->next.store(nullptr, std::memory_order_relaxed);
    return block;
}

void BlockQueue::DeleteBlock(Block* block)
{
    // Copied out first, because the label is needed after the block that holds it is destroyed.
    const MemoryLabel label = block->label;
    FreeWithLabel(block->buffer, label);
    block->~Block();
    FreeWithLabel(block, label);
}

bool BlockQueue::Push(const void* item, size_t itemSize)
{
    if (m_Tail == nullptr || itemSize == 0 || itemSize > m_BlockSize)
        return false;
    if (m_MaximumBytes != 0 && GetByteCount() + itemSize > m_MaximumBytes)
        return false;

    for (;;)
    {
        Block* block = m_Tail;
        // Relaxed is enough for the count only this side changes. The acquire on the other pairs
        // with the release in Pop, so space is reused only after its bytes were copied out.
        const size_t written = block->written.load(std::memory_order_relaxed);
        const size_t read = block->read.load(std::memory_order_acquire);
        // The counts keep growing past the block size. With size 16, written 20 and read 10, 6
        // bytes are free and 12 lie before the end from offset 4, so an item of up to 6 bytes fits
        // here.
        const size_t free = block->size - (written - read);
        const size_t toEnd = block->size - (written & (block->size - 1));
        const size_t contiguous = std::min(toEnd, free);
        if (contiguous >= itemSize)
        {
            memcpy(block->buffer + (written & (block->size - 1)), item, itemSize);
            // Release: the consumer that sees the new count sees the bytes.
            block->written.fetch_add(itemSize, std::memory_order_release);
            m_ByteCount.fetch_add(itemSize, std::memory_order_release);
            return true;
        }
        // With 16-byte blocks and 12-byte items, the second push finds 4 bytes before the end and
        // skips them, then starts at offset 0 if the first item has been read and otherwise takes
        // a new block. The test on free keeps the skip from running over unread bytes.
        if (toEnd < itemSize && free >= toEnd)
        {
            // Too few bytes before the end for this item: pass over them so
            // the item starts at the block's beginning.
            block->written.fetch_add(toEnd, std::memory_order_release);
            m_ByteCount.fetch_add(toEnd, std::memory_order_release);
            continue;
        }
        // Too little is free in this block, so the chain grows instead of waiting for the
        // consumer; the next turn writes into the new block.
        Block* fresh = NewBlock();
        if (fresh == nullptr)
            return false;
        m_Capacity.fetch_add(fresh->size, std::memory_order_acq_rel);
        // The full block's written count is final before the consumer can
        // see its successor.
        block->next.store(fresh, std::memory_order_release);
        m_Tail = fresh;
    }
}

BlockQueue::Block* BlockQueue::FindReadableHead(size_t itemSize)
{
    for (;;)
    {
        Block* block = m_Head;
        if (block == nullptr)
            return nullptr;
        const size_t read = block->read.load(std::memory_order_relaxed);
        const size_t written = block->written.load(std::memory_order_acquire);
        const size_t toEnd = block->size - (read & (block->size - 1));
        const size_t readable = std::min(toEnd, written - read);
        if (readable >= itemSize)
            return block;
        if (readable > 0 && readable == toEnd)
        {
            // The tail bytes the producer passed over.
            block->read.fetch_add(readable, std::memory_order_release);
            m_ByteCount.fetch_sub(readable, std::memory_order_acq_rel);
            continue;
        }
        if (readable > 0)
            return nullptr;  // never produced: items are published whole
        // A drained block without a successor is kept, since the producer still writes into it.
        Block* next = block->next.load(std::memory_order_acquire);
        if (next == nullptr)
            return nullptr;
        // With a successor linked, written no longer changes: read it again,
        // since items may have landed between the first look and the link.
        if (block->written.load(std::memory_order_acquire) != read)
            continue;
        // Setting next was the producer's last access to the old block, so the consumer alone
        // holds it now and may free it.
        m_Head = next;
        m_Capacity.fetch_sub(block->size, std::memory_order_acq_rel);
        DeleteBlock(block);
    }
}

bool BlockQueue::Peek(void* item, size_t itemSize)
{
    if (itemSize == 0)
        return false;
    Block* block = FindReadableHead(itemSize);
    if (block == nullptr)
        return false;
    const size_t read = block->read.load(std::memory_order_relaxed);
    memcpy(item, block->buffer + (read & (block->size - 1)), itemSize);
    return true;
}

bool BlockQueue::Pop(void* item, size_t itemSize)
{
    if (!Peek(item, itemSize))
        return false;
    // Read after Peek, which may have moved the head on to a later block.
    Block* block = m_Head;
    // Release: the producer that sees the space free reuses it only after the copy.
    block->read.fetch_add(itemSize, std::memory_order_release);
    m_ByteCount.fetch_sub(itemSize, std::memory_order_acq_rel);
    return true;
}

void BlockQueue::FreeBlocks()
{
    Block* block = m_Head;
    while (block != nullptr)
    {
        // Read before the block that holds the link is freed.
        Block* next = block->next.load(std::memory_order_acquire);
        DeleteBlock(block);
        block = next;
    }
    m_Head = m_Tail = nullptr;
    m_Capacity.store(0, std::memory_order_release);
    m_ByteCount.store(0, std::memory_order_release);
}
