#pragma once

#include <algorithm>
#include <cstdint>

#include "Runtime/Animator/kinetra/ChainedAllocator.h"

namespace kinetra
{
namespace memory
{
// Reads a stored tree of records into one block of `arena`. The records reach
// each other through 32-bit offsets, and two blocks the heap placed far apart
// (as an allocator that keeps sizes in regions of their own does) cannot be
// linked, so records spread over two blocks may come out unlinked.
// `storedSize` is the writer's count of the bytes and only a hint: the reader
// may need more (a record the writer left out is read as a zero-filled one),
// and a damaged count must not reserve more than a block's worth beyond what
// the data left could hold. When the records did not fit in the reserved
// block, the blocks this read took are freed and the same stored bytes read
// again into one block of the size the first read measured. `read` makes the
// tree's root in the arena and transfers it. Answers the bytes the records
// took.
template<class TransferFunction, class Read>
size_t ReadInOneBlock(TransferFunction& transfer, ChainedAllocator& arena, uint64_t storedSize, Read&& read)
{
    auto& cache = transfer.GetCachedReader();
    const uint64_t start = cache.GetPosition();
    const uint64_t hint = std::min<uint64_t>(storedSize, cache.GetBytesLeft() + 4096);
    const ChainedAllocator::Mark mark = arena.GetMark();
    // A new block even without a hint: the records must not share the one
    // before the mark, which the measure leaves out.
    arena.Reserve((size_t)std::max<uint64_t>(hint, 1));
    read();
    if (arena.BlocksSince(mark) <= 1 || cache.IsOutOfRange())
        return arena.BytesSince(mark);
    const size_t measured = arena.BytesSince(mark);
    arena.ReleaseSince(mark);
    cache.UpdateReadCache(start);
    arena.Reserve(measured);
    read();
    return arena.BytesSince(mark);
}
}
}
