#pragma once

#include <cstddef>

#include "Runtime/Core/dynamic_array.h"

// A dynamic_array that starts on N elements of its own (on the stack, for a
// local) and asks its label's allocator only once it outgrows them: a walk
// that usually holds a handful of entries then allocates nothing. Neither
// copied nor moved, since the array points into the object itself.
// Thread safety: none.
template<class T, size_t N>
class InlineDynamicArray : public dynamic_array<T>
{
public:
    explicit InlineDynamicArray(MemoryLabel label) : dynamic_array<T>(label)
    {
        // Borrowed storage is never freed and copied out of before growing.
        this->assign_external(m_Inline, m_Inline + N);
        this->clear();
    }
    InlineDynamicArray(const InlineDynamicArray&) = delete;
    InlineDynamicArray& operator=(const InlineDynamicArray&) = delete;

private:
    T m_Inline[N];
};
