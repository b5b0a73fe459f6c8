#pragma once

#include <cstdint>

// A file's last-modification time as the file systems report it: bits 32-47
// of the seconds since the epoch, a fraction, and the low 32 bits. Seconds
// are taken as 64-bit values, so times past 2038 keep their high part.
struct FileDateTime
{
    uint16_t highSeconds;
    uint16_t fraction;
    uint32_t lowSeconds;

    void Clear()
    {
        highSeconds = 0;
        fraction = 0;
        lowSeconds = 0;
    }

    void SetFromSeconds(int64_t seconds)
    {
        uint64_t bits = static_cast<uint64_t>(seconds);
        lowSeconds = static_cast<uint32_t>(bits);
        highSeconds = static_cast<uint16_t>(bits >> 32);
        fraction = 0;
    }

    bool operator==(const FileDateTime& other) const
    {
        return highSeconds == other.highSeconds && fraction == other.fraction && lowSeconds == other.lowSeconds;
    }
};
