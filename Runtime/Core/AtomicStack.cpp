#include "Runtime/Core/AtomicStack.h"

#include <new>

#include "Runtime/Core/MemoryManager.h"

AtomicStack* AtomicStack::Create()
{
    void* memory = KEMRA_MALLOC_ALIGNED(kMemThread, sizeof(AtomicStack), alignof(AtomicStack));
    return new (memory) AtomicStack();
}

void AtomicStack::Destroy(AtomicStack* stack)
{
    if (stack == nullptr)
        return;
    stack->~AtomicStack();
    KEMRA_FREE(kMemThread, stack);
}

bool AtomicStack::IsEmpty()
{
    return AtomicReadTaggedForCompareExchange(&m_Head).pointer == nullptr;
}

void AtomicStack::Push(AtomicNode* node)
{
    PushAll(node, node);
}

void AtomicStack::PushAll(AtomicNode* first, AtomicNode* last)
{
    // Every change raises the tag, so a guess serves as the first expected value.
    AtomicTaggedWord head = AtomicReadTaggedForCompareExchange(&m_Head);
    // The compare-and-swap is a full barrier, so `last->next` is visible
    // before the chain is.
    do
        last->SetNext(static_cast<AtomicNode*>(head.pointer));
    while (!AtomicCompareExchangeTagged(&m_Head, head, MakeTaggedWord(first, head.tag + 1)));
}

AtomicNode* AtomicStack::Pop()
{
    AtomicTaggedWord head = AtomicReadTaggedForCompareExchange(&m_Head);
    while (head.pointer != nullptr)
    {
        AtomicNode* top = static_cast<AtomicNode*>(head.pointer);
        // `top` may have been popped by another thread since the read; its
        // `next` is then stale and the tag makes the exchange fail.
        if (AtomicCompareExchangeTagged(&m_Head, head, MakeTaggedWord(top->Next(), head.tag + 1)))
            return top;
    }
    return nullptr;
}

AtomicNode* AtomicStack::PopAll()
{
    AtomicTaggedWord head = AtomicLoadTagged(&m_Head);
    while (head.pointer != nullptr)
    {
        if (AtomicCompareExchangeTagged(&m_Head, head, MakeTaggedWord(nullptr, head.tag + 1)))
            return static_cast<AtomicNode*>(head.pointer);
    }
    return nullptr;
}

uint32_t AtomicStack::GetTag()
{
    return AtomicLoadTagged(&m_Head).tag;
}

void AtomicStack::SetTagForTests(uint32_t tag)
{
    AtomicTaggedWord head = AtomicLoadTagged(&m_Head);
    while (!AtomicCompareExchangeTagged(&m_Head, head, MakeTaggedWord(head.pointer, tag)))
    {
    }
}
