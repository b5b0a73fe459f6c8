#pragma once

#include "Runtime/Objects/ScriptingTypes.h"

// The script methods the audio code calls back, looked up once in
// "KemraEngine.dll" under "KemraEngine": the clip's sample callbacks, the
// audio settings' configuration notification, and the class "WebCamDevice"
// (absent here, and its lookup is silent). Created on first use with the
// label "ScriptManager"; freed, and the pointer cleared, by the scripting
// class-lookup release callbacks when the script domain goes away.
//
// Thread safety: created and released on the main thread.
struct AudioScriptCache
{
    ScriptingMethod invokePCMReaderCallback;
    ScriptingMethod invokePCMSetPositionCallback;
    ScriptingMethod invokeOnAudioConfigurationChanged;
    ScriptingClassPtr webCamDevice = nullptr;
};

AudioScriptCache& GetAudioScriptCache();
// Null until GetAudioScriptCache made it (and again after its release).
AudioScriptCache* GetAudioScriptCacheIfCreated();
