#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"

// A pop-up of the run that spawns an object for a while.
struct TimedPopupObject : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "TimedPopupObject";

    KemraEngine::Ref<KemraEngine::GameObject> spawned;
    KemraEngine::Vector3 startPosition;

    static TimedPopupObject* Instance;

    void Awake();
    // Destroys the spawned object and puts the pop-up back where it started.
    void Reset();
};
