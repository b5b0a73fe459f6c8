/*
 * Answers two queries from constants: the platform code, and a language's code looked up by its
 * number.
 */
#include "Runtime/Player/Managers/PlatformCode.h"

namespace
{
constexpr int32_t kPhonePlayer = 8;

// The position is the language value, so order matters: 0 gives "af", 10 gives "en" and 39 gives
// "vi".
const char* const kLanguageCodes[] = {"af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl", "en", "et", "fo", "fi",
    "fr", "de", "el", "he", "hu", "is", "id", "it", "ja", "ko", "lv", "lt", "no", "pl", "pt", "ro", "ru", "hr", "sk", "sl",
    "es", "sv", "th", "tr", "uk", "vi"};
static_assert(sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]) == 40, "one code per system language");
}

int32_t GetRuntimePlatform()
{
    return kPhonePlayer;
}

void GetSystemLanguageCode(EngineString& out, int32_t language)
{
    const bool known = language >= 0 && language < (int32_t)(sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]));
    out = known ? kLanguageCodes[language] : "";
}
