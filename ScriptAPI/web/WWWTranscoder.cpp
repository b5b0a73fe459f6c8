/*
 * Escapes bytes for URL-encoded forms and for the Q encoding of names, and undoes such escaping.
 * Both encodings run through the same Encode, differing in the escape byte, the byte that stands
 * for a space, the table of forbidden bytes and the case of the hex digits. These settings are
 * static fields shared by all callers, and the arrays among them are built by EnsureTables, which
 * has to run before they are passed to Encode. Decode needs no table. Strings are converted to
 * bytes before the work and back afterwards, so the escaping itself knows nothing of characters.
 */
#include "ScriptAPI/web/WWWTranscoder.h"

#include <cstring>
#include <vector>

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "ScriptAPI/web/WWW.h"

namespace KemraEngine
{
using namespace covane;

// The array tables start out null and are filled on first use; the single bytes are usable from
// the start.
Array* WWWTranscoder::ucHexChars = nullptr;
Array* WWWTranscoder::lcHexChars = nullptr;
uint8_t WWWTranscoder::urlEscapeChar = '%';
uint8_t WWWTranscoder::urlSpace = '+';
Array* WWWTranscoder::urlForbidden = nullptr;
uint8_t WWWTranscoder::qpEscapeChar = '=';
uint8_t WWWTranscoder::qpSpace = '_';
Array* WWWTranscoder::qpForbidden = nullptr;

namespace
{
Array* Bytes(const uint8_t* data, size_t count)
{
    static Class* byteClass = ClassFromFullName("System.Byte");
    Array* array = ArrayNew(byteClass, int64_t(count));
    // An empty vector may hand over a null pointer, which must not reach memcpy even with a count
    // of zero.
    if (count > 0)
        std::memcpy(ArrayElements(array), data, count);
    return array;
}

const uint8_t* Data(Array* array)
{
    return reinterpret_cast<const uint8_t*>(ArrayElements(array));
}

bool Alphanumeric(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Every printable byte but the letters, the digits and `kept`, as text.
std::string PrintableBut(const char* kept)
{
    std::string set;
    // Runs from 33 to 126, leaving out the space, which Encode treats separately. With "-._~"
    // kept, the set contains '%' and '+', so text that holds the URL escape or space byte itself
    // is escaped and stays distinguishable.
    for (char c = 33; c < 127; ++c)
        if (!Alphanumeric(c) && std::strchr(kept, c) == nullptr)
            set += c;
    return set;
}

// The text must be ASCII, as it is for the digits and printable sets used here; one character then
// becomes one byte, and a table index equals a text index.
Array* TableFrom(const std::string& text)
{
    return WWW::get_DefaultEncoding()->GetBytes(StringNew(text.c_str()));
}

void RequireBytes(Array* input)
{
    if (input == nullptr)
        RaiseNullException(input);
}
}

void WWWTranscoder::EnsureTables()
{
    // The table tested here is the one assigned last, so if building an earlier one raises an
    // exception, the next call starts over instead of using a half-filled set.
    if (qpForbidden != nullptr)
        return;
    ucHexChars = TableFrom("0123456789ABCDEF");
    lcHexChars = TableFrom("0123456789abcdef");
    urlForbidden = TableFrom(PrintableBut("-._~"));
    qpForbidden = TableFrom(PrintableBut("!*+-/"));
}

bool WWWTranscoder::ByteArrayContains(Array* array, uint8_t b)
{
    const uint8_t* data = Data(array);
    for (size_t i = 0; i < ArrayLength(array); ++i)
        if (data[i] == b)
            return true;
    return false;
}

Array* WWWTranscoder::Byte2Hex(uint8_t b, Array* hexChars)
{
    const uint8_t digits[2] = {Data(hexChars)[b >> 4], Data(hexChars)[b & 15]};
    return Bytes(digits, 2);
}

// Needs at least 16 entries in the hex table, since half a byte indexes it. Null input raises
// NullReferenceException, and empty input gives an empty array.
Array* WWWTranscoder::Encode(Array* input, uint8_t escape, uint8_t space, Array* forbidden, Array* hexChars)
{
    RequireBytes(input);
    const uint8_t* data = Data(input);
    const uint8_t* hex = Data(hexChars);
    // Which bytes escape, from the forbidden table as it is now (a script
    // may replace it): one lookup a byte instead of a walk of the table.
    bool escaped[256];
    // Control bytes and everything above 126 are escaped whatever the table says, which covers all
    // bytes of a multi-byte UTF-8 character.
    for (int b = 0; b < 256; ++b)
        escaped[b] = b < 32 || b > 126;
    const uint8_t* forbiddenBytes = Data(forbidden);
    for (size_t i = 0; i < ArrayLength(forbidden); ++i)
        escaped[forbiddenBytes[i]] = true;
    // A space is written as one byte, so it must not be counted as an escape, even if the table
    // lists it. Otherwise the result would be allocated longer than what is written.
    escaped[0x20] = false;
    // Count first, then write straight into the result: no buffer three
    // times the input to fill, copy out of and free on every call.
    const size_t length = ArrayLength(input);
    size_t escapes = 0;
    for (size_t i = 0; i < length; ++i)
        escapes += escaped[data[i]];
    static Class* byteClass = ClassFromFullName("System.Byte");
    // An escape turns one byte into three, hence two extra for each. "a b&" has length 4 and one
    // escape, so 6 bytes are allocated and "a+b%26" fills them exactly.
    Array* result = ArrayNew(byteClass, int64_t(length + 2 * escapes));
    if (result == nullptr)
        return nullptr;
    uint8_t* write = reinterpret_cast<uint8_t*>(ArrayElements(result));
    for (size_t i = 0; i < length; ++i)
    {
        const uint8_t b = data[i];
        // Tested ahead of the table, because the table now says that a space needs no escape and
        // the last branch would copy it unchanged.
        if (b == 0x20)
            *write++ = space;
        else if (escaped[b])
        {
            write[0] = escape;
            write[1] = hex[b >> 4];
            write[2] = hex[b & 15];
            write += 3;
        }
        else
            *write++ = b;
    }
    return result;
}

// Reads two bytes from the offset without checking the array's length, so the caller must make
// sure that both exist, as Decode does.
uint8_t WWWTranscoder::Hex2Byte(Array* b, int32_t offset)
{
    const uint8_t* data = Data(b);
    uint8_t result = 0;
    for (int32_t i = offset; i < offset + 2; ++i)
    {
        int32_t value = data[i];
        if (value >= '0' && value <= '9')
            value -= '0';
        else if (value >= 'A' && value <= 'K')
            value -= 'A' - 10;
        else if (value >= 'a' && value <= 'f')
            value -= 'a' - 10;
        // A character worth more than 15 ends the reading, and 63 stands in for the whole pair;
        // 'g' is such a case.
        if (value > 15)
            return 63;
        // The first digit moves to the upper half when the second arrives. For "2f" the result is
        // 2 after one round, then 0x20 + 15 = 0x2F.
        result = uint8_t(((result << 4) & 0xF0) + value);
    }
    return result;
}

Array* WWWTranscoder::Decode(Array* input, uint8_t escape, uint8_t space)
{
    RequireBytes(input);
    const uint8_t* data = Data(input);
    const size_t length = ArrayLength(input);
    std::vector<uint8_t> out;
    // Decoding never lengthens the data, so this reservation is enough for the whole loop.
    out.reserve(length);
    for (size_t i = 0; i < length; ++i)
    {
        // An escape counts when two more bytes follow it; otherwise it is copied as an ordinary
        // byte, so "50%" stays "50%". After a full escape the index moves on by two here and by
        // one in the loop header, past both digits.
        if (data[i] == space)
            out.push_back(0x20);
        else if (data[i] == escape && i + 2 < length)
        {
            out.push_back(Hex2Byte(input, int32_t(i + 1)));
            i += 2;
        }
        else
            out.push_back(data[i]);
    }
    return Bytes(out.data(), out.size());
}

// Takes bytes, so the caller has already settled the text encoding. Hex digits come out in lower
// case: '/' becomes "%2f".
Array* WWWTranscoder::URLEncode(Array* toEncode)
{
    EnsureTables();
    return Encode(toEncode, urlEscapeChar, urlSpace, urlForbidden, lcHexChars);
}

String* WWWTranscoder::URLDecode(String* toDecode, Encoding* e)
{
    // The escaped text is read as ASCII, and the given encoding applies to the decoded bytes. With
    // UTF-8, "%C3%A9" becomes the bytes C3 A9 and then the single character "é".
    Array* decoded = Decode(WWW::get_DefaultEncoding()->GetBytes(toDecode), urlEscapeChar, urlSpace);
    return e->GetString(decoded);
}

String* WWWTranscoder::QPEncode(String* toEncode, Encoding* e)
{
    EnsureTables();
    // Unlike URLEncode, this uses upper-case digits. '_' stands for a space here, so a real
    // underscore is in the forbidden table and becomes "=5F".
    Array* encoded = Encode(e->GetBytes(toEncode), qpEscapeChar, qpSpace, qpForbidden, ucHexChars);
    return WWW::get_DefaultEncoding()->GetString(encoded);
}

bool WWWTranscoder::SevenBitCleanText(String* s, Encoding* e)
{
    return SevenBitClean(e->GetBytes(s));
}

bool WWWTranscoder::SevenBitClean(Array* input)
{
    RequireBytes(input);
    const uint8_t* data = Data(input);
    // The same range that Encode leaves alone apart from its table. Tabs and line breaks fail the
    // test, and empty input passes.
    for (size_t i = 0; i < ArrayLength(input); ++i)
        if (data[i] < 32 || data[i] > 126)
            return false;
    return true;
}

namespace
{
// The four array fields are registered with the address of their C++ variable, so script and
// native code share one storage; this is why Encode reads the forbidden table afresh on each call.
constexpr FieldDef kTranscoderFields[] = {
    FieldDef{"ucHexChars", "System.Byte[]", 0, kFieldPrivate | kFieldStatic, &WWWTranscoder::ucHexChars, nullptr},
    FieldDef{"lcHexChars", "System.Byte[]", 0, kFieldPrivate | kFieldStatic, &WWWTranscoder::lcHexChars, nullptr},
    COVANE_STATIC_FIELD(WWWTranscoder, urlEscapeChar, kFieldPrivate),
    COVANE_STATIC_FIELD(WWWTranscoder, urlSpace, kFieldPrivate),
    FieldDef{"urlForbidden", "System.Byte[]", 0, kFieldPrivate | kFieldStatic, &WWWTranscoder::urlForbidden, nullptr},
    COVANE_STATIC_FIELD(WWWTranscoder, qpEscapeChar, kFieldPrivate),
    COVANE_STATIC_FIELD(WWWTranscoder, qpSpace, kFieldPrivate),
    FieldDef{"qpForbidden", "System.Byte[]", 0, kFieldPrivate | kFieldStatic, &WWWTranscoder::qpForbidden, nullptr},
};
constexpr MethodDef kTranscoderMethods[] = {
    COVANE_METHOD(WWWTranscoder, URLEncode, kMethodPublic),
    COVANE_METHOD(WWWTranscoder, URLDecode, kMethodPublic),
    COVANE_METHOD(WWWTranscoder, QPEncode, kMethodPublic),
    COVANE_METHOD_NAMED("SevenBitClean", &WWWTranscoder::SevenBitCleanText, kMethodPublic),
    COVANE_METHOD(WWWTranscoder, SevenBitClean, kMethodPublic),
    COVANE_METHOD(WWWTranscoder, Encode, kMethodPublic),
    COVANE_METHOD(WWWTranscoder, Decode, kMethodPublic),
    COVANE_METHOD(WWWTranscoder, Hex2Byte, kMethodPrivate),
    COVANE_METHOD(WWWTranscoder, Byte2Hex, kMethodPrivate),
    COVANE_METHOD(WWWTranscoder, ByteArrayContains, kMethodPrivate),
};
// Sealed and abstract together is how .NET metadata expresses a static class: it can be neither
// instantiated nor derived from.
KEMRA_ENGINE_CLASS(WWWTranscoder, With(DeclareEngineClass("KemraEngine", "WWWTranscoder", "System.Object",
    kTypeSealed | kTypeAbstract, sizeof(WWWTranscoder)), kTranscoderFields, kTranscoderMethods))
}
}
