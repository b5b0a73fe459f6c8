/*
 * Hands out connection blocks by size class and takes them back for reuse, so that making and
 * linking nodes seldom needs the heap. Acquire looks in the thread's own free list, then in the
 * class's shared stack, and makes a block when both are empty; Release returns it to one of the
 * two. The counts are split likewise, a share per thread slot and a common one, and only their sum
 * has meaning. Initialize makes the stacks: before it, and after Cleanup, blocks come straight
 * from the heap and go straight back.
 */
#include "Runtime/Animator/PlayableConnectionPool.h"

#include <cstring>
#include <new>

#include "Runtime/Core/AtomicStack.h"
#include "Runtime/Core/MemoryManager.h"

PlayableConnectionBlock::PlayableConnectionBlock(int blockSizeClass)
    : node(), outputs(kMemDynamicArray), sizeClass(blockSizeClass), inputs(kMemDynamicArray)
{
}

namespace
{
// A thread's own share: written only by the slot's owner, so a plain load
// and store does, without a lock-prefixed add.
inline void AddOwned(std::atomic<int32_t>& counter, int32_t delta)
{
    counter.store(counter.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}
}

PlayableConnectionPool::PlayableConnectionPool() : m_GrowthFactor(1.0f), m_Dirty(0), m_Free()
{
    for (int c = 0; c < kSizeClassCount; ++c)
    {
        m_Allocated[c].store(0);
        m_InUse[c].store(0);
    }
    ClearThreadCaches();
    for (ThreadCache& cache : m_Threads)
        for (int c = 0; c < kSizeClassCount; ++c)
        {
            cache.allocated[c].store(0, std::memory_order_relaxed);
            cache.inUse[c].store(0, std::memory_order_relaxed);
        }
}

PlayableConnectionPool::~PlayableConnectionPool()
{
    Cleanup();
}

void PlayableConnectionPool::Initialize()
{
    for (int c = 0; c < kSizeClassCount; ++c)
    {
        // A stack made earlier is kept with its free blocks, so a repeated call does not leak it.
        if (m_Free[c] == nullptr)
            m_Free[c] = AtomicStack::Create();
        m_Allocated[c].store(0);
        m_InUse[c].store(0);
    }
    for (ThreadCache& cache : m_Threads)
        for (int c = 0; c < kSizeClassCount; ++c)
        {
            cache.allocated[c].store(0, std::memory_order_relaxed);
            cache.inUse[c].store(0, std::memory_order_relaxed);
        }
    m_GrowthFactor = 1.0f;
    m_Dirty.store(0);
}

// Only forgets the lists. Blocks still on them would leak, so Cleanup deletes them before it calls
// this.
void PlayableConnectionPool::ClearThreadCaches()
{
    for (ThreadCache& cache : m_Threads)
        for (int c = 0; c < kSizeClassCount; ++c)
        {
            cache.free[c] = nullptr;
            cache.freeCount[c].store(0, std::memory_order_relaxed);
        }
}

// Deletes free blocks only; one still held by a node is deleted by its own Release, which then
// finds no stack. No other thread may use the pool meanwhile, since the threads' lists are read
// without synchronisation. A second call finds no stacks and deletes nothing.
void PlayableConnectionPool::Cleanup()
{
    for (int c = 0; c < kSizeClassCount; ++c)
    {
        if (m_Free[c] == nullptr)
            continue;
        AtomicStack* stack = m_Free[c];
        m_Free[c] = nullptr;
        AtomicNode* chains[kMaxThreadSlots + 1];
        chains[0] = stack->PopAll();
        // Entry 0 is the shared stack's chain, so slot 0 goes to entry 1 and the array needs one
        // entry more than there are slots.
        for (int slot = 0; slot < kMaxThreadSlots; ++slot)
            chains[slot + 1] = m_Threads[slot].free[c];
        for (AtomicNode* chain : chains)
            for (AtomicNode* node = chain; node != nullptr;)
            {
                // Read before the delete, because the link lies inside the block. The cast back to
                // a block relies on `node` being at its very start.
                AtomicNode* next = node->Next();
                // Taken from the common share whoever made the block. If a thread made 3, its
                // share stays 3, the common one falls to -3 and the sum is 0.
                m_Allocated[c].fetch_add(-1);
                DeleteBlock(reinterpret_cast<PlayableConnectionBlock*>(node));
                node = next;
            }
        AtomicStack::Destroy(stack);
    }
    ClearThreadCaches();
}

// Other threads may be changing their shares during the sum, so the result is exact only while the
// pool is idle.
int32_t PlayableConnectionPool::GetAllocated(int sizeClass) const
{
    int32_t sum = m_Allocated[sizeClass].load();
    for (const ThreadCache& cache : m_Threads)
        sum += cache.allocated[sizeClass].load(std::memory_order_relaxed);
    return sum;
}

// A block acquired on one thread and released on another leaves +1 in the first share and -1 in
// the second, so a single share may be negative.
int32_t PlayableConnectionPool::GetInUse(int sizeClass) const
{
    int32_t sum = m_InUse[sizeClass].load();
    for (const ThreadCache& cache : m_Threads)
        sum += cache.inUse[sizeClass].load(std::memory_order_relaxed);
    return sum;
}

namespace
{
// Blocks start on a cache line: the head of the input array and the first
// two inputs behind the block then share its second line.
constexpr size_t kBlockAlignment = 64;
static_assert(sizeof(PlayableConnectionBlock) == 96 && alignof(PlayableInput) <= 16 && alignof(PlayableOutput) <= 16,
    "the entries behind a block start on its second line, aligned");
}

// One allocation holds the block, then its inputs, then its outputs, with equal capacity for both.
// With a capacity of 4 and inputs of 16 bytes, the inputs start at byte 96 and the outputs at byte
// 160.
PlayableConnectionBlock* PlayableConnectionPool::NewBlock(int sizeClass)
{
    const size_t capacity = CapacityOf(sizeClass);
    const size_t bytes = sizeof(PlayableConnectionBlock) + capacity * (sizeof(PlayableInput) + sizeof(PlayableOutput));
    void* storage = NewWithLabel(bytes, kMemDirector, kBlockAlignment, __FILE__, __LINE__);
    PlayableConnectionBlock* block = new (storage) PlayableConnectionBlock(sizeClass);
    PlayableInput* inputs = reinterpret_cast<PlayableInput*>(block + 1);
    PlayableOutput* outputs = reinterpret_cast<PlayableOutput*>(inputs + capacity);
    // Borrowed at full capacity, then emptied: the arrays fill the entries
    // behind the block and never free them.
    block->inputs.assign_external(inputs, inputs + capacity);
    block->inputs.clear();
    block->outputs.assign_external(outputs, outputs + capacity);
    block->outputs.clear();
    return block;
}

void PlayableConnectionPool::DeleteBlock(PlayableConnectionBlock* block)
{
    // Called by hand because the block was built with placement new in labelled storage, which is
    // freed separately.
    block->~PlayableConnectionBlock();
    FreeWithLabel(block, kMemDirector);
}

void PlayableConnectionPool::MarkDirty()
{
    // The plain load spares the shared cache line a write when the flag is already set. A failed
    // exchange below means another thread has just set it, which serves as well.
    if (m_Dirty.load(std::memory_order_relaxed) != 0)
        return;
    int32_t clear = 0;
    m_Dirty.compare_exchange_strong(clear, 1);
}

PlayableConnectionBlock* PlayableConnectionPool::Acquire(int sizeClass)
{
    AtomicStack* stack = m_Free[sizeClass];
    // Without a stack the slot is ignored, so the common counts are used, as Release does in the
    // same state.
    const int slot = stack != nullptr ? CurrentThreadSlot() : -1;
    PlayableConnectionBlock* block = nullptr;
    if (slot >= 0)
    {
        ThreadCache& cache = m_Threads[slot];
        AtomicNode* node = cache.free[sizeClass];
        if (node != nullptr)
        {
            cache.free[sizeClass] = node->Next();
            AddOwned(cache.freeCount[sizeClass], -1);
        }
        else
            node = stack->Pop();
        block = reinterpret_cast<PlayableConnectionBlock*>(node);
        if (block == nullptr)
        {
            block = NewBlock(sizeClass);
            AddOwned(cache.allocated[sizeClass], 1);
            MarkDirty();
        }
        AddOwned(cache.inUse[sizeClass], 1);
    }
    else
    {
        if (stack != nullptr)
            block = reinterpret_cast<PlayableConnectionBlock*>(stack->Pop());
        if (block == nullptr)
        {
            block = NewBlock(sizeClass);
            m_Allocated[sizeClass].fetch_add(1);
            MarkDirty();
        }
        m_InUse[sizeClass].fetch_add(1);
    }
    // Release leaves the old entries in a block, so a reused one would otherwise show its previous
    // owner's links.
    block->inputs.clear();
    block->outputs.clear();
    return block;
}

void PlayableConnectionPool::Release(PlayableConnectionBlock* block)
{
    const int sizeClass = block->sizeClass;
    AtomicStack* stack = m_Free[sizeClass];
    if (stack == nullptr)
    {
        m_InUse[sizeClass].fetch_add(-1);
        m_Allocated[sizeClass].fetch_add(-1);
        DeleteBlock(block);
        return;
    }
    const int slot = CurrentThreadSlot();
    if (slot >= 0)
    {
        ThreadCache& cache = m_Threads[slot];
        // Counted here whether the block stays with the thread or goes on to the shared stack
        // below.
        AddOwned(cache.inUse[sizeClass], -1);
        // The limit keeps a thread that releases more than it acquires from hoarding blocks: the
        // surplus goes to the shared stack, where other threads find it.
        if (cache.freeCount[sizeClass].load(std::memory_order_relaxed) < kThreadCacheDepth)
        {
            // Put at the head, so the block released last is the next one this thread acquires.
            block->node.SetNext(cache.free[sizeClass]);
            cache.free[sizeClass] = &block->node;
            AddOwned(cache.freeCount[sizeClass], 1);
            return;
        }
    }
    else
        m_InUse[sizeClass].fetch_add(-1);
    stack->Push(&block->node);
}

// The caller must store the returned pointer and drop references into the old arrays: below the
// largest class, the old block goes back to the pool. The largest class keeps its block and only
// its arrays get more room.
PlayableConnectionBlock* PlayableConnectionPool::Grow(PlayableConnectionBlock* block)
{
    if (block->sizeClass >= kLargestSizeClass)
    {
        block->inputs.reserve(block->inputs.capacity() * 2);
        block->outputs.reserve(block->outputs.capacity() * 2);
        return block;
    }
    PlayableConnectionBlock* grown = Acquire(block->sizeClass + 1);
    // Neighbours need no update, since links name nodes and not blocks. The copy must come before
    // the Release, after which another owner may take the old block.
    grown->inputs.assign(block->inputs.begin(), block->inputs.end());
    grown->outputs.assign(block->outputs.begin(), block->outputs.end());
    // A moved node's inputs count as written: its weights are new storage.
    grown->weightWrites = block->weightWrites + 1;
    Release(block);
    return grown;
}

void PlayableConnectionPool::Trim()
{
    // The flag is set when Acquire had to make a block. A class whose last free block was merely
    // handed out is not refilled until some Acquire finds nothing.
    if (m_Dirty.load() == 0)
        return;
    for (int c = 0; c < kSizeClassCount; ++c)
    {
        AtomicStack* stack = m_Free[c];
        const int32_t allocated = GetAllocated(c);
        if (stack == nullptr || allocated <= 0 || !stack->IsEmpty())
            continue;
        // A class is dry only when no thread keeps a free block of it either.
        bool threadsHoldSome = false;
        for (const ThreadCache& cache : m_Threads)
            threadsHoldSome |= cache.freeCount[c].load(std::memory_order_relaxed) > 0;
        if (threadsHoldSome)
            continue;
        // A growth factor of 1 doubles a dry class: with 8 blocks allocated, 8 more are pushed.
        // They are made by NewBlock directly, so neither the in-use counts nor the dirty flag
        // change.
        const int count = (int)(m_GrowthFactor * (float)allocated);
        for (int i = 0; i < count; ++i)
            stack->Push(&NewBlock(c)->node);
        m_Allocated[c].fetch_add(count);
    }
    m_Dirty.store(0);
}

PlayableConnectionPool& GetPlayableConnectionPool()
{
    static PlayableConnectionPool s_Pool;
    return s_Pool;
}
