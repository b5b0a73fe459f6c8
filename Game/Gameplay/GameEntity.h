#pragma once

#include <algorithm>
#include <cmath>

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Transform.h"

// One key of an entity's timed path.
struct EntityRecord : covane::Object
{
    static constexpr const char* kScriptTypeName = "EntityRecord";

    float keyTime;
    KemraEngine::Vector3 keyPosition;
    // The motion slows down near this key.
    bool keyEase;

    static EntityRecord* New(float time, KemraEngine::Vector3 position, bool ease);
    covane::String* ToString();
};

struct EntityRecordList : covane::ListObject
{
    static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<EntityRecord>";
};

// Everything that moves in a run: it integrates its own velocity once a
// frame, takes velocity changes other code adds during the frame, spins,
// may be held to speed limits and may follow a timed key path instead.
// Step, Move, SetVisible and GetBounds are virtual rows: subclasses override
// them by name, and the Call* members reach the override through the runtime.
struct GameEntity : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "GameEntity";

    bool pendingChangeFlag;
    KemraEngine::Vector3 pendingVelocityChange;
    KemraEngine::Vector3 velocity;
    KemraEngine::Vector3 spinAxis;
    // Radians per second about spinAxis (world space).
    float spinRate;
    bool limitsEnabled;
    // Negative: no limit.
    float maxSpeed;
    float maxSpeedX;
    float maxSpeedY;
    float maxSpeedZ;
    bool pathActive;
    float pathTime;
    EntityRecordList* pathKeys;
    // The own transform as the engine last answered it (see OwnTransform).
    KemraEngine::Ref<KemraEngine::Transform> keptTransform;

    void Construct();
    // The engine's per-frame message: the entity's step through its class.
    void Update() { CallStep(); }
    void Start() {}

    // Virtual rows.
    void Step();
    void Move();
    void SetVisible(bool visible);
    KemraEngine::Bounds GetBounds();

    // The same through the object's script class (the nearest override).
    void CallStep();
    void CallMove();
    void CallSetVisible(bool visible);
    KemraEngine::Bounds CallGetBounds();

    void ApplyPendingDisplacement();
    // Inline: every entity's step asks it, and most rest.
    bool IsMoving()
    {
        if (pathActive && PathKeyCount() >= 2)
            return true;
        return velocity.get_sqrMagnitude() != 0.0f || spinRate != 0.0f;
    }
    void SetVelocity(float x, float y, float z) { velocity = KemraEngine::Vector3(x, y, z); }
    KemraEngine::Vector3 GetVelocity() { return velocity; }
    void SetForwardSpeed(float speed);
    void AddVelocityChange(float x, float y, float z);
    void ClearVelocityChange();
    void ResetMotion();
    void AddPathKey(EntityRecord* key);
    void AddPathKeyAt(float time, float x, float y, float z, bool ease);
    void StartPath();
    void PausePath() { pathActive = false; }
    void StopPath();
    bool IsPointNear(KemraEngine::Vector3 point, float radius);
    void SetPositionX(float x);
    void SetPositionY(float y);
    void SetPositionZ(float z);
    void SetLocalPositionX(float x);
    void SetLocalPositionY(float y);
    void SetLocalPositionZ(float z);
    KemraEngine::Vector2 GetGroundPosition();

    // The eased fraction between two keys.
    static float Ease(float t, bool easeFrom, bool easeTo);

    // Asked of the engine once and kept while this component and that
    // transform live: entities read it several times a frame, and each ask
    // goes from the component through its game object to the transform's
    // wrapper. A destroyed component still raises, as the ask does; a
    // transform replaced by another is asked for again.
    KemraEngine::Transform* OwnTransform()
    {
        KemraEngine::Transform* kept = keptTransform.Get();
        if (kept == nullptr || GetCachedPtr() == nullptr || kept->GetCachedPtr() == nullptr)
        {
            kept = static_cast<KemraEngine::Transform*>(get_transform());
            keptTransform = kept;
        }
        return kept;
    }
    int32_t PathKeyCount() { return pathKeys != nullptr ? pathKeys->_size : 0; }
    EntityRecord* PathKey(int32_t index)
    {
        return *static_cast<EntityRecord**>(covane::ListElementAddress(pathKeys, index));
    }
};

// An entity that remembers where it stood at the start of the frame, so
// that proximity tests can sweep the stretch it travelled.
// A box at `current` that came from `previous` this frame, set up once for
// the tests of many points: a point is near when it lies within `radius` of
// the box moved to the point of its path closest to it.
struct SweptBox
{
    KemraEngine::Bounds bounds;
    KemraEngine::Vector3 previous;
    KemraEngine::Vector3 current;
    KemraEngine::Vector3 direction;
    float length;

    SweptBox(KemraEngine::Bounds box, KemraEngine::Vector3 from, KemraEngine::Vector3 to);
    // Inline: a scan asks it of every pickup it passes.
    bool IsNear(KemraEngine::Vector3 point, float radius) const
    {
        // A path of no length is its end point: the test is IsPointNear's.
        KemraEngine::Vector3 closest = current;
        if (length > 0.0f)
        {
            const float along = std::min(std::max(KemraEngine::Vector3::Dot(point - previous, direction), 0.0f), length);
            closest = previous + direction * along;
        }
        // The squared distance from the point to the box moved there: on
        // each axis, how far the point lies outside the box (|v| - e when
        // positive), without branches, as the points of a scan fall either side.
        const KemraEngine::Vector3 offset = point - (bounds.center + (closest - current));
        const float dx = std::max(std::fabs(offset.x) - bounds.extents.x, 0.0f);
        const float dy = std::max(std::fabs(offset.y) - bounds.extents.y, 0.0f);
        const float dz = std::max(std::fabs(offset.z) - bounds.extents.z, 0.0f);
        return dx * dx + dy * dy + dz * dz <= radius * radius;
    }
};

struct FollowerEntity : GameEntity
{
    static constexpr const char* kScriptTypeName = "FollowerEntity";

    int32_t headingQuadrant;
    KemraEngine::Vector3 previousPosition;

    // Virtual rows of this class.
    bool IsActionReady() { return false; }
    void ResetForRun() {}
    bool CallIsActionReady();
    void CallResetForRun();

    int32_t GetHeadingQuadrant();
    void StorePreviousPosition();
    void PlaceAt(float x, float y, float z);
    bool SweptIsNear(KemraEngine::Vector3 point, float radius);
    // The same for a box at `current` that came from `previous` this frame,
    // for callers that test many points against one entity.
    static bool SweptBoxIsNear(KemraEngine::Bounds bounds, KemraEngine::Vector3 previous, KemraEngine::Vector3 current,
        KemraEngine::Vector3 point, float radius);
    // The quadrant of a yaw in degrees.
    static int32_t QuadrantOfYaw(float yaw);
};
