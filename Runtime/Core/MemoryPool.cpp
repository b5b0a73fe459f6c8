/*
 * Serves fixed-size blocks from a free list threaded through the blocks themselves, and keeps a
 * process-wide list of pools to destroy at clean-up. Allocate pops the head of the list and calls
 * AddBubble only when the list is empty; Deallocate pushes the block back on the head. Memory
 * returns to the label's allocator only through DeallocateAll, which the destructor also runs. The
 * registry owns the pools handed to it, so its clean-up deletes them before the list.
 */
#include "Runtime/Core/MemoryPool.h"

#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Core/StringUtilities.h"

static size_t RoundUpToBubbleGranularity(size_t size)
{
    // A size of 5000 leaves a remainder of 904, so 3192 is added to give 8192; 4096 stays as it
    // is.
    const size_t remainder = size % MemoryPool::kBubbleGranularity;
    return remainder == 0 ? size : size + (MemoryPool::kBubbleGranularity - remainder);
}

MemoryPool::MemoryPool(size_t blockSize, size_t bubbleSize, MemoryLabel label, size_t alignment, const char*, bool)
    : m_BlockSize(blockSize < kMinBlockSize ? kMinBlockSize : blockSize)
    , m_Bubbles(label)
    , m_Alignment(alignment)
    , m_Label(label)
    , m_AllowNewBubbles(true)
    , m_HeadOfFreeList(nullptr)
{
    // A bubble smaller than a block would hold none, and its first block would
    // run past its end.
    m_BubbleSize = RoundUpToBubbleGranularity(bubbleSize < m_BlockSize ? m_BlockSize : bubbleSize);
    // Rounds down: 48-byte blocks in a 4096-byte bubble give 85, and the last 16 bytes stay
    // unused.
    m_BlocksPerBubble = m_BubbleSize / m_BlockSize;
}

MemoryPool::~MemoryPool()
{
    DeallocateAll();
}

// Blocks whose size is not a multiple of 8 leave most links unaligned.
void* MemoryPool::ReadLink(const void* block)
{
    void* next;
    memcpy(&next, block, sizeof(next));
    return next;
}

void MemoryPool::WriteLink(void* block, void* next)
{
    memcpy(block, &next, sizeof(next));
}

void* MemoryPool::Allocate(size_t size)
{
    if (size > m_BlockSize)
    {
        LogError(FormatString("requested larger amount than block size! requested: %d, blocksize: %d",
            static_cast<int>(size), static_cast<int>(m_BlockSize)));
        return nullptr;
    }
    if (m_HeadOfFreeList == nullptr)
        AddBubble();
    // Still empty when new bubbles are disallowed or AddBubble got no memory.
    if (m_HeadOfFreeList == nullptr)
        return nullptr;
    void* block = m_HeadOfFreeList;
    // The link must be read before the block is handed out, because the caller may overwrite it.
    m_HeadOfFreeList = ReadLink(block);
    return block;
}

void MemoryPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    // Overwrites the block's first bytes, so its contents are gone once freed; the next Allocate
    // returns this same block.
    WriteLink(block, m_HeadOfFreeList);
    m_HeadOfFreeList = block;
}

void MemoryPool::AddBubble()
{
    if (!m_AllowNewBubbles)
        return;
    char* bubble = static_cast<char*>(AllocateWithLabel(m_BubbleSize, m_Alignment, m_Label,
        kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (bubble == nullptr)
    {
        LogError("out of memory!");
        return;
    }
    m_Bubbles.push_back(bubble);
    // Address order, so that a fresh pool hands out neighbouring blocks.
    for (size_t i = 0; i + 1 < m_BlocksPerBubble; ++i)
        WriteLink(bubble + i * m_BlockSize, bubble + (i + 1) * m_BlockSize);
    // The last block takes over the old list. With one block per bubble the loop above does
    // nothing and this is the only link written.
    WriteLink(bubble + (m_BlocksPerBubble - 1) * m_BlockSize, m_HeadOfFreeList);
    m_HeadOfFreeList = bubble;
}

void MemoryPool::DeallocateAll()
{
    for (void* bubble : m_Bubbles)
        FreeWithLabel(bubble, m_Label);
    m_Bubbles.clear_dealloc();
    // The old head pointed into a freed bubble; with null, the next Allocate starts a new one.
    m_HeadOfFreeList = nullptr;
}

// The registry lives from runtime initialisation to runtime clean-up.
typedef dynamic_array<MemoryPool*> MemoryPoolList;
static MemoryPoolList* s_MemoryPoolRegistry = nullptr;

void InitializeMemoryPoolRegistry(void*)
{
    // Repeated calls keep the existing list and the pools already in it.
    if (s_MemoryPoolRegistry == nullptr)
        s_MemoryPoolRegistry = KEMRA_NEW(MemoryPoolList, kMemPoolAlloc)(kMemPoolAlloc);
}

void CleanupMemoryPoolRegistry(void*)
{
    if (s_MemoryPoolRegistry == nullptr)
        return;
    // Each entry is deleted once per registration, so a pool must be registered only once and not
    // deleted by its creator.
    for (MemoryPool* pool : *s_MemoryPoolRegistry)
        KEMRA_DELETE(pool, kMemPoolAlloc);
    KEMRA_DELETE(s_MemoryPoolRegistry, kMemPoolAlloc);
    s_MemoryPoolRegistry = nullptr;
}

static RegisterRuntimeInitializeAndCleanup s_MemoryPoolRegistryRegistration(
    &InitializeMemoryPoolRegistry, &CleanupMemoryPoolRegistry, 0);

void RegisterMemoryPool(MemoryPool* pool)
{
    if (pool == nullptr)
        return;
    // A pool registered by a static initialiser, before the table ran, must
    // not be lost.
    InitializeMemoryPoolRegistry();
    s_MemoryPoolRegistry->push_back(pool);
}

size_t GetRegisteredMemoryPoolCount()
{
    return s_MemoryPoolRegistry != nullptr ? s_MemoryPoolRegistry->size() : 0;
}

bool IsMemoryPoolRegistryCreated()
{
    return s_MemoryPoolRegistry != nullptr;
}
