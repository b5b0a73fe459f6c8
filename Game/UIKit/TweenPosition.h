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
    // The transform the offset start reads; filled on first use.
    KemraEngine::Ref<KemraEngine::Transform> offsetTransform;

    void Construct() { UITweener::Construct(); }
    void Awake() { Target(); }
    void Init() { OwnTransform(offsetTransform); }
    void ApplyFactor(float at, bool finished);
    // Starts the position tween of `target` towards `position` from its
    // current local position.
    static TweenPosition* Begin(KemraEngine::GameObject* target, float seconds, KemraEngine::Vector3 position);
    // Starts the tween `offset` away from the current local position and
    // moves back to it; the object starts at the offset at once.
    static TweenPosition* BeginFromOffset(KemraEngine::GameObject* target, float seconds, KemraEngine::Vector3 offset);

private:
    KemraEngine::Transform* Target() { return OwnTransform(cachedTransform); }
};
