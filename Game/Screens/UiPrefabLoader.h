#pragma once

#include "Game/GameAssembly.h"

struct UILocalize;
struct UITexture;

// What the screens' loaded elements fetch on demand: a localisation key
// and a material, each chosen by its index in the loader's lists.
struct UiPrefabLoader : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UiPrefabLoader";

    // System.String[] each: the keys and the material resource names.
    covane::Array* keys;
    covane::Array* materialNames;

    // Sets the component's key to keys[index] and localises it now; an
    // index past the list is logged and changes nothing.
    void LoadLocalized(UILocalize* localize, int32_t index);
    // Gives the widget a clone of the material resource materialNames[index],
    // destroying its previous material; an index outside the list, an empty
    // entry or a resource that is not a material is logged.
    void LoadTexture(UITexture* widget, int32_t index);
};
