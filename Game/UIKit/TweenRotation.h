#pragma once

#include "Game/UIKit/UITweener.h"
#include "ScriptAPI/core/Transform.h"

// Tweens a transform's local rotation between two sets of Euler angles in
// degrees, by spherical interpolation.
struct TweenRotation : UITweener
{
    static constexpr const char* kScriptTypeName = "TweenRotation";

    KemraEngine::Vector3 from;
    KemraEngine::Vector3 to;
    KemraEngine::Ref<KemraEngine::Transform> cachedTransform;

    void Construct() { UITweener::Construct(); }
    void ApplyFactor(float at, bool finished);
    static TweenRotation* Begin(KemraEngine::GameObject* target, float seconds, KemraEngine::Quaternion rotation);

private:
    KemraEngine::Transform* Target() { return OwnTransform(cachedTransform); }
};
