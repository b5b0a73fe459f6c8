/*
 * Produces 128-bit identifiers and their text form. GenerateGUID calls the installed generator if
 * there is one, otherwise it fills 16 bytes from the kernel and stamps the version and variant
 * bits. The generator pointer is the only state shared between calls, atomic so that it can be
 * swapped while other threads generate.
 */
#include "Runtime/Core/GUID.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/random.h>

static std::atomic<GUIDGeneratorFunction> s_Generator{nullptr};

static GUID GenerateRandomGUID()
{
    uint8_t bytes[16] = {};
    size_t filled = 0;
    while (filled < sizeof(bytes))
    {
        // May deliver fewer bytes than asked, so each turn continues behind those already filled.
        ssize_t got = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<size_t>(got);
    }
    // Version 4 in the high nibble of byte 6, variant 10 in the top bits of byte 8.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    // A byte of 0xFF becomes 0x4F at index 6 and 0xBF at index 8.
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    GUID guid;
    memcpy(guid.data, bytes, sizeof(bytes));
    return guid;
}

GUID GenerateGUID()
{
    GUIDGeneratorFunction generator = s_Generator.load(std::memory_order_acquire);
    return generator != nullptr ? generator() : GenerateRandomGUID();
}

void SetGUIDGenerator(GUIDGeneratorFunction generator)
{
    s_Generator.store(generator, std::memory_order_release);
}

EngineString GUIDToString(const GUID& guid)
{
    static const char kDigits[] = "0123456789abcdef";
    EngineString text(32, '0');
    for (int word = 0; word < 4; ++word)
    {
        uint32_t value = guid.data[word];
        for (int nibble = 0; nibble < 8; ++nibble)
            text[word * 8 + nibble] = kDigits[(value >> (4 * nibble)) & 0xF];
    }
    return text;
}
