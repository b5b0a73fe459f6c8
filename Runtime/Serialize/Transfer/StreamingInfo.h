#pragma once

#include <cstdint>

#include "Runtime/Core/StringUtilities.h"

// A reference from a serialized object to bulk data in a separate resource
// file: `size` bytes at `offset` of the file at `path`.
struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    EngineString path;

    static const char* GetTypeString() { return "StreamingInfo"; }
    static constexpr bool kMightContainPPtr = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(offset, "offset");
        transfer.Transfer(size, "size");
        transfer.Transfer(path, "path");
    }
};
