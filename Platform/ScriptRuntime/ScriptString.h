#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/ScriptRuntime/ScriptObject.h"

// Managed strings: UTF-16 code units with a length (and a terminating 0
// unit after them, not counted).
namespace covane
{
struct String : Object
{
    int32_t m_Length;
    char16_t m_Chars[1];
    static constexpr const char* kScriptTypeName = "System.String";
};

// From UTF-8 (ConvertUTF8ToUTF16Replacing's rules). Null for null text, or
// when the call is refused (see CheckCallAllowed).
String* StringNew(const char* utf8);
String* StringNewLength(const char* utf8, size_t byteCount);
String* StringNewUTF16(const char16_t* units, size_t count);

inline int32_t StringLength(const String* s) { return s != nullptr ? s->m_Length : 0; }
inline const char16_t* StringChars(const String* s) { return s != nullptr ? s->m_Chars : u""; }
// UTF-8 text of the string; "" for null. Surrogates as ConvertUTF16ToUTF8 writes them.
std::string StringToUTF8(const String* s);
// Writes into `out` (3 bytes per unit at most, no terminator); answers the byte count.
size_t StringToUTF8Buffer(const String* s, char* out);
bool StringEquals(const String* a, const String* b);
// System.String.GetHashCode: ordinal, over the UTF-16 units (h = 31 h + unit,
// in 32 bits); equal strings hash alike. 0 for null and for "".
int32_t StringGetHashCode(const String* s);
// One unit as ordinal case-ignoring comparison sees it: the letters that
// StringToLower maps, folded to their small forms.
char16_t StringFoldCase(char16_t unit);
bool StringEqualsIgnoreCase(const String* a, const String* b);

// System.String.ToLower in the invariant form: Basic Latin, Latin-1 and the
// basic Cyrillic capitals map to their small letters, every other unit stays.
// A new string (null for null).
String* StringToLower(const String* s);
// System.String.Contains: ordinal search of `value` in `s`; an empty value is
// always contained. A null value raises ArgumentNullException.
bool StringContains(const String* s, const String* value);
// System.String.Compare in the invariant culture, as names are sorted: the
// units compared without case first (ToLower's mapping), then, between texts
// equal so, the first unit that differs decides, small letter first. Null
// sorts before every string; a prefix before the longer text. Answers < 0,
// 0 or > 0.
int32_t StringCompareInvariant(const String* a, const String* b);
}
