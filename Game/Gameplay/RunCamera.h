#pragma once

#include "Game/Gameplay/GameEntity.h"
#include "ScriptAPI/rendering/Camera.h"

// The camera that follows the run. This form holds its camera, rest and
// start positions, the flags the run controller writes and the shake
// requests (a shake at once, or one pending for its delay, with the time it
// starts); its follow, view switch and the shake's motion come with the
// camera's own work and move nothing yet.
struct RunCamera : GameEntity
{
    static constexpr const char* kScriptTypeName = "RunCamera";

    KemraEngine::Ref<KemraEngine::Camera> cameraComponent;
    float introDuration;
    KemraEngine::Vector3 startPosition;
    KemraEngine::Vector3 runViewPosition;
    // The rest position the camera follows from.
    KemraEngine::Vector3 desiredPosition;
    bool useOverride;
    // Set while an obstacle ahead is marked as a guide.
    bool guideFlag;
    bool menuView;
    int32_t resets;
    // The shake running and the one waiting for its delay.
    bool shaking;
    bool shakePending;
    float pendingDelay;
    float pendingAmplitude;
    float pendingDuration;
    float pendingFrequency;
    float shakeTime;
    float shakeDecay;
    float shakeAmplitude;
    float shakeDuration;
    float shakeFrequency;
    // The game time (KemraEngine.Time::get_time) the last requested shake starts at.
    float shakeStartTime;

    static RunCamera* Instance;

    void Construct();
    void Awake();
    KemraEngine::Camera* GetCamera();
    // Counts the resets and ends every shake.
    void Reset();
    void SetMenuView(bool menu) { menuView = menu; }
    // Nothing unless amplitude and duration are above 0. With a delay above
    // 0 the shake waits as the pending one; otherwise it starts now.
    void Shake(float amplitude, float duration, float frequency, float delay);
};
