/*
 * Converts script strings to byte arrays and back for the script class System.Text.Encoding. The
 * code page stored in each object, not a C++ override, picks the conversion: UTF-8, ASCII, Latin-1
 * and UTF-16 have their own branches, and other character sets go through iconv under the object's
 * name. The four built-in encodings are made on first request and shared through static fields,
 * while GetEncoding makes a new object for each other name it accepts. The tables at the end
 * describe the classes to the runtime, which Make relies on to find them by name.
 */
#include "Platform/ScriptRuntime/Encoding.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Runtime/Core/StringUtilities.h"

namespace covane
{
Encoding* Encoding::s_UTF8 = nullptr;
Encoding* Encoding::s_ASCII = nullptr;
Encoding* Encoding::s_Latin1 = nullptr;
Encoding* Encoding::s_Unicode = nullptr;

namespace
{
constexpr const char* kCorlib = "mscorlib.dll";

// The name is more than a label: for an encoding without its own branch, GetBytes and
// GetStringRange hand it to iconv as the character set.
Encoding* Make(const char* className, int32_t codePage, const char* name)
{
    auto* encoding = static_cast<Encoding*>(NewObject(ClassFromFullName(className)));
    encoding->m_CodePage = codePage;
    encoding->m_Name = StringNew(name);
    return encoding;
}

Encoding* Latin1()
{
    if (Encoding::s_Latin1 == nullptr)
        Encoding::s_Latin1 = Make("System.Text.Latin1Encoding", Encoding::kLatin1, "iso-8859-1");
    return Encoding::s_Latin1;
}

// With null bytes the array only gets its length, and the caller fills it in.
Array* ByteArray(const char* bytes, size_t count)
{
    Array* array = ArrayNew(ClassFromFullName("System.Byte"), int64_t(count));
    if (bytes != nullptr && count > 0)
        std::memcpy(ArrayElements(array), bytes, count);
    return array;
}

// One iconv conversion of the whole input; a byte sequence the target cannot
// hold, or that is not valid in the source, becomes `replacement`.
std::string Convert(const std::string& to, const std::string& from, const char* input, size_t count,
    const std::string& replacement, size_t inputUnit)
{
    iconv_t converter = iconv_open(to.c_str(), from.c_str());
    if (converter == iconv_t(-1))
        RaiseNew("System", "ArgumentException", ("No conversion between " + from + " and " + to).c_str());
    std::string out;
    // The 16 extra bytes leave room for some output even on a tiny input, so a full buffer still
    // means progress. Longer results are collected over several rounds.
    std::vector<char> buffer(4 * count + 16);
    char* in = const_cast<char*>(input);
    size_t left = count;
    while (left > 0)
    {
        char* next = buffer.data();
        size_t room = buffer.size();
        // iconv moves in, left and next forward even when it fails, so what was converted before
        // the failure is appended first and the next round resumes at the right place.
        const size_t done = iconv(converter, &in, &left, &next, &room);
        out.append(buffer.data(), size_t(next - buffer.data()));
        if (done != size_t(-1))
            break;
        // Only the buffer was full: it has been emptied into out, so the rest goes on without a
        // replacement.
        if (errno == E2BIG)
            continue;
        // Not representable, invalid or cut short: one replacement per unit.
        out += replacement;
        // A unit is 2 bytes for UTF-16 input and 1 for other bytes, so a surrogate pair the target
        // cannot hold costs two replacements. The limit to left covers a cut-off last unit. The
        // replacement is appended unconverted and must already be in the target's bytes.
        const size_t skip = left < inputUnit ? left : inputUnit;
        in += skip;
        left -= skip;
    }
    iconv_close(converter);
    return out;
}

// Callers use the argument straight afterwards, so they depend on RaiseNew not returning.
void RequireNotNull(const void* argument, const char* name)
{
    if (argument == nullptr)
        RaiseNew("System", "ArgumentNullException", (std::string("Value cannot be null.\nParameter name: ") + name).c_str());
}
}

Encoding* Encoding::get_UTF8()
{
    if (s_UTF8 == nullptr)
        s_UTF8 = Make("System.Text.UTF8Encoding", kUTF8, "utf-8");
    return s_UTF8;
}

Encoding* Encoding::get_ASCII()
{
    if (s_ASCII == nullptr)
        s_ASCII = Make("System.Text.ASCIIEncoding", kASCII, "us-ascii");
    return s_ASCII;
}

Encoding* Encoding::get_Unicode()
{
    if (s_Unicode == nullptr)
        s_Unicode = Make("System.Text.UnicodeEncoding", kUTF16, "utf-16");
    return s_Unicode;
}

Encoding* Encoding::GetEncoding(String* name)
{
    RequireNotNull(name, "name");
    // Lower-casing makes the match ignore case: "UTF-8" and "utf8" both give the shared UTF-8
    // object.
    const EngineString key = ToLowerString(StringToUTF8(name));
    if (key == "utf-8" || key == "utf8")
        return get_UTF8();
    if (key == "us-ascii" || key == "ascii" || key == "ansi_x3.4-1968")
        return get_ASCII();
    if (key == "iso-8859-1" || key == "iso8859-1" || key == "latin1" || key == "l1")
        return Latin1();
    if (key == "utf-16" || key == "utf-16le" || key == "unicode")
        return get_Unicode();
    // An empty name is refused without asking iconv, where it can stand for the locale's character
    // set. The probe opens the decoding direction; encoding opens the opposite one later, and
    // Convert raises if there is none.
    iconv_t probe = key.empty() ? iconv_t(-1) : iconv_open("UTF-16LE", key.c_str());
    if (probe == iconv_t(-1))
        RaiseNew("System", "ArgumentException",
            ("'" + StringToUTF8(name) + "' is not a supported encoding name.\nParameter name: name").c_str());
    iconv_close(probe);
    // Code page 0 leads to the default branches below, which convert by the lower-cased name kept
    // here.
    return Make("System.Text.CharsetEncoding", 0, key.c_str());
}

Array* Encoding::GetBytes(String* text)
{
    RequireNotNull(text, "s");
    const int32_t length = StringLength(text);
    const char16_t* units = StringChars(text);
    switch (m_CodePage)
    {
    case kUTF8:
    {
        const std::string utf8 = StringToUTF8(text);
        return ByteArray(utf8.data(), utf8.size());
    }
    case kASCII:
    case kLatin1:
    {
        const char16_t highest = m_CodePage == kASCII ? 0x7F : 0xFF;
        Array* bytes = ByteArray(nullptr, size_t(length));
        for (int32_t i = 0; i < length; ++i)
            ArrayElements(bytes)[i] = char(units[i] <= highest ? units[i] : u'?');
        return bytes;
    }
    case kUTF16:
    {
        Array* bytes = ByteArray(nullptr, size_t(length) * 2);
        for (int32_t i = 0; i < length; ++i)
        {
            // Low byte first and no byte order mark: U+20AC is written as AC 20.
            ArrayElements(bytes)[2 * i] = char(units[i] & 0xFF);
            ArrayElements(bytes)[2 * i + 1] = char(units[i] >> 8);
        }
        return bytes;
    }
    default:
    {
        const std::string converted = Convert(StringToUTF8(m_Name), "UTF-16LE",
            reinterpret_cast<const char*>(units), size_t(length) * 2, "?", 2);
        return ByteArray(converted.data(), converted.size());
    }
    }
}

String* Encoding::GetString(Array* bytes)
{
    // Needed although GetStringRange checks too, because ArrayLength is evaluated before that
    // call.
    RequireNotNull(bytes, "bytes");
    return GetStringRange(bytes, 0, int32_t(ArrayLength(bytes)));
}

String* Encoding::GetStringRange(Array* bytes, int32_t index, int32_t count)
{
    RequireNotNull(bytes, "bytes");
    // Negative values are refused before the casts would turn them into huge ones, and adding as
    // size_t avoids int32 overflow. With 5 bytes, index 5 and count 0 pass, while index 3 and
    // count 3 do not.
    if (index < 0 || count < 0 || size_t(index) + size_t(count) > ArrayLength(bytes))
        RaiseNew("System", "ArgumentOutOfRangeException", "Index and count must refer to a location within the buffer.");
    // Unsigned, so that bytes from 0x80 up are not sign-extended when widened to char16_t.
    const unsigned char* data = reinterpret_cast<const unsigned char*>(ArrayElements(bytes)) + index;
    switch (m_CodePage)
    {
    case kUTF8:
        return StringNewLength(reinterpret_cast<const char*>(data), size_t(count));
    case kASCII:
    case kLatin1:
    {
        std::u16string units(size_t(count), u'\0');
        // A Latin-1 byte equals its code point, so it is only widened; ASCII has nothing above
        // 0x7F.
        for (int32_t i = 0; i < count; ++i)
            units[size_t(i)] = m_CodePage == kASCII && data[i] > 0x7F ? u'?' : char16_t(data[i]);
        return StringNewUTF16(units.data(), units.size());
    }
    case kUTF16:
    {
        // An odd last byte is dropped: 5 bytes give 2 units.
        std::u16string units(size_t(count) / 2, u'\0');
        for (size_t i = 0; i < units.size(); ++i)
            units[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
        return StringNewUTF16(units.data(), units.size());
    }
    default:
    {
        const std::string replacement("\xFD\xFF", 2);  // U+FFFD, little endian
        // Naming the byte order keeps iconv from putting a byte order mark in front. Input is
        // skipped one byte at a time, so each byte that cannot be decoded gives one U+FFFD.
        const std::string converted = Convert("UTF-16LE", StringToUTF8(m_Name),
            reinterpret_cast<const char*>(data), size_t(count), replacement, 1);
        return StringNewUTF16(reinterpret_cast<const char16_t*>(converted.data()), converted.size() / 2);
    }
    }
}

namespace
{
constexpr ClassDef DeclareCore(const char* nameSpace, const char* name, const char* parent, uint32_t flags, size_t size)
{
    return DeclareClass(kCorlib, nameSpace, name, parent, flags, size);
}

#define COVANE_TEXT_CLASS(id, ...)              \
    constexpr ClassDef k##id = __VA_ARGS__;     \
    COVANE_REGISTER_CLASS(id, k##id)

// The static entries carry the address of the C++ variable, the same one the getters fill.
constexpr FieldDef kEncodingFields[] = {
    COVANE_FIELD(Encoding, m_CodePage, kFieldPrivate),
    COVANE_FIELD_TYPED(Encoding, m_Name, "System.String", kFieldPrivate),
    FieldDef{"s_UTF8", "System.Text.Encoding", 0, kFieldPrivate | kFieldStatic, &Encoding::s_UTF8, nullptr},
    FieldDef{"s_ASCII", "System.Text.Encoding", 0, kFieldPrivate | kFieldStatic, &Encoding::s_ASCII, nullptr},
    FieldDef{"s_Latin1", "System.Text.Encoding", 0, kFieldPrivate | kFieldStatic, &Encoding::s_Latin1, nullptr},
    FieldDef{"s_Unicode", "System.Text.Encoding", 0, kFieldPrivate | kFieldStatic, &Encoding::s_Unicode, nullptr},
};
// GetStringRange is registered under the name GetString, so scripts see two overloads of it.
constexpr MethodDef kEncodingMethods[] = {
    COVANE_METHOD(Encoding, get_UTF8, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Encoding, get_ASCII, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Encoding, get_Unicode, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Encoding, GetEncoding, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Encoding, get_CodePage, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(Encoding, get_WebName, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(Encoding, GetBytes, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(Encoding, GetString, kMethodPublic | kMethodVirtual),
    COVANE_METHOD_NAMED("GetString", &Encoding::GetStringRange, kMethodPublic | kMethodVirtual),
};
// The derived classes add no fields or methods and share the size of Encoding, which lets Make
// treat an object of any of them as an Encoding. A field added to only one of them would need its
// own size here.
COVANE_TEXT_CLASS(Encoding, With(DeclareCore("System.Text", "Encoding", "System.Object",
    kTypePublic | kTypeAbstract | kTypeSerializable, sizeof(Encoding)), kEncodingFields, kEncodingMethods))
COVANE_TEXT_CLASS(UTF8Encoding, DeclareCore("System.Text", "UTF8Encoding", "System.Text.Encoding",
    kTypePublic | kTypeSerializable, sizeof(Encoding)))
COVANE_TEXT_CLASS(ASCIIEncoding, DeclareCore("System.Text", "ASCIIEncoding", "System.Text.Encoding",
    kTypePublic | kTypeSerializable, sizeof(Encoding)))
COVANE_TEXT_CLASS(Latin1Encoding, DeclareCore("System.Text", "Latin1Encoding", "System.Text.Encoding",
    kTypeSerializable, sizeof(Encoding)))
// A character set that iconv converts, by its name.
COVANE_TEXT_CLASS(CharsetEncoding, DeclareCore("System.Text", "CharsetEncoding", "System.Text.Encoding",
    kTypeSerializable, sizeof(Encoding)))
COVANE_TEXT_CLASS(UnicodeEncoding, DeclareCore("System.Text", "UnicodeEncoding", "System.Text.Encoding",
    kTypePublic | kTypeSerializable, sizeof(Encoding)))
}
}
