#pragma once

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "ScriptAPI/core/EngineAssembly.h"

// KemraEngine.AudioClip: the engine's sound asset as scripts see it, with the
// two callbacks of clips that produce their samples from script. Both start
// empty; nothing in this system's script interface creates such a clip.
namespace KemraEngine
{
struct AudioClip : Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.AudioClip";

    // Of the delegate types "KemraEngine.AudioClip/PCMReaderCallback" (float[]
    // data) and "KemraEngine.AudioClip/PCMSetPositionCallback" (int position).
    covane::Delegate* pcmReaderCallback;
    covane::Delegate* pcmSetPositionCallback;

    // The clip's length in seconds, through its native.
    float get_length();

    // Engine-invoked by name: the handlers with the array or the position,
    // else nothing. A handler's exception goes to the caller.
    void InvokePCMReaderCallback_Internal(covane::Object* data);
    void InvokePCMSetPositionCallback_Internal(int position);
};
}
