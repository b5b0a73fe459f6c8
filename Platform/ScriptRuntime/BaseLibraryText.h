#pragma once

#include <cstdint>
#include <string_view>

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptString.h"

// The base library's text operations that script code takes by role:
// splitting at separator texts, decimal integer parsing, and the file and
// path members (existence, length, combination) on the host's file system.
namespace covane
{
// String.Split(string[], StringSplitOptions.RemoveEmptyEntries): `s` cut at
// every occurrence of any separator (at each position the first separator
// of the array that matches wins; empty separators never match), the empty
// pieces dropped. A new System.String[]; an empty or null text has no pieces.
Array* StringSplitRemovingEmpty(const String* s, Array* separators);

// Int32.Parse of a decimal text: white space around it and one leading sign
// allowed. Anything else raises FormatException, a value outside the 32-bit
// range OverflowException. Null gives 0, as the conversion of a null text does.
int32_t Int32Parse(const String* s);
int32_t Int32Parse(std::u16string_view units);

constexpr const char* kFormatErrorText = "Input string was not in a correct format.";
constexpr const char* kInt32OverflowText = "Value was either too large or too small for an Int32.";

// File.Exists: true for an existing regular file; false for a directory, a
// missing file, a null or empty path.
bool FileExists(const String* path);
// FileInfo.Length: the size in bytes; a missing file raises FileNotFoundException.
int64_t FileLength(const String* path);
// Path.Combine: an empty first path gives the second, a rooted second path
// replaces the first, otherwise one separator joins them unless the first
// ends with one. A null path raises ArgumentNullException.
String* PathCombine(const String* first, const String* second);
bool PathIsRooted(const String* path);
}
