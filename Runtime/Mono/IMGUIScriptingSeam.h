#pragma once

#include "Runtime/Objects/ScriptingTypes.h"

// Installs (and removes) what the immediate-mode GUI asks of scripting: the
// GUI's script members it calls by name and the behaviours' OnGUI. Part of
// scripting's start-up and clean-up.
void InstallIMGUIScriptingSeam();
void RemoveIMGUIScriptingSeam();

// Clears the GUI's script statics that keep an object owning a native record
// (the master event and the event current through it, the empty style, the
// skin's error style, the plain default skin and its styles). Once the engine
// objects are gone nothing else reaches them, so scripting's shutdown
// collection finalises them and frees their records; the GUI makes them anew
// at the next start. Absent classes or fields are passed over.
void ReleaseIMGUIScriptStatics();

// The GUI's script members, looked up once in "KemraEngine.dll" under
// "KemraEngine" (label "ScriptManager"; freed by the scripting class-lookup
// release callbacks). Absent members stay null and their calls do nothing;
// they are looked up quietly, since the script side may not carry them.
struct IMGUIScriptMembers
{
    ScriptingMethod makeMasterEventCurrent;
    ScriptingMethod callWindowDelegate;
    ScriptingClassPtr skinClass = nullptr;
    ScriptingClassPtr styleClass = nullptr;
    ScriptingMethod getTargetAttrValue;
    ScriptingMethod endGUIFromException;
    ScriptingMethod beginGUI;
    ScriptingMethod endGUI;
    ScriptingClassPtr sliderStateClass = nullptr;
};

IMGUIScriptMembers& GetIMGUIScriptMembers();
void ReleaseIMGUIScriptMembers();
