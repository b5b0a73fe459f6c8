#pragma once

#include <string>

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/TextAsset.h"

// The game's fixed texts and settings, key = value lines of a text asset.
// A key's text prefers the localisation table when one exists.
struct ConfigTable : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ConfigTable";
    static constexpr const char* kMissingPrefix = "Config key \"";
    static constexpr const char* kMissingSuffix = "\" is not in the configuration table";

    KemraEngine::Ref<KemraEngine::TextAsset> textAsset;
    covane::DictionaryObject* table;  // Dictionary`2<String,String>

    static ConfigTable* Instance;

    void Construct();
    void Awake();
    void Load();
    // The localised text when the localisation exists; else the table's
    // value. Before any table (and for a missing key, after its error) the
    // key itself, so that screens still show something readable.
    static covane::String* GetText(covane::String* key);

    // Lines split at every "=" into exactly two parts, trimmed, the
    // carriage-return leftovers removed; the first of a repeated key holds.
    static void ParseInto(covane::DictionaryObject* table, const std::string& text);
};
