#pragma once

#include "Game/UIKit/IgnoreTimeScale.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Transform.h"

// Moves its transform to `targetPosition` with a spring, in local or world
// space, on real or scaled time; it stops, exactly on the target, once the
// distance left is 0.1 % of the distance at its start.
struct SpringPosition : IgnoreTimeScale
{
    static constexpr const char* kScriptTypeName = "SpringPosition";

    KemraEngine::Vector3 targetPosition;
    float springStrength;
    bool useWorldSpace;
    bool useRealTime;
    KemraEngine::Ref<KemraEngine::Transform> trans;
    float threshold;

    void Construct() { springStrength = 10.0f; }
    void Start();
    void Update();

    // Starts or retargets the spring of `go` (a running spring keeps its
    // threshold); the caller then picks the space and the clock.
    static SpringPosition* Begin(KemraEngine::GameObject* go, KemraEngine::Vector3 position, float strength);
    // Disables the spring of `go`, when it has one.
    static void Stop(KemraEngine::GameObject* go);
};
