#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The platform's message authentication and symmetric cipher calls, over
// OpenSSL's EVP: HMAC-SHA1, and AES (the key length picks AES-128, -192 or
// -256) in CBC or ECB mode with optional PKCS#7 padding. Status numbers are
// the platform's.
// Thread safety: any thread; nothing is kept between calls.

typedef int32_t CCCryptorStatus;
enum
{
    kCCSuccess = 0,
    kCCParamError = -4300,
    kCCBufferTooSmall = -4301,
    kCCMemoryFailure = -4302,
    kCCAlignmentError = -4303,
    kCCDecodeError = -4304,
    kCCUnimplemented = -4305,
};

typedef uint32_t CCOperation;
enum
{
    kCCEncrypt = 0,
    kCCDecrypt = 1,
};

typedef uint32_t CCAlgorithm;
enum
{
    kCCAlgorithmAES128 = 0,
    kCCAlgorithmAES = 0,
};

typedef uint32_t CCOptions;
enum
{
    kCCOptionPKCS7Padding = 0x0001,
    kCCOptionECBMode = 0x0002,
};

enum
{
    kCCKeySizeAES128 = 16,
    kCCKeySizeAES192 = 24,
    kCCKeySizeAES256 = 32,
    kCCBlockSizeAES128 = 16,
};

typedef uint32_t CCHmacAlgorithm;
enum
{
    kCCHmacAlgSHA1 = 0,
};
enum
{
    CC_SHA1_DIGEST_LENGTH = 20,
};

// Writes the 20-byte HMAC-SHA1 of `data` with `key` to `macOut`; an unknown
// algorithm writes nothing.
void CCHmac(CCHmacAlgorithm algorithm, const void* key, size_t keyLength, const void* data, size_t dataLength,
    void* macOut);

// One whole encryption or decryption. `iv` null is all zero (ignored in ECB
// mode). Answers kCCParamError for a bad key length, algorithm or operation,
// kCCAlignmentError for unpadded input that is not whole blocks,
// kCCBufferTooSmall when `dataOutAvailable` cannot hold the result (with the
// size needed in `dataOutMoved`), kCCDecodeError for bad padding.
CCCryptorStatus CCCrypt(CCOperation operation, CCAlgorithm algorithm, CCOptions options, const void* key,
    size_t keyLength, const void* iv, const void* dataIn, size_t dataInLength, void* dataOut, size_t dataOutAvailable,
    size_t* dataOutMoved);

// SHA-1 of the bytes as 40 lower-case hexadecimal digits; empty when the
// digest cannot be computed.
std::string ComputeSHA1HexDigest(const void* bytes, size_t length);
// MD5 of the bytes as 32 lower-case hexadecimal digits; empty likewise.
std::string ComputeMD5HexDigest(const void* bytes, size_t length);
