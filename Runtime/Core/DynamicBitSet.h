#pragma once

#include <cstdint>
#include <cstring>

#include "Runtime/Core/MemoryManager.h"

// A fixed-size set of bits in 32-bit words allocated with the set's label.
// Thread safety: none.
class DynamicBitSet
{
public:
    explicit DynamicBitSet(MemoryLabel label) : m_Label(label), m_Words(nullptr), m_BitCount(0) {}
    ~DynamicBitSet() { KEMRA_FREE(m_Label, m_Words); }
    DynamicBitSet(const DynamicBitSet&) = delete;
    DynamicBitSet& operator=(const DynamicBitSet&) = delete;

    // All bits cleared. False (set unchanged) when the words cannot be had.
    bool Resize(size_t bitCount)
    {
        size_t bytes = ((bitCount + 31) / 32) * 4;
        uint32_t* words = static_cast<uint32_t*>(KEMRA_MALLOC(m_Label, bytes));
        if (words == nullptr)
            return false;
        memset(words, 0, bytes);
        KEMRA_FREE(m_Label, m_Words);
        m_Words = words;
        m_BitCount = bitCount;
        return true;
    }
    bool Test(size_t bit) const { return (m_Words[bit >> 5] >> (bit & 31)) & 1; }
    void Set(size_t bit) { m_Words[bit >> 5] |= 1u << (bit & 31); }
    void Reset(size_t bit) { m_Words[bit >> 5] &= ~(1u << (bit & 31)); }
    size_t size() const { return m_BitCount; }

private:
    MemoryLabel m_Label;
    uint32_t* m_Words;
    size_t m_BitCount;
};
