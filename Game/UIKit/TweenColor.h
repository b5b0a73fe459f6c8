#pragma once

#include "Game/UIKit/UITweener.h"
#include "Game/UIKit/UIWidget.h"

// Tweens a widget's colour from `from` to `to`.
struct TweenColor : UITweener
{
    static constexpr const char* kScriptTypeName = "TweenColor";

    KemraEngine::Color from;
    KemraEngine::Color to;
    KemraEngine::Ref<UIWidget> widget;

    void Construct();
    void Awake() { FindWidget(); }
    void ApplyFactor(float at, bool finished);
    // The widget's colour (white without a widget).
    KemraEngine::Color GetColor();
    // Starts the colour tween of `target` towards `color` from its current colour.
    static TweenColor* Begin(KemraEngine::GameObject* target, float seconds, KemraEngine::Color color);

private:
    void FindWidget();
};
