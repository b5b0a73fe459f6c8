/*
 * Gives script code string splitting, decimal integer parsing, and file and path operations on the
 * host's file system. Texts arrive as UTF-16 script strings; the parser works on a plain view of
 * their units, and the file functions convert a path to UTF-8 before asking the host through stat.
 * Input that cannot be handled is reported by raising the matching script exception through
 * RaiseNew, while the query functions answer false instead.
 */
#include "Platform/ScriptRuntime/BaseLibraryText.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"

namespace covane
{
namespace
{
// The set is spelled out, so the host's locale has no influence on what counts as white space.
bool IsWhiteSpace(char16_t unit)
{
    return unit == u' ' || (unit >= u'\t' && unit <= u'\r') || unit == 0x85 || unit == 0xA0 || unit == 0x2028 ||
        unit == 0x2029 || unit == 0x3000 || (unit >= 0x2000 && unit <= 0x200A);
}

// The length test comes first, so the comparison cannot read past the end of the text.
bool MatchesAt(const String* s, int32_t at, const String* separator)
{
    const int32_t length = StringLength(separator);
    if (length == 0 || at + length > StringLength(s))
        return false;
    return std::u16string_view(StringChars(s) + at, static_cast<size_t>(length)) ==
        std::u16string_view(StringChars(separator), static_cast<size_t>(length));
}

Class* StringClass()
{
    static Class* klass = ClassFromFullName("System.String");
    return klass;
}
}

Array* StringSplitRemovingEmpty(const String* s, Array* separators)
{
    std::vector<String*> pieces;
    const int32_t length = StringLength(s);
    const size_t separatorCount = ArrayLength(separators);
    int32_t pieceStart = 0;
    // Called with the end of the running piece; adjacent separators give end == pieceStart and add
    // nothing.
    const auto cut = [&](int32_t end) {
        if (end > pieceStart)
            pieces.push_back(StringNewUTF16(StringChars(s) + pieceStart, static_cast<size_t>(end - pieceStart)));
    };
    for (int32_t at = 0; at < length;)
    {
        int32_t matched = 0;
        for (size_t i = 0; i < separatorCount && matched == 0; ++i)
        {
            const auto* separator = static_cast<const String*>(ArrayGetObject(separators, i));
            if (MatchesAt(s, at, separator))
                matched = separator->m_Length;
        }
        if (matched == 0)
        {
            ++at;
            continue;
        }
        // With "a,,b" and ",": cut(1) stores "a", cut(2) finds an empty piece, and the cut at
        // length 4 after the loop stores "b".
        cut(at);
        at += matched;
        pieceStart = at;
    }
    cut(length);
    Array* result = ArrayNew(StringClass(), static_cast<int64_t>(pieces.size()));
    for (size_t i = 0; i < pieces.size(); ++i)
        ArraySetObject(result, i, pieces[i]);
    return result;
}

int32_t Int32Parse(std::u16string_view units)
{
    size_t at = 0;
    size_t end = units.size();
    while (at < end && IsWhiteSpace(units[at]))
        ++at;
    while (end > at && IsWhiteSpace(units[end - 1]))
        --end;
    bool negative = false;
    if (at < end && (units[at] == u'-' || units[at] == u'+'))
        negative = units[at++] == u'-';
    // Catches empty text, pure white space and a lone sign before the digit loop, which would
    // otherwise return 0 for them.
    if (at == end)
        RaiseNew("System", "FormatException", kFormatErrorText);
    int64_t value = 0;
    bool overflow = false;
    for (; at < end; ++at)
    {
        if (units[at] < u'0' || units[at] > u'9')
            RaiseNew("System", "FormatException", kFormatErrorText);
        // Digits past the range are still checked for their format first.
        if (!overflow)
        {
            value = value * 10 + (units[at] - u'0');
            // The limit is one above the largest positive value, because "-2147483648" is valid;
            // the positive form is refused after the sign is applied. Stopping here also keeps the
            // 64-bit value from overflowing on long digit runs.
            overflow = value > 2147483648LL;
        }
    }
    if (negative)
        value = -value;
    if (overflow || value > 2147483647LL)
        RaiseNew("System", "OverflowException", kInt32OverflowText);
    return static_cast<int32_t>(value);
}

int32_t Int32Parse(const String* s)
{
    if (s == nullptr)
        return 0;
    return Int32Parse(std::u16string_view(StringChars(s), static_cast<size_t>(StringLength(s))));
}

bool FileExists(const String* path)
{
    if (StringLength(path) == 0)
        return false;
    struct stat info{};
    // stat follows symbolic links, so a link to a regular file counts as existing.
    return ::stat(StringToUTF8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int64_t FileLength(const String* path)
{
    struct stat info{};
    const std::string name = StringToUTF8(path);
    if (StringLength(path) == 0 || ::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        RaiseNew("System.IO", "FileNotFoundException", ("Could not find file \"" + name + "\"").c_str());
    return static_cast<int64_t>(info.st_size);
}

bool PathIsRooted(const String* path)
{
    return StringLength(path) > 0 && StringChars(path)[0] == u'/';
}

String* PathCombine(const String* first, const String* second)
{
    if (first == nullptr || second == nullptr)
        RaiseNew("System", "ArgumentNullException", first == nullptr ? "Value cannot be null.\nParameter name: path1"
                                                                      : "Value cannot be null.\nParameter name: path2");
    if (StringLength(second) == 0)
        return const_cast<String*>(first);
    // Both shortcuts return the caller's own string object, not a copy.
    if (StringLength(first) == 0 || PathIsRooted(second))
        return const_cast<String*>(second);
    std::u16string joined(StringChars(first), static_cast<size_t>(StringLength(first)));
    // back() is valid because an empty first path has already returned.
    if (joined.back() != u'/')
        joined += u'/';
    joined.append(StringChars(second), static_cast<size_t>(StringLength(second)));
    return StringNewUTF16(joined.data(), joined.size());
}
}
