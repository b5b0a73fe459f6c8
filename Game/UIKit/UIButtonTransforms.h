#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/Transform.h"

// What each transform button tweens (defined beside the buttons).
struct UIButtonOffsetKind;
struct UIButtonRotationKind;
struct UIButtonScaleKind;

// The transform buttons: while hovered or pressed the target tweens from
// its rest value (captured at the first hover or press, not at start) to
// that value combined with `hover` or `pressed`: an added offset, a rotation
// by Euler angles, or a component-wise scale; back to the rest value when
// the hover ends or the press is released.
template<class Kind, class Rest>
struct UIButtonTransform : KemraEngine::MonoBehaviour
{
    KemraEngine::Ref<KemraEngine::Transform> tweenTarget;
    KemraEngine::Vector3 hover;
    KemraEngine::Vector3 pressed;
    float duration;
    Rest rest;
    bool started;
    bool initDone;
    bool highlighted;

    // Captures the target and its rest value.
    void Init();
    void Start();
    void OnEnable();
    void OnDisable();
    void OnHover(bool isOver);
    void OnPress(bool isPressed);

private:
    void TweenTo(bool on, KemraEngine::Vector3 setting);
};

struct UIButtonOffset : UIButtonTransform<UIButtonOffsetKind, KemraEngine::Vector3>
{
    static constexpr const char* kScriptTypeName = "UIButtonOffset";
    void Construct();
};

struct UIButtonRotation : UIButtonTransform<UIButtonRotationKind, KemraEngine::Quaternion>
{
    static constexpr const char* kScriptTypeName = "UIButtonRotation";
    void Construct();
};

struct UIButtonScale : UIButtonTransform<UIButtonScaleKind, KemraEngine::Vector3>
{
    static constexpr const char* kScriptTypeName = "UIButtonScale";
    void Construct();
};
