#pragma once

#include "Game/Gameplay/PooledEntity.h"
#include "ScriptAPI/core/Audio.h"

struct PlayerCharacter;
struct PooledEntitySnapshotB;

// The run's collectible coin: it wakes in stages as the player comes near
// (showing more of its model, switching its emitters, playing a sound), is
// picked up when the player runs through it, rides in front of the player
// for a second, then credits one coin and goes back to its pool.
struct CoinEntity : PooledEntity
{
    static constexpr const char* kScriptTypeName = "CoinEntity";
    // Emitters of this name (lower case) are the only ones low-end devices
    // keep: the same text as the pickup name of kind 9.
    static constexpr const char* kKeptEmitterName = "attractor";

    enum State : int32_t
    {
        kWaiting = 0,
        kWaking = 1,
        kNear = 2,
        kInReach = 3,
        kCollected = 4,
        kCredited = 5,
        kNone = 6,
    };
    static constexpr float kPickupRadius = 2.5f;
    static constexpr float kAttractedPickupRadius = 15.0f;
    static constexpr float kNearDistanceSquared = 2500.0f;
    static constexpr float kRideDistance = 2.0f;
    static constexpr float kRideSeconds = 1.0f;

    int32_t state;
    KemraEngine::Ref<KemraEngine::GameObject> part1;
    KemraEngine::Ref<KemraEngine::GameObject> part2;
    KemraEngine::Ref<KemraEngine::GameObject> part3;
    KemraEngine::Ref<KemraEngine::GameObject> part4;
    KemraEngine::Ref<KemraEngine::GameObject> part5;
    KemraEngine::Ref<KemraEngine::AudioSource> audioSource;
    // KemraEngine.ParticleEmitter[] each: every emitter under part1 .. part4.
    covane::Array* emitters1;
    covane::Array* emitters2;
    covane::Array* emitters3;
    covane::Array* emitters4;
    KemraEngine::Ref<PlayerCharacter> player;
    float approachLevel;
    float phase;
    float pendingTimer;
    int32_t pendingState;
    bool wasNear;
    float inReachDistance;
    float approachDelay;
    float approachDistance;
    // Saved and restored only.
    float tuningSpare;
    // Growth of phase per second.
    float phaseRate;
    float inReachDistanceSq;
    float approachDistanceSq;

    void Construct();
    void Awake();
    void Start();
    // The pooled entity's reset for a reused coin: waiting, reported as a
    // change from no state, so a reset never deactivates the coin.
    void Reset();
    void Update();
    void UpdateState();
    void SetState(int32_t next);
    void SetDelayedState(int32_t next, float delay);
    void OnStateChanged(int32_t previous, int32_t next);
    // The run controller's collect of an active coin: a coin riding in front
    // of the player credits its coin once (the counted flag), whichever path
    // gets there first.
    void CreditIfCollected();
    bool WasNear() { return wasNear; }

    PooledEntitySnapshot* CreateSnapshot();
    void SaveState(PooledEntitySnapshot* record);
    void LoadState(PooledEntitySnapshot* record);

    // Switches every emitter's emission; on a low-end device emitters other
    // than the kept one are switched off for good.
    static void SetEmitters(covane::Array* emitters, bool emit);

private:
    void CreditOnce();
    void ShowPart(KemraEngine::GameObject* part, bool shown);
    void RideWithPlayer();
    // The player's position one frame back along its heading is within the
    // pick-up radius of the coin, in the ground plane.
    bool IsOnTrackPoint(PlayerCharacter& character, KemraEngine::Vector3 playerAt, KemraEngine::Vector3 at);
    void OnPickedUp();
};
