/*
 * Throws a pooled projectile in a straight line so that it meets its target, and decides when it
 * has struck. Spawn takes an instance from the pool, a launch method gets the direction from
 * Intercept and sets velocity and flight time, and Update moves and spins it until one of its
 * times runs out. A strike is a matter of time, not of collision: elapsed is compared with
 * flightTime. lifeTime also serves as the in-flight switch, since Release zeroes it and Update
 * does nothing while IsFlying is false.
 */
#include "Game/Gameplay/OrbitingProjectile.h"

#include <cmath>
#include <string>

#include "Game/Gameplay/DebugDraw.h"
#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/GeometryMath.h"
#include "Game/Gameplay/PartsEntity.h"
#include "Game/Gameplay/PrefabLoader.h"
#include "Game/Gameplay/TransformHelper.h"
#include "Game/ScriptCalls.h"

using KemraEngine::Vector3;

namespace
{
// Below this a target's relative speed counts as the projectile's own: the
// quadratic degenerates to a line.
constexpr float kDegenerateSquare = 1e-6f;
}

void OrbitingProjectile::Construct()
{
    // Must not be zero: Launch divides by it to get the flight time.
    speed = 500.0f;
    spinRate = kSpinDegrees;
}

void OrbitingProjectile::CheckSetup()
{
    if (!trailPrefab)
    {
        const std::string text = covane::StringToUTF8(get_gameObject()->get_name()) + ": the projectile has no trail prefab";
        DebugDraw::Assert(false, covane::StringNew(text.c_str()));
    }
}

OrbitingProjectile* OrbitingProjectile::Find(KemraEngine::GameObject* owner)
{
    if (!Game::IsLive(owner))
        return nullptr;
    return owner->GetComponent<OrbitingProjectile>();
}

OrbitingProjectile* OrbitingProjectile::Spawn(KemraEngine::GameObject* prefab)
{
    PrefabLoader* loader = PrefabLoader::ForPool(covane::StringNew(kPoolName));
    KemraEngine::GameObject* made = loader->TakeFromPool(prefab);
    if (Game::IsLive(made))
        made->SetActiveRecursively(true);
    // A prefab that gives no object, or one without this component, raises below, so callers
    // needn't test the result for null.
    OrbitingProjectile* projectile = Find(made);
    if (projectile == nullptr)
        Game::RaiseNullReference();
    projectile->pool = loader;
    return projectile;
}

// Finds the time t at which a target at offset r with relative velocity v is as far away as the
// projectile has flown: |r + v t| = s t. Squared, this is a t^2 + b t + c = 0. For r = (0, 0,
// 100), v = (0, 0, -100) and s = 500, a is -240000, b is -20000 and c is 10000; t comes out as 1/6
// and the meeting point lies about 83.3 away.
Vector3 OrbitingProjectile::Intercept(Vector3 from, Vector3 aim, Vector3 relativeVelocity, float projectileSpeed,
    Vector3& interceptPoint)
{
    const Vector3 r = aim - from;
    const bool still = relativeVelocity.x == 0.0f && relativeVelocity.y == 0.0f && relativeVelocity.z == 0.0f;
    const float a = relativeVelocity.get_sqrMagnitude() - projectileSpeed * projectileSpeed;
    const float b = 2.0f * Vector3::Dot(relativeVelocity, r);
    const float c = r.get_sqrMagnitude();
    float t = 0.0f;
    // Launch passes a relative velocity, so this also covers a target moving exactly as the
    // thrower does.
    if (still)
    {
        interceptPoint = aim;
        return Vector3::Normalize(r);
    }
    if (std::fabs(a) < kDegenerateSquare)
    {
        // The target recedes as fast as the projectile closes: only a target
        // coming towards the thrower is met; otherwise aim at it as it is.
        if (!(b < 0.0f))
        {
            interceptPoint = aim;
            return Vector3::Normalize(r);
        }
        // Without the square term, b t + c = 0 remains. A target 100 away approaching at the
        // projectile's speed of 500 has b = -100000 and c = 10000, so it is met after 0.1.
        t = -c / b;
    }
    else
    {
        const float disc = b * b - 4.0f * a * c;
        // No real root: the projectile can't catch the target. The zero direction leaves Launch
        // with just the thrower's own velocity.
        if (disc < 0.0f)
        {
            interceptPoint = Vector3(0.0f, 0.0f, 0.0f);
            return Vector3(0.0f, 0.0f, 0.0f);
        }
        const float root = std::sqrt(disc);
        const float t1 = (-b + root) / (2.0f * a);
        const float t2 = (-b - root) / (2.0f * a);
        // Against a slower target a is negative and the roots differ in sign, t2 being the
        // positive one. Against a faster target that is approaching both are positive, and the
        // smaller is the earlier meeting.
        t = t1 > 0.0f ? std::fmin(t1, t2) : t2;
    }
    interceptPoint = aim + relativeVelocity * t;
    return Vector3::Normalize(interceptPoint - from);
}

void OrbitingProjectile::LaunchAtEntity(GameEntity* thrower, PartsEntity* entity, bool mirrored)
{
    if (!Game::IsLive(entity))
        Game::RaiseNullReference();
    // partVector shifts the aim off the entity's origin. The target velocity handed on is zero, so
    // only the thrower's motion enters the intercept.
    const Vector3 aim = entity->OwnTransform()->get_position() + entity->partVector;
    Launch(thrower, entity, aim, Vector3(0.0f, 0.0f, 0.0f), mirrored);
}

// With no entity to strike, such a flight ends by its life time.
void OrbitingProjectile::LaunchAtPoint(GameEntity* thrower, Vector3 point, Vector3 targetVelocity, bool mirrored)
{
    Launch(thrower, nullptr, point, targetVelocity, mirrored);
}

void OrbitingProjectile::Launch(GameEntity* thrower, PartsEntity* entity, Vector3 aim, Vector3 targetVelocity,
    bool mirrored)
{
    if (!Game::IsLive(thrower))
        Game::RaiseNullReference();
    target = entity;
    start = thrower->OwnTransform()->get_position() + Vector3(0.0f, kLaunchHeight, 0.0f);
    const Vector3 throwerVelocity = thrower->velocity;
    // Solved in the thrower's frame, hence the subtraction here; the next line adds the thrower's
    // velocity back to get the world velocity.
    const Vector3 direction = Intercept(start, aim, targetVelocity - throwerVelocity, speed, aimPoint);
    velocity = direction * speed + throwerVelocity;
    KemraEngine::Transform* own = Own();
    const Vector3 heading = Vector3::Normalize(velocity);
    own->set_forward(heading);
    own->set_position(start + heading * kLaunchLead);
    // The roll comes before the pitch because the pitch turns about the right axis as the roll has
    // left it; swapping them gives another pose.
    own->RotateAround(own->get_forward(), (mirrored ? rollAngleMirrored : rollAngle) * GeometryMath::kDegreesToRadians);
    own->RotateAround(own->get_right(), pitchAngle * GeometryMath::kDegreesToRadians);
    spinRate = mirrored ? -kSpinDegrees : kSpinDegrees;
    lifeTime = kLifeSeconds;
    elapsed = 0.0f;
    // Measured in the thrower's frame, where the projectile covers speed units a second: 250 units
    // at 500 take 0.5 seconds.
    flightTime = (aimPoint - start).get_magnitude() / speed;
    // A missing trail prefab was reported at start; the throw goes on without one.
    if (trailPrefab)
    {
        trail = KemraEngine::Object::Instantiate<KemraEngine::GameObject>(trailPrefab.Get());
        TransformHelper::SetLocalPose(static_cast<KemraEngine::Component*>(trail->get_transform()), own);
    }
    // Update clears the flag if the projectile expires; after a strike it is left for the entity's
    // Reset.
    if (entity != nullptr)
        entity->targeted = true;
}

void OrbitingProjectile::Release()
{
    // Launch instantiates the trail anew for each throw, so it is destroyed rather than pooled.
    if (trail)
        KemraEngine::Object::DestroyNow(trail.Get());
    trail = nullptr;
    lifeTime = 0.0f;
    // A projectile placed in the scene rather than taken from the pool stays.
    if (pool != nullptr)
        PrefabLoader::Release(get_gameObject());
}

void OrbitingProjectile::Update()
{
    if (!IsFlying())
        return;
    const float dt = FrameTime::Delta(true);
    KemraEngine::Transform* own = Own();
    own->set_position(own->get_position() + velocity * dt);
    own->RotateAround(own->get_up(), spinFactor * spinRate * dt * GeometryMath::kDegreesToRadians);
    elapsed += dt;
    PartsEntity* struck = target ? target.Get() : nullptr;
    // Tested before the life time, so a frame that passes both still counts as a strike. A target
    // destroyed in flight reads as null, and the projectile then flies on until it expires.
    if (elapsed >= flightTime && struck != nullptr)
    {
        // Released first, so whatever the hit sets off finds this projectile no longer flying.
        Release();
        struck->CallOnHit();
    }
    else if (elapsed >= lifeTime)
    {
        Release();
        if (struck != nullptr)
            struck->targeted = false;
    }
}

namespace
{
using namespace covane;

// The state of a flight is marked as not serialized; speed, spinFactor, the angles and the trail
// prefab are the settings that are kept.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(OrbitingProjectile, start, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(OrbitingProjectile, velocity, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(OrbitingProjectile, flightTime, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(OrbitingProjectile, lifeTime, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(OrbitingProjectile, elapsed, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(OrbitingProjectile, target, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(OrbitingProjectile, speed, kFieldPublic),
    COVANE_FIELD(OrbitingProjectile, spinFactor, kFieldPublic),
    COVANE_FIELD(OrbitingProjectile, rollAngle, kFieldPublic),
    COVANE_FIELD(OrbitingProjectile, rollAngleMirrored, kFieldPublic),
    COVANE_FIELD(OrbitingProjectile, pitchAngle, kFieldPublic),
    COVANE_FIELD(OrbitingProjectile, spinRate, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(OrbitingProjectile, pool, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(OrbitingProjectile, trail, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(OrbitingProjectile, trailPrefab, kFieldPublic),
    COVANE_FIELD(OrbitingProjectile, aimPoint, kFieldPublic | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &OrbitingProjectile::Construct, kMethodPublic),
    COVANE_METHOD(OrbitingProjectile, Start, kMethodPrivate),
    COVANE_METHOD(OrbitingProjectile, CheckSetup, kMethodPublic),
    COVANE_METHOD(OrbitingProjectile, Spawn, kMethodPublic | kMethodStatic),
    COVANE_METHOD(OrbitingProjectile, Find, kMethodPublic | kMethodStatic),
    COVANE_METHOD(OrbitingProjectile, LaunchAtEntity, kMethodPublic),
    COVANE_METHOD(OrbitingProjectile, LaunchAtPoint, kMethodPublic),
    COVANE_METHOD(OrbitingProjectile, Release, kMethodPublic),
    COVANE_METHOD(OrbitingProjectile, Update, kMethodPrivate),
    COVANE_METHOD(OrbitingProjectile, IsFlying, kMethodPublic),
};
KEMRA_GAME_CLASS(OrbitingProjectileClass, With(Game::DeclareGameClass("OrbitingProjectile", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(OrbitingProjectile)), kFields, kMethods))
}
