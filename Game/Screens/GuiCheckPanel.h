#pragma once

#include "Game/GameAssembly.h"

// The GUI check's panel: a button and a label drawn in OnGUI through the GUI
// module each frame; a click on the button logs "gui-check: pressed N" and
// the label counts the presses.
struct GuiCheckPanel : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "GuiCheckPanel";

    int32_t presses;

    void OnGUI();
};
