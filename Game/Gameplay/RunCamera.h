#pragma once

#include "Game/Gameplay/GameEntity.h"
#include "ScriptAPI/rendering/Camera.h"

// The camera that follows the run. This form holds its camera, rest and
// start positions and the flags the run controller writes; its follow,
// view switch and shake come with the camera's own work and move nothing yet.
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
    int32_t shakes;

    static RunCamera* Instance;

    void Construct();
    void Awake();
    KemraEngine::Camera* GetCamera();
    void Reset() { ++resets; }
    void SetMenuView(bool menu) { menuView = menu; }
    void Shake(float /*delay*/, float /*amplitude*/, float /*duration*/, float /*frequency*/) { ++shakes; }
};
