/*
 * Flips a widget's alpha at intervals until kFlips is reached, then idles until the widget is seen
 * disabled, which rearms it.
 */
#include "Game/Screens/HudBlinker.h"

#include "Game/Gameplay/FrameTime.h"

void HudBlinker::Update()
{
    // Only the flip count is cleared here; time already in timer carries over to the next blink.
    if (!widget || !widget->get_enabled())
    {
        blinks = 0;
        return;
    }
    if (blinks >= kFlips)
        return;
    timer += FrameTime::Delta(true);
    if (timer <= interval)
        return;
    const KemraEngine::Color color = widget->GetColor();
    // An alpha of exactly 1 becomes 0 and other values become 1, so from 1 the flips give 0, 1, 0,
    // 1.
    widget->SetColor(Game::MakeColor(color.r, color.g, color.b, color.a == 1.0f ? 0.0f : 1.0f));
    timer = 0.0f;
    ++blinks;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(HudBlinker, widget, kFieldPublic),
    COVANE_FIELD(HudBlinker, timer, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(HudBlinker, interval, kFieldPublic),
    COVANE_FIELD(HudBlinker, blinks, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &HudBlinker::Construct, kMethodPublic),
    COVANE_METHOD(HudBlinker, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(HudBlinkerClass, With(Game::DeclareGameClass("HudBlinker", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(HudBlinker)), kFields, kMethods))
}
