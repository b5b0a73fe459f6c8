/*
 * Serves the paths that the header's inline allocate and free leave over: taking and changing
 * blocks, overflow requests, frees that arrive from other threads, and the statistics. A request
 * moves from the thread's current block to a fresh one and finally to the overflow allocator. A
 * free goes the other way, finding its block by address and dropping that block's count. A block
 * passes from the free list to one owning thread, then to no owner while allocations remain, and
 * returns to the list at zero. That cycle relies on the owner's count being folded into `released`
 * exactly once, in LetGoOfBlock.
 */
#include "Runtime/Core/ThreadsafeLinearAllocator.h"

#include <cstring>
#include <new>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/LowLevelAllocator.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/ThreadSlot.h"

// Bounds the probing in IsOverflowBlock: doubling from 16 up to this value gives 17 candidate
// offsets. An offset this large still fits the 23 bits the header keeps for it.
static constexpr size_t kMaxOverflowAlignment = size_t(1) << 20;
static constexpr size_t kCacheLine = 64;

// Word by word, as the header is written: a wider load over stores still in
// flight (a free right after its allocation) cannot be forwarded and stalls.
static void ReadHeader(const void* ptr, uint32_t (&words)[3])
{
    for (int i = 0; i < 3; ++i)
        memcpy(&words[i], static_cast<const char*>(ptr) - 12 + 4 * i, 4);
}

// One system allocation for the three tables; the per-block and per-thread
// records start on a cache line so that no two of them share one.
static size_t TableBytes(int maxBlocks, size_t blocksBytes, size_t threadsBytes)
{
    // The extra cache line pays for aligning the start, which can skip up to 63 bytes.
    return kCacheLine + blocksBytes + threadsBytes + (sizeof(char*) + sizeof(int)) * (size_t)maxBlocks;
}

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(size_t blockSize, int maxBlocks, const char* name)
    : BaseAllocator(name)
    , m_Blocks(nullptr)
    , m_BlockMemory(nullptr)
    , m_ThreadBlocks(nullptr)
    , m_FreeBlocks(nullptr)
    , m_FreeBlockCount(0)
    , m_BlockCount(0)
    , m_OverflowCount(0)
    , m_BlockSize(blockSize)
    , m_MaxBlocks(0)
    , m_Frame(0)
{
    const size_t blocksBytes = sizeof(Block) * (size_t)maxBlocks;
    const size_t threadsBytes = sizeof(ThreadBlock) * kMaxThreadSlots;
    // If this fails, m_ThreadBlocks stays null and m_MaxBlocks stays 0, so each request goes to
    // the overflow allocator.
    m_Tables = static_cast<char*>(LowLevelAllocator::Malloc(TableBytes(maxBlocks, blocksBytes, threadsBytes)));
    if (m_Tables == nullptr)
        return;
    char* aligned = AlignPointer(m_Tables, kCacheLine);
    // These records are still raw memory; AddBlock constructs each one as its block is added, so
    // the destructor may destroy only those below m_BlockCount.
    m_Blocks = reinterpret_cast<Block*>(aligned);
    m_ThreadBlocks = new (aligned + blocksBytes) ThreadBlock[kMaxThreadSlots];
    m_BlockMemory = reinterpret_cast<char**>(aligned + blocksBytes + threadsBytes);
    m_FreeBlocks = reinterpret_cast<int*>(m_BlockMemory + maxBlocks);
    for (int slot = 0; slot < kMaxThreadSlots; ++slot)
        m_ThreadBlocks[slot].index = -1;
    m_MaxBlocks = maxBlocks;
    MutexAutoLock lock(m_Mutex);
    // The result can be ignored: with the free list empty, AcquireBlock tries to add a block
    // again.
    AddBlock();
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    MutexAutoLock lock(m_Mutex);
    for (int i = 0; i < m_BlockCount.load(); ++i)
    {
        LowLevelAllocator::Free(m_BlockMemory[i]);
        m_Blocks[i].~Block();
    }
    // Must come last, since the loop reads both the block pointers and the records from this
    // memory.
    LowLevelAllocator::Free(m_Tables);
}

bool ThreadsafeLinearAllocator::AddBlock()
{
    int count = m_BlockCount.load(std::memory_order_relaxed);
    if (count >= m_MaxBlocks)
        return false;
    char* memory = static_cast<char*>(LowLevelAllocator::Malloc(m_BlockSize));
    if (memory == nullptr)
        return false;
    Block* block = new (&m_Blocks[count]) Block;
    m_BlockMemory[count] = memory;
    block->usedBytes.store(0);
    block->ownerLive.store(0);
    block->released.store(0);
    // Published after the record is complete: Contains reads records below the count.
    m_BlockCount.store(count + 1, std::memory_order_release);
    // The list has room for m_MaxBlocks entries, enough because an index is on it at most once.
    m_FreeBlocks[m_FreeBlockCount++] = count;
    return true;
}

int ThreadsafeLinearAllocator::AcquireBlock(int slot)
{
    MutexAutoLock lock(m_Mutex);
    if (m_FreeBlockCount == 0 && !AddBlock())
        return -1;
    int index = m_FreeBlocks[--m_FreeBlockCount];
    m_ThreadBlocks[slot].index = index;
    return index;
}

// Turns the owner's private count into the shared one. With 5 live by the owner's count and 3
// freed elsewhere, `released` goes from -3 to 2, and the second of the two remaining frees
// recycles the block. If the sum is 0, no later free will come, so the block is recycled here.
void ThreadsafeLinearAllocator::LetGoOfBlock(ThreadBlock& owner)
{
    Block& block = m_Blocks[owner.index];
    owner.index = -1;
    const int live = block.ownerLive.load(std::memory_order_relaxed);
    // Cleared before the fetch_add, because after it another thread may recycle the block and a
    // new owner may start counting in it.
    block.ownerLive.store(0, std::memory_order_relaxed);
    const int index = (int)(&block - m_Blocks);
    if (block.released.fetch_add(live, std::memory_order_acq_rel) + live == 0)
        RecycleBlock(index);
}

void ThreadsafeLinearAllocator::RecycleBlock(int index)
{
    MutexAutoLock lock(m_Mutex);
    Block& block = m_Blocks[index];
    block.usedBytes.store(0, std::memory_order_relaxed);
    block.released.store(0, std::memory_order_relaxed);
    m_FreeBlocks[m_FreeBlockCount++] = index;
}

void* ThreadsafeLinearAllocator::AllocateOverflow(size_t need, size_t size, size_t alignment)
{
    // Asking label 3 for the request's own alignment puts the user pointer
    // exactly `alignment` bytes into the block, which Contains relies on.
    m_OverflowCount.fetch_add(1);
    char* start = static_cast<char*>(GetMemoryManager().GetAllocator(kMemTempOverflow)->Allocate(need, alignment));
    if (start == nullptr)
    {
        // The count rises before the request so that it is not zero while an overflow pointer is
        // live; IsOverflowBlock takes zero to mean there is nothing to find. A failed request
        // gives its count back.
        m_OverflowCount.fetch_sub(1);
        return nullptr;
    }
    return WriteHeader(start, size, alignment, kOverflowFlag);
}

void* ThreadsafeLinearAllocator::AllocateSlow(size_t size, size_t alignment)
{
    // Worst case for the 12-byte header plus up to alignment - 1 bytes of padding. For size 100
    // and alignment 16 this is 127: from offset 127 the user pointer lands on 144 and the data
    // ends at 244, within 254.
    size_t need = size + alignment + 11;
    const int slot = CurrentThreadSlot();
    if (need >= m_BlockSize || slot < 0 || m_ThreadBlocks == nullptr)
        return AllocateOverflow(need, size, alignment);
    ThreadBlock& owner = m_ThreadBlocks[slot];
    int index = owner.index;
    // The second pass is for a full block: with 65536 bytes, 65000 used and 1000 needed, the first
    // pass lets go and the second bumps from 0 in an empty block. That may be the same block if
    // nothing in it was live.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (index < 0 && (index = AcquireBlock(slot)) < 0)
            break;
        Block& block = m_Blocks[index];
        const size_t used = block.usedBytes.load(std::memory_order_relaxed);
        if (need <= m_BlockSize - used)
        {
            block.usedBytes.store(used + need, std::memory_order_relaxed);
            block.ownerLive.store(block.ownerLive.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            return WriteHeader(m_BlockMemory[index] + used, size, alignment, (uint32_t)index);
        }
        // Full: a fresh block takes every request below the block size.
        LetGoOfBlock(owner);
        index = -1;
    }
    return AllocateOverflow(need, size, alignment);
}

int ThreadsafeLinearAllocator::BlockIndexOf(const void* ptr) const
{
    const char* p = static_cast<const char*>(ptr);
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (p >= m_BlockMemory[i] && p < m_BlockMemory[i] + m_BlockSize)
            return i;
    }
    return -1;
}

bool ThreadsafeLinearAllocator::IsOverflowBlock(const void* ptr)
{
    if (m_OverflowCount.load() == 0 || !IsAligned(ptr, 16))
        return false;
    BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
    const char* p = static_cast<const char*>(ptr);
    // The raw start sits `alignment` bytes below; every candidate below it lies
    // inside our own block, so the first one the overflow allocator knows is ours.
    for (size_t offset = 16; offset <= kMaxOverflowAlignment; offset <<= 1)
    {
        if (reinterpret_cast<uintptr_t>(p) < offset)
            return false;
        if (!overflow->Contains(p - offset))
            continue;
        uint32_t words[3];
        ReadHeader(ptr, words);
        // The recorded offset must equal the probed one, so a pointer into the middle of an
        // overflow allocation is not taken for its start. A freed header fails on the magic.
        return (words[2] & 0x0FFFFFFF) == kLiveMagic && (words[1] & kOverflowFlag) != 0 && (words[1] >> 9) == offset;
    }
    return false;
}

bool ThreadsafeLinearAllocator::Contains(const void* ptr)
{
    return BlockIndexOf(ptr) >= 0 || IsOverflowBlock(ptr);
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* ptr)
{
    uint32_t words[3];
    ReadHeader(ptr, words);
    return words[0];
}

void ThreadsafeLinearAllocator::FreeInOtherBlock(int index)
{
    // Before its owner lets go this stays below zero, so only a block no
    // thread owns can reach zero here.
    if (m_Blocks[index].released.fetch_sub(1, std::memory_order_acq_rel) == 1)
        RecycleBlock(index);
}

bool ThreadsafeLinearAllocator::FreeIfOwned(void* ptr)
{
    // Most frees come from the thread that allocated, while the block is
    // still its own: that needs neither the block search nor an atomic.
    const int own = OwnBlockIndexOf(ptr);
    const int index = own >= 0 ? own : BlockIndexOf(ptr);
    if (index < 0 && !IsOverflowBlock(ptr))
        return false;
    uint32_t words[3];
    ReadHeader(ptr, words);
    // Returns true although nothing is freed, because the address is ours; Deallocate then does
    // not log a second time.
    if ((words[2] & 0x0FFFFFFF) != kLiveMagic)
    {
        LogString("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!", 0, __FILE__, __LINE__, kLogModeError);
        return true;
    }
    uint32_t frame = words[2] >> 28;
    // Marked before any count drops, since afterwards the memory may be handed out again and this
    // write would damage a new header. The frame bits stay: 0x2D06F00D becomes 0x2DCDCDCD.
    WriteHeaderWord(ptr, 2, (frame << 28) | kFreedMagic);
    if (index < 0)
    {
        char* start = static_cast<char*>(ptr) - (words[1] >> 9);
        GetMemoryManager().GetAllocator(kMemTempOverflow)->Deallocate(start);
        m_OverflowCount.fetch_sub(1);
        return true;
    }
    if (own >= 0)
        FreeOwnAllocation(m_Blocks[index]);
    else
        FreeInOtherBlock(index);
    return true;
}

void ThreadsafeLinearAllocator::Deallocate(void* ptr)
{
    if (!TryDeallocate(ptr))
        LogString("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!", 0, __FILE__, __LINE__, kLogModeError);
}

void* ThreadsafeLinearAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    size_t oldSize = GetPtrSize(ptr);
    // The header keeps the old size when shrinking in place, so a block cut from 100 to 40 bytes
    // can later grow to 80 without moving.
    if (oldSize >= size && IsAligned(ptr, alignment))
        return ptr;
    return ReallocateByMoving(ptr, oldSize, size, alignment);
}

int ThreadsafeLinearAllocator::LiveCount(const Block& block) const
{
    // A reading from another thread than the owner's may be a moment old.
    return block.ownerLive.load(std::memory_order_relaxed) + block.released.load(std::memory_order_relaxed);
}

size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        // A reading taken halfway through LetGoOfBlock can be zero or negative, and the block is
        // then left out of this total.
        if (LiveCount(m_Blocks[i]) > 0)
        {
            // Counts everything bumped so far, including headers, padding and pieces already
            // freed; overflow allocations are not included.
            size_t used = m_Blocks[i].usedBytes.load(std::memory_order_relaxed);
            total += used < m_BlockSize ? used : m_BlockSize;
        }
    }
    return total;
}

size_t ThreadsafeLinearAllocator::GetReservedMemorySize() const
{
    return (size_t)m_BlockCount.load() * m_BlockSize;
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    uint32_t frame = m_Frame.load();
    // Wraps after 3 so the number fits the top four bits of the header word. The separate load and
    // store would lose a step if two calls overlapped.
    m_Frame.store((frame + 1) & 3);
    if (!cleanup)
        return;
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (LiveCount(m_Blocks[i]) > 0)
        {
            LogString("There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance", 0, __FILE__, __LINE__, kLogModeError);
            return;
        }
    }
}
