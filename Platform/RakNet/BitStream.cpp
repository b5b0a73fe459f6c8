/*
 * Stores bits in a byte vector with separate write and read positions, both counted in bits. Typed
 * values, strings and whole streams pass through WriteBit and ReadBit one bit at a time, while the
 * aligned calls move to a byte boundary and copy whole bytes. The read position stays at or below
 * the bits used, which keeps the unread count from wrapping.
 */
#include "Platform/RakNet/BitStream.h"

#include <algorithm>
#include <bit>

namespace RakNet
{

BitStream::BitStream(const unsigned char* data, size_t bytes)
    : m_Data(data, data + bytes), m_BitsUsed(static_cast<uint32_t>(bytes * 8))
{
}

void BitStream::Reset()
{
    m_Data.clear();
    m_BitsUsed = 0;
    m_ReadOffset = 0;
}

void BitStream::WriteBit(bool bit)
{
    // A byte is added, zeroed, only at a byte boundary, so just the 1 bits need setting. Bit 10
    // lands in byte 1 under mask 0x20.
    if (m_BitsUsed % 8 == 0)
        m_Data.push_back(0);
    if (bit)
        m_Data[m_BitsUsed / 8] |= static_cast<unsigned char>(0x80u >> (m_BitsUsed % 8));
    ++m_BitsUsed;
}

bool BitStream::ReadBit(bool& bit)
{
    if (m_ReadOffset >= m_BitsUsed)
        return false;
    bit = (m_Data[m_ReadOffset / 8] & (0x80u >> (m_ReadOffset % 8))) != 0;
    ++m_ReadOffset;
    return true;
}

void BitStream::ReverseToBigEndian(unsigned char* bytes, size_t count)
{
    if constexpr (std::endian::native == std::endian::little)
        std::reverse(bytes, bytes + count);
}

void BitStream::WriteBits(const unsigned char* input, uint32_t numberOfBits, bool rightAlignedBits)
{
    for (uint32_t i = 0; i < numberOfBits; ++i)
    {
        const uint32_t byte = i / 8;
        const uint32_t bitsInByte = std::min<uint32_t>(8, numberOfBits - byte * 8);
        uint32_t shift = 7 - i % 8;
        // For 12 bits the second byte holds 4: right-aligned they come from shifts 3 to 0,
        // otherwise from 7 to 4.
        if (rightAlignedBits && bitsInByte < 8)
            shift = bitsInByte - 1 - i % 8;
        WriteBit(((input[byte] >> shift) & 1u) != 0);
    }
}

bool BitStream::ReadBits(unsigned char* output, uint32_t numberOfBits, bool alignBitsToRight)
{
    // Checked once for the whole run, so the ReadBit calls below cannot fail halfway.
    if (numberOfBits > GetNumberOfUnreadBits())
        return false;
    const uint32_t bytes = (numberOfBits + 7) / 8;
    // The loop only sets bits, so old contents must go first.
    std::fill(output, output + bytes, 0);
    for (uint32_t i = 0; i < numberOfBits; ++i)
    {
        const uint32_t byte = i / 8;
        const uint32_t bitsInByte = std::min<uint32_t>(8, numberOfBits - byte * 8);
        uint32_t shift = 7 - i % 8;
        if (alignBitsToRight && bitsInByte < 8)
            shift = bitsInByte - 1 - i % 8;
        bool bit = false;
        ReadBit(bit);
        if (bit)
            output[byte] |= static_cast<unsigned char>(1u << shift);
    }
    return true;
}

void BitStream::AlignWriteToByteBoundary()
{
    // The padding bits already exist as zeros in the last byte; 13 bits become 16 without growing
    // the vector.
    m_BitsUsed = (m_BitsUsed + 7) / 8 * 8;
}

void BitStream::AlignReadToByteBoundary()
{
    // Capped at the bits used: with 13 written, offset 10 would round to 16 and stops at 13.
    m_ReadOffset = std::min(m_BitsUsed, (m_ReadOffset + 7) / 8 * 8);
}

void BitStream::WriteAlignedBytes(const unsigned char* input, uint32_t numberOfBytes)
{
    AlignWriteToByteBoundary();
    m_Data.insert(m_Data.end(), input, input + numberOfBytes);
    m_BitsUsed += numberOfBytes * 8;
}

bool BitStream::ReadAlignedBytes(unsigned char* output, uint32_t numberOfBytes)
{
    // Kept local so a failed read leaves the offset unaligned as it was. Testing the start first
    // keeps the subtraction from wrapping.
    const uint32_t start = (m_ReadOffset + 7) / 8 * 8;
    if (start > m_BitsUsed || numberOfBytes > (m_BitsUsed - start) / 8)
        return false;
    std::memcpy(output, m_Data.data() + start / 8, numberOfBytes);
    m_ReadOffset = start + numberOfBytes * 8;
    return true;
}

void BitStream::Write(const BitStream& other)
{
    // The copy allows a stream to be appended to itself; reading the growing original would never
    // reach its end.
    BitStream copy = other;
    copy.ResetReadPointer();
    bool bit = false;
    while (copy.ReadBit(bit))
        WriteBit(bit);
}

void BitStream::WriteString(const std::string& text)
{
    const uint16_t length = static_cast<uint16_t>(std::min<size_t>(text.size(), kMaxStringLength));
    Write(length);
    WriteBits(reinterpret_cast<const unsigned char*>(text.data()), length * 8u, true);
}

bool BitStream::ReadString(std::string& text)
{
    // The length may be read before the text proves too short, so the offset is put back.
    const uint32_t start = m_ReadOffset;
    uint16_t length = 0;
    if (!Read(length) || length > kMaxStringLength || length * 8u > GetNumberOfUnreadBits())
    {
        m_ReadOffset = start;
        return false;
    }
    std::string read(length, '\0');
    ReadBits(reinterpret_cast<unsigned char*>(read.data()), length * 8u, true);
    text = std::move(read);
    return true;
}

bool BitStream::Read(bool& value)
{
    return ReadBit(value);
}

bool BitStream::IgnoreBits(uint32_t numberOfBits)
{
    if (numberOfBits > GetNumberOfUnreadBits())
        return false;
    m_ReadOffset += numberOfBits;
    return true;
}

bool BitStream::SetReadOffset(uint32_t offset)
{
    if (offset > m_BitsUsed)
        return false;
    m_ReadOffset = offset;
    return true;
}

} // namespace RakNet
