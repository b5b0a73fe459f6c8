#pragma once

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/GameObject.h"

// Starts or retargets the spring component of `go`, adding one when it has
// none: a spring already running keeps its threshold, a stopped one measures
// its threshold afresh. The springs' Begin members share it.
template<class Spring>
Spring* StartSpringOn(KemraEngine::GameObject* go, KemraEngine::Vector3 position, float strength)
{
    if (!Game::IsLive(go))
        Game::RaiseNullReference();
    Spring* spring = UiTools::GetOrAddComponent<Spring>(go);
    spring->targetPosition = position;
    spring->springStrength = strength;
    if (!spring->get_enabled())
    {
        spring->threshold = 0.0f;
        spring->set_enabled(true);
    }
    return spring;
}
