#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"

// A button's colour feedback: the target's colour tweens to `hover` while
// hovered and to `pressed` while pressed, back to `hover` on release and to
// the captured `defaultColor` when the hover ends. The default comes from the
// target's widget, else its renderer's material, else its light; a target
// with none of them is logged and the component disables itself.
struct UIButtonColor : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIButtonColor";

    KemraEngine::Ref<KemraEngine::GameObject> tweenTarget;
    KemraEngine::Color hover;
    KemraEngine::Color pressed;
    float duration;
    KemraEngine::Color defaultColor;
    bool started;
    bool initDone;
    bool highlighted;

    void Construct();

    KemraEngine::Color GetDefaultColor();
    void SetDefaultColor(KemraEngine::Color value);
    // Captures the target and its colour; runs once.
    void Init();

    void Start();
    void OnEnable();
    void OnDisable();
    void OnHover(bool isOver);
    void OnPress(bool isPressed);
};

// A colour button that a disabled collider switches off: it then shows
// `disabledColor` and ignores hover and press.
struct UIButton : UIButtonColor
{
    static constexpr const char* kScriptTypeName = "UIButton";
    static constexpr float kEnableSeconds = 0.15f;

    KemraEngine::Color disabledColor;

    void Construct();

    bool GetIsEnabled();
    void SetIsEnabled(bool value);
    void UpdateColor(bool shownEnabled, bool immediate);

    void OnEnable();
    void OnHover(bool isOver);
    void OnPress(bool isPressed);
};
