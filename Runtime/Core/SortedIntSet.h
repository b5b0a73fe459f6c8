#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "Runtime/Core/STLAllocator.h"

// A set of ints kept as an ascending vector: cheap to iterate, binary-searched.
// Thread safety: none.
template<MemoryLabel kLabel = kMemSTL>
class SortedIntSet
{
public:
    typedef std::vector<int, stl_allocator<int, kLabel>> Storage;
    typedef typename Storage::iterator iterator;

    // (position, true) when inserted; (position of the equal element, false).
    std::pair<iterator, bool> Insert(int value)
    {
        iterator it = std::lower_bound(m_Values.begin(), m_Values.end(), value);
        if (it != m_Values.end() && *it == value)
            return {it, false};
        return {m_Values.insert(it, value), true};
    }
    bool Contains(int value) const { return std::binary_search(m_Values.begin(), m_Values.end(), value); }
    size_t size() const { return m_Values.size(); }
    iterator begin() { return m_Values.begin(); }
    iterator end() { return m_Values.end(); }

private:
    Storage m_Values;
};
