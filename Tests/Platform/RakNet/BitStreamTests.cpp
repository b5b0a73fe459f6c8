/*
 * Pins down the bit layout of the stream and how its reads fail. Bits fill each byte from the top,
 * typed integers go out high byte first, and raw bits keep the order they have in memory. A read
 * that cannot be satisfied returns false and leaves both the output and the read offset as they
 * were, so a caller can stop at the first failure.
 */
#include <gtest/gtest.h>

#include "Platform/RakNet/BitStream.h"

using RakNet::BitStream;

TEST(BitStreamTests, WritesBitsMostSignificantFirstAndTypedIntegersBigEndian)
{
    BitStream stream;
    stream.Write1();
    stream.Write0();
    stream.Write1();
    stream.Write(static_cast<uint16_t>(0x1234));
    // 101 then 0001 0010 0011 0100 -> 1010 0010 0100 0110 100(0 0000)
    ASSERT_EQ(stream.GetNumberOfBitsUsed(), 19u);
    EXPECT_EQ(stream.GetData()[0], 0xA2);
    EXPECT_EQ(stream.GetData()[1], 0x46);
    // The 19 bits end three bits into this byte: 100 and five zero bits of padding give 0x80.
    EXPECT_EQ(stream.GetData()[2], 0x80);

    // Each flag starts as the opposite of what was written, so a read that stores nothing is
    // noticed.
    bool a = false, b = true, c = false;
    uint16_t value = 0;
    ASSERT_TRUE(stream.Read(a) && stream.Read(b) && stream.Read(c) && stream.Read(value));
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
    EXPECT_TRUE(c);
    EXPECT_EQ(value, 0x1234);
}

TEST(BitStreamTests, RawBitsKeepMemoryOrder)
{
    const uint32_t value = 0x11223344;
    BitStream stream;
    stream.WriteBits(reinterpret_cast<const unsigned char*>(&value), 32);
    // Least significant byte first on this little-endian host.
    EXPECT_EQ(stream.GetData()[0], 0x44);
    EXPECT_EQ(stream.GetData()[3], 0x11);

    const unsigned char low = 0x05;  // three right-aligned bits: 101
    BitStream bits;
    // Right alignment takes the low three bits of the source and puts them at the top of the
    // stream's byte: 101 becomes 1010 0000, or 0xA0.
    bits.WriteBits(&low, 3, true);
    EXPECT_EQ(bits.GetData()[0], 0xA0);
    unsigned char back = 0;
    ASSERT_TRUE(bits.ReadBits(&back, 3, true));
    EXPECT_EQ(back, 0x05);
}

TEST(BitStreamTests, ReadsPastTheEndFailAndMoveNothing)
{
    const struct { const char* name; uint32_t bitsWritten; } cases[] = {
        {"empty", 0},
        {"one bit short of an int", 31},
        {"seven bits", 7},
    };
    for (const auto& c : cases)
    {
        BitStream stream;
        for (uint32_t i = 0; i < c.bitsWritten; ++i)
            stream.Write1();
        int32_t value = 42;
        EXPECT_FALSE(stream.Read(value)) << c.name;
        EXPECT_EQ(value, 42) << c.name;
        EXPECT_EQ(stream.GetReadOffset(), 0u) << c.name;
        std::string text = "kept";
        EXPECT_FALSE(stream.ReadString(text)) << c.name;
        EXPECT_EQ(text, "kept") << c.name;
    }
}

TEST(BitStreamTests, StringsRoundTripAndRefuseClaimedLengthsBeyondTheData)
{
    BitStream stream;
    stream.WriteString("hello");
    stream.Write(static_cast<uint8_t>(7));
    std::string text;
    uint8_t after = 0;
    ASSERT_TRUE(stream.ReadString(text));
    ASSERT_TRUE(stream.Read(after));
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(after, 7);

    // A string starts with a two-byte length, high byte first. The first case claims 9 characters
    // with 2 present; the second claims 65535.
    const struct { const char* name; unsigned char bytes[4]; } cases[] = {
        {"length beyond the data", {0x00, 0x09, 'a', 'b'}},
        {"length above the limit", {0xFF, 0xFF, 'a', 'b'}},
    };
    for (const auto& c : cases)
    {
        BitStream bad(c.bytes, sizeof(c.bytes));
        std::string out = "kept";
        EXPECT_FALSE(bad.ReadString(out)) << c.name;
        EXPECT_EQ(out, "kept") << c.name;
        // The length was readable by itself, but a refused string gives those two bytes back too.
        EXPECT_EQ(bad.GetReadOffset(), 0u) << c.name;
    }
}

TEST(BitStreamTests, AlignedBytesStartOnTheNextByte)
{
    BitStream stream;
    stream.Write1();
    const unsigned char bytes[2] = {0xAB, 0xCD};
    // One bit, seven bits skipped to reach the boundary, then two bytes: three bytes in use.
    stream.WriteAlignedBytes(bytes, 2);
    EXPECT_EQ(stream.GetNumberOfBytesUsed(), 3u);
    bool bit = false;
    unsigned char back[2] = {};
    ASSERT_TRUE(stream.Read(bit));
    ASSERT_TRUE(stream.ReadAlignedBytes(back, 2));
    EXPECT_EQ(back[0], 0xAB);
    EXPECT_EQ(back[1], 0xCD);
    // The stream is used up, so even one more byte is refused.
    EXPECT_FALSE(stream.ReadAlignedBytes(back, 1));
}
