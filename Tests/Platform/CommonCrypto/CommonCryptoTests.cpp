/*
 * Checks HMAC-SHA1, SHA-1 and AES-CBC against known digests, a round trip and a set of failing
 * calls. Binary results pass through a hex helper so that they compare as text, and every cipher
 * call reports both a status and the number of bytes it wrote.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/CommonCrypto/CommonCrypto.h"

namespace
{
// Two lower-case digits per byte, so the byte 0x0a gives "0a" and the string is twice the input's
// length.
std::string Hex(const unsigned char* bytes, size_t length)
{
    std::string out;
    // Room for two digits and the terminator that snprintf adds.
    char digits[3];
    for (size_t i = 0; i < length; ++i)
    {
        std::snprintf(digits, sizeof(digits), "%02x", bytes[i]);
        out += digits;
    }
    return out;
}
}

TEST(CommonCryptoTests, HmacSha1Rfc2202)
{
    const std::string key = "Jefe", data = "what do ya want for nothing?";
    unsigned char mac[CC_SHA1_DIGEST_LENGTH];
    CCHmac(kCCHmacAlgSHA1, key.data(), key.size(), data.data(), data.size(), mac);
    EXPECT_EQ("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79", Hex(mac, sizeof(mac)));
}

TEST(CommonCryptoTests, CbcRoundTripWithPadding)
{
    const std::string key(32, 'k'), text = "seventeen bytes!!";
    // Padding adds at most one block, so 17 + 16 = 33 bytes hold whatever the encryption writes.
    std::vector<unsigned char> sealed(text.size() + kCCBlockSizeAES128), opened(sealed.size());
    size_t sealedLength = 0, openedLength = 0;
    ASSERT_EQ(kCCSuccess, CCCrypt(kCCEncrypt, kCCAlgorithmAES128, kCCOptionPKCS7Padding, key.data(), kCCKeySizeAES256,
                              nullptr, text.data(), text.size(), sealed.data(), sealed.size(), &sealedLength));
    // PKCS7 fills 17 bytes up to the next multiple of 16 with 15 bytes of padding, which makes 32.
    EXPECT_EQ(32u, sealedLength);
    // Neither call passes an initialization vector, so both must fall back to the same one for the
    // first block to match.
    ASSERT_EQ(kCCSuccess, CCCrypt(kCCDecrypt, kCCAlgorithmAES128, kCCOptionPKCS7Padding, key.data(), kCCKeySizeAES256,
                              nullptr, sealed.data(), sealedLength, opened.data(), opened.size(), &openedLength));
    EXPECT_EQ(text, std::string(reinterpret_cast<char*>(opened.data()), openedLength));
}

TEST(CommonCryptoTests, FailuresAnswerThePlatformsStatus)
{
    const std::string key(16, 'k'), otherKey(16, 'o'), block(16, 'b');
    std::vector<unsigned char> out(64);
    size_t moved = 0;
    std::vector<unsigned char> sealed(32);
    size_t sealedLength = 0;
    ASSERT_EQ(kCCSuccess, CCCrypt(kCCEncrypt, kCCAlgorithmAES128, kCCOptionPKCS7Padding, key.data(), 16, nullptr,
                              block.data(), block.size(), sealed.data(), sealed.size(), &sealedLength));
    // The calls run while this array is built, so the sealed block must exist before it. The wrong
    // key turns the sealed bytes into noise that has no valid padding; 5 bytes are no whole block
    // and ECB mode here asks for no padding; 15 is no AES key length; 16 bytes with padding need
    // 32, not 16.
    const struct { const char* name; CCCryptorStatus status; } cases[] = {
        {"bad padding", CCCrypt(kCCDecrypt, kCCAlgorithmAES128, kCCOptionPKCS7Padding, otherKey.data(), 16, nullptr,
                            sealed.data(), sealedLength, out.data(), out.size(), &moved)},
        {"unaligned", CCCrypt(kCCEncrypt, kCCAlgorithmAES128, kCCOptionECBMode, key.data(), 16, nullptr, block.data(), 5,
                          out.data(), out.size(), &moved)},
        {"key length", CCCrypt(kCCEncrypt, kCCAlgorithmAES128, kCCOptionECBMode, key.data(), 15, nullptr, block.data(),
                           16, out.data(), out.size(), &moved)},
        {"small buffer", CCCrypt(kCCEncrypt, kCCAlgorithmAES128, kCCOptionPKCS7Padding, key.data(), 16, nullptr,
                             block.data(), 16, out.data(), 16, &moved)},
    };
    // In the same order as the cases; a new case needs its status here and a higher loop bound.
    const CCCryptorStatus expected[] = {kCCDecodeError, kCCAlignmentError, kCCParamError, kCCBufferTooSmall};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], cases[i].status) << cases[i].name;
}

TEST(CommonCryptoTests, SHA1HexDigests)
{
    EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", ComputeSHA1HexDigest("abc", 3));
    EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", ComputeSHA1HexDigest("", 0));
}
