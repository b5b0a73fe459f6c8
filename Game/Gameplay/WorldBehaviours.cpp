/*
 * Drives three independent scene behaviours: a swinging object, a marker that floats ahead of the
 * player during a power-up, and a prefab instance attached to a holder. The first two work frame
 * by frame from Update, while the attachment acts only when Attach is called, first from Start.
 * The marker keeps no blink timer: its fade is read back from the widget's alpha each frame, so
 * whatever sets the widget's colour also sets the blink's phase. The tables at the end register
 * the fields and methods with the script runtime.
 */
#include "Game/Gameplay/WorldBehaviours.h"

#include <cmath>

#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/ScriptCalls.h"
#include "Game/UIKit/UIWidget.h"
#include "ScriptAPI/core/Transform.h"

using KemraEngine::Vector3;

namespace
{
constexpr float kTwoPi = 6.2831855f;
constexpr float kArrowDistance = 12.0f;
constexpr float kArrowHeight = 5.0f;
constexpr float kNamedScale = 0.28f;
constexpr float kPlainScale = 0.2f;
constexpr float kBlinkRate = 2.0f;
constexpr float kBlinkTop = 0.8f;
constexpr float kHiddenAlpha = 0.2f;

KemraEngine::Transform* TransformOf(KemraEngine::Component* component)
{
    return static_cast<KemraEngine::Transform*>(component->get_transform());
}
}

// ---- PendulumRotator ----

void PendulumRotator::Update()
{
    // The phase is accumulated in a field, so a starting value shifts the swing. With base 0,
    // amplitude 30 and frequency 0.5, a swingTime of 0.5 gives sin(0.25 * 2pi) = 1, hence 30
    // degrees; at 1.0 the object is back at 0.
    swingTime += FrameTime::Delta(true);
    const float angle = swingBaseAngle + std::sin(swingTime * swingFrequency * kTwoPi) * swingAmplitude;
    // Replaces the world rotation outright, so rotation set elsewhere does not add to the swing.
    TransformOf(this)->set_rotation(KemraEngine::Quaternion::AngleAxis(angle, swingAxis));
}

// ---- PowerupArrow ----

PowerupArrow* PowerupArrow::Instance = nullptr;

void PowerupArrow::Construct()
{
    arrowColour = KemraEngine::Color{0.8f, 0.8f, 0.8f, 0.8f};
}

// Decides visibility first, then poses, then fades. Place and Blink use the player and the widget
// unchecked, so both tests must stay ahead of them.
void PowerupArrow::Update()
{
    PlayerCharacter* player = arrowPlayer.Get();
    if (!arrowWidget)
        return;
    if (player == nullptr || player->isDown || !player->powerupActive)
    {
        arrowWidget->set_enabled(false);
        return;
    }
    arrowWidget->set_enabled(true);
    Place(player);
    Blink(player);
    // A spent power-up doesn't cut the marker off at full brightness: it goes once the fade has
    // dropped below 0.2. The colour is restored at that moment so that the next showing doesn't
    // start from a nearly invisible alpha.
    if (player->powerupRemaining <= 0.0f && GetAlpha() < kHiddenAlpha)
    {
        arrowWidget->set_enabled(false);
        RestoreColour();
    }
}

// Puts the marker 12 units from the player towards the look target, measured on the ground plane
// only. With the player at the origin and the target at (0, 0, 100) it stands at (0, 5, 12), or at
// (0, 0, 12) during a special move.
void PowerupArrow::Place(PlayerCharacter* player)
{
    KemraEngine::Transform* own = TransformOf(this);
    KemraEngine::Transform* from = player->OwnTransform();
    const Vector3 at = from->get_position();
    // Without a look target the player's own position stands in, which makes the direction below a
    // zero vector.
    const Vector3 look = arrowLookTarget ? TransformOf(arrowLookTarget.Get())->get_position() : at;
    const Vector3 d = Vector3::Normalize(Vector3(look.x - at.x, 0.0f, look.z - at.z));
    const float lift = player->specialMoveActive ? 0.0f : kArrowHeight;
    own->set_position(Vector3(at.x + d.x * kArrowDistance, at.y + lift, at.z + d.z * kArrowDistance));
    // The size follows the player's scale: a player at scale 1 gives a marker of 0.28 for a named
    // character and 0.2 otherwise.
    own->set_localScale(
        Vector3::op_Multiply(from->get_localScale(), player->IsNamedCharacter() ? kNamedScale : kPlainScale));
    own->LookAt(look, Vector3(0.0f, 1.0f, 0.0f));
}

// From 50 upwards the marker holds its own colour. Below that, alpha falls by 2 per second and
// jumps back to 0.8 on reaching zero, a cycle of about 0.4 s; a 0.02 s frame takes off 0.04.
void PowerupArrow::Blink(PlayerCharacter* player)
{
    if (player->powerupRemaining >= kTailDistance)
    {
        RestoreColour();
        return;
    }
    float a = GetAlpha() - kBlinkRate * FrameTime::Delta(true);
    if (a <= 0.0f)
        a = kBlinkTop;
    // Colour channels and alpha carry the same value, so the marker darkens as it fades. The alpha
    // written here is the one GetAlpha reads next frame.
    arrowWidget->SetColor(KemraEngine::Color{a, a, a, a});
}

// Tests the widget itself because Start calls it before Update has had a chance to check.
void PowerupArrow::RestoreColour()
{
    if (arrowWidget)
        arrowWidget->SetColor(arrowColour);
}

float PowerupArrow::GetAlpha()
{
    return arrowWidget ? arrowWidget->GetColor().a : 0.0f;
}

// ---- PrefabAttachment ----

void PrefabAttachment::Attach(bool forceNew)
{
    // Without a prefab nothing happens, even with forceNew: an instance already there stays.
    if (!attachedPrefab)
        return;
    // Only an instance that is being replaced goes: destroying the one that
    // is kept would take it away a second after it was attached again.
    if (!attachedInstance || forceNew)
    {
        // Must run before the assignment below, since it destroys whatever attachedInstance refers
        // to at that moment. The old instance lingers for its delay beside the new one.
        DestroyInstance();
        attachedInstance = KemraEngine::Object::Instantiate<KemraEngine::GameObject>(attachedPrefab.Get());
    }
    KemraEngine::GameObject* instance = attachedInstance.Get();
    if (instance == nullptr)
        return;
    KemraEngine::Transform* own = TransformOf(this);
    auto* placed = static_cast<KemraEngine::Transform*>(instance->get_transform());
    // The instance stands where its holder stands in the world: the holder's
    // local values would put an attachment on a child object (a flag on a
    // post of a placed piece) at the world origin. Off any parent first, so
    // that its local values are world values, a kept instance included.
    placed->set_parent(nullptr);
    // With no parent, the local scale is the world scale, so the holder's accumulated scale can be
    // copied directly.
    placed->set_localScale(own->get_lossyScale());
    placed->set_rotation(own->get_rotation());
    placed->set_position(own->get_position());
    if (KemraEngine::GameObject* holder = get_gameObject())
        SetLayerRecursively(instance, holder->get_layer());
    // Parented last. Were it done before the scale is written, a holder at scale 2 would count
    // twice and give the instance a world scale of 4.
    placed->set_parent(own);
}

// Walks the whole subtree depth first and overwrites the layer of each live object, so layers set
// individually inside the prefab are lost.
void PrefabAttachment::SetLayerRecursively(KemraEngine::GameObject* object, int32_t layer)
{
    if (!Game::IsLive(object))
        return;
    object->set_layer(layer);
    auto* transform = static_cast<KemraEngine::Transform*>(object->get_transform());
    for (int32_t i = 0; i < transform->GetChildCount(); ++i)
        SetLayerRecursively(transform->GetChild(i)->get_gameObject(), layer);
}

// Leaves attachedInstance set; Attach stores the replacement straight after calling this.
void PrefabAttachment::DestroyInstance()
{
    if (attachedInstance)
        KemraEngine::Object::Destroy(attachedInstance.Get(), kDestroyDelay);
}

namespace
{
using namespace covane;

constexpr FieldDef kPendulumFields[] = {
    COVANE_FIELD(PendulumRotator, swingTime, kFieldPublic),
    COVANE_FIELD(PendulumRotator, swingAxis, kFieldPublic),
    COVANE_FIELD(PendulumRotator, swingBaseAngle, kFieldPublic),
    COVANE_FIELD(PendulumRotator, swingAmplitude, kFieldPublic),
    COVANE_FIELD(PendulumRotator, swingFrequency, kFieldPublic),
};
constexpr MethodDef kPendulumMethods[] = {COVANE_METHOD(PendulumRotator, Update, kMethodPrivate)};
KEMRA_GAME_CLASS(PendulumRotatorClass, With(Game::DeclareGameClass("PendulumRotator", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(PendulumRotator)), kPendulumFields, kPendulumMethods))

constexpr FieldDef kArrowFields[] = {
    COVANE_FIELD(PowerupArrow, arrowPlayer, kFieldPublic),
    COVANE_FIELD(PowerupArrow, arrowLookTarget, kFieldPublic),
    COVANE_FIELD(PowerupArrow, arrowColour, kFieldPublic),
    COVANE_FIELD(PowerupArrow, arrowWidget, kFieldPublic),
    COVANE_STATIC_FIELD(PowerupArrow, Instance, kFieldPublic),
};
// Place and Blink have no rows, because they rely on the checks Update makes first.
constexpr MethodDef kArrowMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &PowerupArrow::Construct, kMethodPublic),
    COVANE_METHOD(PowerupArrow, Awake, kMethodPrivate),
    COVANE_METHOD(PowerupArrow, Start, kMethodPrivate),
    COVANE_METHOD(PowerupArrow, Update, kMethodPrivate),
    COVANE_METHOD(PowerupArrow, RestoreColour, kMethodPublic),
    COVANE_METHOD(PowerupArrow, GetAlpha, kMethodPublic),
};
KEMRA_GAME_CLASS(PowerupArrowClass, With(Game::DeclareGameClass("PowerupArrow", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(PowerupArrow)), kArrowFields, kArrowMethods))

constexpr FieldDef kAttachmentFields[] = {
    COVANE_FIELD(PrefabAttachment, attachedPrefab, kFieldPublic),
    COVANE_FIELD(PrefabAttachment, attachedInstance, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kAttachmentMethods[] = {
    COVANE_METHOD(PrefabAttachment, Start, kMethodPrivate),
    COVANE_METHOD(PrefabAttachment, Attach, kMethodPublic),
    COVANE_METHOD(PrefabAttachment, SetLayerRecursively, kMethodPublic | kMethodStatic),
    COVANE_METHOD(PrefabAttachment, DestroyInstance, kMethodPublic),
};
KEMRA_GAME_CLASS(PrefabAttachmentClass, With(Game::DeclareGameClass("PrefabAttachment", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(PrefabAttachment)), kAttachmentFields, kAttachmentMethods))
}
