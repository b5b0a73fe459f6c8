/*
 * Runs a checkbox from wake-up to message, together with two small components that turn that
 * message into an enabled or active flag on a target. Clicks and property writes go through
 * SetIsChecked, which may refuse; ApplyState then does the work and calls itself on the other
 * group members, bypassing that refusal. Awake settles the group root before Start applies the
 * first state, and `started` separates plain storing from the full change. The tables at the end
 * register fields and methods by name with the script runtime.
 */
#include "Game/UIKit/UICheckbox.h"

#include "Game/ScriptCalls.h"
#include "Game/UIKit/ActiveAnimation.h"
#include "Game/UIKit/TweenColor.h"
#include "Game/UIKit/UIWidget.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/animation/Animation.h"

UICheckbox* UICheckbox::current = nullptr;

void UICheckbox::Construct()
{
    functionName = covane::StringNew(kActivateMessage);
    startsChecked = true;
    value = true;
}

void UICheckbox::SetIsChecked(bool state)
{
    // Clicking the group member that is on asks for false and ends here, so the group keeps its
    // choice. Before the start the request passes, since it is only stored.
    if (Game::IsLive(radioButtonRoot) && !state && !optionCanBeNone && started)
        return;
    ApplyState(state);
}

void UICheckbox::Awake()
{
    cachedTransform = static_cast<KemraEngine::Transform*>(get_transform());
    if (Game::IsLive(checkSprite))
        checkSprite->SetAlpha(startsChecked ? 1.0f : 0.0f);
    // Takes effect once: the flag is cleared, and a root that is already set outranks the parent.
    if (option)
    {
        option = false;
        if (!Game::IsLive(radioButtonRoot))
            radioButtonRoot = cachedTransform->get_parent();
    }
}

void UICheckbox::Start()
{
    if (!Game::IsLive(eventReceiver))
        eventReceiver = get_gameObject();
    // From the opposite state, so that the start runs the whole change.
    value = !startsChecked;
    // Must be set before ApplyState, which would otherwise only store the state and send no
    // message. With startsChecked true, value is false here, so the new state differs from it and
    // the whole change runs.
    started = true;
    ApplyState(startsChecked);
}

void UICheckbox::OnClick()
{
    if (get_enabled())
        SetIsChecked(!value);
}

void UICheckbox::ApplyState(bool state)
{
    if (!started)
    {
        // startsChecked is written as well because Start reads it and overwrites value; without it
        // an early change would be lost.
        value = state;
        startsChecked = state;
        if (Game::IsLive(checkSprite))
            checkSprite->SetAlpha(state ? 1.0f : 0.0f);
        return;
    }
    if (state == value)
        return;
    if (Game::IsLive(radioButtonRoot) && state)
    {
        // The others go off first, so their messages go out before this one's. If A and B both
        // start checked and A starts first, B is told false while not started, stores it in
        // startsChecked, and later starts off. Switching off never enters this block, so the calls
        // go one level deep.
        covane::Array* members = radioButtonRoot->GetComponentsInChildren<UICheckbox>(true);
        for (size_t i = 0; i < covane::ArrayLength(members); ++i)
        {
            auto* other = static_cast<UICheckbox*>(covane::ArrayGetObject(members, i));
            if (other != this && other->radioButtonRoot.Get() == radioButtonRoot.Get())
                other->ApplyState(false);
        }
    }
    value = state;
    if (Game::IsLive(checkSprite))
    {
        // Only alpha changes; the sprite's current red, green and blue are carried into the fade's
        // target.
        KemraEngine::Color color = checkSprite->GetColor();
        color.a = state ? 1.0f : 0.0f;
        TweenColor::Begin(checkSprite->get_gameObject(), kFadeSeconds, color);
    }
    if (Game::IsLive(eventReceiver) && covane::StringLength(functionName) > 0)
    {
        // Set after the group loop, whose nested sends put other checkboxes here.
        current = this;
        eventReceiver->SendMessage(functionName, Game::Box(state), KemraEngine::SendMessageOptions::ReceiverOptional);
    }
    if (Game::IsLive(checkAnimation))
        ActiveAnimation::PlayAll(checkAnimation.Get(), state ? UITweener::kForward : UITweener::kReverse);
}

void UICheckboxControlledComponent::OnActivate(bool isActive)
{
    // A disabled component leaves its target as it is. With `inverse` set, true disables the
    // target and false enables it.
    if (get_enabled() && Game::IsLive(target))
        target->set_enabled(inverse ? !isActive : isActive);
}

void UICheckboxControlledObject::OnActivate(bool isActive)
{
    if (Game::IsLive(target))
        UiTools::SetActive(target.Get(), inverse ? !isActive : isActive);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_STATIC_FIELD(UICheckbox, current, kFieldPublic),
    COVANE_FIELD(UICheckbox, checkSprite, kFieldPublic),
    COVANE_FIELD(UICheckbox, checkAnimation, kFieldPublic),
    COVANE_FIELD(UICheckbox, eventReceiver, kFieldPublic),
    COVANE_FIELD(UICheckbox, functionName, kFieldPublic),
    COVANE_FIELD(UICheckbox, startsChecked, kFieldPublic),
    COVANE_FIELD(UICheckbox, radioButtonRoot, kFieldPublic),
    COVANE_FIELD(UICheckbox, optionCanBeNone, kFieldPublic),
    COVANE_FIELD(UICheckbox, option, kFieldPublic),
    COVANE_FIELD(UICheckbox, value, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UICheckbox, started, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UICheckbox, cachedTransform, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UICheckbox::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("get_isChecked", &UICheckbox::GetIsChecked, kMethodPublic),
    COVANE_METHOD_NAMED("set_isChecked", &UICheckbox::SetIsChecked, kMethodPublic),
    COVANE_METHOD(UICheckbox, IsChecked, kMethodPublic),
    COVANE_METHOD(UICheckbox, Set, kMethodPublic),
    COVANE_METHOD(UICheckbox, Awake, kMethodPrivate),
    COVANE_METHOD(UICheckbox, Start, kMethodPrivate),
    COVANE_METHOD(UICheckbox, OnClick, kMethodPrivate),
    COVANE_METHOD(UICheckbox, ApplyState, kMethodPrivate),
};
KEMRA_GAME_CLASS(UICheckboxClass, With(Game::DeclareGameClass("UICheckbox", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UICheckbox)), kFields, kMethods))

constexpr FieldDef kComponentFields[] = {
    COVANE_FIELD(UICheckboxControlledComponent, target, kFieldPublic),
    COVANE_FIELD(UICheckboxControlledComponent, inverse, kFieldPublic),
};
constexpr MethodDef kComponentMethods[] = {COVANE_METHOD(UICheckboxControlledComponent, OnActivate, kMethodPrivate)};
KEMRA_GAME_CLASS(UICheckboxControlledComponentClass,
    With(Game::DeclareGameClass("UICheckboxControlledComponent", "KemraEngine.MonoBehaviour",
        kTypePublic | kTypeSerializable, sizeof(UICheckboxControlledComponent)), kComponentFields, kComponentMethods))

constexpr FieldDef kObjectFields[] = {
    COVANE_FIELD(UICheckboxControlledObject, target, kFieldPublic),
    COVANE_FIELD(UICheckboxControlledObject, inverse, kFieldPublic),
};
constexpr MethodDef kObjectMethods[] = {COVANE_METHOD(UICheckboxControlledObject, OnActivate, kMethodPrivate)};
KEMRA_GAME_CLASS(UICheckboxControlledObjectClass,
    With(Game::DeclareGameClass("UICheckboxControlledObject", "KemraEngine.MonoBehaviour",
        kTypePublic | kTypeSerializable, sizeof(UICheckboxControlledObject)), kObjectFields, kObjectMethods))
}
