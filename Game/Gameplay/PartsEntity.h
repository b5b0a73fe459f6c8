#pragma once

#include "Game/Gameplay/GameEntity.h"

struct SectionData;

// An entity made of parts that the run tracks as a target: its hit, missed
// and skip flags, and the hop it makes when it leaves the run's target list.
// Hop is the first virtual row this class adds; this form records it.
struct PartsEntity : GameEntity
{
    static constexpr const char* kScriptTypeName = "PartsEntity";

    bool hit;
    bool missed;
    // The run's obstacle check leaves a target with this set alone.
    bool skip;
    int32_t hops;
    float lastHopDelay;
    // Added to the position a projectile aims at; set by a projectile at
    // launch and cleared when it expires without hitting.
    KemraEngine::Vector3 aimOffset;
    bool targeted;
    // Gravity does not act while resting; a finished entity's own logic
    // stops; the countdown runs while its switch is on.
    bool resting;
    bool finished;
    float countdownSeconds;
    bool countdownOn;
    // The ground footprint the run's collision tests use.
    float footprintWidth;
    float footprintDepth;
    float footprintHeight;

    void Construct();
    // A virtual row: clears the flags, the rest and the countdown.
    void Reset();
    void CallReset();

    void Hop(float delay);
    // Hop through the object's script class (the nearest override).
    void CallHop(float delay);
    // Whether the run's target zone counts this entity: a virtual row, false
    // here and true for the zone's own targets.
    bool IsZoneTarget() { return false; }
    bool CallIsZoneTarget();
    // A virtual row: sets the hit flag.
    void Hit() { hit = true; }
    void CallHit();
};

// A parts entity carrying an effect object (a section-data object with
// particle effects, from the same pool) under an anchor of its own: hit, it
// starts the effect and tips over by up to 70 degrees. It is also a target
// of the run's zone, reported by its index.
struct EffectEntity : PartsEntity
{
    static constexpr const char* kScriptTypeName = "EffectEntity";
    static constexpr const char* kPrefabPath = "Pickups/EffectEntityPrefab";
    static constexpr float kMaxTipDegrees = 70.0f;
    static constexpr float kTipDegreesPerSecond = 270.0f;

    int32_t targetIndex;
    // Saved and restored only.
    float spare;
    float tipAngle;
    KemraEngine::Quaternion baseRotation;
    KemraEngine::Ref<KemraEngine::Transform> anchor;
    KemraEngine::Ref<KemraEngine::GameObject> effectPrefab;
    KemraEngine::Ref<SectionData> effect;
    // Set and read by the run controller and the section generator.
    bool marked;

    void Construct();
    // A zone target from its pool with its effect attached and stopped.
    static EffectEntity* Spawn();
    // Gives the effect object back before the entity itself.
    void Release();
    void Reset();
    void Update();
    // The first hit keeps the rotation it tips from, reports the entity to
    // the run and starts the effect; a second does nothing.
    void Hit();
    bool GetMarked() { return marked; }
    void SetMarked(bool value) { marked = value; }
    void SetTargetIndex(int32_t index) { targetIndex = index; }
    bool IsZoneTarget() { return true; }
    // The entity as a zone target: a zone target of any other class is a
    // type error.
    static EffectEntity* Cast(PartsEntity* entity);
};

// A parts entity with nothing of its own, for content that needs a second
// class of the same kind.
struct PartsEntityVariant : PartsEntity
{
    static constexpr const char* kScriptTypeName = "PartsEntityVariant";
};
