#include "Game/Gameplay/OrbitingProjectile.h"

#include "Game/ScriptCalls.h"

OrbitingProjectile* OrbitingProjectile::Find(KemraEngine::GameObject* owner)
{
    if (!Game::IsLive(owner))
        return nullptr;
    return owner->GetComponent<OrbitingProjectile>();
}

void OrbitingProjectile::ResetProjectile()
{
    launchTarget = nullptr;
    flying = false;
    ++resets;
}

void OrbitingProjectile::Launch(GameEntity* target, bool rightSide)
{
    launchTarget = target;
    launchSide = rightSide;
    flying = true;
}

void OrbitingProjectile::FlyTo(KemraEngine::Vector3 point)
{
    aimPoint = point;
    flying = true;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(OrbitingProjectile, launchTarget, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(OrbitingProjectile, launchSide, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(OrbitingProjectile, aimPoint, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(OrbitingProjectile, flying, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(OrbitingProjectile, resets, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(OrbitingProjectile, Find, kMethodPublic | kMethodStatic),
    COVANE_METHOD(OrbitingProjectile, ResetProjectile, kMethodPublic),
    COVANE_METHOD(OrbitingProjectile, Launch, kMethodPublic),
    COVANE_METHOD(OrbitingProjectile, FlyTo, kMethodPublic),
};
KEMRA_GAME_CLASS(OrbitingProjectileClass, With(Game::DeclareGameClass("OrbitingProjectile", "GameEntity",
    kTypePublic | kTypeSerializable, sizeof(OrbitingProjectile)), kFields, kMethods))
}
