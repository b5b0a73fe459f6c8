#include "Runtime/Physics/PhysicsQuery.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/PhysicsKit/PxGeometry.h"
#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Platform/PhysicsKit/PxShape.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/Intersection.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsFilterShader.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsStartup.h"
#include "Runtime/Physics/Rigidbody.h"

namespace PxQueryHitType = physx::PxQueryHitType;

namespace
{
constexpr physx::PxHitFlags kNearestHitFlags =
    physx::PxHitFlag::ePOSITION | physx::PxHitFlag::eNORMAL | physx::PxHitFlag::eDISTANCE | physx::PxHitFlag::eUV;
constexpr physx::PxQueryFlags kRayQueryFlags =
    physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC | physx::PxQueryFlag::ePREFILTER | physx::PxQueryFlag::ePOSTFILTER;
constexpr float kSegmentBoundsMargin = 1e-5f;
constexpr float kShortestSegment = 1e-6f;

float KitDistance(float maxDistance)
{
    return std::isinf(maxDistance) ? std::numeric_limits<float>::max() : maxDistance;
}

RaycastHit ToRaycastHit(const physx::PxRaycastHit& kit)
{
    RaycastHit hit;
    hit.point = FromPx(kit.position);
    hit.normal = FromPx(kit.normal);
    // The kit's shapes are boxes and spheres: no triangle to name.
    hit.faceID = -1;
    hit.distance = kit.distance;
    hit.uv = Vector2f(kit.u, kit.v);
    hit.collider = kit.shape != nullptr ? static_cast<Collider*>(kit.shape->userData) : nullptr;
    return hit;
}

// Appends each batch of touches to the result array, in the kit's order.
struct RaycastCallback : physx::PxRaycastCallback
{
    RaycastCallback(physx::PxRaycastHit* buffer, physx::PxU32 capacity, dynamic_array<RaycastHit>& results)
        : physx::PxRaycastCallback(buffer, capacity), m_Results(results)
    {
    }
    bool processTouches(const physx::PxRaycastHit* buffer, physx::PxU32 count) override
    {
        const size_t first = m_Results.size();
        m_Results.resize_uninitialized(first + count);
        for (physx::PxU32 i = 0; i < count; ++i)
            m_Results[first + i] = ToRaycastHit(buffer[i]);
        return true;
    }
    dynamic_array<RaycastHit>& m_Results;
};

// Records every shape the cast filter accepts as a segment candidate and
// answers "no hit", so that the kit reports nothing itself: height fields in
// their own array, every other shape straight into the caller's buffer.
class CollectBroadphaseTerrain : public CastFilter
{
public:
    CollectBroadphaseTerrain(uint32_t layerMask, bool hitsTriggers, physx::PxOverlapHit* candidates, int limit)
        : CastFilter(PxQueryHitType::eTOUCH, layerMask, hitsTriggers), m_Ordinary(kMemTempAlloc), m_HeightFields(kMemTempAlloc), m_Limit(limit)
    {
        m_Ordinary.assign_external(candidates, candidates + limit);
        m_Ordinary.clear();
    }
    PxQueryHitType::Enum preFilter(const physx::PxFilterData& filterData, const physx::PxShape* shape, const physx::PxRigidActor* actor,
        physx::PxHitFlags& queryFlags) override
    {
        if (CastFilter::preFilter(filterData, shape, actor, queryFlags) == PxQueryHitType::eNONE)
            return PxQueryHitType::eNONE;
        dynamic_array<physx::PxOverlapHit>& into =
            shape->getGeometryType() == physx::PxGeometryType::eHEIGHTFIELD ? m_HeightFields : m_Ordinary;
        if ((int)into.size() < m_Limit)
        {
            physx::PxOverlapHit hit;
            hit.actor = const_cast<physx::PxRigidActor*>(actor);
            hit.shape = const_cast<physx::PxShape*>(shape);
            into.push_back(hit);
        }
        return PxQueryHitType::eNONE;
    }
    // Height fields fill the buffer from its end, so that they all stay when
    // the two kinds together exceed the limit. Answers the candidate count.
    int Finish(physx::PxOverlapHit* candidates) const
    {
        const int count = std::min(m_Limit, (int)(m_Ordinary.size() + m_HeightFields.size()));
        for (size_t i = 0; i < m_HeightFields.size() && (int)i < count; ++i)
            candidates[count - 1 - (int)i] = m_HeightFields[i];
        return count;
    }

private:
    dynamic_array<physx::PxOverlapHit> m_Ordinary;
    dynamic_array<physx::PxOverlapHit> m_HeightFields;
    int m_Limit;
};

physx::PxTransform ShapeWorldPose(const physx::PxOverlapHit& candidate)
{
    return candidate.actor->getGlobalPose().transform(candidate.shape->getLocalPose());
}

// The best hit of one segment among the candidates whose bounds its box meets.
bool BestSegmentHit(const SegmentRecord& segment, const physx::PxOverlapHit* candidates, const AABB* bounds, int count, bool acceptStartHits,
    SegmentHit& best)
{
    const Vector3f delta = segment.m_End - segment.m_Start;
    const float length = Magnitude(delta);
    const Vector3f direction = delta / length;
    const Vector3f half = direction * (length * 0.5f);
    const AABB segmentBox(segment.m_Start + half, Abs(half) + Vector3f(kSegmentBoundsMargin, kSegmentBoundsMargin, kSegmentBoundsMargin));
    const physx::PxHitFlags flags = acceptStartHits ? (physx::PxHitFlag::ePOSITION | physx::PxHitFlag::eNORMAL)
                                                    : (physx::PxHitFlag::ePOSITION | physx::PxHitFlag::eNORMAL | physx::PxHitFlag::eDISTANCE);
    const float nearest = acceptStartHits ? -1.0f : 0.0f;
    float bestSquared = std::numeric_limits<float>::infinity();
    bool found = false;
    for (int c = 0; c < count; ++c)
    {
        if (!IntersectAABBAABB(segmentBox, bounds[c]))
            continue;
        physx::PxRaycastHit hit;
        if (physx::PxGeometryQuery::raycast(ToPx(segment.m_Start), ToPx(direction), candidates[c].shape->getGeometry().any(),
                ShapeWorldPose(candidates[c]), length, flags, 1, &hit) == 0)
            continue;
        const Collider* collider = static_cast<const Collider*>(candidates[c].shape->userData);
        const float squared = SqrMagnitude(FromPx(hit.position) - segment.m_Start);
        if (!(hit.distance > nearest) || !(squared < bestSquared) || collider == nullptr || collider->GetIsTrigger())
            continue;
        bestSquared = squared;
        found = true;
        best.point = FromPx(hit.position);
        best.normal = FromPx(hit.normal);
        best.colliderInstanceID = collider->GetInstanceID();
        const Rigidbody* body = collider->GetRigidbody();
        best.bodyInstanceID = body != nullptr ? body->GetInstanceID() : collider->GetInstanceID();
    }
    return found;
}
}

bool QueryHitsTriggers(int triggerMode)
{
    if (triggerMode == 2)
        return true;
    if (triggerMode == 1)
        return false;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr && manager->GetQueriesHitTriggers();
}

PxQueryHitType::Enum CastFilter::preFilter(const physx::PxFilterData& filterData, const physx::PxShape* shape, const physx::PxRigidActor* actor,
    physx::PxHitFlags& queryFlags)
{
    (void)queryFlags;
    if (actor == m_Ignored)
        return PxQueryHitType::eNONE;
    if (!m_HitsTriggers && (shape->getFlags() & physx::PxShapeFlag::eTRIGGER_SHAPE) != 0)
        return PxQueryHitType::eNONE;
    if (actor->getType() == physx::PxActorType::eRIGID_DYNAMIC && actor->userData != nullptr &&
        !static_cast<const Rigidbody*>(actor->userData)->GetDetectCollisions())
        return PxQueryHitType::eNONE;
    const physx::PxFilterData shapeData = shape->getQueryFilterData();
    if (PhysicsManager::IsPairIgnored(GetFilterCollider(filterData), GetFilterCollider(shapeData)))
        return PxQueryHitType::eNONE;
    const uint32_t layer = shapeData.word0 & 0xFFu;
    if (layer < 32 && (m_LayerMask & (1u << layer)) != 0)
        return m_HitType;
    return PxQueryHitType::eNONE;
}

PxQueryHitType::Enum CastFilter::postFilter(const physx::PxFilterData& filterData, const physx::PxQueryHit& hit)
{
    (void)filterData;
    return static_cast<const physx::PxLocationHit&>(hit).distance > 0.0f ? m_HitType : PxQueryHitType::eNONE;
}

PhysicsQuery::PhysicsQuery()
    : m_RaycastHits(kMemPhysics), m_SweepHits(kMemPhysics), m_OverlapHits(kMemPhysics), m_Pointers(kMemPhysics), m_Results(kMemPhysics)
{
    m_RaycastHits.reserve(kBufferHits);
    m_SweepHits.reserve(kBufferHits);
    m_OverlapHits.reserve(kBufferHits);
    m_Pointers.reserve(kBufferHits);
    m_Results.reserve(kBufferHits);
}

bool PhysicsQuery::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, int layerMask, int triggerMode)
{
    physx::PxScene* scene = GetPxScene();
    if (scene == nullptr)
        return false;
    CastFilter filter(PxQueryHitType::eBLOCK, (uint32_t)layerMask, QueryHitsTriggers(triggerMode));
    physx::PxRaycastBuffer buffer;
    scene->raycast(ToPx(ray.origin), ToPx(ray.direction), KitDistance(maxDistance), buffer, kNearestHitFlags,
        physx::PxQueryFilterData(physx::PxFilterData(), kRayQueryFlags), &filter);
    if (!buffer.hasBlock)
        return false;
    hit = ToRaycastHit(buffer.block);
    return true;
}

const dynamic_array<RaycastHit>& PhysicsQuery::RaycastAll(const Ray& ray, float maxDistance, int layerMask, int triggerMode)
{
    m_Results.clear();
    physx::PxScene* scene = GetPxScene();
    if (scene == nullptr)
        return m_Results;
    CastFilter filter(PxQueryHitType::eTOUCH, (uint32_t)layerMask, QueryHitsTriggers(triggerMode));
    m_RaycastHits.resize_uninitialized(kBufferHits);
    RaycastCallback callback(m_RaycastHits.data(), kBufferHits, m_Results);
    scene->raycast(ToPx(ray.origin), ToPx(ray.direction), KitDistance(maxDistance), callback, kNearestHitFlags,
        physx::PxQueryFilterData(physx::PxFilterData(), kRayQueryFlags), &filter);
    return m_Results;
}

int PhysicsQuery::IntersectSegments(const dynamic_array<SegmentRecord>& segments, dynamic_array<SegmentHit>& hits, int layerMask,
    bool dynamicToo, int candidateLimit, int triggerMode, bool acceptStartHits)
{
    physx::PxScene* scene = GetPxScene();
    if (candidateLimit < 1 || scene == nullptr || segments.empty())
        return 0;
    physx::PxOverlapHit* candidates =
        static_cast<physx::PxOverlapHit*>(KEMRA_MALLOC_ALIGNED(kMemTempAlloc, sizeof(physx::PxOverlapHit) * candidateLimit, 4));
    AABB* bounds = static_cast<AABB*>(KEMRA_MALLOC_ALIGNED(kMemTempAlloc, sizeof(AABB) * candidateLimit, 4));

    const AABB box = SegmentsBoundingBox(segments.data(), (int)segments.size());
    const Vector3f margin(kSegmentBoundsMargin, kSegmentBoundsMargin, kSegmentBoundsMargin);
    CollectBroadphaseTerrain collector((uint32_t)layerMask, QueryHitsTriggers(triggerMode), candidates, candidateLimit);
    physx::PxOverlapBuffer answer;
    const physx::PxQueryFlags flags = physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::ePREFILTER | (dynamicToo ? physx::PxQueryFlag::eDYNAMIC : 0);
    scene->overlap(physx::PxBoxGeometry(ToPx(box.m_Extent + margin)), physx::PxTransform(ToPx(box.m_Center)), answer,
        physx::PxQueryFilterData(physx::PxFilterData(), flags), &collector);
    const int count = collector.Finish(candidates);
    for (int c = 0; c < count; ++c)
    {
        const physx::PxBounds3 world = physx::PxGeometryQuery::getWorldBounds(candidates[c].shape->getGeometry().any(), ShapeWorldPose(candidates[c]), 1.0f);
        bounds[c] = AABB(FromPx(world.getCenter()), FromPx(world.getExtents()) + margin);
    }

    // The caller sized the storage; nothing is written past it.
    const size_t room = hits.capacity();
    size_t written = 0;
    size_t dropped = 0;
    for (size_t s = 0; s < segments.size() && count > 0; ++s)
    {
        const SegmentRecord& segment = segments[s];
        if (!SegmentBoxOverlapsAnyBox(segment, bounds, count) || !(Magnitude(segment.m_End - segment.m_Start) > kShortestSegment))
            continue;
        SegmentHit best;
        if (!BestSegmentHit(segment, candidates, bounds, count, acceptStartHits, best))
            continue;
        best.segmentIndex = (int32_t)s;
        if (written < room)
            hits.data()[written++] = best;
        else
            ++dropped;
    }
    KEMRA_FREE(kMemTempAlloc, bounds);
    KEMRA_FREE(kMemTempAlloc, candidates);
    if (dropped != 0)
        LogString(FormatString("IntersectSegments: %d segment hits did not fit the %d records of room and were dropped", (int)dropped, (int)room).c_str(),
            0, __FILE__, __LINE__, kLogModeError);
    return (int)written;
}

Kemra::GameObject* PhysicsQuery::GetHitGameObject(const RaycastHit& hit)
{
    if (hit.collider == nullptr)
        return nullptr;
    const Rigidbody* body = hit.collider->GetRigidbody();
    return body != nullptr ? body->GetGameObjectPtr() : hit.collider->GetGameObjectPtr();
}
