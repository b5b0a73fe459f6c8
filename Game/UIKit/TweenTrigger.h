#pragma once

#include "Game/GameAssembly.h"

// Restarts every tween on its object when it receives "Trigger": each is
// reset and played forward, in component order.
struct TweenTrigger : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "TweenTrigger";
    static constexpr const char* kMessageName = "Trigger";

    void Trigger();
};
