#pragma once

#include "Game/GameAssembly.h"
#include "Game/UIKit/UIPanel.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Transform.h"

// The base of every drawn widget: its colour, draw order within its panel,
// pivot and panel. Setters mark the widget changed only on a difference, so
// that a panel rebuilds only what moved.
struct UIWidget : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIWidget";
    static constexpr int32_t kCentrePivot = 4;

    KemraEngine::Color color;
    int32_t depth;
    int32_t pivot;
    KemraEngine::Ref<UIPanel> panel;
    // Set by a change, cleared by the panel's next rebuild.
    bool changed;

    void Construct();
    KemraEngine::Color GetColor() { return color; }
    void SetColor(KemraEngine::Color value);
    int32_t GetDepth() { return depth; }
    void SetDepth(int32_t value);
    int32_t GetPivot() { return pivot; }
    // The nearest panel above the widget; one is added to the widget's root
    // object when there is none.
    UIPanel* GetPanel();
    KemraEngine::Transform* GetCachedTransform();
    // Virtual: the refresh that follows a change of the widget's content.
    void MarkAsChanged() { changed = true; }
    // Virtual: rounds the local position to whole units.
    void MakePixelPerfect();
};

namespace Game
{
// Whether two colours are equal component by component.
inline bool SameColor(KemraEngine::Color a, KemraEngine::Color b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
inline KemraEngine::Color MakeColor(float r, float g, float b, float a)
{
    KemraEngine::Color color;
    color.r = r;
    color.g = g;
    color.b = b;
    color.a = a;
    return color;
}
}
