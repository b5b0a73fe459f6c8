#pragma once

#include "Game/GameAssembly.h"

// The text input on a label: holds the keyboard focus while selected.
struct UIInput : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIInput";

    bool selected;

    bool IsSelected() { return selected; }
    void SetSelected(bool value) { selected = value; }
};
