#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The protection of the game's own save files: a keyed byte scramble, a
// move-to-front recoding and two 4-byte checksums, one inside the scrambled
// bytes and one outside. It deters casual editing; it is no cipher. One per
// save or load; the key comes from the creator's seed, which writer and
// reader of a file kind must share.
class SaveScrambler
{
public:
    using Bytes = std::vector<uint8_t>;
    enum class Checksum
    {
        A,  // outside
        B,  // inside
    };
    static constexpr size_t kKeyLength = 256;
    static constexpr size_t kChecksumLength = 4;

    explicit SaveScrambler(int32_t seed);

    const std::array<uint8_t, kKeyLength>& Key() const { return m_Key; }

    // Each byte XOR the key stream, which restarts for every call; its own inverse.
    Bytes Scramble(const Bytes& bytes);
    std::array<uint8_t, kChecksumLength> ChecksumA(const Bytes& bytes) const;
    std::array<uint8_t, kChecksumLength> ChecksumB(const Bytes& bytes) const;
    Bytes AppendChecksum(const Bytes& bytes, Checksum kind) const;
    // The bytes without their last four when those match, else none.
    std::optional<Bytes> VerifyChecksum(const Bytes& bytes, Checksum kind) const;
    static Bytes MoveToFrontEncode(const Bytes& bytes);
    static Bytes MoveToFrontDecode(const Bytes& bytes);

    // File bytes of a payload: 8 bytes longer.
    Bytes Encode(const Bytes& payload);
    // The payload, or none when either checksum fails.
    std::optional<Bytes> Decode(const Bytes& file);

    // UTF-8 without byte-order mark; undecodable bytes become U+FFFD.
    static Bytes TextToBytes(const std::string& text);
    static std::string BytesToText(const Bytes& bytes);

private:
    std::array<uint8_t, kKeyLength> m_Key{};
    uint8_t m_Position = 0;
};
