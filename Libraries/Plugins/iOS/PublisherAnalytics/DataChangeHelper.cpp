/*
 * Encrypts device identifiers and request data, and decrypts the latter, through single CCCrypt
 * calls. Identifiers take one path: a key picked out of the settings table, AES-128 block by
 * block, hexadecimal output. Data takes the other: both directions meet in Run, which fits the
 * caller's key and vector to the cipher's fixed sizes, and the Base64 pair wraps that path without
 * a vector of its own. A cipher failure comes back as an empty optional, and no state is kept
 * between calls.
 */
#include "Libraries/Plugins/iOS/PublisherAnalytics/DataChangeHelper.h"

#include <cstdio>
#include <vector>

#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVEncoding.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/PublisherSettings.h"
#include "Platform/CommonCrypto/CommonCrypto.h"
#include "Platform/Foundation/NSLog.h"

namespace
{
// Counted from 0. The sixteen other characters of a 20-character table are just the length of an
// AES-128 key.
constexpr size_t kLeftOut[] = {4, 9, 14, 19};

// CCCrypt reads a fixed number of bytes from the key and vector pointers, so a short text has to
// be filled up and a long one cut before its data() is passed.
std::string Fitted(const std::string& bytes, size_t length)
{
    std::string out = bytes.substr(0, length);
    out.resize(length, '\0');
    return out;
}

std::optional<std::string> Run(CCOperation operation, const std::string& data, const std::string& key,
    const std::string* iv)
{
    const std::string fittedKey = Fitted(key, kCCKeySizeAES256);
    const std::string vector = Fitted(iv != nullptr ? *iv : std::string(), kCCBlockSizeAES128);
    // PKCS#7 adds 1 to 16 bytes, so one spare block is enough: 16 bytes of data become 32, and 20
    // bytes also become 32.
    std::vector<char> out(data.size() + kCCBlockSizeAES128);
    size_t moved = 0;
    const CCCryptorStatus status = CCCrypt(operation, kCCAlgorithmAES128, kCCOptionPKCS7Padding, fittedKey.data(),
        kCCKeySizeAES256, vector.data(), data.data(), data.size(), out.data(), out.size(), &moved);
    if (status != kCCSuccess)
    {
        NSLog(operation == kCCEncrypt ? "[ERROR] failed to encrypt|CCCryptoStatus: %d\n"
                                      : "[ERROR] failed to decrypt|CCCryptoStatus: %d\n",
            (int)status);
        return std::nullopt;
    }
    // `moved` is the number of bytes written. After decryption it excludes the padding, so the
    // rest of the buffer must not be returned.
    return std::string(out.data(), moved);
}
}

std::string DataChangeHelper::IdentifierKey()
{
    const std::string& table = PublisherSettings::Get().identifierKeyTable;
    std::string key;
    for (size_t i = 0; i < table.size() && key.size() < kCCKeySizeAES128; ++i)
    {
        bool leftOut = false;
        for (size_t position : kLeftOut)
            leftOut = leftOut || position == i;
        if (!leftOut)
            key.push_back(table[i]);
    }
    key.resize(kCCKeySizeAES128, '\0');
    return key;
}

std::optional<std::string> DataChangeHelper::JQVChange(const std::string* text)
{
    if (text == nullptr)
        return std::nullopt;
    std::string padded = *text;
    // Without the padding option CCCrypt takes whole blocks only. A 36-byte UUID text grows to 48
    // bytes, while one of exactly 32 bytes stays as it is.
    if (padded.size() % kCCBlockSizeAES128 != 0)
        padded.resize((padded.size() / kCCBlockSizeAES128 + 1) * kCCBlockSizeAES128, '\0');
    const std::string key = IdentifierKey();
    std::vector<unsigned char> out(padded.size() * 2 + kCCBlockSizeAES128);
    size_t moved = 0;
    if (CCCrypt(kCCEncrypt, kCCAlgorithmAES128, kCCOptionECBMode, key.data(), kCCKeySizeAES128, nullptr, padded.data(),
            padded.size(), out.data(), out.size(), &moved) != kCCSuccess)
        return std::nullopt;
    std::string hex;
    char digits[3];
    for (size_t i = 0; i < moved; ++i)
    {
        // The buffer is of unsigned char, so a byte such as 0xE5 prints as "e5" and is not widened
        // to a negative int with more digits than `digits` can hold.
        std::snprintf(digits, sizeof(digits), "%02x", out[i]);
        hex += digits;
    }
    return hex;
}

std::optional<std::string> DataChangeHelper::ChangeData(const std::string& data, const std::string& key,
    const std::string* iv)
{
    return Run(kCCEncrypt, data, key, iv);
}

std::optional<std::string> DataChangeHelper::RevertData(const std::string& data, const std::string& key,
    const std::string* iv)
{
    return Run(kCCDecrypt, data, key, iv);
}

std::optional<std::string> DataChangeHelper::ChangeBase64String(const std::string& text, const std::string& key)
{
    const std::optional<std::string> changed = ChangeData(text, key, nullptr);
    return changed ? std::optional<std::string>(JQVEncoding::Base64Encoding(*changed)) : std::nullopt;
}

std::optional<std::string> DataChangeHelper::RevertBase64String(const std::string& base64, const std::string& key)
{
    // When the decoder gives none, the cipher is not called and nothing is logged here.
    const std::optional<std::string> data = JQVEncoding::DataWithBase64EncodedString(&base64);
    return data ? RevertData(*data, key, nullptr) : std::nullopt;
}
