#pragma once

#include <cstddef>

#include "Platform/Foundation/NSURLRequest.h"

// The platform's mutable string dictionary, as the shell's web connections
// take request headers.
NSHTTPHeaderFields NewPlatformDictionary(size_t capacity);
// Sets `value` for `key` (replacing a field of the same name in any letter
// case); null texts count as empty.
void SetPlatformDictionaryString(NSHTTPHeaderFields& dictionary, const char* key, const char* value);
