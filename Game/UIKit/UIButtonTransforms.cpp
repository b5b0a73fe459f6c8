/*
 * Moves, turns or scales a button's target on hover and press, with one template body for the
 * three. A Kind supplies what differs: how the rest value is read, combined with a setting,
 * tweened to and put back. The first hover or press captures the rest value through Init, and
 * every later goal is computed from that value, not from the current pose, so repeated hovers do
 * not add up. Disabling puts the target back, and the next enable ends a hover left open.
 */
#include "Game/UIKit/UIButtonTransforms.h"

#include "Game/ScriptCalls.h"
#include "Game/UIKit/TweenPosition.h"
#include "Game/UIKit/TweenRotation.h"
#include "Game/UIKit/TweenScale.h"

using KemraEngine::Quaternion;
using KemraEngine::Vector3;

// Each kind's rest value, its target for a setting, its tween, and how the
// target is put back at rest.
struct UIButtonOffsetKind
{
    using Tween = TweenPosition;
    static Vector3 Rest(KemraEngine::Transform* t) { return t->get_localPosition(); }
    // The setting is a shift from rest: rest (10, 5, 0) with setting (2, -2, 0) gives (12, 3, 0).
    static Vector3 Towards(Vector3 rest, Vector3 setting) { return rest + setting; }
    static Tween* Begin(KemraEngine::GameObject* go, float seconds, Vector3 to) { return Tween::Begin(go, seconds, to); }
    static void Place(KemraEngine::Transform* t, Vector3 rest) { t->set_localPosition(rest); }
};
struct UIButtonRotationKind
{
    using Tween = TweenRotation;
    static Quaternion Rest(KemraEngine::Transform* t) { return t->get_localRotation(); }
    // The order matters: with the setting on the right, the turn is made about the target's own
    // axes at rest, not about its parent's.
    static Quaternion Towards(Quaternion rest, Vector3 setting) { return rest * Quaternion::Euler(setting); }
    static Tween* Begin(KemraEngine::GameObject* go, float seconds, Quaternion to) { return Tween::Begin(go, seconds, to); }
    static void Place(KemraEngine::Transform* t, Quaternion rest) { t->set_localRotation(rest); }
};
struct UIButtonScaleKind
{
    using Tween = TweenScale;
    static Vector3 Rest(KemraEngine::Transform* t) { return t->get_localScale(); }
    // The setting is a factor for each axis: rest (2, 2, 1) with 1.1 on all axes gives (2.2, 2.2,
    // 1.1). A setting of 1 means no change, and 0 flattens that axis.
    static Vector3 Towards(Vector3 rest, Vector3 setting) { return Vector3::Scale(rest, setting); }
    static Tween* Begin(KemraEngine::GameObject* go, float seconds, Vector3 to) { return Tween::Begin(go, seconds, to); }
    static void Place(KemraEngine::Transform* t, Vector3 rest) { t->set_localScale(rest); }
};

template<class Kind, class Rest>
void UIButtonTransform<Kind, Rest>::Init()
{
    started = true;
    if (!Game::IsLive(tweenTarget))
        tweenTarget = static_cast<KemraEngine::Transform*>(get_transform());
    // Must be read before the first tween begins. Taken during a tween, it would make a half-way
    // pose the rest value for good.
    rest = Kind::Rest(tweenTarget.Get());
}

template<class Kind, class Rest>
void UIButtonTransform<Kind, Rest>::Start()
{
    // Start does not capture anything; it just lets OnEnable act from now on. The rest value is
    // that of the first hover or press, so a layout done before then is respected.
    initDone = true;
}

template<class Kind, class Rest>
void UIButtonTransform<Kind, Rest>::OnEnable()
{
    if (initDone && highlighted)
        OnHover(false);
}

template<class Kind, class Rest>
void UIButtonTransform<Kind, Rest>::OnDisable()
{
    if (!started || !Game::IsLive(tweenTarget))
        return;
    // Without a tween component this button has not moved its target, so the target is left where
    // it is.
    auto* tween = tweenTarget->template GetComponent<typename Kind::Tween>();
    if (!Game::IsLive(tween))
        return;
    // Written straight to the transform, because a tween switched off on the next line would stop
    // wherever it was. `highlighted` is kept for OnEnable.
    Kind::Place(tweenTarget.Get(), rest);
    tween->set_enabled(false);
}

template<class Kind, class Rest>
void UIButtonTransform<Kind, Rest>::TweenTo(bool on, Vector3 setting)
{
    if (!started)
        Init();
    // Turning off leads to the plain rest value whatever the setting, so a release goes to rest
    // even while the button is hovered.
    auto* tween = Kind::Begin(tweenTarget->get_gameObject(), duration, on ? Kind::Towards(rest, setting) : rest);
    if (Game::IsLive(tween))
        tween->easing = UITweener::kEaseInOut;
}

template<class Kind, class Rest>
void UIButtonTransform<Kind, Rest>::OnHover(bool isOver)
{
    if (!get_enabled())
        return;
    TweenTo(isOver, hover);
    highlighted = isOver;
}

template<class Kind, class Rest>
void UIButtonTransform<Kind, Rest>::OnPress(bool isPressed)
{
    if (get_enabled())
        TweenTo(isPressed, pressed);
}

// The member bodies and the kinds are defined in this source file, so other files can link against
// just the instances named here. A new kind needs its own line.
template struct UIButtonTransform<UIButtonOffsetKind, Vector3>;
template struct UIButtonTransform<UIButtonRotationKind, Quaternion>;
template struct UIButtonTransform<UIButtonScaleKind, Vector3>;

void UIButtonOffset::Construct()
{
    pressed = Vector3(2.0f, -2.0f, 0.0f);
    duration = 0.2f;
}

void UIButtonRotation::Construct()
{
    duration = 0.2f;
    // Stands in until Init captures the real value, since a quaternion of four zeros is not a
    // rotation.
    rest = Quaternion::get_identity();
}

void UIButtonScale::Construct()
{
    // These multiply the rest scale: a hover grows the target by 10 percent, a press by 5, so
    // pressing a hovered button shrinks it slightly.
    hover = Vector3(1.1f, 1.1f, 1.1f);
    pressed = Vector3(1.05f, 1.05f, 1.05f);
    duration = 0.2f;
}

namespace
{
using namespace covane;

// Builds the script tables of one button from its name; UIButtonScale yields kUIButtonScaleFields,
// kUIButtonScaleMethods and UIButtonScaleClass. The three share their layout through the template,
// so a field or handler added there needs one row here. TweenTo has no row and is reached from C++
// alone.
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
