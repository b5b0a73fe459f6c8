#pragma once

#include <cstdint>

#include "Runtime/Core/StringUtilities.h"

// Where an audio clip's sound data lie: a range of a resource file.
struct StreamedResource
{
    EngineString m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    static const char* GetTypeString() { return "StreamedResource"; }
    // Nothing here refers to objects: the remap transfer skips it.
    static constexpr bool kMightContainPPtr = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Source, "m_Source", 0x1);
        transfer.Align();
        transfer.Transfer(m_Offset, "m_Offset", 0x1);
        transfer.Transfer(m_Size, "m_Size", 0x1);
    }
};
