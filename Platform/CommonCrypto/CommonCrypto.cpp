/*
 * Maps the platform's one-shot HMAC, cipher and digest calls onto OpenSSL. CCCrypt checks its
 * arguments, then alignment, then the output size, and only then creates a context, so a refused
 * call writes nothing to the output buffer. The two digest functions share one helper that turns
 * the raw digest into hexadecimal text.
 */
#include "Platform/CommonCrypto/CommonCrypto.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace
{
// A null answer marks a key length AES does not have; CCCrypt turns it into kCCParamError.
const EVP_CIPHER* CipherOf(size_t keyLength, bool ecb)
{
    switch (keyLength)
    {
        case kCCKeySizeAES128: return ecb ? EVP_aes_128_ecb() : EVP_aes_128_cbc();
        case kCCKeySizeAES192: return ecb ? EVP_aes_192_ecb() : EVP_aes_192_cbc();
        case kCCKeySizeAES256: return ecb ? EVP_aes_256_ecb() : EVP_aes_256_cbc();
        default: return nullptr;
    }
}

// Padding adds at least one byte, so whole blocks grow by a full one: 20 bytes need 32, 16 also
// need 32, and 0 need 16. For decryption the input length is an upper bound, as removing the
// padding shortens the result.
size_t OutputSize(CCOperation operation, bool padded, size_t inLength)
{
    if (operation == kCCEncrypt && padded)
        return (inLength / kCCBlockSizeAES128 + 1) * kCCBlockSizeAES128;
    return inLength;
}
}

void CCHmac(CCHmacAlgorithm algorithm, const void* key, size_t keyLength, const void* data, size_t dataLength,
    void* macOut)
{
    if (algorithm != kCCHmacAlgSHA1 || macOut == nullptr)
        return;
    unsigned int length = 0;
    // Gives OpenSSL a real address when the caller passes null. It is one byte long, so a null key
    // or null data must come with length 0.
    static const unsigned char kEmpty = 0;
    HMAC(EVP_sha1(), key != nullptr ? key : &kEmpty, (int)keyLength,
        static_cast<const unsigned char*>(data != nullptr ? data : &kEmpty), dataLength,
        static_cast<unsigned char*>(macOut), &length);
}

CCCryptorStatus CCCrypt(CCOperation operation, CCAlgorithm algorithm, CCOptions options, const void* key,
    size_t keyLength, const void* iv, const void* dataIn, size_t dataInLength, void* dataOut, size_t dataOutAvailable,
    size_t* dataOutMoved)
{
    if (dataOutMoved != nullptr)
        *dataOutMoved = 0;
    const bool ecb = (options & kCCOptionECBMode) != 0;
    const bool padded = (options & kCCOptionPKCS7Padding) != 0;
    const EVP_CIPHER* cipher = CipherOf(keyLength, ecb);
    if (algorithm != kCCAlgorithmAES || cipher == nullptr || key == nullptr ||
        (operation != kCCEncrypt && operation != kCCDecrypt) || (dataIn == nullptr && dataInLength > 0))
        return kCCParamError;
    // Padded encryption takes any length; 20 bytes are refused for decryption and for unpadded
    // encryption.
    if ((!padded || operation == kCCDecrypt) && dataInLength % kCCBlockSizeAES128 != 0)
        return kCCAlignmentError;
    const size_t needed = OutputSize(operation, padded, dataInLength);
    // A caller can pass a null dataOut to learn the size first, then call again with a large
    // enough buffer.
    if (dataOut == nullptr || dataOutAvailable < needed)
    {
        if (dataOutMoved != nullptr)
            *dataOutMoved = needed;
        return kCCBufferTooSmall;
    }
    unsigned char zeroVector[kCCBlockSizeAES128] = {};
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (context == nullptr)
        return kCCMemoryFailure;
    CCCryptorStatus status = kCCSuccess;
    int written = 0, finalWritten = 0;
    unsigned char* out = static_cast<unsigned char*>(dataOut);
    // Padding is set after the init that gives the context its cipher. Final appends behind what
    // Update wrote: encrypting 20 padded bytes yields 16 from Update and 16 from Final. In padded
    // decryption, Final checks the padding and strips it.
    if (EVP_CipherInit_ex(context, cipher, nullptr, static_cast<const unsigned char*>(key),
            iv != nullptr ? static_cast<const unsigned char*>(iv) : zeroVector, operation == kCCEncrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(context, padded ? 1 : 0) != 1)
        status = kCCParamError;
    else if (EVP_CipherUpdate(context, out, &written, static_cast<const unsigned char*>(dataIn), (int)dataInLength) != 1)
        status = kCCDecodeError;
    else if (EVP_CipherFinal_ex(context, out + written, &finalWritten) != 1)
        status = kCCDecodeError;
    EVP_CIPHER_CTX_free(context);
    // After a decode error dataOutMoved stays 0, though Update may already have written blocks to
    // dataOut; the buffer's contents count only on success.
    if (status == kCCSuccess && dataOutMoved != nullptr)
        *dataOutMoved = (size_t)(written + finalWritten);
    return status;
}

namespace
{
// The digest of the bytes as lower-case hexadecimal digits; empty when it
// cannot be computed.
std::string ComputeHexDigest(const EVP_MD* algorithm, const void* bytes, size_t length)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes, length, digest, &size, algorithm, nullptr) != 1)
        return std::string();
    std::string hex;
    // Two digits and the terminator; the leading zero in the format keeps 0x0a as "0a".
    char pair[3];
    for (unsigned int i = 0; i < size; ++i)
    {
        std::snprintf(pair, sizeof(pair), "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}
}

std::string ComputeSHA1HexDigest(const void* bytes, size_t length)
{
    return ComputeHexDigest(EVP_sha1(), bytes, length);
}

std::string ComputeMD5HexDigest(const void* bytes, size_t length)
{
    return ComputeHexDigest(EVP_md5(), bytes, length);
}
