#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/math/MathValueTypes.h"

struct EntityRecordList;
struct GameEntity;

// The base of every entity record: the pose of a live object, and for a
// game entity its movement state and a copy of its path keys; the name of
// the section the entity is attached to (empty for none).
struct SnapshotTransformState : covane::Object
{
    static constexpr const char* kScriptTypeName = "SnapshotTransformState";

    KemraEngine::Vector3 position;
    KemraEngine::Quaternion rotation;
    bool pendingChangeFlag;
    KemraEngine::Vector3 pendingVelocityChange;
    KemraEngine::Vector3 velocity;
    KemraEngine::Vector3 spinAxis;
    float spinRate;
    bool limitsEnabled;
    float maxSpeed;
    float maxSpeedX;
    float maxSpeedY;
    float maxSpeedZ;
    bool pathActive;
    float pathTime;
    EntityRecordList* pathKeys;
    covane::String* sectionName;

    // The pose only (any component).
    void Capture(KemraEngine::Component* from);
    void Apply(KemraEngine::Component* to);
    // The pose and the movement state of a game entity.
    void CaptureEntity(GameEntity* from);
    void ApplyEntity(GameEntity* to);
};

// A game entity's record with nothing of its own.
struct SnapshotEntityState : SnapshotTransformState
{
    static constexpr const char* kScriptTypeName = "SnapshotEntityState";
};

