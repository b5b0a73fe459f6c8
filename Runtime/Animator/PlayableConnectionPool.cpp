#include "Runtime/Animator/PlayableConnectionPool.h"

#include <cstring>

#include "Runtime/Core/AtomicStack.h"
#include "Runtime/Core/MemoryManager.h"

PlayableConnectionBlock::PlayableConnectionBlock(int blockSizeClass)
    : node(), inputs(kMemDynamicArray), outputs(kMemDynamicArray), sizeClass(blockSizeClass)
{
}

PlayableConnectionPool::PlayableConnectionPool() : m_GrowthFactor(1.0f), m_Dirty(0), m_Free()
{
    for (int c = 0; c < kSizeClassCount; ++c)
    {
        m_Allocated[c].store(0);
        m_InUse[c].store(0);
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
        if (m_Free[c] == nullptr)
            m_Free[c] = AtomicStack::Create();
        m_Allocated[c].store(0);
        m_InUse[c].store(0);
    }
    m_GrowthFactor = 1.0f;
    m_Dirty.store(0);
}

void PlayableConnectionPool::Cleanup()
{
    for (int c = 0; c < kSizeClassCount; ++c)
    {
        if (m_Free[c] == nullptr)
            continue;
        AtomicStack* stack = m_Free[c];
        m_Free[c] = nullptr;
        for (AtomicNode* node = stack->PopAll(); node != nullptr;)
        {
            AtomicNode* next = node->Next();
            m_Allocated[c].fetch_add(-1);
            DeleteBlock(reinterpret_cast<PlayableConnectionBlock*>(node));
            node = next;
        }
        AtomicStack::Destroy(stack);
    }
}

PlayableConnectionBlock* PlayableConnectionPool::NewBlock(int sizeClass)
{
    PlayableConnectionBlock* block = KEMRA_NEW(PlayableConnectionBlock, kMemDirector)(sizeClass);
    block->inputs.reserve(CapacityOf(sizeClass));
    block->outputs.reserve(CapacityOf(sizeClass));
    m_Allocated[sizeClass].fetch_add(1);
    return block;
}

void PlayableConnectionPool::DeleteBlock(PlayableConnectionBlock* block)
{
    KEMRA_DELETE(block, kMemDirector);
}

void PlayableConnectionPool::MarkDirty()
{
    int32_t clear = 0;
    m_Dirty.compare_exchange_strong(clear, 1);
}

PlayableConnectionBlock* PlayableConnectionPool::Acquire(int sizeClass)
{
    AtomicStack* stack = m_Free[sizeClass];
    PlayableConnectionBlock* block = nullptr;
    if (stack != nullptr)
        block = reinterpret_cast<PlayableConnectionBlock*>(stack->Pop());
    if (block == nullptr)
    {
        block = NewBlock(sizeClass);
        MarkDirty();
    }
    m_InUse[sizeClass].fetch_add(1);
    block->inputs.clear();
    block->outputs.clear();
    return block;
}

void PlayableConnectionPool::Release(PlayableConnectionBlock* block)
{
    const int sizeClass = block->sizeClass;
    m_InUse[sizeClass].fetch_add(-1);
    AtomicStack* stack = m_Free[sizeClass];
    if (stack == nullptr)
    {
        m_Allocated[sizeClass].fetch_add(-1);
        DeleteBlock(block);
        return;
    }
    stack->Push(&block->node);
}

PlayableConnectionBlock* PlayableConnectionPool::Grow(PlayableConnectionBlock* block)
{
    if (block->sizeClass >= kLargestSizeClass)
    {
        block->inputs.reserve(block->inputs.capacity() * 2);
        block->outputs.reserve(block->outputs.capacity() * 2);
        return block;
    }
    PlayableConnectionBlock* grown = Acquire(block->sizeClass + 1);
    grown->inputs.assign(block->inputs.begin(), block->inputs.end());
    grown->outputs.assign(block->outputs.begin(), block->outputs.end());
    Release(block);
    return grown;
}

void PlayableConnectionPool::Trim()
{
    if (m_Dirty.load() == 0)
        return;
    for (int c = 0; c < kSizeClassCount; ++c)
    {
        AtomicStack* stack = m_Free[c];
        const int32_t allocated = m_Allocated[c].load();
        if (stack == nullptr || allocated <= 0 || !stack->IsEmpty())
            continue;
        const int count = (int)(m_GrowthFactor * (float)allocated);
        for (int i = 0; i < count; ++i)
            stack->Push(&NewBlock(c)->node);
    }
    m_Dirty.store(0);
}

PlayableConnectionPool& GetPlayableConnectionPool()
{
    static PlayableConnectionPool s_Pool;
    return s_Pool;
}
