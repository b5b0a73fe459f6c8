#pragma once

#include "Game/GameAssembly.h"

// The panel of a screen: draws its widgets. Screens switch it on and off and
// set its static-widgets flag once an animation has ended (while set, the
// panel skips its per-frame check of its widgets for changes).
struct UIPanel : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIPanel";

    bool widgetsAreStatic;
};
