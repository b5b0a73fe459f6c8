#pragma once

#include <cstdint>

#include "Runtime/Core/LinkedList.h"
#include "Runtime/Objects/ScriptingTypes.h"

class BehaviourGUIState;
class Object;

// What behaviours ask of the immediate-mode GUI module. Published with
// SetIIMGUI when the module is created; without it no OnGUI runs.
class IIMGUI
{
public:
    // Runs a behaviour's OnGUI for the current event of `display` and
    // answers whether the event was used. `layoutType` 1 when the behaviour
    // lays out automatically; `skinMode` selects nothing (one skin).
    virtual bool DoGUI(int display, BehaviourGUIState& state, int layoutType, int skinMode,
        const ScriptingMethod& onGUI, int32_t behaviourInstanceID) = 0;
    // Adds a behaviour's OnGUI list node to the list the GUI walks.
    virtual void AddGUIScript(ListNode<Object>& node) = 0;
    // The script class KemraEngine.GUIStyle, whose fields script
    // serialization moves as GUI styles; null until the module reports one.
    virtual ScriptingClassPtr GetGUIStyleClass() { return nullptr; }
    virtual ~IIMGUI() {}
    // The displays (bit 1 << display) a behaviour of this script class draws on.
    virtual int GetGUITargetDisplays(ScriptingClassPtr scriptClass) = 0;
};
