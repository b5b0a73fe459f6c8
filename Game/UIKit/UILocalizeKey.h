#pragma once

#include "Game/GameAssembly.h"

struct Localization;

// A text that replaces the dictionary's for one country and language.
struct UILocalizeKey : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UILocalizeKey";

    covane::String* languageCode;
    covane::String* country;
    covane::String* value;

    void Construct();
    // `value` when the localisation's country and language code both match
    // (case ignored); null otherwise, and when the localisation is gone.
    covane::String* GetValue(Localization* localization);
};
