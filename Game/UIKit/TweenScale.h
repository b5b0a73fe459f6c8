#pragma once

#include "Game/UIKit/UITweener.h"
#include "ScriptAPI/core/Transform.h"

struct UITable;

// Tweens a transform's local scale from `from` to `to`; with `updateTable`
// each sample asks the table above it to arrange its cells again.
struct TweenScale : UITweener
{
    static constexpr const char* kScriptTypeName = "TweenScale";

    KemraEngine::Vector3 from;
    KemraEngine::Vector3 to;
    bool updateTable;
    KemraEngine::Ref<KemraEngine::Transform> cachedTransform;
    KemraEngine::Ref<UITable> table;

    void Construct();
    void ApplyFactor(float at, bool finished);
    // Starts the scale tween of `target` towards `scale` from its current local scale.
    static TweenScale* Begin(KemraEngine::GameObject* target, float seconds, KemraEngine::Vector3 scale);

private:
    KemraEngine::Transform* Target() { return OwnTransform(cachedTransform); }
};
