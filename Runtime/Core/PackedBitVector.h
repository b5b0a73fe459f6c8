#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/STLAllocator.h"

// Values quantised to m_BitSize bits each and packed into bytes; floats are
// stored as their position in [m_Start, m_Start + m_Range].
struct PackedBitVector
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    std::vector<uint8_t, stl_allocator<uint8_t, kMemDefault>> m_Data;
    uint8_t m_BitSize = 0;

    static const char* GetTypeString() { return "PackedBitVector"; }
    static constexpr bool kMightContainPPtr = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};
