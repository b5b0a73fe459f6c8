#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/math/MathValueTypes.h"

// One key of an entity's timed path.
struct EntityRecord : covane::Object
{
    static constexpr const char* kScriptTypeName = "EntityRecord";

    float keyTime;
    KemraEngine::Vector3 keyPosition;
    // The motion slows down near this key.
    bool keyEase;
};

// The base of everything that moves in a run: a velocity it integrates once
// a frame with the game's scaled frame time, a change other code adds to
// during a frame, a spin, optional speed limits and a timed key path.
// Step, Move and SetVisible are kMethodVirtual rows in that slot order;
// subclasses override them by name, callers reach them through the Call*
// members, which dispatch on the script class.
struct GameEntity : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "GameEntity";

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
    // List`1<EntityRecord>, made on first use.
    covane::ListObject* pathKeys;

    void Construct();
    void Update() { CallStep(); }

    // The virtual rows' base bodies.
    void Step();
    void Move();
    void SetVisible(bool visible);

    void ApplyPendingDisplacement();
    bool IsMoving();
    void SetVelocity(float x, float y, float z) { velocity = KemraEngine::Vector3(x, y, z); }
    KemraEngine::Vector3 GetVelocity() { return velocity; }
    void AddVelocityChange(float x, float y, float z);
    void ClearVelocityChange();
    void ResetMotion();
    void AddPathKey(EntityRecord* key);
    void AddPathKeyAt(float time, float x, float y, float z, bool ease);
    void StartPath();
    void StopPath();
    void SetPositionX(float x);
    void SetPositionY(float y);
    void SetPositionZ(float z);
    KemraEngine::Vector2 GetGroundPosition();

    void CallStep();
    void CallMove();
    void CallSetVisible(bool visible);

    KemraEngine::Transform* OwnTransform() { return static_cast<KemraEngine::Transform*>(get_transform()); }
    int32_t PathKeyCount() { return pathKeys != nullptr ? pathKeys->_size : 0; }
    EntityRecord* PathKey(int32_t index);
};

// An entity that keeps where it stood at the start of the frame's movement,
// for swept proximity tests, and reports its heading. IsActionReady and
// ResetForRun are two more kMethodVirtual rows after the base's.
struct FollowerEntity : GameEntity
{
    static constexpr const char* kScriptTypeName = "FollowerEntity";

    int32_t headingQuadrant;
    KemraEngine::Vector3 previousPosition;

    int32_t GetHeadingQuadrant();
    void StorePreviousPosition();
    void PlaceAt(float x, float y, float z);
    bool IsActionReady() { return false; }
    void ResetForRun() {}

    void CallResetForRun();
};
