/*
 * Tints a button's target by starting TweenColor runs, and lets a UIButton follow the state of its
 * collider. Init finds the target and captures its rest colour; the accessors, the hover and press
 * handlers and UpdateColor run it on first use through the `started` flag, so they do not depend
 * on Start having run. Hover and press then tween between the captured colour and the two feedback
 * colours. `highlighted` outlives a disable, so that the next enable can end a hover that was cut
 * short. UIButton puts the same handlers behind its collider test and adds the disabled colour.
 */
#include "Game/UIKit/UIButtonColor.h"

#include "Game/ScriptCalls.h"
#include "Game/UIKit/TweenColor.h"
#include "Game/UIKit/UIWidget.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/physics/Physics.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

using KemraEngine::Color;

void UIButtonColor::Construct()
{
    hover = Color{0.6f, 1.0f, 0.2f, 1.0f};
    pressed = Color{0.5f, 0.5f, 0.5f, 1.0f};
    duration = 0.2f;
    defaultColor = Color{1.0f, 1.0f, 1.0f, 1.0f};
}

Color UIButtonColor::GetDefaultColor()
{
    if (!started)
        Init();
    return defaultColor;
}

void UIButtonColor::SetDefaultColor(Color value)
{
    // Init has to come first: run later, it would overwrite the value given here with the captured
    // colour.
    if (!started)
        Init();
    defaultColor = value;
}

void UIButtonColor::Init()
{
    // Set before the search, so a target with nothing to color is searched and logged once;
    // `defaultColor` then keeps the value it had, white from Construct unless changed.
    started = true;
    if (!Game::IsLive(tweenTarget))
        tweenTarget = get_gameObject();
    KemraEngine::GameObject* target = tweenTarget.Get();
    if (UIWidget* widget = target->GetComponent<UIWidget>(); Game::IsLive(widget))
    {
        defaultColor = widget->GetColor();
        return;
    }
    // Read from the shared material: capturing makes no copy of it.
    KemraEngine::Renderer* renderer = target->GetComponent<KemraEngine::Renderer>();
    if (Game::IsLive(renderer) && Game::IsLive(renderer->get_sharedMaterial()))
    {
        defaultColor = renderer->get_sharedMaterial()->get_color();
        return;
    }
    if (KemraEngine::Light* light = target->GetComponent<KemraEngine::Light>(); Game::IsLive(light))
    {
        defaultColor = light->get_color();
        return;
    }
    const std::string where = covane::StringToUTF8(UiTools::GetHierarchy(get_gameObject()));
    KemraEngine::Debug::LogWarningWithContext(
        covane::StringNew((where + " has nothing for UIButtonColor to color").c_str()), this);
    set_enabled(false);
}

void UIButtonColor::Start()
{
    // OnEnable waits for this flag, so an enable that comes before Start begins no tween.
    initDone = true;
    if (!started)
        Init();
}

void UIButtonColor::OnEnable()
{
    if (initDone && highlighted)
        OnHover(false);
}

void UIButtonColor::OnDisable()
{
    if (!Game::IsLive(tweenTarget))
        return;
    TweenColor* tween = tweenTarget->GetComponent<TweenColor>();
    if (Game::IsLive(tween))
    {
        // Jumps to the end instead of letting the tween run on: the default becomes the end
        // colour, factor 1 applies it, and the tween is switched off. `highlighted` is left as it
        // is for OnEnable to read.
        tween->to = defaultColor;
        tween->ApplyFactor(1.0f, true);
        tween->set_enabled(false);
    }
}

void UIButtonColor::OnHover(bool isOver)
{
    if (!get_enabled())
        return;
    if (!started)
        Init();
    if (Game::IsLive(tweenTarget))
        TweenColor::Begin(tweenTarget.Get(), duration, isOver ? hover : defaultColor);
    highlighted = isOver;
}

void UIButtonColor::OnPress(bool isPressed)
{
    if (!get_enabled())
        return;
    if (!started)
        Init();
    // With the constructor's colours a press heads for (0.5, 0.5, 0.5) and its release for (0.6,
    // 1, 0.2), not for the default; OnHover(false) leads back there.
    if (Game::IsLive(tweenTarget))
        TweenColor::Begin(tweenTarget.Get(), duration, isPressed ? pressed : hover);
}

void UIButton::Construct()
{
    UIButtonColor::Construct();
    disabledColor = Color{0.5f, 0.5f, 0.5f, 1.0f};
}

bool UIButton::GetIsEnabled()
{
    // A button without a live collider counts as disabled, so it ignores hover and press.
    KemraEngine::Collider* collider = get_gameObject()->GetComponent<KemraEngine::Collider>();
    return Game::IsLive(collider) && collider->get_enabled();
}

void UIButton::SetIsEnabled(bool value)
{
    KemraEngine::Collider* collider = get_gameObject()->GetComponent<KemraEngine::Collider>();
    // Setting the state the collider already has returns here, so it does not restart the colour
    // tween. Without a collider there is no state to change.
    if (!Game::IsLive(collider) || collider->get_enabled() == value)
        return;
    collider->set_enabled(value);
    UpdateColor(value, false);
}

// Tweens to the default or the disabled colour over kEnableSeconds. With `immediate` the tween
// just begun is driven to its end in the same call, so the old colour does not linger for those
// 0.15 seconds.
void UIButton::UpdateColor(bool shownEnabled, bool immediate)
{
    if (!started)
        Init();
    if (!Game::IsLive(tweenTarget))
        return;
    const Color color = shownEnabled ? defaultColor : disabledColor;
    TweenColor* tween = TweenColor::Begin(tweenTarget.Get(), kEnableSeconds, color);
    if (immediate && Game::IsLive(tween))
    {
        tween->to = color;
        tween->ApplyFactor(1.0f, true);
        tween->set_enabled(false);
    }
}

void UIButton::OnEnable()
{
    // The base OnDisable leaves the default colour on the target, so a button enabled while its
    // collider is off is repainted at once in the disabled colour.
    if (GetIsEnabled())
        UIButtonColor::OnEnable();
    else
        UpdateColor(false, true);
}

void UIButton::OnHover(bool isOver)
{
    if (GetIsEnabled())
        UIButtonColor::OnHover(isOver);
}

void UIButton::OnPress(bool isPressed)
{
    if (GetIsEnabled())
        UIButtonColor::OnPress(isPressed);
}

namespace
{
using namespace covane;

// The captured colour and the three flags are marked as not serialized: they are run-time state,
// and Init captures the colour again for a new instance.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIButtonColor, tweenTarget, kFieldPublic),
    COVANE_FIELD(UIButtonColor, hover, kFieldPublic),
    COVANE_FIELD(UIButtonColor, pressed, kFieldPublic),
    COVANE_FIELD(UIButtonColor, duration, kFieldPublic),
    COVANE_FIELD(UIButtonColor, defaultColor, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIButtonColor, started, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIButtonColor, initDone, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIButtonColor, highlighted, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIButtonColor::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("get_defaultColor", &UIButtonColor::GetDefaultColor, kMethodPublic),
    COVANE_METHOD_NAMED("set_defaultColor", &UIButtonColor::SetDefaultColor, kMethodPublic),
    COVANE_METHOD(UIButtonColor, Init, kMethodPrivate),
    COVANE_METHOD(UIButtonColor, Start, kMethodPrivate),
    COVANE_METHOD(UIButtonColor, OnEnable, kMethodPrivate),
    COVANE_METHOD(UIButtonColor, OnDisable, kMethodPrivate),
    COVANE_METHOD(UIButtonColor, OnHover, kMethodPrivate),
    COVANE_METHOD(UIButtonColor, OnPress, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIButtonColorClass, With(Game::DeclareGameClass("UIButtonColor", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIButtonColor)), kFields, kMethods))

constexpr FieldDef kButtonFields[] = {COVANE_FIELD(UIButton, disabledColor, kFieldPublic)};
// Lists just the handlers UIButton replaces. Start and OnDisable stay those of UIButtonColor,
// named as the parent class below.
constexpr MethodDef kButtonMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIButton::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("get_isEnabled", &UIButton::GetIsEnabled, kMethodPublic),
    COVANE_METHOD_NAMED("set_isEnabled", &UIButton::SetIsEnabled, kMethodPublic),
    COVANE_METHOD(UIButton, UpdateColor, kMethodPrivate),
    COVANE_METHOD(UIButton, OnEnable, kMethodPrivate),
    COVANE_METHOD(UIButton, OnHover, kMethodPrivate),
    COVANE_METHOD(UIButton, OnPress, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIButtonClass, With(Game::DeclareGameClass("UIButton", "UIButtonColor",
    kTypePublic | kTypeSerializable, sizeof(UIButton)), kButtonFields, kButtonMethods))
}
