#pragma once

#include "Game/GameAssembly.h"
#include "Game/UIKit/ButtonTrigger.h"
#include "ScriptAPI/core/GameObject.h"

namespace KemraEngine
{
struct Animation;
}

// The trigger rules of the tween and animation buttons: each notification
// plays the button (Self::Play) when its trigger says so; a hover is
// remembered so that enabling the button again ends it.
template<class Self>
struct UIButtonTriggered : KemraEngine::MonoBehaviour
{
    void OnEnable();
    void OnHover(bool isOver) { React(ButtonTrigger::kHover, isOver); }
    void OnPress(bool isPressed) { React(ButtonTrigger::kPress, isPressed); }
    void OnClick() { React(ButtonTrigger::kClick, true); }
    void OnExtraClick() { React(ButtonTrigger::kExtraClick, true); }
    void OnSelect(bool isSelected) { React(ButtonTrigger::kSelect, isSelected); }
    void OnActivate(bool isActive) { React(ButtonTrigger::kActivate, isActive); }

private:
    void React(ButtonTrigger::Notification notification, bool state);
};

// Plays the tweeners of `tweenTarget` (of `tweenGroup`) on its trigger,
// activating the target first when `ifDisabledOnPlay` says so, and
// deactivates it once they have all run in the direction that
// `disableWhenFinished` names.
struct UIButtonTween : UIButtonTriggered<UIButtonTween>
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
    void Update();
    void Play(bool forward);
};

// Plays `clipName` of a legacy animation through the real-time active
// animation on its trigger.
struct UIButtonPlayAnimation : UIButtonTriggered<UIButtonPlayAnimation>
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
    void Play(bool forward);
};
