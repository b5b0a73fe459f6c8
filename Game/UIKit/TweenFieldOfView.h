#pragma once

#include "Game/UIKit/UITweener.h"
#include "ScriptAPI/rendering/Camera.h"

// Tweens the field of view of the object's camera from `from` to `to`.
struct TweenFieldOfView : UITweener
{
    static constexpr const char* kScriptTypeName = "TweenFieldOfView";

    float from;
    float to;
    KemraEngine::Ref<KemraEngine::Camera> cachedCamera;

    void Construct() { UITweener::Construct(); }
    void ApplyFactor(float at, bool finished);
    KemraEngine::Camera* Target();
    static TweenFieldOfView* Begin(KemraEngine::GameObject* target, float seconds, float fieldOfView);
};
