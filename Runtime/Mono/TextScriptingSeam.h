#pragma once

#include "Runtime/Objects/ScriptingTypes.h"

// Installs (and removes) what text asks of scripting: telling a font's
// script object that its glyph texture was rebuilt. Part of scripting's
// start-up and clean-up.
void InstallTextScriptingSeam();
void RemoveTextScriptingSeam();

// The script classes text uses, looked up once in "KemraEngine.dll" under
// "KemraEngine": Font, TextGenerator, UICharInfo, UILineInfo and UIVertex,
// each quietly (absent ones stay null), and Font.InvokeTextureRebuilt_Internal,
// whose absence is logged. Created on first use with the label
// "ScriptManager"; freed by the scripting class-lookup release callbacks.
//
// Thread safety: main thread.
struct TextScriptClasses
{
    ScriptingClassPtr font = nullptr;
    ScriptingClassPtr textGenerator = nullptr;
    ScriptingClassPtr uiCharInfo = nullptr;
    ScriptingClassPtr uiLineInfo = nullptr;
    ScriptingClassPtr uiVertex = nullptr;
    ScriptingMethod invokeTextureRebuilt;
};

TextScriptClasses& GetTextScriptClasses();
// Frees them (as the release pass does); the next use looks them up again.
void ReleaseTextScriptClasses();
