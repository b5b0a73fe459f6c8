#pragma once

#include <string_view>

#include "Runtime/Core/StringUtilities.h"

// Joins names that come from outside (data files, archives, peers) below a
// directory of ours. A name is refused, with a logged error and `out`
// unchanged, when it is empty, absolute, begins with "~", names a drive or
// scheme (a ":" before the first separator), holds a NUL byte or a "." or
// ".." component ("/" and "\" both separate, as the virtual file system
// turns one into the other), or when the joined path would be cut to fit an
// entry. What is accepted stays below `directory`.
bool AppendCheckedPathName(std::string_view directory, std::string_view name, EngineString& out);

// The test AppendCheckedPathName applies, without logging: null when the
// name is acceptable, else the reason. Every name that outside data gives
// (serialized files, archives, bundles, the command line, preferences) is
// checked by it.
const char* CheckRelativePathName(std::string_view name);
