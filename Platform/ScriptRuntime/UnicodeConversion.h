#pragma once

#include <cstddef>
#include <cstdint>

// The runtime's UTF-8 and UTF-16 conversions (its own replacement rules;
// the engine's text conversion keeps its own).
namespace covane
{
// UTF-8 to UTF-16 with surrogate pairs above U+FFFF. Each illegal byte, and
// each truncated or otherwise invalid sequence (its longest valid prefix),
// becomes one U+FFFD; reading never goes past `byteCount`. `out` must hold
// `byteCount` units (the most a conversion can write). Answers the units written.
size_t ConvertUTF8ToUTF16Replacing(const char* utf8, size_t byteCount, char16_t* out);

// UTF-16 to UTF-8: a high surrogate followed by a low one is one code
// point; an unpaired surrogate is encoded as it is (3 bytes). `out` must
// hold 3 bytes per unit. Answers the bytes written.
size_t ConvertUTF16ToUTF8(const char16_t* utf16, size_t unitCount, char* out);
}
