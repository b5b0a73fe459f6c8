#include "Game/Gameplay/RunCamera.h"

#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/GameObject.h"

RunCamera* RunCamera::Instance = nullptr;

void RunCamera::Construct()
{
    GameEntity::Construct();
    introDuration = 8.0f;
    startPosition = KemraEngine::Vector3(90.0f, 110.0f, 150.0f);
    runViewPosition = KemraEngine::Vector3(0.0f, 10.0f, 86.0f);
}

void RunCamera::Awake()
{
    Instance = this;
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
    COVANE_FIELD(RunCamera, shakes, kFieldPrivate | kFieldNotSerialized),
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
