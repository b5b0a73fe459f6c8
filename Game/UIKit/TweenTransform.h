#pragma once

#include "Game/UIKit/UITweener.h"
#include "ScriptAPI/core/Transform.h"

// Tweens the object's world position and rotation and its local scale from
// the pose of `from` (or its own pose at the first sample, without `from`)
// to the pose of `to`; with `parentWhenFinished` it moves under `to` at the
// end.
struct TweenTransform : UITweener
{
    static constexpr const char* kScriptTypeName = "TweenTransform";

    KemraEngine::Ref<KemraEngine::Transform> from;
    KemraEngine::Ref<KemraEngine::Transform> to;
    bool parentWhenFinished;
    KemraEngine::Ref<KemraEngine::Transform> cachedTransform;
    KemraEngine::Vector3 startPosition;
    KemraEngine::Quaternion startRotation;
    KemraEngine::Vector3 startScale;

    void Construct() { UITweener::Construct(); }
    void ApplyFactor(float at, bool finished);
    static TweenTransform* Begin(KemraEngine::GameObject* target, float seconds, KemraEngine::Transform* to)
    {
        return BeginBetween(target, seconds, nullptr, to);
    }
    static TweenTransform* BeginBetween(KemraEngine::GameObject* target, float seconds, KemraEngine::Transform* from,
        KemraEngine::Transform* to);
};
