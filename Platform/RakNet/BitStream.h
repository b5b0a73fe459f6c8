#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace RakNet
{

// A growable run of bits. Bits go into each byte most significant first.
// Typed integer and floating-point writes are big-endian; WriteBits takes a
// value's bytes in memory order. Every read checks the bits left first: a read
// past the end returns false, leaves its output alone and moves nothing.
// Thread safety: one thread at a time.
class BitStream
{
public:
    BitStream() = default;
    // A stream over a copy of `bytes` bytes of `data`, ready to read.
    BitStream(const unsigned char* data, size_t bytes);

    void Reset();
    void ResetReadPointer() { m_ReadOffset = 0; }

    void Write(bool value) { WriteBit(value); }
    void Write0() { WriteBit(false); }
    void Write1() { WriteBit(true); }
    template <typename T>
    std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>> Write(T value)
    {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        ReverseToBigEndian(bytes, sizeof(T));
        WriteBits(bytes, sizeof(T) * 8, true);
    }
    // `numberOfBits` bits of `input` in memory order. With `rightAlignedBits`
    // a last partial byte gives its low bits, otherwise its high bits.
    void WriteBits(const unsigned char* input, uint32_t numberOfBits, bool rightAlignedBits = true);
    // Pads to the next byte, then copies the bytes.
    void WriteAlignedBytes(const unsigned char* input, uint32_t numberOfBytes);
    // Every bit of `other` from its start.
    void Write(const BitStream& other);
    // A text of at most kMaxStringLength bytes: a 16-bit length, then the
    // bytes. A longer text is cut to the limit.
    void WriteString(const std::string& text);
    void AlignWriteToByteBoundary();

    bool Read(bool& value);
    template <typename T>
    std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, bool> Read(T& value)
    {
        unsigned char bytes[sizeof(T)];
        if (!ReadBits(bytes, sizeof(T) * 8, true))
            return false;
        ReverseToBigEndian(bytes, sizeof(T));
        std::memcpy(&value, bytes, sizeof(T));
        return true;
    }
    bool ReadBits(unsigned char* output, uint32_t numberOfBits, bool alignBitsToRight = true);
    bool ReadAlignedBytes(unsigned char* output, uint32_t numberOfBytes);
    // False, `text` unchanged, when the length is above the limit or the bytes run out.
    bool ReadString(std::string& text);
    void AlignReadToByteBoundary();
    bool IgnoreBits(uint32_t numberOfBits);

    uint32_t GetNumberOfBitsUsed() const { return m_BitsUsed; }
    uint32_t GetNumberOfBytesUsed() const { return (m_BitsUsed + 7) / 8; }
    uint32_t GetReadOffset() const { return m_ReadOffset; }
    // False when `offset` lies beyond the written bits.
    bool SetReadOffset(uint32_t offset);
    uint32_t GetNumberOfUnreadBits() const { return m_BitsUsed - m_ReadOffset; }
    const unsigned char* GetData() const { return m_Data.data(); }
    unsigned char* GetData() { return m_Data.data(); }

    static constexpr uint32_t kMaxStringLength = 4096;

private:
    void WriteBit(bool bit);
    bool ReadBit(bool& bit);
    static void ReverseToBigEndian(unsigned char* bytes, size_t count);

    std::vector<unsigned char> m_Data;
    uint32_t m_BitsUsed = 0;
    uint32_t m_ReadOffset = 0;
};

} // namespace RakNet
