#pragma once

#include "Runtime/Serialize/Transfer/StreamedReader.h"

// Reads big-endian data: every multi-byte value is byte-swapped after reading.
class StreamedSwapReader : public StreamedReaderCommon<StreamedSwapReader>
{
public:
    static constexpr bool kSwapsEndianness = true;

    explicit StreamedSwapReader(TransferInstructionFlags flags = kNoTransferInstructionFlags, MemoryLabel label = kMemDefault)
        : StreamedReaderCommon<StreamedSwapReader>(flags, label) {}

    bool SwapsEndianness() const { return true; }
};
