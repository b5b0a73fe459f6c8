#include "Runtime/Core/ThreadsafeLinearAllocator.h"

#include <cstring>
#include <new>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/LowLevelAllocator.h"
#include "Runtime/Core/MemoryManager.h"

static constexpr size_t kMaxOverflowAlignment = size_t(1) << 20;

static void ReadHeader(const void* ptr, uint32_t (&words)[3])
{
    memcpy(words, static_cast<const char*>(ptr) - 12, 12);
}

static void WriteHeaderWord(void* ptr, int index, uint32_t word)
{
    memcpy(static_cast<char*>(ptr) - 12 + 4 * index, &word, 4);
}

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(size_t blockSize, int maxBlocks, const char* name)
    : BaseAllocator(name)
    , m_Blocks(static_cast<Block*>(LowLevelAllocator::Malloc(sizeof(Block) * maxBlocks)))
    , m_CurrentBlock(-1)
    , m_BlockCount(0)
    , m_OverflowCount(0)
    , m_BlockSize(blockSize)
    , m_MaxBlocks(m_Blocks != nullptr ? maxBlocks : 0)
    , m_Frame(0)
{
    for (std::atomic<int>& count : m_FrameAllocations)
        count.store(0);
    MutexAutoLock lock(m_Mutex);
    AddBlock();
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    MutexAutoLock lock(m_Mutex);
    for (int i = 0; i < m_BlockCount.load(); ++i)
    {
        LowLevelAllocator::Free(m_Blocks[i].memory);
        m_Blocks[i].~Block();
    }
    LowLevelAllocator::Free(m_Blocks);
}

bool ThreadsafeLinearAllocator::AddBlock()
{
    int current = m_CurrentBlock.load();
    int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
    {
        if (i != current && m_Blocks[i].liveAllocations.load() == 0)
        {
            m_Blocks[i].usedBytes.store(0);
            m_CurrentBlock.store(i);
            return true;
        }
    }
    if (count >= m_MaxBlocks)
        return false;
    char* memory = static_cast<char*>(LowLevelAllocator::Malloc(m_BlockSize));
    if (memory == nullptr)
        return false;
    Block* block = new (&m_Blocks[count]) Block;
    block->memory = memory;
    block->usedBytes.store(0);
    block->liveAllocations.store(0);
    m_BlockCount.store(count + 1);
    m_CurrentBlock.store(count);
    return true;
}

void* ThreadsafeLinearAllocator::WriteHeader(char* start, size_t size, size_t alignment, uint32_t flags)
{
    char* user = AlignPointer(start + kHeaderSize, alignment);
    uint32_t frame = m_Frame.load(std::memory_order_relaxed);
    WriteHeaderWord(user, 0, (uint32_t)size);
    WriteHeaderWord(user, 1, (uint32_t)((user - start) << 9) | flags);
    WriteHeaderWord(user, 2, (frame << 28) | kLiveMagic);
    m_FrameAllocations[frame].fetch_add(1, std::memory_order_relaxed);
    return user;
}

void* ThreadsafeLinearAllocator::AllocateOverflow(size_t need, size_t size, size_t alignment)
{
    // Asking label 3 for the request's own alignment puts the user pointer
    // exactly `alignment` bytes into the block, which Contains relies on.
    m_OverflowCount.fetch_add(1);
    char* start = static_cast<char*>(GetMemoryManager().GetAllocator(kMemTempOverflow)->Allocate(need, alignment));
    if (start == nullptr)
    {
        m_OverflowCount.fetch_sub(1);
        return nullptr;
    }
    return WriteHeader(start, size, alignment, kOverflowFlag);
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t alignment)
{
    size_t need = size + alignment + 11;
    if (need >= m_BlockSize)
        return AllocateOverflow(need, size, alignment);
    for (;;)
    {
        int index = m_CurrentBlock.load();
        if (index < 0)
            return AllocateOverflow(need, size, alignment);
        Block& block = m_Blocks[index];
        block.liveAllocations.fetch_add(1);
        // The block may have stopped being current and been judged empty and
        // reset before our count landed; bump only a block that is still current.
        if (m_CurrentBlock.load() != index)
        {
            block.liveAllocations.fetch_sub(1);
            continue;
        }
        size_t end = block.usedBytes.fetch_add(need) + need;
        if (end <= m_BlockSize)
            return WriteHeader(block.memory + end - need, size, alignment, (uint32_t)index);
        block.liveAllocations.fetch_sub(1);

        MutexAutoLock lock(m_Mutex);
        if (m_CurrentBlock.load() == index && !AddBlock())
        {
            int expected = index;
            if (m_CurrentBlock.compare_exchange_strong(expected, -1))
                return AllocateOverflow(need, size, alignment);
        }
    }
}

bool ThreadsafeLinearAllocator::InBlocks(const void* ptr) const
{
    const char* p = static_cast<const char*>(ptr);
    int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
    {
        if (p >= m_Blocks[i].memory && p < m_Blocks[i].memory + m_BlockSize)
            return true;
    }
    return false;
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
        return (words[2] & 0x0FFFFFFF) == kLiveMagic && (words[1] & kOverflowFlag) != 0 && (words[1] >> 9) == offset;
    }
    return false;
}

bool ThreadsafeLinearAllocator::Contains(const void* ptr)
{
    return InBlocks(ptr) || IsOverflowBlock(ptr);
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* ptr)
{
    uint32_t words[3];
    ReadHeader(ptr, words);
    return words[0];
}

void ThreadsafeLinearAllocator::RecycleIfDrained(int index)
{
    if (m_CurrentBlock.load() != -1)
        return;
    MutexAutoLock lock(m_Mutex);
    if (m_CurrentBlock.load() == -1 && m_Blocks[index].liveAllocations.load() == 0)
    {
        m_Blocks[index].usedBytes.store(0);
        m_CurrentBlock.store(index);
    }
}

void ThreadsafeLinearAllocator::Deallocate(void* ptr)
{
    if (ptr == nullptr)
        return;
    uint32_t words[3] = {0, 0, 0};
    bool owned = Contains(ptr);
    if (owned)
        ReadHeader(ptr, words);
    if (!owned || (words[2] & 0x0FFFFFFF) != kLiveMagic)
    {
        LogString("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!", 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    uint32_t frame = words[2] >> 28;
    WriteHeaderWord(ptr, 2, (frame << 28) | kFreedMagic);
    m_FrameAllocations[frame & 3].fetch_sub(1, std::memory_order_relaxed);
    if (words[1] & kOverflowFlag)
    {
        char* start = static_cast<char*>(ptr) - (words[1] >> 9);
        GetMemoryManager().GetAllocator(kMemTempOverflow)->Deallocate(start);
        m_OverflowCount.fetch_sub(1);
        return;
    }
    int index = words[1] & 0xFF;
    if (m_Blocks[index].liveAllocations.fetch_sub(1) == 1)
        RecycleIfDrained(index);
}

bool ThreadsafeLinearAllocator::TryDeallocate(void* ptr)
{
    if (ptr == nullptr)
        return true;
    if (!Contains(ptr))
        return false;
    Deallocate(ptr);
    return true;
}

void* ThreadsafeLinearAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    size_t oldSize = GetPtrSize(ptr);
    if (oldSize >= size && IsAligned(ptr, alignment))
        return ptr;
    return ReallocateByMoving(ptr, oldSize, size, alignment);
}

size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
    {
        if (m_Blocks[i].liveAllocations.load() > 0)
        {
            size_t used = m_Blocks[i].usedBytes.load();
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
    m_FrameAllocations[(frame + 3) & 3].store(0, std::memory_order_relaxed);
    m_Frame.store((frame + 1) & 3);
    if (!cleanup)
        return;
    int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
    {
        if (m_Blocks[i].liveAllocations.load() > 0)
        {
            LogString("There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance", 0, __FILE__, __LINE__, kLogModeError);
            return;
        }
    }
}
