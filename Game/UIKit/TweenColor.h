#pragma once

#include "Game/UIKit/UITweener.h"
#include "Game/UIKit/UIWidget.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

// Tweens a widget's colour, and the main colour of the object's renderer
// material, from `from` to `to`.
struct TweenColor : UITweener
{
    static constexpr const char* kScriptTypeName = "TweenColor";

    KemraEngine::Color from;
    KemraEngine::Color to;
    KemraEngine::Ref<UIWidget> widget;
    KemraEngine::Ref<KemraEngine::Material> material;

    void Construct();
    void Awake();
    void ApplyFactor(float at, bool finished);
    // The widget's colour (white without a widget).
    KemraEngine::Color GetColor();
    // Starts the colour tween of `target` towards `color` from its current colour.
    static TweenColor* Begin(KemraEngine::GameObject* target, float seconds, KemraEngine::Color color);

private:
    void FindWidget();
};
