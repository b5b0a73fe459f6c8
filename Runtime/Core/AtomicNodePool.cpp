/*
 * Keeps spare nodes on one AtomicStack: the constructor fills it, Pop and Push recycle through it,
 * and the destructor drains it and frees what it finds.
 */
#include "Runtime/Core/AtomicNodePool.h"

#include <new>

#include "Runtime/Core/AtomicStack.h"
#include "Runtime/Core/MemoryManager.h"

AtomicNodePool::AtomicNodePool(size_t count, MemoryLabel label)
    : m_Stack(AtomicStack::Create())
    , m_Label(label)
{
    for (size_t i = 0; i < count; ++i)
    {
        // A failed allocation is skipped, so the pool may start with fewer than count nodes.
        if (AtomicNode* node = NewNode())
            m_Stack->Push(node);
    }
}

AtomicNodePool::~AtomicNodePool()
{
    AtomicNode* node = m_Stack->PopAll();
    while (node != nullptr)
    {
        // Read the link before the node's memory is freed.
        AtomicNode* next = node->Next();
        node->~AtomicNode();
        KEMRA_FREE(m_Label, node);
        node = next;
    }
    AtomicStack::Destroy(m_Stack);
}

AtomicNode* AtomicNodePool::Pop()
{
    return m_Stack->Pop();
}

void AtomicNodePool::Push(AtomicNode* node)
{
    if (node != nullptr)
        m_Stack->Push(node);
}

AtomicNode* AtomicNodePool::NewNode()
{
    void* memory = KEMRA_MALLOC_ALIGNED(m_Label, sizeof(AtomicNode), alignof(AtomicNode));
    if (memory == nullptr)
        return nullptr;
    AtomicNode* node = new (memory) AtomicNode();
    node->SetNext(nullptr);
    return node;
}
