#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/MemoryLabels.h"

// A queue of byte items over a chain of ring blocks: the loading thread pushes
// what it has read, the main thread pops and integrates it. Items are copied
// in and out as bytes, so a record keeps its packed size (a 12-byte item is
// 12 bytes, whatever padding a struct of it would carry). An item never spans
// two blocks: the bytes left before a block's end that are too few for the
// item are skipped, and counted as queued until the reader passes them.
//
// Thread safety: lock-free between exactly one producer (Push) and one
// consumer (Pop, Peek, Skip). Every shared counter changes only by atomic add,
// and an item is written before the counters that publish it. The queries
// may be read from either side. FreeBlocks and the destructor only while
// neither side runs.
class BlockQueue
{
public:
    // `blockSize` is rounded up to a power of two; `maximumBytes` 0 means no
    // limit on the bytes queued. Starts with one block.
    BlockQueue(size_t blockSize, MemoryLabel label, size_t maximumBytes = 0);
    ~BlockQueue();
    BlockQueue(const BlockQueue&) = delete;
    BlockQueue& operator=(const BlockQueue&) = delete;

    // Producer. False when the item would pass the maximum, when its size is 0
    // or larger than a block, when a new block cannot be had, or after
    // FreeBlocks; the queue is then unchanged.
    bool Push(const void* item, size_t itemSize);

    // Consumer. Copies the next item into `item` and removes it; false when
    // the queue holds none.
    bool Pop(void* item, size_t itemSize);
    // As Pop, but leaves the item queued.
    bool Peek(void* item, size_t itemSize);

    bool IsEmpty() const { return GetByteCount() == 0; }
    // Bytes queued, the skipped tail bytes of a block included.
    size_t GetByteCount() const { return m_ByteCount.load(std::memory_order_acquire); }
    // The summed size of the blocks held.
    size_t GetCapacity() const { return m_Capacity.load(std::memory_order_acquire); }
    size_t GetBlockSize() const { return m_BlockSize; }
    MemoryLabel GetLabel() const { return m_Label; }

    // Frees every block; the queue then refuses pushes and reads as empty.
    void FreeBlocks();

private:
    struct Block
    {
        char* buffer;
        MemoryLabel label;
        size_t size;
        // Both only grow; positions are taken modulo the size.
        std::atomic<size_t> read;
        std::atomic<size_t> written;
        // Set once by the producer; after that the block's written count is final.
        std::atomic<Block*> next;
    };

    Block* NewBlock();
    static void DeleteBlock(Block* block);
    // Consumer: the head block holding the next item, after skipping a too
    // short block end and unlinking fully read blocks; null when empty.
    Block* FindReadableHead(size_t itemSize);

    size_t m_BlockSize;
    MemoryLabel m_Label;
    size_t m_MaximumBytes;
    std::atomic<size_t> m_Capacity;
    std::atomic<size_t> m_ByteCount;
    // The consumer's and the producer's ends of the chain.
    Block* m_Head;
    Block* m_Tail;
};
