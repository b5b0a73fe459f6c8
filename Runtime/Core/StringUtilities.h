#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/STLAllocator.h"

// Lasting text: the heap buffer is charged to "String".
typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemString>> EngineString;
// Text that lives within a call: charged to "TempAlloc".
typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemTempAlloc>> TempString;
// The parts produced by the split functions.
typedef std::vector<EngineString, stl_allocator<EngineString, kMemString>> EngineStringArray;

// True when `text` starts with `prefix` (ends with `suffix`); the empty one
// always matches.
bool StringBeginsWith(std::string_view text, std::string_view prefix);
bool StringEndsWith(std::string_view text, std::string_view suffix);
// False when the text is shorter than the suffix. StrIEndsWith folds ASCII case.
bool StrEndsWith(const char* text, size_t length, const char* suffix, size_t suffixLength);
bool StrIEndsWith(const char* text, size_t length, const char* suffix, size_t suffixLength);

// Byte comparison: the difference of the first differing bytes, taken unsigned.
int StrCmp(const char* a, const char* b);
// The same after folding 'A'-'Z' to lower case; no other byte folds.
int StrICmp(const char* a, const char* b);

// first + separator + second; the separator only when both parts are non-empty.
TempString JoinStrings(std::string_view first, std::string_view separator, std::string_view second);
EngineString ConcatCStrings(const char* a, const char* b);
EngineString ConcatStringAndCString(std::string_view text, const char* b);

// `text` without leading and trailing characters from `characters`.
EngineString Trim(std::string_view text, std::string_view characters = " \t");

// Appends the parts between separators to `out`, empty parts skipped. With
// `maxParts` >= 2 the text after the (maxParts - 1)th part's separator is the
// last part, unchanged; 1 gives the whole text; 0 or less means no limit.
void SplitStringAt(std::string_view text, char separator, EngineStringArray& out, int maxParts = 0);
// The parts between separators, empty parts skipped.
EngineStringArray SplitString(const char* characters, size_t length, char separator);

int StringToInt(const char* text);
EngineString IntToString(int value);

// Optional sign, digits, optionally '.' and digits; no exponent, no leading
// blanks. Stores the number of characters used (a bare '.' counts) in `consumed`.
float ParseFloatSimple(const char* text, int* consumed = nullptr);

// printf formatting through a 10240-byte buffer: longer results keep their
// first 10239 characters.
EngineString FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
EngineString VFormatString(const char* format, va_list args);
TempString FormatTempString(const char* format, ...) __attribute__((format(printf, 1, 2)));
TempString VFormatTempString(const char* format, va_list args);

// The value of one hexadecimal digit (either case), or -1.
int HexDigitValue(char c);

// `count` bytes from pairs of hexadecimal digits (either case). Stops at the
// text's NUL or at the first pair that is not two hexadecimal digits; answers
// the number of bytes written.
size_t HexToBytes(const char* text, size_t count, uint8_t* out);
// Two lowercase digits per byte, high nibble first: writes 2 * count characters
// (no NUL) to `out`.
void BytesToHex(const uint8_t* bytes, size_t count, char* out);
EngineString BytesToHexString(const void* bytes, size_t count);

// Packs "major.minor.patch<release letter><build>" (e.g. "2.6.1r3") into a
// number that orders like the versions; "" gives 0.
uint32_t VersionToNumber(const char* text);

// A copy with 'A'-'Z' turned into 'a'-'z'; every other byte is kept.
EngineString ToLowerString(std::string_view text);

inline char ToLowerASCII(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Lowers 'A'-'Z' in place; every other byte is kept.
inline void ToLowerInPlace(EngineString& text)
{
    for (char& c : text)
        c = ToLowerASCII(c);
}

// A version text ("5.3.4f1": major, minor and patch numbers separated by
// points, an optional letter a, b, f or p and a number) packed so that the
// numbers compare in version order: major in the top 8 bits, then minor and
// patch in 4 bits each, the letter's rank in 4 and its number in 12. Fields
// too large for their bits are clamped; no letter ranks as f. The second
// argument is not used.
uint32_t ParseVersionNumbers(const char* version, void* unused = nullptr);
