#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Transform.h"

struct GameEntity;
struct PartsEntity;
struct PrefabLoader;

// The spinning projectile the player throws at a parts entity or a point:
// it aims ahead of a moving target (with the thrower's own velocity added),
// flies straight while it spins, strikes its target when its flight time is
// over, or expires after its life time, and goes back to its pool.
struct OrbitingProjectile : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "OrbitingProjectile";
    static constexpr const char* kPoolName = "Projectiles";
    static constexpr float kLaunchHeight = 4.0f;
    static constexpr float kLaunchLead = 20.0f;
    static constexpr float kLifeSeconds = 1.0f;
    static constexpr float kSpinDegrees = 360.0f;

    KemraEngine::Vector3 start;
    KemraEngine::Vector3 velocity;
    float flightTime;
    float lifeTime;
    float elapsed;
    KemraEngine::Ref<PartsEntity> target;
    float speed;
    float spinFactor;
    float rollAngle;
    float rollAngleMirrored;
    float pitchAngle;
    float spinRate;
    PrefabLoader* pool;
    KemraEngine::Ref<KemraEngine::GameObject> trail;
    KemraEngine::Ref<KemraEngine::GameObject> trailPrefab;
    // The point the last launch aimed at (the intercept point).
    KemraEngine::Vector3 aimPoint;

    void Construct();
    void Start() { CheckSetup(); }
    void CheckSetup();
    // A projectile from the projectile pool, made from `prefab`.
    static OrbitingProjectile* Spawn(KemraEngine::GameObject* prefab);
    // The projectile component of the object, or null.
    static OrbitingProjectile* Find(KemraEngine::GameObject* owner);
    void LaunchAtEntity(GameEntity* thrower, PartsEntity* entity, bool mirrored);
    void LaunchAtPoint(GameEntity* thrower, KemraEngine::Vector3 point, KemraEngine::Vector3 targetVelocity,
        bool mirrored);
    void Release();
    void Update();
    bool IsFlying() { return lifeTime > 0.0f && elapsed < lifeTime; }

    // The direction from `from` to where a target at `aim` moving at
    // `relativeVelocity` is met at `projectileSpeed`, and that point.
    static KemraEngine::Vector3 Intercept(KemraEngine::Vector3 from, KemraEngine::Vector3 aim,
        KemraEngine::Vector3 relativeVelocity, float projectileSpeed, KemraEngine::Vector3& interceptPoint);

private:
    void Launch(GameEntity* thrower, PartsEntity* entity, KemraEngine::Vector3 aim, KemraEngine::Vector3 targetVelocity,
        bool mirrored);
    KemraEngine::Transform* Own() { return static_cast<KemraEngine::Transform*>(get_transform()); }
};
