/*
 * Places and colours a widget near the player while an attraction effect is on. Each frame Update
 * asks Shown whether the marker is due, disables the widget if not, and otherwise lets Place
 * position the object before it sets the colour and enables the widget. The blink has no timer of
 * its own: its phase lives in the widget's current alpha.
 */
#include "Game/Gameplay/PlayerIndicator.h"

#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"
#include "Game/UIKit/UIWidget.h"
#include "ScriptAPI/core/Transform.h"

using KemraEngine::Vector3;

bool PlayerIndicator::Shown()
{
    RunController* run = RunController::Instance;
    // Without a live run controller the mode counts as normal, so magnetActive decides; in altMode
    // kind9Attraction decides instead.
    const bool alternative = Game::IsLive(run) && run->altMode;
    return !player->isDown && ((player->magnetActive && !alternative) || (player->kind9Attraction && alternative));
}

void PlayerIndicator::Place()
{
    KemraEngine::Transform* own = static_cast<KemraEngine::Transform*>(get_transform());
    KemraEngine::Transform* view = static_cast<KemraEngine::Transform*>(viewTarget->get_transform());
    KemraEngine::Transform* followed = player->OwnTransform();
    const Vector3 base = followed->get_position() + Vector3(0.0f, player->specialMoveActive ? 2.0f : 6.0f, 0.0f);
    Vector3 direction = view->get_position() - base;
    const float length = direction.get_magnitude();
    // A view target exactly at the base gives length 0; skipping the division then leaves the
    // direction zero, and the marker sits at the base itself.
    if (length > 0.0f)
        direction = direction * (1.0f / length);
    own->set_position(base + direction * 12.0f);
    own->set_localScale(followed->get_localScale() * (player->IsNamedCharacter() ? 0.15f : 0.1f));
    own->LookAt(view->get_position(), view->get_up());
}

void PlayerIndicator::Update()
{
    if (!player || !widget || !viewTarget)
        Game::RaiseNullReference();
    if (!Shown())
    {
        widget->set_enabled(false);
        return;
    }
    Place();
    if (player->magnetTime < kBlinkSeconds)
    {
        // Alpha drops by 2 per second, so a fade from 0.8 lasts about 0.4 seconds before it jumps
        // back up.
        float a = widget->GetColor().a - 2.0f * FrameTime::Delta(true);
        if (a <= 0.0f)
            a = 0.8f;
        widget->SetColor(KemraEngine::Color{a, a, a, a});
    }
    else
        widget->SetColor(tint);
    widget->set_enabled(true);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(PlayerIndicator, tint, kFieldPublic),
    COVANE_FIELD(PlayerIndicator, player, kFieldPublic),
    COVANE_FIELD(PlayerIndicator, widget, kFieldPublic),
    COVANE_FIELD(PlayerIndicator, viewTarget, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &PlayerIndicator::Construct, kMethodPublic),
    COVANE_METHOD(PlayerIndicator, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(PlayerIndicatorClass, With(Game::DeclareGameClass("PlayerIndicator", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(PlayerIndicator)), kFields, kMethods))
}
