#pragma once

#include <cstdint>

#include "Platform/PhysicsKit/PxQueryReport.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Physics/IRaycast.h"

namespace physx
{
class PxRigidActor;
}

// Whether a query with this trigger mode hits trigger colliders: mode 2
// yes, 1 no, 0 as the physics manager's "m_QueriesHitTriggers" says.
bool QueryHitsTriggers(int triggerMode);

// The engine's filter of every query: the ignored actor, triggers, bodies
// that detect no collisions, the manager's ignore rules and the layer mask.
// A passing shape gets `hitType`; a hit at distance 0 or less (a ray that
// starts inside a shape) is dropped.
class CastFilter : public physx::PxQueryFilterCallback
{
public:
    CastFilter(physx::PxQueryHitType::Enum hitType, uint32_t layerMask, bool hitsTriggers, const physx::PxRigidActor* ignored = nullptr)
        : m_HitType(hitType), m_Ignored(ignored), m_LayerMask(layerMask), m_HitsTriggers(hitsTriggers)
    {
    }
    physx::PxQueryHitType::Enum preFilter(const physx::PxFilterData& filterData, const physx::PxShape* shape, const physx::PxRigidActor* actor,
        physx::PxHitFlags& queryFlags) override;
    physx::PxQueryHitType::Enum postFilter(const physx::PxFilterData& filterData, const physx::PxQueryHit& hit) override;

private:
    physx::PxQueryHitType::Enum m_HitType;
    const physx::PxRigidActor* m_Ignored;
    uint32_t m_LayerMask;
    bool m_HitsTriggers;
};

// The ray queries of the main scene, kept by the physics manager with their
// kit buffers (reserved once for 128 hits each) and the all-hits result array.
// Thread safety: main thread, between steps; IntersectSegments keeps nothing
// of its own and may run in jobs as IRaycast says. RaycastAll's result is
// shared: copy it before the next all-hits query.
class PhysicsQuery
{
public:
    static constexpr int kBufferHits = 128;

    PhysicsQuery();

    // The nearest hit; false, `hit` unchanged, for none or with the kit down.
    // An infinite `maxDistance` reaches the kit as the largest float.
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, int layerMask, int triggerMode);
    // Every hit along the ray, in the kit's order (not by distance).
    const dynamic_array<RaycastHit>& RaycastAll(const Ray& ray, float maxDistance, int layerMask, int triggerMode);
    // As IRaycast::IntersectSegments.
    int IntersectSegments(const dynamic_array<SegmentRecord>& segments, dynamic_array<SegmentHit>& hits, int layerMask, bool dynamicToo,
        int candidateLimit, int triggerMode, bool acceptStartHits);
    static Kemra::GameObject* GetHitGameObject(const RaycastHit& hit);

private:
    dynamic_array<physx::PxRaycastHit> m_RaycastHits;
    dynamic_array<physx::PxSweepHit> m_SweepHits;
    dynamic_array<physx::PxOverlapHit> m_OverlapHits;
    dynamic_array<void*> m_Pointers;
    dynamic_array<RaycastHit> m_Results;
};
