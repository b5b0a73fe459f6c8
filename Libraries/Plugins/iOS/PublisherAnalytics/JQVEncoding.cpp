/*
 * Converts bytes to and from Base64, escapes and unescapes percent-encoded text, and parses query
 * strings into a dictionary. Both escaping functions share Escape and differ only in the
 * punctuation they keep, while query parsing applies Split twice and then PercentDecode to each
 * piece. Nothing here keeps state between calls.
 */
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVEncoding.h"

#include <cctype>
#include <cstring>
#include <vector>

#include <openssl/evp.h>

#include "Platform/Foundation/NSLog.h"

namespace
{
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DigitOf(char c)
{
    // strchr also finds the terminator, so without the test a zero byte would count as digit 64.
    const char* found = c != '\0' ? std::strchr(kAlphabet, c) : nullptr;
    return found != nullptr ? (int)(found - kAlphabet) : -1;
}

std::string Escape(const std::string& text, const char* keep)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text)
    {
        // Works byte by byte, so in the C locale the two bytes C3 A9 become "%C3%A9". Zero is
        // tested apart because strchr would find it at the end of `keep`.
        if (std::isalnum(c) || (c != '\0' && std::strchr(keep, (char)c) != nullptr))
            out.push_back((char)c);
        else
        {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

int HexOf(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Appends to `out`, so callers pass it empty; on failure it holds what was decoded up to the bad
// escape. A "+" stays a plus sign.
bool PercentDecode(const std::string& text, std::string& out)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            out.push_back(text[i]);
            continue;
        }
        const int high = i + 2 < text.size() ? HexOf(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexOf(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return false;
        out.push_back((char)(high * 16 + low));
        i += 2;
    }
    return true;
}

std::vector<std::string> Split(const std::string& text, const char* separators)
{
    std::vector<std::string> parts;
    size_t begin = 0;
    for (;;)
    {
        // Empty parts are kept, so n separators give n + 1 parts: "a=" splits into "a" and "", and
        // empty text gives one empty part.
        const size_t end = text.find_first_of(separators, begin);
        parts.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos)
            return parts;
        begin = end + 1;
    }
}
}

std::string JQVEncoding::Base64Encoding(const std::string& bytes)
{
    // Four characters per started group of three bytes, plus one for the terminator
    // EVP_EncodeBlock writes: 5 bytes need 4 * 2 + 1 = 9, and the resize to 8 drops it.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
        reinterpret_cast<const unsigned char*>(bytes.data()), (int)bytes.size());
    out.resize(length > 0 ? (size_t)length : 0);
    return out;
}

std::optional<std::string> JQVEncoding::DataWithBase64EncodedString(const std::string* text)
{
    if (text == nullptr)
    {
        NSLog("[ERROR] dataWithBase64EncodedString: invalid argument: no text\n");
        return std::nullopt;
    }
    std::string out;
    uint32_t bits = 0;
    int pending = 0;
    for (char c : *text)
    {
        if (std::isspace((unsigned char)c) || c == '=')
            continue;
        const int digit = DigitOf(c);
        if (digit < 0)
            return std::nullopt;
        bits = (bits << 6) | (uint32_t)digit;
        if (++pending == 4)
        {
            out.push_back((char)(bits >> 16));
            out.push_back((char)(bits >> 8));
            out.push_back((char)bits);
            bits = 0;
            pending = 0;
        }
    }
    // A lone digit carries 6 bits, too few for a byte.
    if (pending == 1)
        return std::nullopt;
    // Two digits hold 12 bits and lose the low 4; three hold 18 and lose the low 2. "TWE=" leaves
    // 79236: >> 10 gives 77 ('M'), and >> 2 cut to 8 bits gives 97 ('a').
    if (pending == 2)
        out.push_back((char)(bits >> 4));
    else if (pending == 3)
    {
        out.push_back((char)(bits >> 10));
        out.push_back((char)(bits >> 2));
    }
    return out;
}

std::string JQVEncoding::EncodedURLString(const std::string& text)
{
    return Escape(text, "!$'()*,-.;@_~");
}

std::string JQVEncoding::EncodedURLParameterString(const std::string& text)
{
    return Escape(text, "-._~");
}

bool JQVEncoding::RemovingPercentEncoding(const std::string& text, std::string& out)
{
    // `out` must not be the same string as `text`, or the input is cleared before it is read.
    out.clear();
    return PercentDecode(text, out);
}

PropertyListValue JQVEncoding::QueryDictionaryUsingEncoding(const std::string& text)
{
    PropertyListValue dictionary;
    dictionary.kind = PropertyListValue::kDictionary;
    for (const std::string& part : Split(text, "&;"))
    {
        const std::vector<std::string> pieces = Split(part, "=");
        std::string key, value;
        // Drops "a" (one piece) and "a=b=c" (three) but keeps "a=" with an empty value.
        if (pieces.size() != 2 || !PercentDecode(pieces[0], key) || !PercentDecode(pieces[1], value))
            continue;
        bool replaced = false;
        // A repeated key keeps its first position and takes the last value: "a=1&b=2&a=3" gives a
        // = 3, then b = 2.
        for (auto& entry : dictionary.dictionary)
        {
            if (entry.first == key)
            {
                entry.second = PropertyListValue::String(value);
                replaced = true;
            }
        }
        if (!replaced)
            dictionary.dictionary.emplace_back(key, PropertyListValue::String(value));
    }
    return dictionary;
}
