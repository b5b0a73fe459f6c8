#pragma once

#include "Game/GameAssembly.h"

// Whether the application's audio is interrupted by an outside event (a call,
// an alarm): screens and services wait while it is.
struct AudioHelper : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "AudioHelper";

    bool interrupted;

    static AudioHelper* Instance;

    void Awake();
};
