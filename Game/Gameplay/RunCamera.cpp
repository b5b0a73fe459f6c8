#include "Game/Gameplay/RunCamera.h"

#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Time.h"

RunCamera* RunCamera::Instance = nullptr;

void RunCamera::Construct()
{
    GameEntity::Construct();
    introDuration = 8.0f;
    startPosition = KemraEngine::Vector3(90.0f, 110.0f, 150.0f);
    runViewPosition = KemraEngine::Vector3(0.0f, 10.0f, 86.0f);
    shakeFrequency = 1.0f;
}

void RunCamera::Awake()
{
    Instance = this;
}

void RunCamera::Reset()
{
    ++resets;
    shaking = shakePending = false;
    shakeTime = shakeDecay = shakeAmplitude = shakeDuration = 0.0f;
    shakeFrequency = 1.0f;
}

void RunCamera::Shake(float amplitude, float duration, float frequency, float delay)
{
    if (!(amplitude > 0.0f && duration > 0.0f))
        return;
    const float now = KemraEngine::Time::get_time();
    if (delay > 0.0f)
    {
        pendingAmplitude = amplitude;
        pendingDuration = duration;
        pendingFrequency = frequency;
        pendingDelay = delay;
        shakePending = true;
        shakeStartTime = now + delay;
        return;
    }
    shaking = true;
    shakePending = false;
    shakeTime = 0.0f;
    shakeDecay = amplitude / duration;
    shakeAmplitude = amplitude;
    shakeDuration = duration;
    shakeFrequency = frequency;
    shakeStartTime = now;
}

KemraEngine::Camera* RunCamera::GetCamera()
{
    if (!cameraComponent)
        cameraComponent = GetComponent<KemraEngine::Camera>();
    return cameraComponent.Get();
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(RunCamera, cameraComponent, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, introDuration, kFieldPublic),
    COVANE_FIELD(RunCamera, startPosition, kFieldPublic),
    COVANE_FIELD(RunCamera, runViewPosition, kFieldPublic),
    COVANE_FIELD(RunCamera, desiredPosition, kFieldPublic),
    COVANE_FIELD(RunCamera, useOverride, kFieldPublic),
    COVANE_FIELD(RunCamera, guideFlag, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, menuView, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, resets, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, shaking, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, shakePending, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, pendingDelay, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, pendingAmplitude, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, pendingDuration, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, pendingFrequency, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, shakeTime, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, shakeDecay, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, shakeAmplitude, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, shakeDuration, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, shakeFrequency, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, shakeStartTime, kFieldPublic | kFieldNotSerialized),
    COVANE_STATIC_FIELD(RunCamera, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &RunCamera::Construct, kMethodPublic),
    COVANE_METHOD(RunCamera, Awake, kMethodPrivate),
    COVANE_METHOD(RunCamera, GetCamera, kMethodPublic),
    COVANE_METHOD(RunCamera, Reset, kMethodPublic),
    COVANE_METHOD(RunCamera, SetMenuView, kMethodPublic),
    COVANE_METHOD(RunCamera, Shake, kMethodPublic),
};
KEMRA_GAME_CLASS(RunCameraClass, With(Game::DeclareGameClass("RunCamera", "GameEntity",
    kTypePublic | kTypeSerializable, sizeof(RunCamera)), kFields, kMethods))
}
