#pragma once

#include <cstdint>

#include "Runtime/Core/StringUtilities.h"

// A 128-bit identifier as four 32-bit words; all zero means "no GUID".
struct GUID
{
    uint32_t data[4];

    bool IsValid() const { return (data[0] | data[1] | data[2] | data[3]) != 0; }
    bool operator==(const GUID& other) const
    {
        return data[0] == other.data[0] && data[1] == other.data[1] && data[2] == other.data[2] &&
            data[3] == other.data[3];
    }
    bool operator!=(const GUID& other) const { return !(*this == other); }
};

// A random (version 4) GUID from the kernel's generator, never from the game's
// random state. Its 16 bytes are stored in memory order into the words.
GUID GenerateGUID();

// 32 lowercase hexadecimal digits: each word as 8 digits from its least
// significant nibble to its most significant (0x12345678 gives "87654321").
EngineString GUIDToString(const GUID& guid);

// Lets tests stand in for the generator; null restores it.
typedef GUID (*GUIDGeneratorFunction)();
void SetGUIDGenerator(GUIDGeneratorFunction generator);
