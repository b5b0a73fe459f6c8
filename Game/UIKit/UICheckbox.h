#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Transform.h"

struct UIWidget;
namespace KemraEngine
{
struct Animation;
}

// A two-state control: a click toggles it, the check mark fades in or out,
// an optional animation plays forward or back, and the state goes out by
// name to a receiver. Checkboxes that share `radioButtonRoot` form a group
// in which checking one switches the others off. Until its start a change
// is only stored and shown.
struct UICheckbox : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UICheckbox";
    // The state message's default name, shared with the buttons' receivers.
    static constexpr const char* kActivateMessage = "OnActivate";
    static constexpr float kFadeSeconds = 0.2f;

    // The checkbox whose state message is being sent; kept after the send.
    static UICheckbox* current;

    KemraEngine::Ref<UIWidget> checkSprite;
    KemraEngine::Ref<KemraEngine::Animation> checkAnimation;
    KemraEngine::Ref<KemraEngine::GameObject> eventReceiver;
    covane::String* functionName;
    bool startsChecked;
    KemraEngine::Ref<KemraEngine::Transform> radioButtonRoot;
    bool optionCanBeNone;
    // Older data: makes the parent the group root at wake-up.
    bool option;
    bool value;
    bool started;
    KemraEngine::Ref<KemraEngine::Transform> cachedTransform;

    void Construct();

    bool GetIsChecked() { return value; }
    // Refused for a started group member that is on, unless it may be none.
    void SetIsChecked(bool state);
    // The older names of the same property.
    bool IsChecked() { return GetIsChecked(); }
    void Set(bool state) { SetIsChecked(state); }

    void Awake();
    void Start();
    void OnClick();
    void ApplyState(bool state);
};

// Enables `target` (a behaviour) on the checkbox's state, or disables it with `inverse`.
struct UICheckboxControlledComponent : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UICheckboxControlledComponent";

    KemraEngine::Ref<KemraEngine::Behaviour> target;
    bool inverse;

    void OnActivate(bool isActive);
};

// Activates `target` with its children on the checkbox's state, or the opposite with `inverse`.
struct UICheckboxControlledObject : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UICheckboxControlledObject";

    KemraEngine::Ref<KemraEngine::GameObject> target;
    bool inverse;

    void OnActivate(bool isActive);
};
