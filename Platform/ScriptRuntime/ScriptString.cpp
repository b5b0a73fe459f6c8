/*
 * Makes, converts and compares managed strings. UTF-8 input is turned into UTF-16 units first, and
 * StringNewUTF16 then copies the units into an object from AllocateString, whose refusal travels
 * back to the caller as null. Lowering and the comparisons that ignore case share one mapping,
 * LowerUnit, so they agree on which letters are the same.
 */
#include "Platform/ScriptRuntime/ScriptString.h"

#include <cstddef>
#include <cstring>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Platform/ScriptRuntime/UnicodeConversion.h"
#include "Runtime/Core/UnicodeConversion.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"

namespace covane
{
namespace detail
{
Object* AllocateObject(Class* klass, size_t size, bool hasReferences);
}

namespace
{
constexpr size_t kCharsOffset = offsetof(String, m_Chars);
// Keeps a length well inside int32_t, so the cast to m_Length is exact and the sum of two lengths
// still fits in 32 bits.
constexpr size_t kMaxLength = 0x3FFFFFFF;

Class* StringClass()
{
    static Class* klass = ClassFromFullName("System.String");
    return klass;
}

String* AllocateString(size_t length)
{
    if (!CheckCallAllowed("string creation"))
        return nullptr;
    if (length > kMaxLength)
    {
        LogError("Script string creation refused: text too long");
        return nullptr;
    }
    // The size counts from the offset of m_Chars, not from sizeof(String), and adds one unit for
    // the terminator: "abc" takes 20 + 4 * 2 = 28 bytes. The units are plain data, hence no
    // references for the collector to follow.
    String* s = static_cast<String*>(
        detail::AllocateObject(StringClass(), kCharsOffset + (length + 1) * sizeof(char16_t), false));
    if (s != nullptr)
        s->m_Length = static_cast<int32_t>(length);
    return s;
}
}

String* StringNew(const char* utf8)
{
    return utf8 != nullptr ? StringNewLength(utf8, std::strlen(utf8)) : nullptr;
}

String* StringNewLength(const char* utf8, size_t byteCount)
{
    if (utf8 == nullptr)
        return nullptr;
    // Short texts convert on the stack; a conversion writes at most one unit per byte.
    char16_t local[256];
    // The threshold counts bytes, not characters: 256 bytes give at most 256 units, which just
    // fill the local array.
    char16_t* units = byteCount <= 256 ? local
        : static_cast<char16_t*>(KEMRA_MALLOC(kMemTempAlloc, byteCount * sizeof(char16_t)));
    size_t count = ConvertUTF8ToUTF16Replacing(utf8, byteCount, units);
    String* s = StringNewUTF16(units, count);
    if (units != local)
        KEMRA_FREE(kMemTempAlloc, units);
    return s;
}

String* StringNewUTF16(const char16_t* units, size_t count)
{
    String* s = AllocateString(count);
    // An empty string may come with null `units`, which memcpy must not be given even for zero
    // bytes.
    if (s != nullptr && count > 0)
        std::memcpy(s->m_Chars, units, count * sizeof(char16_t));
    return s;
}

size_t StringToUTF8Buffer(const String* s, char* out)
{
    return s != nullptr
        ? ::ConvertUTF16ToUTF8(reinterpret_cast<const uint16_t*>(s->m_Chars), static_cast<size_t>(s->m_Length), out)
        : 0;
}

std::string StringToUTF8(const String* s)
{
    if (s == nullptr || s->m_Length == 0)
        return std::string();
    const size_t length = static_cast<size_t>(s->m_Length);
    // ASCII (keys, names) narrows unit by unit straight into the text, which
    // a short one holds in place: no buffer between and no second copy.
    std::string text(length, '\0');
    char16_t units = 0;
    for (size_t i = 0; i < length; ++i)
    {
        // Gathers the bits of all units, so one test after the loop tells whether any of them was
        // 0x80 or above.
        units |= s->m_Chars[i];
        text[i] = static_cast<char>(s->m_Chars[i]);
    }
    if (units < 0x80)
        return text;
    // Not ASCII: the narrowed text is discarded and converted again. Three bytes per unit is the
    // upper bound, and the second resize cuts the text to the bytes written.
    text.resize(length * 3);
    text.resize(StringToUTF8Buffer(s, text.data()));
    return text;
}

bool StringEquals(const String* a, const String* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr || a->m_Length != b->m_Length)
        return false;
    return std::memcmp(a->m_Chars, b->m_Chars, static_cast<size_t>(a->m_Length) * sizeof(char16_t)) == 0;
}

int32_t StringGetHashCode(const String* s)
{
    // Unsigned arithmetic wraps on overflow, where signed would be undefined; (h << 5) - h is 31
    // h. For "ab": 97 * 31 + 98 = 3105.
    uint32_t hash = 0;
    for (int32_t i = 0; i < StringLength(s); ++i)
        hash = (hash << 5) - hash + s->m_Chars[i];
    return static_cast<int32_t>(hash);
}

namespace
{
char16_t LowerUnit(char16_t unit)
{
    // 0x00D7, the multiplication sign, lies among the Latin-1 capitals but has no small form. The
    // second Cyrillic block is 0x50 away from its small letters, so 0x0401 becomes 0x0451.
    if ((unit >= u'A' && unit <= u'Z') || (unit >= 0x00C0 && unit <= 0x00DE && unit != 0x00D7)
        || (unit >= 0x0410 && unit <= 0x042F))
        return static_cast<char16_t>(unit + 0x20);
    if (unit >= 0x0400 && unit <= 0x040F)
        return static_cast<char16_t>(unit + 0x50);
    return unit;
}
}

char16_t StringFoldCase(char16_t unit)
{
    return LowerUnit(unit);
}

bool StringEqualsIgnoreCase(const String* a, const String* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr || a->m_Length != b->m_Length)
        return false;
    for (int32_t i = 0; i < a->m_Length; ++i)
        if (LowerUnit(a->m_Chars[i]) != LowerUnit(b->m_Chars[i]))
            return false;
    return true;
}

String* StringToLower(const String* s)
{
    if (s == nullptr)
        return nullptr;
    String* lower = StringNewUTF16(s->m_Chars, static_cast<size_t>(s->m_Length));
    if (lower == nullptr)
        return nullptr;
    // Editing in place is fine because the copy has not been handed out yet, and one unit maps to
    // one unit, so the length stays.
    for (int32_t i = 0; i < lower->m_Length; ++i)
        lower->m_Chars[i] = LowerUnit(lower->m_Chars[i]);
    return lower;
}

bool StringContains(const String* s, const String* value)
{
    if (value == nullptr)
        RaiseNew("System", "ArgumentNullException", "Value cannot be null.\nParameter name: value");
    const int32_t length = StringLength(s);
    const int32_t wanted = value->m_Length;
    // With 5 units searched for 2, the starts tried are 0 to 3. A value longer than the text skips
    // the loop.
    for (int32_t start = 0; start + wanted <= length; ++start)
        if (std::memcmp(s->m_Chars + start, value->m_Chars, static_cast<size_t>(wanted) * sizeof(char16_t)) == 0)
            return true;
    return false;
}

int32_t StringCompareInvariant(const String* a, const String* b)
{
    if (a == b)
        return 0;
    if (a == nullptr)
        return -1;
    if (b == nullptr)
        return 1;
    const int32_t common = a->m_Length < b->m_Length ? a->m_Length : b->m_Length;
    for (int32_t i = 0; i < common; ++i)
    {
        const char16_t x = LowerUnit(a->m_Chars[i]), y = LowerUnit(b->m_Chars[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // Length is weighed before case, so "AB" sorts before "abc" although its capitals would lose
    // the tie-break below.
    if (a->m_Length != b->m_Length)
        return a->m_Length < b->m_Length ? -1 : 1;
    // Here the texts have equal length and differ at most in case, so at a differing unit exactly
    // one side is the small letter: "ab" against "aB" gives -1.
    for (int32_t i = 0; i < common; ++i)
    {
        const char16_t x = a->m_Chars[i], y = b->m_Chars[i];
        if (x == y)
            continue;
        // The small letter sorts first.
        const bool xSmall = LowerUnit(x) == x;
        return xSmall ? -1 : 1;
    }
    return 0;
}
}
