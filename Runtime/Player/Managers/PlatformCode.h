#pragma once

#include <cstdint>

#include "Runtime/Core/StringUtilities.h"

// The run-time platform's code: always 8, the phone player.
int32_t GetRuntimePlatform();
// The ISO 639-1 code of a system-language value (0-39); "" for any other.
void GetSystemLanguageCode(EngineString& out, int32_t language);
