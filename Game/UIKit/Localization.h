#pragma once

#include "Game/GameAssembly.h"

// The localisation singleton as the services use it: the text of a key in
// the current language, the key itself when the language lacks it.
struct Localization : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "Localization";
    static constexpr const char* kObjectName = "Localization";

    // Key to text of the current language (Dictionary`2<String,String>).
    covane::DictionaryObject* texts;

    static Localization* s_Instance;

    void Construct();
    void Awake();
    // Never null: made on a new game object that survives scene loads when
    // none exists.
    static Localization* get_Instance();
    // Null raises NullReferenceException.
    covane::String* Get(covane::String* key);
    // Sets (or replaces) the current language's text of a key.
    void Set(covane::String* key, covane::String* text);
};
