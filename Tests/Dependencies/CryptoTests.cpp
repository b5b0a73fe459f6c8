/*
 * Hashes short strings with OpenSSL's one-shot digest call and compares the lowercase hex text
 * with known SHA-1 values.
 */
#include <string>

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace
{
std::string Sha1Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr))
        return "";
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i)
    {
        // The high nibble goes first, so the byte 0xa9 becomes "a" and then "9".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}
}

TEST(OpenSslTests, Sha1OfKnownStrings)
{
    EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}
