#pragma once

#include <cstddef>

#include "Runtime/Core/AtomicOps.h"
#include "Runtime/Core/MemoryLabels.h"

class AtomicStack;

// Spare AtomicNodes on a lock-free stack, for containers whose users take and
// return nodes from any thread. Nodes are 32 bytes, aligned to 16, allocated
// under the pool's label; they are freed only when the pool is destroyed, so a
// thread reading a node through a stale top never touches freed memory.
//
// Thread safety: Pop and Push from any thread; construction and destruction
// while no other thread uses the pool.
class AtomicNodePool
{
public:
    // Starts with `count` nodes.
    AtomicNodePool(size_t count, MemoryLabel label);
    // Frees every node on the pool with the label. Nodes popped and not pushed
    // back are the caller's.
    ~AtomicNodePool();
    AtomicNodePool(const AtomicNodePool&) = delete;
    AtomicNodePool& operator=(const AtomicNodePool&) = delete;

    // A spare node, or null when there is none.
    AtomicNode* Pop();
    // Takes a node allocated by this pool or by NewNode.
    void Push(AtomicNode* node);
    // A node allocated under the pool's label, for when Pop answers null;
    // null when memory is exhausted.
    AtomicNode* NewNode();

    MemoryLabel GetLabel() const { return m_Label; }

private:
    AtomicStack* m_Stack;
    MemoryLabel m_Label;
};
