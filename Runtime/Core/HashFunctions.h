#pragma once

#include <cstdint>

// The engine's string hash for lookup tables: FNV-1a over the bytes of a
// NUL-terminated string (taken as unsigned), then a final mix that spreads the
// low bits. Not for untrusted keys.
uint32_t HashStringFNV(const char* string);
