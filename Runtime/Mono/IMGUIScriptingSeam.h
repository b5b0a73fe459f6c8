#pragma once

#include "Runtime/Objects/ScriptingTypes.h"

// Installs (and removes) what the immediate-mode GUI asks of scripting: the
// GUI's script members it calls by name and the behaviours' OnGUI. Part of
// scripting's start-up and clean-up.
void InstallIMGUIScriptingSeam();
void RemoveIMGUIScriptingSeam();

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

// The fixed label and button of the script side's GUI class, drawn through
// the GUI module with the looks they have until scripts carry a skin: a
// white button with dark text (black with white text while held) and a label
// of white text. Outside a behaviour's OnGUI pass both do nothing; the
// button answers whether it was clicked.
bool InScriptGUIPass();
void DoScriptGUILabel(float x, float y, float width, float height, const char* utf8);
bool DoScriptGUIButton(float x, float y, float width, float height, const char* utf8);
