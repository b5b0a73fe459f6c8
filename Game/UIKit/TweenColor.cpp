/*
 * Blends between two colours and writes the result to a widget, a material or both, whichever the
 * object has. Awake looks both up; the widget is searched for again when it is missing, the
 * material is not. Begin takes the present colour as the start.
 */
#include "Game/UIKit/TweenColor.h"

#include "Game/ScriptCalls.h"

// The base part is set up first; white at both ends makes a fresh tween change nothing by itself.
void TweenColor::Construct()
{
    UITweener::Construct();
    from = Game::MakeColor(1.0f, 1.0f, 1.0f, 1.0f);
    to = from;
}

void TweenColor::Awake()
{
    FindWidget();
    auto* renderer = GetComponent<KemraEngine::Renderer>();
    if (Game::IsLive(renderer))
        material = renderer->get_material();
}

// Prefers an active widget and accepts an inactive one only when there is no other.
void TweenColor::FindWidget()
{
    UIWidget* found = GetComponentInChildren<UIWidget>(false);
    if (!KemraEngine::Object::op_Implicit(found))
        found = GetComponentInChildren<UIWidget>(true);
    widget = found;
}

KemraEngine::Color TweenColor::GetColor()
{
    if (!widget)
        FindWidget();
    return widget ? widget->GetColor() : Game::MakeColor(1.0f, 1.0f, 1.0f, 1.0f);
}

void TweenColor::ApplyFactor(float at, bool)
{
    // With red going from 1 to 0, a factor of 0.25 gives 0.75. The factor is not clamped here, so
    // one beyond 0 to 1 overshoots the ends.
    const float rest = 1.0f - at;
    const KemraEngine::Color value = Game::MakeColor(from.r * rest + to.r * at, from.g * rest + to.g * at,
        from.b * rest + to.b * at, from.a * rest + to.a * at);
    if (!widget)
        FindWidget();
    if (widget)
        widget->SetColor(value);
    if (material)
        material->set_color(value);
}

TweenColor* TweenColor::Begin(KemraEngine::GameObject* target, float seconds, KemraEngine::Color color)
{
    TweenColor* tween = Prepare<TweenColor>(target, seconds);
    // The start is read from the widget alone; an object with only a material starts from white.
    tween->from = tween->GetColor();
    tween->to = color;
    tween->JumpIfInstant();
    return tween;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(TweenColor, from, kFieldPublic),
    COVANE_FIELD(TweenColor, to, kFieldPublic),
    COVANE_FIELD(TweenColor, widget, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(TweenColor, material, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(TweenColor, ApplyFactor, kMethodPublic | kMethodVirtual),
    COVANE_METHOD_NAMED(".ctor", &TweenColor::Construct, kMethodPublic),
    COVANE_METHOD(TweenColor, Awake, kMethodPrivate),
    COVANE_METHOD(TweenColor, GetColor, kMethodPublic),
    COVANE_METHOD(TweenColor, Begin, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(TweenColorClass, With(Game::DeclareGameClass("TweenColor", "UITweener",
    kTypePublic | kTypeSerializable, sizeof(TweenColor)), kFields, kMethods))
}
