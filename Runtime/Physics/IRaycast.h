#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/VectorRoutines.h"
#include "Runtime/Core/dynamic_array.h"

class Collider;
namespace Kemra
{
class GameObject;
}

// One hit of a ray query. Scripts receive this very layout, the collider
// turned into its script object (the reference is 8 bytes on this host).
struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    // The source triangle of a triangle-mesh hit, else -1.
    int32_t faceID;
    float distance;
    Vector2f uv;
    // The hit shape's collider; null when nothing was hit.
    Collider* collider;
};
static_assert(offsetof(RaycastHit, faceID) == 24 && offsetof(RaycastHit, uv) == 32 && offsetof(RaycastHit, collider) == 40 &&
        sizeof(RaycastHit) == 48,
    "the script side reads RaycastHit by these offsets");

// The best hit of one segment of IntersectSegments.
struct SegmentHit
{
    int32_t segmentIndex;
    Vector3f point;
    Vector3f normal;
    int32_t colliderInstanceID;
    // Of the collider's attached Rigidbody, or of the collider without one.
    int32_t bodyInstanceID;
};
static_assert(sizeof(SegmentHit) == 36, "segment hits are 36 bytes");

// The ray queries core code uses, in slot order; published with SetIRaycast
// from the kit's start-up to its shutdown. `triggerMode`: 0 the physics
// manager's "m_QueriesHitTriggers", 1 triggers are never hit, 2 they are.
// Thread safety: main thread, between simulation steps; IntersectSegments
// also from jobs (several at once) that run while no step runs and no
// collider is added, moved or removed, as the particle update jobs do.
class IRaycast
{
public:
    virtual ~IRaycast() {}

    // Tests each segment against the colliders near all of them (at most
    // `candidateLimit`, static ones and with `dynamicToo` dynamic ones too)
    // and writes the best hit of each hitting segment at positions 0, 1, ...
    // of `hits`' storage, never beyond its capacity (one error is logged when
    // hits are dropped); the array's size is left alone. Answers how many
    // records were written. A segment with a radius sweeps a sphere of it
    // and hits where the sphere first touches (the point on the collider);
    // segments with an infinite or NaN end get no hit. `acceptStartHits`
    // lets a segment that starts inside (or, swept, touching) a collider hit
    // it there, its normal against the segment's direction.
    virtual int IntersectSegments(const dynamic_array<SegmentRecord>& segments, dynamic_array<SegmentHit>& hits, int layerMask,
        bool dynamicToo, int candidateLimit, int triggerMode, bool acceptStartHits) = 0;
    // The nearest hit within `maxDistance` (infinity allowed) of a ray with a
    // unit direction; false, `hit` unchanged, for none or with the kit down.
    virtual bool Raycast(const Ray& ray, float maxDistance, int layerMask, int triggerMode, RaycastHit& hit) = 0;
    // Appends every hit along the ray, unsorted, to `hits`.
    virtual void RaycastAll(const Ray& ray, float maxDistance, int layerMask, int triggerMode, dynamic_array<RaycastHit>& hits) = 0;
    // The game object of the hit collider's attached Rigidbody, else of the
    // collider; null without a collider.
    virtual Kemra::GameObject* GetHitGameObject(const RaycastHit& hit) = 0;
};
