#pragma once

#include "Game/Gameplay/GameEntity.h"
#include "ScriptAPI/core/GameObject.h"

// The projectile of a costume's throw anchor. This form keeps what a throw
// hands it (target, side, aim point); the flight comes with the throw's work.
struct OrbitingProjectile : GameEntity
{
    static constexpr const char* kScriptTypeName = "OrbitingProjectile";

    KemraEngine::Ref<GameEntity> launchTarget;
    bool launchSide;
    KemraEngine::Vector3 aimPoint;
    bool flying;
    int32_t resets;

    // The projectile component of the object, or null.
    static OrbitingProjectile* Find(KemraEngine::GameObject* owner);
    void ResetProjectile();
    void Launch(GameEntity* target, bool rightSide);
    void FlyTo(KemraEngine::Vector3 point);
};
