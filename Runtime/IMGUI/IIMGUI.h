#pragma once

#include <cstdint>

#include "Runtime/Core/LinkedList.h"
#include "Runtime/Objects/ScriptingTypes.h"

class GUIState;
class Object;

// What behaviours ask of the immediate-mode GUI module. Published with
// SetIIMGUI when the module is created; without it no OnGUI runs.
class IIMGUI
{
public:
    virtual ~IIMGUI() {}

    // Runs a behaviour's OnGUI for one event and answers whether the event was
    // used. `layoutType` says how the behaviour lays out; the two event
    // arguments are the event and its display.
    virtual bool DoGUI(int layoutType, GUIState& state, int eventType, int display, ScriptingMethod* onGUI,
        uint8_t methodData, int32_t behaviourInstanceID) = 0;
    // Adds a behaviour's OnGUI list node to the list the GUI walks.
    virtual void AddGUIBehaviour(ListNode<Object>& node) = 0;
    // The GUI identifier of a script class.
    virtual int GetGUIIdentifier(ScriptingClassPtr scriptClass) = 0;
    // The script class KemraEngine.GUIStyle, whose fields script
    // serialization moves as GUI styles; null until the module reports one.
    virtual ScriptingClassPtr GetGUIStyleClass() { return nullptr; }
};
