#pragma once

#include "Game/Gameplay/PartsEntity.h"
#include "ScriptAPI/animation/Animation.h"

// A parts entity that waits on the track until the player comes near,
// turns to face the player and, once it faces the player closely enough,
// hops onto the player's position in a half-second arc; hit, it flies
// straight up for a moment and is finished. The run controller also writes
// its ground, jump speed, angles and position, plays or stops its animation,
// hands it the player's jumps and resets it when a run starts.
struct ChaserEntity : PartsEntity
{
    static constexpr const char* kScriptTypeName = "ChaserEntity";
    static constexpr float kChaseRangeSquared = 15000.0f;
    static constexpr float kHopAngle = 5.0f;
    static constexpr float kHopHeight = 10.0f;
    static constexpr float kFlySpeed = 100.0f;
    static constexpr float kFlySeconds = 0.3f;
    static constexpr float kTurnDegreesPerSecond = 360.0f;

    enum ChaseState : int32_t
    {
        kWaiting = 0,
        kHopping = 1,
        kDone = 2,
    };

    bool groundFollowing;
    KemraEngine::Vector3 angles;
    KemraEngine::Ref<KemraEngine::Animation> chaserAnimation;
    bool jumpNoticed;
    float jumpNoticeDelay;
    float flyTime;
    int32_t chaseState;
    float hopProgress;
    KemraEngine::Vector3 hopStart;

    void Construct();
    void Start() { hopSpeed = 100.0f; }
    // The parts entity's reset, then the chaser's: waiting, not hit nor
    // finished, jump speed 100, a five-second countdown, a footprint of at
    // least four points, resting.
    void Reset();
    void ResetChaser() { CallReset(); }
    void Update();
    // Turns towards the world point at about 360 degrees a second; answers
    // the angle in degrees before the turn.
    float TurnTowards(KemraEngine::Vector3 target);
    // The player jumped: this chaser jumps after `delay` seconds.
    void NoticeJump(float delay)
    {
        jumpNoticed = true;
        jumpNoticeDelay = delay;
    }
    // Plays the default clip when the chaser has an animation.
    void PlayDefaultAnimation();

    // The chaser of the prefab at the resource path, from the parts pool;
    // null when there is none.
    static ChaserEntity* SpawnFrom(const char* path);

private:
    void UpdateFootprint();
    void Chase();
};

// The four chasers differ only in the prefab they are spawned from.
template<char Variant>
struct ChaserVariant : ChaserEntity
{
    static constexpr char kScriptTypeName[] = {'C', 'h', 'a', 's', 'e', 'r', 'E', 'n', 't', 'i', 't', 'y', Variant, 0};
    static constexpr char kPrefabPath[] = {'C', 'h', 'a', 's', 'e', 'r', 's', '/', 'C', 'h', 'a', 's', 'e', 'r',
        Variant, 'P', 'r', 'e', 'f', 'a', 'b', 0};

    static ChaserEntity* Spawn() { return SpawnFrom(kPrefabPath); }
};
using ChaserEntityA = ChaserVariant<'A'>;
using ChaserEntityB = ChaserVariant<'B'>;
using ChaserEntityC = ChaserVariant<'C'>;
using ChaserEntityD = ChaserVariant<'D'>;
