#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/Behaviours.h"

// The animator-behaviour check's state behaviour: when its state is entered
// it doubles the scale of its Animator's object, so the picture shows that
// the state's behaviour heard the Animator.
struct AnimatorStateCheck : KemraEngine::StateMachineBehaviour
{
    static constexpr const char* kScriptTypeName = "AnimatorStateCheck";
};
