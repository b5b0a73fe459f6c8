/*
 * Moves a chaser through waiting, hopping and done, and through a short upward flight once it is
 * hit. Until the chaser is finished, Update runs the base update, rewrites the four ground
 * corners, advances any flight and then calls Chase, which turns through TurnTowards and starts
 * the hop. Reset pads the corner array to the four slots UpdateFootprint demands, so it belongs
 * before the first Update. The tables at the end register the class and its prefab variants with
 * the script runtime.
 */
#include "Game/Gameplay/ChaserEntity.h"

#include <algorithm>
#include <cmath>

#include "Game/Gameplay/AreaPolygon.h"
#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/PrefabLoader.h"
#include "Game/ScriptCalls.h"

using KemraEngine::Vector2;
using KemraEngine::Vector3;

namespace
{
constexpr float kPi = 3.14159265f;
constexpr size_t kFootprintCorners = 4;

// A missing polygon raises a script null reference, so callers use the result unchecked. The
// points array inside may still be null, which Reset and UpdateFootprint test themselves.
AreaPolygon& Footprint(ChaserEntity& chaser)
{
    AreaPolygon* polygon = chaser.GetComponent<AreaPolygon>();
    if (!Game::IsLive(polygon))
        Game::RaiseNullReference();
    return *polygon;
}

// Points straight into the script array's storage, so a write through it changes the polygon. The
// index must be below the length the caller has tested.
Vector2* Corner(AreaPolygon& polygon, size_t index)
{
    return reinterpret_cast<Vector2*>(covane::ArrayElementAddress(polygon.points, index, sizeof(Vector2)));
}

// Raises when there is no live player: a waiting or hopping chaser needs one, a done one no longer
// asks.
PlayerCharacter& Player()
{
    PlayerCharacter* player = PlayerCharacter::Instance;
    if (!Game::IsLive(player))
        Game::RaiseNullReference();
    return *player;
}
}

void ChaserEntity::Construct()
{
    PartsEntity::Construct();
}

ChaserEntity* ChaserEntity::SpawnFrom(const char* path)
{
    KemraEngine::GameObject* instance = PrefabLoader::Spawn(covane::StringNew(path));
    if (!Game::IsLive(instance))
        return nullptr;
    ChaserEntity* chaser = instance->GetComponent<ChaserEntity>();
    return Game::IsLive(chaser) ? chaser : nullptr;
}

void ChaserEntity::PlayDefaultAnimation()
{
    if (chaserAnimation)
        chaserAnimation->Play();
}

void ChaserEntity::Reset()
{
    PartsEntity::Reset();
    // The base reset keeps these; a chaser back from its pool starts anew.
    hit = false;
    // Left set, this would make Update stop right after the base step and the reused chaser would
    // stay still.
    firstFlag = false;
    chaseState = kWaiting;
    hopSpeed = 100.0f;
    partTimer = 5.0f;
    timerRunning = true;
    AreaPolygon& polygon = Footprint(*this);
    const size_t count = polygon.points != nullptr ? covane::ArrayLength(polygon.points) : 0;
    // A short array is replaced by one of four with its points copied to the front; a null one
    // counts as empty. An array of four or more stays the same object.
    if (count < kFootprintCorners)
    {
        static covane::Class* pointClass = covane::ClassFromFullName("KemraEngine.Vector2");
        covane::Array* padded = covane::ArrayNew(pointClass, kFootprintCorners);
        for (size_t i = 0; i < count; ++i)
            *reinterpret_cast<Vector2*>(covane::ArrayElementAddress(padded, i, sizeof(Vector2))) = *Corner(polygon, i);
        polygon.points = padded;
    }
    hopLocked = true;
    flyTime = kFlySeconds;
}

void ChaserEntity::Update()
{
    PartsEntity::Update();
    // A finished chaser still gets the base update, but no footprint, flight or chase.
    if (firstFlag)
        return;
    UpdateFootprint();
    const float dt = FrameTime::Delta(true);
    if (hit)
    {
        // 0.3 seconds at 100 units a second lifts the chaser about 30 units. The frame that takes
        // the timer below zero still moves it; firstFlag ends the work from the next frame on.
        flyTime -= dt;
        if (flyTime < 0.0f)
        {
            firstFlag = true;
            hit = false;
        }
        KemraEngine::Transform* own = OwnTransform();
        own->set_position(own->get_position() + Vector3(0.0f, kFlySpeed * dt, 0.0f));
    }
    Chase();
}

void ChaserEntity::UpdateFootprint()
{
    AreaPolygon& polygon = Footprint(*this);
    // Half extents around the chaser: partValueB 4 and partValueC 6 give (-2,-3), (-2,3), (2,3),
    // (2,-3), in order round the rectangle. Points past the fourth are left alone.
    const float hw = partValueB * 0.5f;
    const float hd = partValueC * 0.5f;
    const Vector2 corners[kFootprintCorners] = {{-hw, -hd}, {-hw, hd}, {hw, hd}, {hw, -hd}};
    if (polygon.points == nullptr || covane::ArrayLength(polygon.points) < kFootprintCorners)
        Game::RaiseNullReference();
    for (size_t i = 0; i < kFootprintCorners; ++i)
        *Corner(polygon, i) = corners[i];
}

void ChaserEntity::Chase()
{
    KemraEngine::Transform* own = OwnTransform();
    if (chaseState == kWaiting)
    {
        const Vector3 player = Player().OwnTransform()->get_position();
        // The squared range is about 122 units. The order of the two tests matters: TurnTowards
        // really turns the chaser, so it must run only within range. It answers the angle before
        // the turn, so the hop starts on a frame that began under 5 degrees off.
        if ((player - own->get_position()).get_sqrMagnitude() < kChaseRangeSquared && TurnTowards(player) < kHopAngle)
        {
            chaseState = kHopping;
            hopStart = own->get_position();
        }
    }
    if (chaseState != kHopping)
        return;
    // A chaser that has just left waiting takes its first hop step in this same frame. The player
    // is read again each frame, so the arc bends after a moving player.
    const Vector3 player = Player().OwnTransform()->get_position();
    const float t = hopProgress;
    // Blends from hopStart to the player and adds the arc: at t = 0.5 it is midway and 10 units
    // up.
    own->set_position(player * t + hopStart * (1.0f - t) + Vector3(0.0f, std::sin(t * kPi) * kHopHeight, 0.0f));
    TurnTowards(player);
    // Twice the frame time makes the hop last half a second. Frames of 0.125 s place the chaser at
    // t = 0, 0.25, 0.5 and 0.75, then end the hop.
    hopProgress += 2.0f * FrameTime::Delta(true);
    if (hopProgress >= 1.0f)
    {
        hopLocked = true;
        chaseState = kDone;
        hopProgress = 0.0f;
    }
}

float ChaserEntity::TurnTowards(Vector3 target)
{
    KemraEngine::Transform* own = OwnTransform();
    const Vector3 at = own->get_position();
    const Vector3 forward = own->get_forward();
    // Height is dropped before normalizing, so a player above or below changes neither the angle
    // nor the heading.
    const Vector2 f = Vector2(forward.x, forward.z).get_normalized();
    const Vector2 d = Vector2(target.x - at.x, target.z - at.z).get_normalized();
    const float a = Vector2::Angle(f, d);
    // Facing the target already takes the whole step: no division by the
    // angle, which frozen time (a zero frame) would turn into NaN.
    const float fraction = a == 0.0f ? 1.0f : std::clamp(kTurnDegreesPerSecond / a * FrameTime::Delta(true), 0.0f, 1.0f);
    // At 90 degrees off and a 0.02 s frame the fraction is 360 / 90 * 0.02 = 0.08, roughly 7
    // degrees. The clamp keeps a long frame from turning past the target.
    const Vector2 heading = Vector2::Lerp(f, d, fraction);
    own->LookAt(at + Vector3(heading.x, 0.0f, heading.y));
    return a;
}

namespace
{
using namespace covane;

// chaserAnimation is the only serialized entry; the others are run state.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(ChaserEntity, groundFollowing, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(ChaserEntity, angles, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(ChaserEntity, chaserAnimation, kFieldPublic),
    COVANE_FIELD(ChaserEntity, jumpNoticed, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(ChaserEntity, jumpNoticeDelay, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(ChaserEntity, flyTime, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(ChaserEntity, chaseState, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(ChaserEntity, hopProgress, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(ChaserEntity, hopStart, kFieldPublic | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ChaserEntity::Construct, kMethodPublic),
    COVANE_METHOD(ChaserEntity, Start, kMethodPrivate),
    COVANE_METHOD(ChaserEntity, Reset, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(ChaserEntity, ResetChaser, kMethodPublic),
    COVANE_METHOD(ChaserEntity, Update, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(ChaserEntity, TurnTowards, kMethodPublic),
    COVANE_METHOD(ChaserEntity, PlayDefaultAnimation, kMethodPublic),
    COVANE_METHOD(ChaserEntity, NoticeJump, kMethodPublic),
};
KEMRA_GAME_CLASS(ChaserEntityClass, With(Game::DeclareGameClass("ChaserEntity", "PartsEntity",
    kTypePublic | kTypeSerializable, sizeof(ChaserEntity)), kFields, kMethods))

template<class Variant>
constexpr MethodDef kVariantMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ChaserEntity::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("Spawn", &Variant::Spawn, kMethodPublic | kMethodStatic),
};
// The variants take ChaserEntity as parent and add no fields, so they pass only a method table,
// with the shared constructor and their own static Spawn.
KEMRA_GAME_CLASS(ChaserEntityAClass, WithMethods(Game::DeclareGameClass(ChaserEntityA::kScriptTypeName, "ChaserEntity",
    kTypePublic | kTypeSerializable, sizeof(ChaserEntityA)), kVariantMethods<ChaserEntityA>))
KEMRA_GAME_CLASS(ChaserEntityBClass, WithMethods(Game::DeclareGameClass(ChaserEntityB::kScriptTypeName, "ChaserEntity",
    kTypePublic | kTypeSerializable, sizeof(ChaserEntityB)), kVariantMethods<ChaserEntityB>))
KEMRA_GAME_CLASS(ChaserEntityCClass, WithMethods(Game::DeclareGameClass(ChaserEntityC::kScriptTypeName, "ChaserEntity",
    kTypePublic | kTypeSerializable, sizeof(ChaserEntityC)), kVariantMethods<ChaserEntityC>))
KEMRA_GAME_CLASS(ChaserEntityDClass, WithMethods(Game::DeclareGameClass(ChaserEntityD::kScriptTypeName, "ChaserEntity",
    kTypePublic | kTypeSerializable, sizeof(ChaserEntityD)), kVariantMethods<ChaserEntityD>))
}
