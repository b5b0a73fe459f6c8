/*
 * Checks the scrambled save format both in its separate steps (move-to-front coding, keyed
 * scramble, checksums, text conversion) and as a whole through Encode and Decode. Decode answers
 * with an optional, so a refused file shows as an empty result. Payloads come from Counting, and a
 * round trip needs the same seed on both sides because the key is made from it.
 */
#include <gtest/gtest.h>

#include "Game/Gameplay/SaveScrambler.h"
#include "Platform/ScriptRuntime/SeededRandom.h"

namespace gameplay
{
namespace
{
using Bytes = SaveScrambler::Bytes;
constexpr int32_t kSeed = 1234;

// Steps by 7 modulo 256, so i = 37 gives 262, stored as 6; since 7 is odd, no value repeats within
// 256 bytes.
Bytes Counting(size_t n)
{
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}
}

TEST(SaveScramblerTest, MoveToFrontEncodesTheTableOfCasesAndDecodesThemBack)
{
    // In the third case 0x02 moves to the front and the table begins 2, 0, 1, so the 0x01 after it
    // is written as index 2.
    const struct
    {
        Bytes in;
        Bytes out;
    } cases[] = {
        {{0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}},
        {{0x01, 0x01, 0x01}, {0x01, 0x00, 0x00}},
        {{0x02, 0x01}, {0x02, 0x02}},
        {{0x62, 0x61, 0x6e, 0x61, 0x6e, 0x61}, {0x62, 0x62, 0x6e, 0x01, 0x01, 0x01}},
        {{0xff, 0xff, 0x00, 0xff}, {0xff, 0x00, 0x01, 0x01}},
        {{}, {}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.out, SaveScrambler::MoveToFrontEncode(c.in));
        EXPECT_EQ(c.in, SaveScrambler::MoveToFrontDecode(c.out));
    }
}

TEST(SaveScramblerTest, ScrambleTwiceIsTheIdentityAndTheKeyRestartsEvery256Bytes)
{
    SaveScrambler scrambler(kSeed);
    // Scrambled zeros come out as the key itself, and 300 bytes run 44 past its end, so byte 256
    // has to equal Key()[0] again.
    const Bytes zeros(300, 0);
    const Bytes once = scrambler.Scramble(zeros);
    ASSERT_EQ(300u, once.size());
    for (size_t i = 0; i < 300; ++i)
        EXPECT_EQ(scrambler.Key()[i % 256], once[i]) << i;
    EXPECT_EQ(zeros, scrambler.Scramble(once));
    const Bytes data = Counting(300);
    EXPECT_EQ(data, scrambler.Scramble(scrambler.Scramble(data)));
}

TEST(SaveScramblerTest, TheKeyOfASeedIsFrozen)
{
    // Written files depend on these bytes: a change here makes every save unreadable.
    const Bytes expected = {0x16, 0xff, 0x9d, 0x59, 0x7f, 0x68, 0x3a, 0xcf, 0x2b, 0xb9, 0x1d, 0x7c, 0xc3, 0xea, 0x0a, 0xd7};
    SaveScrambler scrambler(kSeed);
    EXPECT_EQ(expected, Bytes(scrambler.Key().begin(), scrambler.Key().begin() + 16));
    EXPECT_NE(SaveScrambler(kSeed + 1).Key(), scrambler.Key());
}

TEST(SaveScramblerTest, EncodeAddsEightBytesAndDecodeGivesThePayloadBackOnlyWithTheSameSeed)
{
    for (size_t n : {0u, 1u, 5u, 200u, 700u})
    {
        const Bytes payload = Counting(n);
        const Bytes file = SaveScrambler(kSeed).Encode(payload);
        EXPECT_EQ(n + 8, file.size());
        auto decoded = SaveScrambler(kSeed).Decode(file);
        ASSERT_TRUE(decoded.has_value()) << n;
        EXPECT_EQ(payload, *decoded);
        EXPECT_FALSE(SaveScrambler(kSeed + 1).Decode(file).has_value()) << n;
    }
}

TEST(SaveScramblerTest, EverySingleByteChangeOfAFileIsRefused)
{
    const Bytes file = SaveScrambler(kSeed).Encode(Counting(192));
    ASSERT_EQ(200u, file.size());
    for (size_t i = 0; i < file.size(); ++i)
        for (uint8_t flip : {0x01, 0x80, 0xFF})
        {
            Bytes damaged = file;
            damaged[i] ^= flip;
            EXPECT_FALSE(SaveScrambler(kSeed).Decode(damaged).has_value()) << i << " " << int(flip);
        }
}

TEST(SaveScramblerTest, FilesOfFewerThanEightBytesAreRefused)
{
    for (size_t n = 0; n < 8; ++n)
        EXPECT_FALSE(SaveScrambler(kSeed).Decode(Bytes(n, 0)).has_value()) << n;
}

TEST(SaveScramblerTest, AnOuterChecksumOverADamagedInnerPartIsRefused)
{
    SaveScrambler scrambler(kSeed);
    Bytes inner = scrambler.Scramble(scrambler.AppendChecksum(Counting(40), SaveScrambler::Checksum::B));
    inner[10] ^= 0x10;
    // The outer checksum is computed after the damage and therefore matches; the refusal has to
    // come from the part beneath it.
    const Bytes file =
        scrambler.AppendChecksum(SaveScrambler::MoveToFrontEncode(inner), SaveScrambler::Checksum::A);
    EXPECT_FALSE(scrambler.Decode(file).has_value());
}

TEST(SaveScramblerTest, TextRoundTripsAsUtf8AndBadBytesBecomeReplacementCharacters)
{
    EXPECT_EQ((Bytes{0x68, 0xC3, 0xA9}), SaveScrambler::TextToBytes("h\xC3\xA9"));
    EXPECT_EQ("h\xC3\xA9", SaveScrambler::BytesToText({0x68, 0xC3, 0xA9}));
    // The literal is split because a b directly after \xBD would be read as part of the hex
    // escape.
    EXPECT_EQ("a\xEF\xBF\xBD" "b", SaveScrambler::BytesToText({0x61, 0xFF, 0x62}));
    // For a sequence cut short the first replacement character alone is compared, which leaves
    // open how many follow.
    EXPECT_EQ("\xEF\xBF\xBD", SaveScrambler::BytesToText({0xE2, 0x82}).substr(0, 3));
}
}
