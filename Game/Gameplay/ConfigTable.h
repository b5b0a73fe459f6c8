#pragma once

#include "Game/GameAssembly.h"

// The game's configuration texts. Until the table is loaded, a key's text is
// its localised text (the key itself when the language lacks it).
struct ConfigTable : covane::Object
{
    static constexpr const char* kScriptTypeName = "ConfigTable";

    static covane::String* GetText(covane::String* key);
};
