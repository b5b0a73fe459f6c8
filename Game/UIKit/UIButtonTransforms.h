#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/Transform.h"

// The transform buttons: while hovered or pressed the target tweens from
// its rest value (captured at the first hover or press, not at start) to
// that value combined with `hover` or `pressed`: an added offset, a rotation
// by Euler angles, or a component-wise scale; back to the rest value when
// the hover ends or the press is released (to the hover value then).
struct UIButtonOffset : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIButtonOffset";

    KemraEngine::Ref<KemraEngine::Transform> tweenTarget;
    KemraEngine::Vector3 hover;
    KemraEngine::Vector3 pressed;
    float duration;
    KemraEngine::Vector3 rest;
    bool started;
    bool initDone;
    bool highlighted;

    void Construct();
    void Init();
    void Start();
    void OnEnable();
    void OnDisable();
    void OnHover(bool isOver);
    void OnPress(bool isPressed);
};

struct UIButtonRotation : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIButtonRotation";

    KemraEngine::Ref<KemraEngine::Transform> tweenTarget;
    KemraEngine::Vector3 hover;
    KemraEngine::Vector3 pressed;
    float duration;
    KemraEngine::Quaternion rest;
    bool started;
    bool initDone;
    bool highlighted;

    void Construct();
    void Init();
    void Start();
    void OnEnable();
    void OnDisable();
    void OnHover(bool isOver);
    void OnPress(bool isPressed);
};

struct UIButtonScale : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIButtonScale";

    KemraEngine::Ref<KemraEngine::Transform> tweenTarget;
    KemraEngine::Vector3 hover;
    KemraEngine::Vector3 pressed;
    float duration;
    KemraEngine::Vector3 rest;
    bool started;
    bool initDone;
    bool highlighted;

    void Construct();
    void Init();
    void Start();
    void OnEnable();
    void OnDisable();
    void OnHover(bool isOver);
    void OnPress(bool isPressed);
};
