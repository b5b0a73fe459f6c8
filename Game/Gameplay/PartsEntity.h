#pragma once

#include "Game/Gameplay/GameEntity.h"
#include "Game/Gameplay/SnapshotTransformState.h"

struct SectionData;
struct SectionGenerator;

namespace KemraEngine
{
struct Animation;
}

// The game entity of the run's obstacles and targets: taken from a prefab
// pool by part name, it hops (a delayed jump under gravity onto its ground
// height), plays its animations at the game's time scale and reports being
// hit or missed to the run controller. Its virtual rows in slot order:
// Hop, Update, Reset, OnHit, OnMissed, OnDrawGizmos, the three flag
// getters, the zone-target query, the landing hook, CreateSnapshot,
// SaveState, LoadState, RestoreSnapshot and three empty hooks.
struct PartsEntity : GameEntity
{
    static constexpr const char* kScriptTypeName = "PartsEntity";

    // A run snapshot's copy of a parts entity's state: its pose and movement
    // (the entity record's), every field but the references, and the name of
    // its part component (null without one).
    struct SavedTransform : SnapshotTransformState
    {
        static constexpr const char* kScriptTypeName = "PartsEntity/SavedTransform";

        bool landed;
        bool hopping;
        bool hopPending;
        float hopDelay;
        float hopSpeed;
        bool useGround;
        float groundHeight;
        bool hopLocked;
        bool hopAllowed;
        KemraEngine::Vector3 homeLocalPosition;
        float partTimer;
        bool timerRunning;
        bool firstFlag;
        bool hit;
        bool missed;
        bool skip;
        KemraEngine::Vector3 partVector;
        float partValueA;
        float partValueB;
        float partValueC;
        bool gizmosEnabled;
        covane::String* partComponentName;
        // The live entity the record restores into (not saved).
        KemraEngine::Ref<PartsEntity> entity;

        // The record's state on its entity; null without a live one.
        PartsEntity* Restore();
    };
    static constexpr float kGravity = -250.0f;
    static constexpr float kLowestHeight = -40.0f;
    static constexpr float kLandedDepth = 2.0f;
    static constexpr float kHopSpeed = 80.0f;

    // More than 2.0 below its ground height (it fell off).
    bool landed;
    bool hopping;
    bool hopPending;
    float hopDelay;
    // The jump speed.
    float hopSpeed;
    bool useGround;
    float groundHeight;
    // No hop starts and no gravity applies: the entity rests.
    bool hopLocked;
    bool hopAllowed;
    KemraEngine::Vector3 homeLocalPosition;
    // The countdown: counts down by the frame delta while timerRunning.
    float partTimer;
    bool timerRunning;
    // The finished flag: a finished entity's own logic stops.
    bool firstFlag;
    bool hit;
    bool missed;
    // The run's obstacle check leaves a target with this set alone.
    bool skip;
    // Added to the entity's position where a projectile aims at it.
    KemraEngine::Vector3 partVector;
    float partValueA;
    // The ground footprint's width and depth, for the run's collision tests.
    float partValueB;
    float partValueC;
    KemraEngine::Ref<KemraEngine::Animation> animationComponent;
    KemraEngine::Ref<KemraEngine::Component> partComponent;
    bool gizmosEnabled;
    // The section the entity is bound to (SectionGenerator::BindEntity).
    KemraEngine::Ref<SectionGenerator> linkedSection;
    // Set by a projectile at launch, cleared when it expires without hitting.
    bool targeted;

    // Dictionary`2<System.String,KemraEngine.GameObject>: part name to prefab.
    static covane::DictionaryObject* parts;

    void Construct();
    void Awake();

    // The entity of a named part from the pool: the dictionary's prefab,
    // else the resource of that name (one that is not a game object raises
    // InvalidCastException). Null when there is neither.
    static PartsEntity* GetPart(covane::String* name);
    // Back to its pool, under the pool's object.
    void ReleasePart();

    // Virtual rows.
    void Hop(float delay);
    void Update();
    void Reset();
    void OnHit();
    void OnMissed();
    void OnDrawGizmos() {}
    bool IsHit() { return hit; }
    bool IsMissed() { return missed; }
    bool IsSkipped() { return skip; }
    // Whether the run's target zone counts this entity: false here and true
    // for the zone's own targets.
    bool IsZoneTarget() { return false; }
    void OnLanded() {}
    SavedTransform* CreateSnapshot();
    void SaveState(SavedTransform* state);
    void LoadState(SavedTransform* state);
    // The snapshot restore: the record's state through the nearest LoadState.
    void RestoreSnapshot(SavedTransform* state) { CallLoadState(state); }

    // The same through the object's script class (the nearest override).
    void CallHop(float delay);
    bool CallIsZoneTarget();
    void CallReset();
    void CallOnHit();
    void CallOnLanded();
    SavedTransform* CallCreateSnapshot();
    void CallLoadState(SavedTransform* state);

private:
    void StartHop();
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

    // The snapshot record: the parts entity's, then the effect's own.
    struct SavedState : PartsEntity::SavedTransform
    {
        static constexpr const char* kScriptTypeName = "EffectEntity/SavedState";

        float spare;
        float tipAngle;
        KemraEngine::Quaternion baseRotation;
        bool marked;
        // Which of the zone's targets it is: a restored target reports its
        // hit under the index it had.
        int32_t targetIndex;

        // A fresh zone target from its pool with the record's state; null
        // when the pool gives none.
        EffectEntity* Restore();
    };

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
    void ReleasePart();
    void Reset();
    void Update();
    // The first hit keeps the rotation it tips from, reports the entity to
    // the run and starts the effect; a second does nothing.
    void OnHit();
    bool GetMarked() { return marked; }
    void SetMarked(bool value) { marked = value; }
    void SetTargetIndex(int32_t index) { targetIndex = index; }
    bool IsZoneTarget() { return true; }
    SavedTransform* CreateSnapshot();
    // The parts entity's fields, then the effect's when the record is one.
    void SaveState(SavedTransform* state);
    void LoadState(SavedTransform* state);
    // The entity as a zone target: a zone target of any other class is a
    // type error.
    static EffectEntity* Cast(PartsEntity* entity);
};

// A parts entity that wobbles about its home position, never hopping.
struct RandomOffsetEntity : PartsEntity
{
    static constexpr const char* kScriptTypeName = "RandomOffsetEntity";
    static constexpr const char* kPartName = "Parts/RandomOffsetEntity";

    // Random in [0, 1) at each reset, then the wobble's clock.
    float phase;

    static RandomOffsetEntity* GetPart();
    void Reset();
    void Update();
};

// A parts entity with nothing of its own, for content that needs a second
// class of the same kind.
struct PartsEntityVariant : PartsEntity
{
    static constexpr const char* kScriptTypeName = "PartsEntityVariant";
};
