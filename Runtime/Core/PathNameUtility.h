#pragma once

#include <cstddef>
#include <string_view>

#include "Runtime/Core/StringUtilities.h"

// Path strings always use '/' as separator. None of these touches the file system.

// directory + name with exactly one '/' between them; either alone when the other is empty.
EngineString AppendPathName(std::string_view directory, std::string_view name);
// name + "." + extension, or the name when the extension is empty.
EngineString AppendPathNameExtension(std::string_view name, std::string_view extension);
// The text after the last '.', empty when a '/' comes after it or there is none.
EngineString GetPathNameExtension(std::string_view path);
// The path without its extension; unchanged when it has none.
EngineString DeletePathNameExtension(std::string_view path);
// Drops trailing separators, the last component and the separators before it.
// "/" when only the root is left; empty when there is no separator.
EngineString DeleteLastPathNameComponent(std::string_view path, std::string_view separators = "/");
// The text after the last '/', or the whole path.
EngineString GetLastPathNameComponent(std::string_view path);
// The text after the first '/', empty when there is none.
EngineString DeleteFirstPathNameComponent(std::string_view path);
// Drops one leading '/' unless the path is "/" or begins with "//".
EngineString StripLeadingSlash(std::string_view path);
// Drops one trailing '/'; a null text is empty.
EngineString StripTrailingSlash(const char* path);
// Replaces every '\' by '/' in place.
void ConvertBackslashesToSlashes(char* path);
// With mode 1 skips `prefix` when the path begins with it; otherwise skips to
// the end of its first occurrence anywhere (nothing when absent). Then skips
// '/' characters. Answers a pointer into `path`.
const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, int mode);
