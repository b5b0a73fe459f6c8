/*
 * Turns a payload into a file image and back, using a 256-byte key derived from a seed. Encode
 * appends checksum B, XORs the whole with the key, recodes it move-to-front and appends checksum
 * A; Decode undoes these steps in reverse and gives nothing when either checksum differs. Writer
 * and reader must therefore use the same seed. The key is filled once, on construction, and the
 * XOR pass restarts its shared position on each call.
 */
#include "Game/Gameplay/SaveScrambler.h"

#include <algorithm>

#include "Platform/ScriptRuntime/SeededRandom.h"

namespace
{
// Frozen with the file format: other values make existing saves unreadable.
constexpr size_t kStartPositions[4] = {7, 61, 131, 200};
constexpr size_t kPeriodA = 3;
constexpr size_t kPeriodB = 5;
constexpr uint8_t kMaskB = 0x3E;
constexpr uint8_t kForcedBitB = 0x01;

// The four sums start from key bytes, so even an empty input has a checksum that depends on the
// seed.
template<class Step>
std::array<uint8_t, 4> Accumulate(const std::array<uint8_t, 256>& key, const SaveScrambler::Bytes& bytes, Step step)
{
    std::array<uint8_t, 4> acc{};
    for (size_t i = 0; i < 4; ++i)
        acc[i] = key[kStartPositions[i]];
    for (size_t j = 0; j < bytes.size(); ++j)
        step(acc, bytes[j], j);
    return acc;
}

// Entries 0 to k-1 move up one place and entry k goes first: 0,1,2,3 with k = 2 becomes 2,0,1,3.
// The copy runs backward because the ranges overlap.
void MoveToFront(std::array<uint8_t, 256>& table, size_t k)
{
    const uint8_t c = table[k];
    std::copy_backward(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(k),
        table.begin() + static_cast<std::ptrdiff_t>(k) + 1);
    table[0] = c;
}

std::array<uint8_t, 256> IdentityTable()
{
    std::array<uint8_t, 256> table{};
    for (size_t i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(i);
    return table;
}
}

SaveScrambler::SaveScrambler(int32_t seed)
{
    covane::SeededRandom(seed).FillBytes(m_Key.data(), m_Key.size());
}

SaveScrambler::Bytes SaveScrambler::Scramble(const Bytes& bytes)
{
    // Starting at the first key byte each time lets a second pass cancel the first.
    m_Position = 0;
    Bytes out(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        out[i] = static_cast<uint8_t>(bytes[i] ^ m_Key[m_Position++]);
    return out;
}

std::array<uint8_t, 4> SaveScrambler::ChecksumA(const Bytes& bytes) const
{
    const auto& key = m_Key;
    return Accumulate(m_Key, bytes, [&key](std::array<uint8_t, 4>& a, uint8_t x, size_t j) {
        a[0] = static_cast<uint8_t>(a[0] + x);
        if (j % kPeriodA == 0)
            a[1] = static_cast<uint8_t>(a[1] + (x ^ a[0]));
        // a[2] keeps its starting key byte throughout. The cast brings the complement back to
        // 0..255: a[1] = 0x10 gives index 239.
        a[3] = static_cast<uint8_t>(a[3] + (a[2] ^ x) + key[static_cast<uint8_t>(~a[1])]);
    });
}

std::array<uint8_t, 4> SaveScrambler::ChecksumB(const Bytes& bytes) const
{
    const auto& key = m_Key;
    return Accumulate(m_Key, bytes, [&key](std::array<uint8_t, 4>& a, uint8_t x, size_t j) {
        // The order matters, as each line uses sums just updated. The mask makes the added value
        // odd and at most 63: 0x41 adds 1, 0xFF adds 63.
        a[0] = static_cast<uint8_t>(a[0] + ((x & kMaskB) | kForcedBitB));
        a[2] = static_cast<uint8_t>(a[2] + (x ^ key[a[0]]));
        a[1] = static_cast<uint8_t>(a[1] + (j % kPeriodB != 0 ? x : static_cast<uint8_t>(x ^ a[0])));
        a[3] = static_cast<uint8_t>(a[3] + x + (a[1] ^ a[2]));
    });
}

SaveScrambler::Bytes SaveScrambler::AppendChecksum(const Bytes& bytes, Checksum kind) const
{
    const auto sum = kind == Checksum::A ? ChecksumA(bytes) : ChecksumB(bytes);
    Bytes out(bytes);
    out.insert(out.end(), sum.begin(), sum.end());
    return out;
}

std::optional<SaveScrambler::Bytes> SaveScrambler::VerifyChecksum(const Bytes& bytes, Checksum kind) const
{
    // Shorter input would put the start of the checksum before the buffer.
    if (bytes.size() < kChecksumLength)
        return std::nullopt;
    Bytes body(bytes.begin(), bytes.end() - kChecksumLength);
    const auto sum = kind == Checksum::A ? ChecksumA(body) : ChecksumB(body);
    if (!std::equal(sum.begin(), sum.end(), bytes.end() - kChecksumLength))
        return std::nullopt;
    return body;
}

SaveScrambler::Bytes SaveScrambler::MoveToFrontEncode(const Bytes& bytes)
{
    auto table = IdentityTable();
    Bytes out(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // The table always holds every byte value once, so the search succeeds. The bytes 5,5,3
        // become 5,0,4.
        const size_t k = static_cast<size_t>(std::find(table.begin(), table.end(), bytes[i]) - table.begin());
        out[i] = static_cast<uint8_t>(k);
        MoveToFront(table, k);
    }
    return out;
}

SaveScrambler::Bytes SaveScrambler::MoveToFrontDecode(const Bytes& bytes)
{
    auto table = IdentityTable();
    Bytes out(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // Look up first, then move, as the encoder did, or the tables drift apart.
        out[i] = table[bytes[i]];
        MoveToFront(table, bytes[i]);
    }
    return out;
}

SaveScrambler::Bytes SaveScrambler::Encode(const Bytes& payload)
{
    return AppendChecksum(MoveToFrontEncode(Scramble(AppendChecksum(payload, Checksum::B))), Checksum::A);
}

std::optional<SaveScrambler::Bytes> SaveScrambler::Decode(const Bytes& file)
{
    // The smallest file holds both checksums around an empty payload.
    if (file.size() < 2 * kChecksumLength)
        return std::nullopt;
    auto recoded = VerifyChecksum(file, Checksum::A);
    if (!recoded)
        return std::nullopt;
    // Scramble is its own inverse, being an XOR.
    return VerifyChecksum(Scramble(MoveToFrontDecode(*recoded)), Checksum::B);
}

SaveScrambler::Bytes SaveScrambler::TextToBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

std::string SaveScrambler::BytesToText(const Bytes& bytes)
{
    // Strict UTF-8: each ill-formed sequence is one U+FFFD.
    std::string out;
    size_t i = 0;
    const size_t n = bytes.size();
    auto replacement = [&out] { out += "\xEF\xBF\xBD"; };
    while (i < n)
    {
        const uint8_t b = bytes[i];
        // Zero marks bytes that cannot start a sequence: continuations, 0xC0, 0xC1 and those above
        // 0xF4.
        size_t len = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
        if (len == 0 || i + len > n)
        {
            replacement();
            // Only one byte is skipped, so a cut-off E2 82 at the end gives two replacements.
            ++i;
            continue;
        }
        bool ok = true;
        for (size_t k = 1; k < len; ++k)
            ok = ok && (bytes[i + k] & 0xC0) == 0x80;
        // Rejects overlong forms after 0xE0 and surrogates after 0xED.
        if (ok && len == 3)
            ok = !(b == 0xE0 && bytes[i + 1] < 0xA0) && !(b == 0xED && bytes[i + 1] >= 0xA0);
        // Rejects overlong forms after 0xF0 and values above U+10FFFF after 0xF4.
        if (ok && len == 4)
            ok = !(b == 0xF0 && bytes[i + 1] < 0x90) && !(b == 0xF4 && bytes[i + 1] >= 0x90);
        if (!ok)
        {
            replacement();
            ++i;
            continue;
        }
        out.append(reinterpret_cast<const char*>(&bytes[i]), len);
        i += len;
    }
    return out;
}
