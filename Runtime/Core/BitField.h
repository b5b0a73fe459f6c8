#pragma once

#include <cstdint>

// A 32-bit mask of layers or options. Stored as "m_Bits", version 2: version 1
// kept 16 bits, with bit 0x20 standing for "all of the upper half".
struct BitField
{
    uint32_t m_Bits = 0;

    static const char* GetTypeString() { return "BitField"; }
    static constexpr bool kMightContainPPtr = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits");
        if (transfer.IsOldVersion(1) && (m_Bits & 0x20) != 0)
            m_Bits = (m_Bits & 0xFFFFu) - 0x10000u;
    }
};
