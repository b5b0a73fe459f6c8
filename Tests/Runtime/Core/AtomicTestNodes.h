#pragma once

#include <cstdint>
#include <new>

#include "Runtime/Core/AtomicOps.h"
#include "Runtime/Core/MemoryManager.h"

// Nodes as the engine allocates them for its containers: label Thread, aligned to 16.
inline AtomicNode* NewTestNode(uintptr_t payload = 0)
{
    void* memory = KEMRA_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), alignof(AtomicNode));
    AtomicNode* node = new (memory) AtomicNode();
    node->SetNext(nullptr);
    for (int i = 0; i < 3; ++i)
        node->SetData(i, reinterpret_cast<void*>(payload + uintptr_t(i)));
    return node;
}

inline void FreeTestNode(AtomicNode* node)
{
    node->~AtomicNode();
    KEMRA_FREE(kMemThread, node);
}

inline uintptr_t PayloadOf(const AtomicNode* node, int index = 0)
{
    return reinterpret_cast<uintptr_t>(node->GetData(index));
}

// Fewer rounds under ThreadSanitizer, which runs concurrent code many times slower.
#if defined(__SANITIZE_THREAD__)
constexpr int kStressScale = 10;
#else
constexpr int kStressScale = 1;
#endif
