/*
 * Two button components that turn input notifications into playback: one runs the tweeners of a
 * target object, the other a legacy animation. A notification enters through an On... handler;
 * React records a hover, asks the trigger rule whether to fire, and passes a direction to the
 * button's own Play. The tween button keeps the tweeners it found in `tweens`, and its Update
 * watches that array to switch the target off once they stop. The animation button hands the
 * finishing work to ActiveAnimation and so has no Update. The tables at the end register both
 * classes with the script runtime.
 */
#include "Game/UIKit/UIButtonTween.h"

#include "Game/ScriptCalls.h"
#include "Game/UIKit/ActiveAnimation.h"
#include "Game/UIKit/UICamera.h"
#include "Game/UIKit/UITweener.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/animation/Animation.h"

namespace
{
bool IsEmpty(covane::String* text)
{
    return covane::StringLength(text) == 0;
}

// The cast is unchecked: both callers pass `tweens`, which Play fills from a search for UITweener
// components.
UITweener* TweenerAt(covane::Array* tweens, size_t i)
{
    return static_cast<UITweener*>(covane::ArrayGetObject(tweens, i));
}
}

template<class Self>
void UIButtonTriggered<Self>::OnEnable()
{
    // The base reaches the button's own fields and Play through this cast, so Self must be the
    // class that derives from it.
    auto* self = static_cast<Self*>(this);
    // Goes through OnHover so that React both clears `highlighted` and plays the hover's end if
    // the trigger asks for it. Before Start has run nothing is replayed.
    if (self->started && self->highlighted)
        OnHover(false);
}

template<class Self>
void UIButtonTriggered<Self>::React(ButtonTrigger::Notification notification, bool state)
{
    auto* self = static_cast<Self*>(this);
    // Recorded before the enabled test, so a hover that changes while the button is disabled is
    // still remembered for OnEnable.
    if (notification == ButtonTrigger::kHover)
        self->highlighted = state;
    bool forward = false;
    if (get_enabled() && ButtonTrigger::Fires(self->trigger, notification, state, forward))
        self->Play(forward);
}

// The member templates are defined in this source file, so other units link against these
// instantiations. A further button type needs its own line here, after the definitions.
template struct UIButtonTriggered<UIButtonTween>;
template struct UIButtonTriggered<UIButtonPlayAnimation>;

void UIButtonTween::Construct()
{
    playDirection = UITweener::kForward;
}

void UIButtonTween::Start()
{
    // Lets OnEnable act from now on; an empty target becomes the button's own object.
    started = true;
    if (!Game::IsLive(tweenTarget))
        tweenTarget = get_gameObject();
}

void UIButtonTween::Play(bool forward)
{
    // Play can be called before Start, so the fallback to the button's own object is repeated here
    // without storing it.
    KemraEngine::GameObject* go = Game::IsLive(tweenTarget) ? tweenTarget.Get() : get_gameObject();
    if (!go->get_active())
    {
        if (ifDisabledOnPlay != ActiveAnimation::kEnableThenPlay)
            return;
        UiTools::SetActive(go, true);
    }
    // Tweeners of every group are collected; the group is tested in the loop below.
    tweens = includeChildren ? go->GetComponentsInChildren<UITweener>(false) : go->GetComponents<UITweener>();
    if (covane::ArrayLength(tweens) == 0)
    {
        // With nothing to play, the target is switched off at once instead of waiting for Update,
        // and the null array leaves Update idle.
        if (disableWhenFinished != ActiveAnimation::kDoNotDisable && Game::IsLive(tweenTarget))
            UiTools::SetActive(tweenTarget.Get(), false);
        tweens = nullptr;
        return;
    }
    bool activated = false;
    for (size_t i = 0; i < covane::ArrayLength(tweens); ++i)
    {
        UITweener* tween = TweenerAt(tweens, i);
        if (tween->group != tweenGroup)
            continue;
        // `activated` limits this to one activation per call, even if the object still reads as
        // inactive afterwards.
        if (!activated && !go->get_active())
        {
            activated = true;
            UiTools::SetActive(go, true);
        }
        // A reverse setting flips the requested direction: forward true with kReverse gives true
        // != true, so Play(false); forward false gives Play(true). Toggle ignores `forward`.
        if (playDirection == UITweener::kToggle)
            tween->Toggle();
        else
            tween->Play(forward != (playDirection == UITweener::kReverse));
        // Reset comes after the direction call, so it acts on a tweener that already has its new
        // direction.
        if (resetOnPlay)
            tween->Reset();
        // Without both a live receiver and a message name, whatever receiver the tweener already
        // has is left in place.
        if (Game::IsLive(eventReceiver) && !IsEmpty(callWhenFinished))
        {
            tween->finishReceiver = eventReceiver.Get();
            tween->finishMessage = callWhenFinished;
        }
    }
}

// Polls the tweeners from the last Play and finishes at most once per Play, because the array is
// dropped at the end.
void UIButtonTween::Update()
{
    if (disableWhenFinished == ActiveAnimation::kDoNotDisable || tweens == nullptr)
        return;
    // A tweener destroyed meanwhile has finished.
    bool sameDirection = true;
    for (size_t i = 0; i < covane::ArrayLength(tweens); ++i)
    {
        UITweener* tween = TweenerAt(tweens, i);
        if (!Game::IsLive(tween))
            continue;
        // One tweener still running postpones the decision to a later frame; the direction test
        // then starts afresh.
        if (tween->get_enabled())
            return;
        // A single tweener that ended in another direction keeps the target active, so a target
        // meant to vanish after closing survives its opening.
        if (tween->GetDirection() != disableWhenFinished)
            sameDirection = false;
    }
    if (sameDirection && Game::IsLive(tweenTarget))
        UiTools::SetActive(tweenTarget.Get(), false);
    tweens = nullptr;
}

void UIButtonPlayAnimation::Construct()
{
    playDirection = UITweener::kForward;
}

void UIButtonPlayAnimation::Start()
{
    started = true;
}

void UIButtonPlayAnimation::Play(bool forward)
{
    // The found animation is stored, so the search runs again only if the target is no longer
    // live.
    if (!Game::IsLive(target))
        target = get_gameObject()->GetComponentInChildren<KemraEngine::Animation>(true);
    if (!Game::IsLive(target))
        return;
    // Deselecting first sends OnSelect(false) to this object before the animation starts.
    if (clearSelection && UICamera::GetSelectedObject() == get_gameObject())
        UICamera::SetSelectedObject(nullptr);
    // Backward play negates the setting, which relies on opposite directions being opposite
    // numbers.
    const int32_t direction = forward ? playDirection : -playDirection;
    ActiveAnimation* active =
        ActiveAnimation::PlayWith(target.Get(), clipName, direction, ifDisabledOnPlay, disableWhenFinished);
    if (!Game::IsLive(active))
        return;
    if (resetOnPlay)
        active->Reset();
    // Receiver and message are set together or cleared together, so a pair left by an earlier play
    // is not notified for this one.
    const bool notify = Game::IsLive(eventReceiver) && !IsEmpty(callWhenFinished);
    active->finishReceiver = notify ? eventReceiver.Get() : nullptr;
    active->finishMessage = notify ? callWhenFinished : nullptr;
}

namespace
{
using namespace covane;

// The inherited handlers are listed once for both buttons; a handler added to the base needs a
// line here to be registered for them. Start and Play come from each button itself.
#define KEMRA_TRIGGER_METHODS(Button)                                \
    COVANE_METHOD_NAMED(".ctor", &Button::Construct, kMethodPublic), \
    COVANE_METHOD(Button, Start, kMethodPrivate),                    \
    COVANE_METHOD(Button, OnEnable, kMethodPrivate),                 \
    COVANE_METHOD(Button, OnHover, kMethodPrivate),                  \
    COVANE_METHOD(Button, OnPress, kMethodPrivate),                  \
    COVANE_METHOD(Button, OnClick, kMethodPrivate),                  \
    COVANE_METHOD(Button, OnExtraClick, kMethodPrivate),             \
    COVANE_METHOD(Button, OnSelect, kMethodPrivate),                 \
    COVANE_METHOD(Button, OnActivate, kMethodPrivate),               \
    COVANE_METHOD(Button, Play, kMethodPublic)

// The last three entries are run-time state, kept out of serialization; the public ones are the
// settings.
constexpr FieldDef kTweenFields[] = {
    COVANE_FIELD(UIButtonTween, tweenTarget, kFieldPublic),
    COVANE_FIELD(UIButtonTween, tweenGroup, kFieldPublic),
    COVANE_FIELD(UIButtonTween, trigger, kFieldPublic),
    COVANE_FIELD(UIButtonTween, playDirection, kFieldPublic),
    COVANE_FIELD(UIButtonTween, resetOnPlay, kFieldPublic),
    COVANE_FIELD(UIButtonTween, ifDisabledOnPlay, kFieldPublic),
    COVANE_FIELD(UIButtonTween, disableWhenFinished, kFieldPublic),
    COVANE_FIELD(UIButtonTween, includeChildren, kFieldPublic),
    COVANE_FIELD(UIButtonTween, eventReceiver, kFieldPublic),
    COVANE_FIELD(UIButtonTween, callWhenFinished, kFieldPublic),
    COVANE_FIELD(UIButtonTween, tweens, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIButtonTween, started, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIButtonTween, highlighted, kFieldPrivate | kFieldNotSerialized),
};
// Update is added here because the animation button has none.
constexpr MethodDef kTweenMethods[] = {
    KEMRA_TRIGGER_METHODS(UIButtonTween),
    COVANE_METHOD(UIButtonTween, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIButtonTweenClass, With(Game::DeclareGameClass("UIButtonTween", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIButtonTween)), kTweenFields, kTweenMethods))

constexpr FieldDef kAnimationFields[] = {
    COVANE_FIELD(UIButtonPlayAnimation, target, kFieldPublic),
    COVANE_FIELD(UIButtonPlayAnimation, clipName, kFieldPublic),
    COVANE_FIELD(UIButtonPlayAnimation, trigger, kFieldPublic),
    COVANE_FIELD(UIButtonPlayAnimation, playDirection, kFieldPublic),
    COVANE_FIELD(UIButtonPlayAnimation, resetOnPlay, kFieldPublic),
    COVANE_FIELD(UIButtonPlayAnimation, clearSelection, kFieldPublic),
    COVANE_FIELD(UIButtonPlayAnimation, ifDisabledOnPlay, kFieldPublic),
    COVANE_FIELD(UIButtonPlayAnimation, disableWhenFinished, kFieldPublic),
    COVANE_FIELD(UIButtonPlayAnimation, eventReceiver, kFieldPublic),
    COVANE_FIELD(UIButtonPlayAnimation, callWhenFinished, kFieldPublic),
    COVANE_FIELD(UIButtonPlayAnimation, started, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIButtonPlayAnimation, highlighted, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kAnimationMethods[] = {KEMRA_TRIGGER_METHODS(UIButtonPlayAnimation)};
KEMRA_GAME_CLASS(UIButtonPlayAnimationClass, With(Game::DeclareGameClass("UIButtonPlayAnimation",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(UIButtonPlayAnimation)), kAnimationFields,
    kAnimationMethods))
#undef KEMRA_TRIGGER_METHODS
}
