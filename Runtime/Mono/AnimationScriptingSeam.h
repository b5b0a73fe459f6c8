#pragma once

// Scripting's side of animation: animation events called on script
// components, and the script-side facts the bindings ask for. Installed by
// the scripting start-up, removed by its clean-up.
void InstallAnimationScriptingSeam();
void RemoveAnimationScriptingSeam();

#include "Runtime/Objects/ScriptingTypes.h"

// The script classes native animation code makes objects of, looked up in
// "KemraEngine.dll" on first use (a missing "AnimationEvent" logs the
// lookup's message) and dropped with the seam.
struct AnimationScriptClasses
{
    ScriptingClassPtr animationEvent = nullptr;
    ScriptingClassPtr animationState = nullptr;
};
AnimationScriptClasses& GetAnimationScriptClasses();
