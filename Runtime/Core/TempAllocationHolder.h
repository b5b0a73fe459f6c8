#pragma once

#include "Runtime/Core/MemoryManager.h"

// Owns one block from the calling thread's temporary stack (label 1) and
// frees it on every exit path. Must stay on the thread that allocated.
class TempAllocationHolder
{
public:
    TempAllocationHolder() : m_Ptr(nullptr) {}
    explicit TempAllocationHolder(size_t size) : m_Ptr(KEMRA_MALLOC(kMemTempAlloc, size)) {}
    ~TempAllocationHolder() { Reset(nullptr); }
    TempAllocationHolder(const TempAllocationHolder&) = delete;
    TempAllocationHolder& operator=(const TempAllocationHolder&) = delete;

    void Reset(void* ptr)
    {
        if (m_Ptr != nullptr)
            KEMRA_FREE(kMemTempAlloc, m_Ptr);
        m_Ptr = ptr;
    }
    void* Get() const { return m_Ptr; }

private:
    void* m_Ptr;
};
