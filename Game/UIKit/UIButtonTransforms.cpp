#include "Game/UIKit/UIButtonTransforms.h"

#include "Game/ScriptCalls.h"
#include "Game/UIKit/TweenPosition.h"
#include "Game/UIKit/TweenRotation.h"
#include "Game/UIKit/TweenScale.h"

using KemraEngine::Quaternion;
using KemraEngine::Vector3;

namespace
{
// What each kind tweens: its rest value, the target for a setting, the
// tween, and how the target is put back at rest.
struct OffsetKind
{
    using Tween = TweenPosition;
    static Vector3 Rest(KemraEngine::Transform* t) { return t->get_localPosition(); }
    static Vector3 Towards(Vector3 rest, Vector3 setting) { return rest + setting; }
    static Tween* Begin(KemraEngine::GameObject* go, float seconds, Vector3 to) { return Tween::Begin(go, seconds, to); }
    static void Place(KemraEngine::Transform* t, Vector3 rest) { t->set_localPosition(rest); }
};
struct RotationKind
{
    using Tween = TweenRotation;
    static Quaternion Rest(KemraEngine::Transform* t) { return t->get_localRotation(); }
    static Quaternion Towards(Quaternion rest, Vector3 setting) { return rest * Quaternion::Euler(setting); }
    static Tween* Begin(KemraEngine::GameObject* go, float seconds, Quaternion to) { return Tween::Begin(go, seconds, to); }
    static void Place(KemraEngine::Transform* t, Quaternion rest) { t->set_localRotation(rest); }
};
struct ScaleKind
{
    using Tween = TweenScale;
    static Vector3 Rest(KemraEngine::Transform* t) { return t->get_localScale(); }
    static Vector3 Towards(Vector3 rest, Vector3 setting) { return Vector3::Scale(rest, setting); }
    static Tween* Begin(KemraEngine::GameObject* go, float seconds, Vector3 to) { return Tween::Begin(go, seconds, to); }
    static void Place(KemraEngine::Transform* t, Vector3 rest) { t->set_localScale(rest); }
};

template<class Kind, class Button>
void Capture(Button* button)
{
    button->started = true;
    if (!Game::IsLive(button->tweenTarget))
        button->tweenTarget = static_cast<KemraEngine::Transform*>(button->get_transform());
    button->rest = Kind::Rest(button->tweenTarget.Get());
}

template<class Kind, class Button>
void TweenTo(Button* button, bool on, Vector3 setting)
{
    if (!button->get_enabled())
        return;
    if (!button->started)
        Capture<Kind>(button);
    auto* tween = Kind::Begin(button->tweenTarget->get_gameObject(), button->duration,
        on ? Kind::Towards(button->rest, setting) : button->rest);
    if (Game::IsLive(tween))
        tween->easing = UITweener::kEaseInOut;
}

template<class Kind, class Button>
void Hover(Button* button, bool isOver)
{
    if (!button->get_enabled())
        return;
    TweenTo<Kind>(button, isOver, button->hover);
    button->highlighted = isOver;
}

template<class Kind, class Button>
void Disable(Button* button)
{
    if (!button->started || !Game::IsLive(button->tweenTarget))
        return;
    auto* tween = button->tweenTarget->template GetComponent<typename Kind::Tween>();
    if (!Game::IsLive(tween))
        return;
    Kind::Place(button->tweenTarget.Get(), button->rest);
    tween->set_enabled(false);
}
}

#define KEMRA_TRANSFORM_BUTTON(Button, Kind)                                                 \
    void Button::Init() { Capture<Kind>(this); }                                             \
    void Button::Start() { initDone = true; }                                                \
    void Button::OnEnable()                                                                  \
    {                                                                                        \
        if (initDone && highlighted)                                                         \
            OnHover(false);                                                                  \
    }                                                                                        \
    void Button::OnDisable() { Disable<Kind>(this); }                                        \
    void Button::OnHover(bool isOver) { Hover<Kind>(this, isOver); }                         \
    void Button::OnPress(bool isPressed) { TweenTo<Kind>(this, isPressed, pressed); }

KEMRA_TRANSFORM_BUTTON(UIButtonOffset, OffsetKind)
KEMRA_TRANSFORM_BUTTON(UIButtonRotation, RotationKind)
KEMRA_TRANSFORM_BUTTON(UIButtonScale, ScaleKind)
#undef KEMRA_TRANSFORM_BUTTON

void UIButtonOffset::Construct()
{
    pressed = Vector3(2.0f, -2.0f, 0.0f);
    duration = 0.2f;
}

void UIButtonRotation::Construct()
{
    duration = 0.2f;
    rest = Quaternion::get_identity();
}

void UIButtonScale::Construct()
{
    hover = Vector3(1.1f, 1.1f, 1.1f);
    pressed = Vector3(1.05f, 1.05f, 1.05f);
    duration = 0.2f;
}

namespace
{
using namespace covane;

#define KEMRA_TRANSFORM_BUTTON_ROWS(Button)                                                      \
    constexpr FieldDef k##Button##Fields[] = {                                                   \
        COVANE_FIELD(Button, tweenTarget, kFieldPublic),                                         \
        COVANE_FIELD(Button, hover, kFieldPublic),                                               \
        COVANE_FIELD(Button, pressed, kFieldPublic),                                             \
        COVANE_FIELD(Button, duration, kFieldPublic),                                            \
        COVANE_FIELD(Button, rest, kFieldPrivate | kFieldNotSerialized),                         \
        COVANE_FIELD(Button, started, kFieldPrivate | kFieldNotSerialized),                      \
        COVANE_FIELD(Button, initDone, kFieldPrivate | kFieldNotSerialized),                     \
        COVANE_FIELD(Button, highlighted, kFieldPrivate | kFieldNotSerialized),                  \
    };                                                                                           \
    constexpr MethodDef k##Button##Methods[] = {                                                 \
        COVANE_METHOD_NAMED(".ctor", &Button::Construct, kMethodPublic),                         \
        COVANE_METHOD(Button, Init, kMethodPrivate),                                             \
        COVANE_METHOD(Button, Start, kMethodPrivate),                                            \
        COVANE_METHOD(Button, OnEnable, kMethodPrivate),                                         \
        COVANE_METHOD(Button, OnDisable, kMethodPrivate),                                        \
        COVANE_METHOD(Button, OnHover, kMethodPrivate),                                          \
        COVANE_METHOD(Button, OnPress, kMethodPrivate),                                          \
    };                                                                                           \
    KEMRA_GAME_CLASS(Button##Class, With(Game::DeclareGameClass(#Button, "KemraEngine.MonoBehaviour", \
        kTypePublic | kTypeSerializable, sizeof(Button)), k##Button##Fields, k##Button##Methods))

KEMRA_TRANSFORM_BUTTON_ROWS(UIButtonOffset)
KEMRA_TRANSFORM_BUTTON_ROWS(UIButtonRotation)
KEMRA_TRANSFORM_BUTTON_ROWS(UIButtonScale)
#undef KEMRA_TRANSFORM_BUTTON_ROWS
}
