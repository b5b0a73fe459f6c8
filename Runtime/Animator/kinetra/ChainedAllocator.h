#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Animator/kinetra/Allocator.h"

namespace kinetra
{
namespace memory
{
// An arena over a chain of heap blocks (label Animation): allocations come
// from the last block, a request that does not fit chains a new one, and
// nothing is freed but the whole chain, by the destructor, or the blocks
// chained after a mark. Clips keep their runtime data in one.
// Thread safety: one thread at a time.
class ChainedAllocator : public Allocator
{
public:
    // The head of every block: the data follows at the first 16-byte boundary
    // after it.
    struct Block
    {
        Block* next;
        uint8_t* dataStart;
        size_t capacity;
    };
    static constexpr size_t kBlockAlignment = 16;
    // What a block takes beyond its capacity: the head and the room to align
    // the data after it.
    static constexpr size_t kBlockOverhead = sizeof(Block) + kBlockAlignment - 1;
    static constexpr size_t kDefaultBlockSize = 4096;

    explicit ChainedAllocator(size_t blockSize = kDefaultBlockSize);
    virtual ~ChainedAllocator();
    ChainedAllocator(const ChainedAllocator&) = delete;
    ChainedAllocator& operator=(const ChainedAllocator&) = delete;

    // Null when a needed block cannot be had.
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}

    // Chains one block ahead of the allocations that will fill it: on an empty
    // chain of capacity exactly `size`, else of max(block size, `size`). The
    // current position moves to its data. 0 does nothing; a failed block
    // leaves the chain as it was. False only for that failure.
    bool Reserve(size_t size);

    // Where the chain ends: what a reader chains after it can be measured
    // and given back.
    struct Mark
    {
        Block* last;
        uint8_t* current;
    };
    Mark GetMark() const { return Mark{m_Last, m_Current}; }
    // The blocks chained after `mark`.
    size_t BlocksSince(const Mark& mark) const;
    // The bytes they hold up to the position: all of every full block (so at
    // least what went into them) and the used part of the last.
    size_t BytesSince(const Mark& mark) const;
    // Frees the blocks chained after `mark` and goes back to its position;
    // nothing allocated since may be used afterwards.
    void ReleaseSince(const Mark& mark);

    const Block* GetFirstBlock() const { return m_First; }
    const Block* GetLastBlock() const { return m_Last; }
    uint8_t* GetCurrent() const { return m_Current; }
    size_t GetBlockSize() const { return m_BlockSize; }

private:
    // A new block of `capacity`, unlinked; null when the heap refuses.
    static Block* NewBlock(size_t capacity);
    void Append(Block* block);

    Block* m_First;
    Block* m_Last;
    uint8_t* m_Current;
    size_t m_BlockSize;
};
}
}
