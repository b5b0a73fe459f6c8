/*
 * Attaches an icon to a child of the character and recolours it per frame from the player's effect
 * flags. Start caches the icon, the animator and its normal speed; Place may then move the marker
 * to a named child. Update hides the icon, freezes it while the run is halted, or sets its colour,
 * using the icon's own alpha as the blink's memory.
 */
#include "Game/Screens/HudMarker.h"

#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/TransformHelper.h"
#include "Game/ScriptCalls.h"

void HudMarker::Start()
{
    icon = GetComponentInChildren<UISprite>(false);
    animator = GetComponent<AnimatedObjectController>();
    // Remembered because Update sets the speed to 0 during a halt and needs the original value to
    // resume.
    animatorSpeed = animator ? animator->speed : 1.0f;
}

// Both checks come before the marker is touched, so a failed call leaves it under its old parent
// with its old pose.
void HudMarker::Place(covane::String* childName, float px, float py, float pz, float rx, float ry, float rz, float rw)
{
    if (!player || !player->costumeObject)
    {
        Game::LogDebug("HudMarker: no character to follow");
        return;
    }
    auto* character = static_cast<KemraEngine::Transform*>(player->costumeObject->get_transform());
    KemraEngine::Transform* anchor = character->Find(childName);
    if (!Game::IsLive(anchor))
    {
        Game::LogDebug("HudMarker: the character has no such child");
        return;
    }
    // Attached first, because the local position and rotation below are relative to the new
    // parent.
    TransformHelper::SetLocalPose(this, anchor);
    auto* own = static_cast<KemraEngine::Transform*>(get_transform());
    own->set_localPosition(KemraEngine::Vector3(px, py, pz));
    own->set_localRotation(KemraEngine::Quaternion(rx, ry, rz, rw));
}

void HudMarker::Update()
{
    if (!icon)
        return;
    const bool shown = player && !player->isDown && (player->firstEffectOn || player->secondEffectOn) &&
        !player->markerBlocked;
    if (!shown)
    {
        icon->set_enabled(false);
        return;
    }
    icon->set_enabled(true);
    RunController* run = Game::IsLive(RunController::Instance) ? RunController::Instance : nullptr;
    // The icon stays on with its last colour, and the blink picks up from that alpha afterwards.
    if (run != nullptr && (run->IsHalted() || run->downBranch))
    {
        if (animator)
            animator->speed = 0.0f;
        return;
    }
    if (animator)
        animator->speed = animatorSpeed;
    float level = kRestLevel;
    // Alpha drops by 2 per second and jumps back to 0.8 on reaching 0, about 0.4 s per blink. With
    // the second effect off, the first must be on to get this far, so its remaining time is the
    // one that counts.
    if (player->firstEffectTimeLeft < kBlinkSeconds && !player->secondEffectOn)
    {
        level = icon->GetColor().a - 2.0f * FrameTime::Delta(true);
        if (level <= 0.0f)
            level = kRestLevel;
    }
    // When both effects are on, the first one decides the tint.
    if (player->firstEffectOn)
        icon->SetColor(Game::MakeColor(level, level, level, level));
    else
        icon->SetColor(Game::MakeColor(1.0f, 1.0f, level, level));
}

namespace
{
using namespace covane;

// A delegate type that only needs to exist for scripts; it adds no fields or methods.
KEMRA_GAME_CLASS(HudMarkerCallbackClass, Game::DeclareGameClass("HudMarker/Callback", "System.MulticastDelegate",
    kTypePublic | kTypeSealed, sizeof(covane::Delegate)))

constexpr FieldDef kFields[] = {
    COVANE_FIELD(HudMarker, player, kFieldPublic),
    COVANE_FIELD(HudMarker, icon, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(HudMarker, animator, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(HudMarker, animatorSpeed, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(HudMarker, Start, kMethodPrivate),
    COVANE_METHOD(HudMarker, Place, kMethodPublic),
    COVANE_METHOD(HudMarker, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(HudMarkerClass, With(Game::DeclareGameClass("HudMarker", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(HudMarker)), kFields, kMethods))
}
