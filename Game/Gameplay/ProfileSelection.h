#pragma once

#include "Game/GameAssembly.h"

// The scene's holder of the profile being played. This game keeps one.
struct ProfileSelection : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ProfileSelection";
    static constexpr int32_t kOnlyProfileId = 1;

    static ProfileSelection* Instance;

    void Awake() { Instance = this; }
    void Start() {}
    static int32_t GetCurrentProfileId() { return kOnlyProfileId; }
};

// A scene marker without behaviour of its own.
struct EmptyBehaviourH : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "EmptyBehaviourH";
};
