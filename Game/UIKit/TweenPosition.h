#pragma once

#include "Game/UIKit/UITweener.h"
#include "ScriptAPI/core/Transform.h"

// Tweens a transform's local position from `from` to `to`.
struct TweenPosition : UITweener
{
    static constexpr const char* kScriptTypeName = "TweenPosition";

    KemraEngine::Vector3 from;
    KemraEngine::Vector3 to;
    KemraEngine::Ref<KemraEngine::Transform> cachedTransform;

    void Construct() { UITweener::Construct(); }
    void ApplyFactor(float at, bool finished);
    // Starts the position tween of `target` towards `position` from its
    // current local position.
    static TweenPosition* Begin(KemraEngine::GameObject* target, float seconds, KemraEngine::Vector3 position);

private:
    KemraEngine::Transform* Target() { return OwnTransform(cachedTransform); }
};
