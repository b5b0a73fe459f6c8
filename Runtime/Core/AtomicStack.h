#pragma once

#include "Runtime/Core/AtomicOps.h"

// A lock-free LIFO stack of caller-owned AtomicNodes, one tagged word
// {top, tag}. Every successful Push, PushAll, Pop and PopAll raises the tag by
// one; Pop and PopAll on an empty stack change nothing.
//
// Thread safety: every operation may be called from any thread at any time.
// A popping thread may read `next` of a node that another thread has just
// popped, so nodes must not go back to the general heap while any thread can
// still reach the stack: recycle them through free stacks instead.
class AtomicStack
{
public:
    // Allocated with label Thread and cleared to {null, 0}.
    static AtomicStack* Create();
    // Frees the stack; nodes still on it are not touched.
    static void Destroy(AtomicStack* stack);

    bool IsEmpty();
    void Push(AtomicNode* node);
    // Puts the chain first..last (already linked through `next`) on top in one
    // step; `first` becomes the top.
    void PushAll(AtomicNode* first, AtomicNode* last);
    // The top node, or null when the stack is empty.
    AtomicNode* Pop();
    // The whole chain (walk it through `next`), or null when empty.
    AtomicNode* PopAll();

    // The current tag, for diagnostics and tests.
    uint32_t GetTag();
    // Tests start the tag near its wrap; only while no other thread uses the stack.
    void SetTagForTests(uint32_t tag);

private:
    AtomicStack() : m_Head(MakeTaggedWord(nullptr, 0)) {}

    AtomicTaggedWord m_Head;
};
