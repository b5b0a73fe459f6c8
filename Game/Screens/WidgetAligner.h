#pragma once

#include "Game/UIKit/UIWidget.h"

// Keep their object beside a widget whose width changes (a label's text):
// the aligner on its right, the offsetter on its left. The position is
// written only when it changed, so an unchanged label costs one comparison.
struct WidgetAligner : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "WidgetAligner";

    KemraEngine::Ref<UIWidget> widget;
    KemraEngine::Ref<KemraEngine::Transform> ownTransform;
    KemraEngine::Ref<KemraEngine::Transform> widgetTransform;

    void Start();
    void Update() { Follow(1.0f); }
    // Puts the object at `side` times the widget's shown width.
    void Follow(float side);
};

struct WidgetOffsetter : WidgetAligner
{
    static constexpr const char* kScriptTypeName = "WidgetOffsetter";

    void Update() { Follow(-1.0f); }
};
