#pragma once

#include <cstdint>

#include "Runtime/Objects/ScriptingTypes.h"

class BehaviourGUIState;
class GUIStyle;
class Object;

// What the GUI asks of scripting, which lives above the modules: the script
// members of the GUI's script side it calls by name, and the behaviours'
// OnGUI. Scripting installs it at its start-up; a null member (or no table)
// makes its calls do nothing.
//
// Thread safety: installed on the main thread; called on the main thread.
struct IMGUIScriptingHooks
{
    // Event.Internal_MakeMasterEventCurrent(display).
    void (*makeMasterEventCurrent)(int display);
    // GUIUtility.BeginGUI(skinMode, instanceID, useLayout).
    void (*beginGUI)(int skinMode, int32_t instanceID, int useLayout);
    // GUIUtility.EndGUI(useLayout).
    void (*endGUI)(int useLayout);
    // GUIUtility.EndGUIFromException(exception): true for the GUI's own exit signal.
    bool (*endGUIFromException)(ScriptingObjectPtr exception);
    // Runs `onGUI` on the script object of behaviour `instanceID`; the
    // exception it threw, or null.
    ScriptingObjectPtr (*invokeOnGUI)(const ScriptingMethod& onGUI, int32_t instanceID);
    // Logs a script exception against an object.
    void (*logException)(ScriptingObjectPtr exception, int32_t instanceID);
    // SendMouseEvents.SetMouseMoved().
    void (*setMouseMoved)();

    // The behaviours of the OnGUI list (list nodes hold MonoBehaviours): their
    // OnGUI for one event (answering whether it used it), their layout flag,
    // their display mask and their GUI state (made on demand).
    bool (*doBehaviourGUI)(Object& behaviour, int layoutType, int skinMode, int display);
    bool (*usesGUILayout)(Object& behaviour);
    int (*targetDisplays)(Object& behaviour);

    // GUI.CallWindowDelegate(function, id, skin, forceRect, width, height, style)
    // with the objects of those handles; the exception, or null.
    ScriptingObjectPtr (*callWindowDelegate)(ScriptingGCHandle function, int id, ScriptingGCHandle skin,
        int forceRect, float width, float height, ScriptingGCHandle style);
    // GUITargetAttribute.GetGUITargetAttrValue(type of class, "OnGUI"): the
    // display mask, or -1 (also when it threw or is missing).
    int (*getTargetAttrValue)(ScriptingClassPtr scriptClass);
    // The script class GUIStyle, or null.
    ScriptingClassPtr (*getStyleClass)();
    // The native style behind a strong handle to a script GUIStyle, or null.
    GUIStyle* (*resolveStyle)(ScriptingGCHandle style);
    // Releases a strong handle.
    void (*releaseHandle)(ScriptingGCHandle handle);
};

void SetIMGUIScriptingHooks(const IMGUIScriptingHooks* hooks);
// An all-null table when none is installed.
const IMGUIScriptingHooks& GetIMGUIScriptingHooks();
