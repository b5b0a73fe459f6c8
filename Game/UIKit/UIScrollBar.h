#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/rendering/Camera.h"

struct UISprite;

// A horizontal or vertical scroll bar of two sprites: the background spans
// the bar, the thumb's length shows the visible share (`thumbSize`) and its
// place the scroll position (`value`), both 0..1. Pressing or dragging the
// background puts the thumb's centre under the finger; the thumb drags
// from where it was pressed. Every change of either number is told to the
// `valueChanged` listeners, in the order they were added; the layout is
// redone in the next update.
struct UIScrollBar : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIScrollBar";

    enum Direction : int32_t
    {
        kHorizontal = 0,
        kVertical = 1,
    };

    // Listeners of the bar's changes, called with the bar.
    struct ChangeHandler : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "UIScrollBar/ChangeHandler";
        static constexpr int32_t kParameterCount = 1;
    };

    KemraEngine::Ref<UISprite> background;
    KemraEngine::Ref<UISprite> foreground;
    int32_t direction;
    bool inverted;
    float value;
    float thumbSize;
    KemraEngine::Ref<KemraEngine::Transform> trans;
    bool dirty;
    KemraEngine::Ref<KemraEngine::Camera> eventCamera;
    KemraEngine::Vector2 pressPoint;
    ChangeHandler* valueChanged;

    void Construct() { thumbSize = 1.0f; }

    KemraEngine::Transform* GetCachedTransform();
    KemraEngine::Camera* GetEventCamera();
    UISprite* GetBackground() { return background.Get(); }
    void SetBackground(UISprite* sprite);
    UISprite* GetForeground() { return foreground.Get(); }
    void SetForeground(UISprite* sprite);
    int32_t GetDirection() { return direction; }
    void SetDirection(int32_t value);
    bool GetInverted() { return inverted; }
    void SetInverted(bool value);
    float GetValue() { return value; }
    void SetValue(float v);
    float GetThumbSize() { return thumbSize; }
    void SetThumbSize(float v);
    float GetAlpha();
    void SetAlpha(float alpha);
    // Adds a listener calling `method` (one parameter, the bar) of `target`.
    void AddListener(covane::Object* target, const char* method);

    void ScrollToLocalPoint(KemraEngine::Vector2 point);
    void ScrollToScreenPoint(KemraEngine::Vector2 point);
    void BackgroundPressed(KemraEngine::GameObject* go, bool isPressed);
    void BackgroundDragged(KemraEngine::GameObject* go, KemraEngine::Vector2 delta);
    void ThumbPressed(KemraEngine::GameObject* go, bool isPressed);
    void ThumbDragged(KemraEngine::GameObject* go, KemraEngine::Vector2 delta);
    void Relayout();

    void Start();
    void Update();

private:
    void Notify();
};
