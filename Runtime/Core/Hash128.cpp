/*
 * Clears, tests, compares and prints a 16-byte hash, working byte by byte so that the machine's
 * byte order does not matter.
 */
#include "Runtime/Core/Hash128.h"

#include <cstring>

void Hash128::Reset()
{
    memset(bytes, 0, sizeof(bytes));
}

bool Hash128::IsValid() const
{
    for (uint8_t byte : bytes)
    {
        if (byte != 0)
            return true;
    }
    return false;
}

bool Hash128::operator==(const Hash128& other) const
{
    return memcmp(bytes, other.bytes, sizeof(bytes)) == 0;
}

std::string Hash128ToString(const Hash128& hash)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i)
    {
        // A first byte of 0x3A puts "3a" at positions 0 and 1.
        text[i * 2] = kDigits[hash.bytes[i] >> 4];
        text[i * 2 + 1] = kDigits[hash.bytes[i] & 0xF];
    }
    return text;
}
