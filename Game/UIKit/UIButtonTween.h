#pragma once

#include "Game/GameAssembly.h"
#include "Game/UIKit/ButtonTrigger.h"
#include "ScriptAPI/core/GameObject.h"

namespace KemraEngine
{
struct Animation;
}

// Plays the tweeners of `tweenTarget` (of `tweenGroup`) on its trigger,
// activating the target first when `ifDisabledOnPlay` says so, and
// deactivates it once they have all run in the direction that
// `disableWhenFinished` names.
struct UIButtonTween : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIButtonTween";

    KemraEngine::Ref<KemraEngine::GameObject> tweenTarget;
    int32_t tweenGroup;
    int32_t trigger;
    int32_t playDirection;
    bool resetOnPlay;
    int32_t ifDisabledOnPlay;
    int32_t disableWhenFinished;
    bool includeChildren;
    KemraEngine::Ref<KemraEngine::GameObject> eventReceiver;
    covane::String* callWhenFinished;
    covane::Array* tweens;
    bool started;
    bool highlighted;

    void Construct();
    void Start();
    void OnEnable();
    void Update();
    void OnHover(bool isOver);
    void OnPress(bool isPressed);
    void OnClick();
    void OnExtraClick();
    void OnSelect(bool isSelected);
    void OnActivate(bool isActive);
    void Play(bool forward);

private:
    void React(ButtonTrigger::Notification notification, bool state);
};

// Plays `clipName` of a legacy animation through the real-time active
// animation on its trigger.
struct UIButtonPlayAnimation : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIButtonPlayAnimation";

    KemraEngine::Ref<KemraEngine::Animation> target;
    covane::String* clipName;
    int32_t trigger;
    int32_t playDirection;
    bool resetOnPlay;
    bool clearSelection;
    int32_t ifDisabledOnPlay;
    int32_t disableWhenFinished;
    KemraEngine::Ref<KemraEngine::GameObject> eventReceiver;
    covane::String* callWhenFinished;
    bool started;
    bool highlighted;

    void Construct();
    void Start();
    void OnEnable();
    void OnHover(bool isOver);
    void OnPress(bool isPressed);
    void OnClick();
    void OnExtraClick();
    void OnSelect(bool isSelected);
    void OnActivate(bool isActive);
    void Play(bool forward);

private:
    void React(ButtonTrigger::Notification notification, bool state);
};
