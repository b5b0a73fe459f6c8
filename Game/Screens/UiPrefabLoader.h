#pragma once

#include "Game/GameAssembly.h"

struct ObjectiveLevel;
struct UILocalize;
struct UITexture;

// What the screens' loaded elements fetch on demand: a localisation key
// and a material, each chosen by its index. The lists are the objective
// level's on the same object: the loader is the face the loaded elements
// see, the level keeps the data and the rules for applying it.
struct UiPrefabLoader : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UiPrefabLoader";
    static constexpr const char* kNoLevelError = "UiPrefabLoader: no objective level on ";

    // The level's slot key at `index`, through ObjectiveLevel::LocalizeLabel.
    void LoadLocalized(UILocalize* localize, int32_t index);
    // The level's slot material at `index`, through ObjectiveLevel::ApplyMaterialAt.
    void LoadTexture(UITexture* widget, int32_t index);

private:
    // The level beside the loader; a missing one is logged.
    ObjectiveLevel* Level();
};
