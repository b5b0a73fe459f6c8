/*
 * Checks CRC-32 against known values and shows that the running state carries over when the input
 * arrives in pieces. A checksum takes three steps: Init gives the start state, Update is chained
 * over the pieces, and Finalize turns the state into the result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/CRC32.h"

static uint32_t WholeCRC(const void* bytes, size_t length)
{
    return CRC32::Finalize(CRC32::Update(CRC32::Init(), bytes, length));
}

TEST(CRC32Tests, KnownAnswers)
{
    const struct { const char* text; uint32_t crc; } cases[] = {
        {"", 0x00000000u},
        {"123456789", 0xCBF43926u},
        {"a", 0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.crc, WholeCRC(c.text, strlen(c.text))) << '"' << c.text << '"';
    EXPECT_EQ(0xFFFFFFFFu, CRC32::Init());
}

TEST(CRC32Tests, SplitInputGivesTheSameValue)
{
    uint32_t crc = CRC32::Init();
    crc = CRC32::Update(crc, "1234", 4);
    crc = CRC32::Update(crc, "", 0);
    crc = CRC32::Update(crc, "56789", 5);
    EXPECT_EQ(0xCBF43926u, CRC32::Finalize(crc));

    // The i >> 8 term changes the pattern every 256 bytes. Without it the bytes would repeat with
    // that period, and data read from the wrong block could go unnoticed.
    std::vector<unsigned char> bytes(100003);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + (i >> 8));
    const uint32_t whole = WholeCRC(bytes.data(), bytes.size());
    // The splits give odd lengths and odd start addresses: 1 leaves 100002 bytes for the second
    // call, 100002 leaves one.
    const size_t splits[] = {1, 3, 4095, 65536, 100002};
    for (size_t split : splits)
    {
        uint32_t running = CRC32::Update(CRC32::Init(), bytes.data(), split);
        running = CRC32::Update(running, bytes.data() + split, bytes.size() - split);
        EXPECT_EQ(whole, CRC32::Finalize(running)) << split;
    }
}
