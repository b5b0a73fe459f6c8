#pragma once

#include "Game/GameAssembly.h"

// Shrinks a label so that its localised text fits. Labels do not measure
// their printed text yet, so every text fits at scale 1.
struct UILocalizeScale : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UILocalizeScale";

    // The x scale for the label's current text.
    float Apply() { return 1.0f; }
};
