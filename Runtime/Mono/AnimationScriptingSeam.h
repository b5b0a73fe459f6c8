#pragma once

// Scripting's side of animation: animation events called on script
// components, and the script-side facts the bindings ask for. Installed by
// the scripting start-up, removed by its clean-up.
void InstallAnimationScriptingSeam();
void RemoveAnimationScriptingSeam();

#include "Runtime/Objects/ScriptingTypes.h"

class AnimationState;

// The script classes native animation code makes objects of, looked up in
// "KemraEngine.dll" under "KemraEngine" (the controller playable under
// "KemraEngine.Experimental.Director") on first use. A missing class leaves
// a null handle; "AnimationEvent", "AnimatorStateInfo",
// "AnimatorTransitionInfo", "HumanBone" and "SkeletonBone" log the lookup's
// "Unable to find type" message, the others are silent. The table (label
// ScriptManager) is released, and filled again on its next use, with the
// scripting class-lookup callbacks.
struct alignas(16) AnimationScriptClasses
{
    ScriptingClassPtr animationEvent = nullptr;
    ScriptingClassPtr animationState = nullptr;
    ScriptingClassPtr animator = nullptr;
    ScriptingClassPtr animatorClipInfo = nullptr;
    ScriptingClassPtr animatorStateInfo = nullptr;
    ScriptingClassPtr animatorTransitionInfo = nullptr;
    ScriptingClassPtr animatorControllerPlayable = nullptr;
    ScriptingClassPtr humanBone = nullptr;
    ScriptingClassPtr skeletonBone = nullptr;
};
AnimationScriptClasses& GetAnimationScriptClasses();
// Frees the table; the next GetAnimationScriptClasses fills a new one.
void ReleaseAnimationScriptClasses();
// The state's script object, made on first use and kept through the
// state's handle; null for a null state or without the "AnimationState" class.
ScriptingObjectPtr GetAnimationStateScriptObject(AnimationState* state);
