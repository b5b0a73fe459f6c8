#pragma once

#include <cstddef>
#include <string>

// The platform's small services other engine code calls by function.
// Thread safety: any thread.

// 0 not reachable, 1 through the carrier's data network, 2 through the local
// network.
int GetInternetReachability();
// The shell's device generation number.
int GetDeviceGenerationIOS();
// The system language value of a language code: the whole code, else its
// first two characters, else 42.
int LookupSystemLanguage(const char* code);
// Of the shell's preferred language, computed once and kept (42 when the
// shell has none).
int GetSystemLanguage();
// SHA-1 of the bytes as 40 lower-case hexadecimal digits.
std::string ComputeSHA1HexDigest(const void* bytes, size_t length);
