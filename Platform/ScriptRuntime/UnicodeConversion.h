#pragma once

#include <cstddef>
#include <cstdint>

// The runtime's UTF-8 to UTF-16 conversion (its own replacement rules; the
// engine's text conversion keeps its own). The other direction is the
// engine's ConvertUTF16ToUTF8 (Runtime/Core/UnicodeConversion.h).
namespace covane
{
// UTF-8 to UTF-16 with surrogate pairs above U+FFFF. Each illegal byte, and
// each truncated or otherwise invalid sequence (its longest valid prefix),
// becomes one U+FFFD; reading never goes past `byteCount`. `out` must hold
// `byteCount` units (the most a conversion can write). Answers the units written.
size_t ConvertUTF8ToUTF16Replacing(const char* utf8, size_t byteCount, char16_t* out);
}
