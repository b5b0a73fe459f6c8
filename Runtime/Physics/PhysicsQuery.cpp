/*
 * Answers scene queries: the nearest hit of a ray, all hits of a ray, and the best hit for each of
 * a batch of segments or swept spheres. They share CastFilter, which the kit calls to accept or
 * refuse shapes. The two raycasts leave the hit tests to the kit, while IntersectSegments makes
 * one overlap query round the whole batch just to collect candidates, files their bounds in a grid
 * and then tests each segment itself. Without a scene the queries report nothing.
 */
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
// Asks for the fields that ToRaycastHit copies out of a hit.
constexpr physx::PxHitFlags kNearestHitFlags =
    physx::PxHitFlag::ePOSITION | physx::PxHitFlag::eNORMAL | physx::PxHitFlag::eDISTANCE | physx::PxHitFlag::eUV;
// Both filter stages are needed: the first refuses shapes before the exact test, the second drops
// hits at distance zero.
constexpr physx::PxQueryFlags kRayQueryFlags =
    physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC | physx::PxQueryFlag::ePREFILTER | physx::PxQueryFlag::ePOSTFILTER;
// Padding for the boxes compared below: an axis-parallel segment spans a box with no thickness,
// and rounding could otherwise make touching boxes miss each other.
constexpr float kSegmentBoundsMargin = 1e-5f;
// Segments must be longer than this, which keeps the division by the length in BestSegmentHit away
// from zero.
constexpr float kShortestSegment = 1e-6f;

// Infinity of either sign becomes the largest finite float; other values, NaN included, pass
// unchanged.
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
    // The shape's userData is taken to be its Collider, so whoever creates kit shapes must store
    // exactly that pointer there.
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
        // A query can deliver several batches, so hits go behind the earlier ones: with 3 present
        // and 2 arriving, slots 3 and 4 are filled. They are copied because the buffer is used
        // again for the next batch.
        const size_t first = m_Results.size();
        m_Results.resize_uninitialized(first + count);
        for (physx::PxU32 i = 0; i < count; ++i)
            m_Results[first + i] = ToRaycastHit(buffer[i]);
        // True lets the kit go on; false would end the query after this batch.
        return true;
    }
    dynamic_array<RaycastHit>& m_Results;
};

// A collider's shape in the world. Most colliders sit at their body's own
// frame: their pose is the actor's, with no turn to compose.
physx::PxTransform ShapeWorldPose(const physx::PxRigidActor& actor, const physx::PxShape& shape)
{
    const physx::PxTransform local = shape.getLocalPose();
    const physx::PxTransform global = actor.getGlobalPose();
    // The comparison is exact on purpose: a pose that is merely close to identity takes the
    // general path below, which is right for any local pose.
    if (local.p.x == 0.0f && local.p.y == 0.0f && local.p.z == 0.0f && local.q.x == 0.0f && local.q.y == 0.0f && local.q.z == 0.0f &&
        local.q.w == 1.0f)
        return global;
    return global.transform(local);
}

// A segment candidate with its shape's world pose, worked out once while the
// kit offers the shape: nothing moves during the query.
struct SegmentCandidate
{
    physx::PxOverlapHit hit;
    physx::PxTransform pose;
};

// Records every shape the cast filter accepts as a segment candidate and
// answers "no hit", so that the kit reports nothing itself: height fields in
// their own array, every other shape straight into the caller's buffer.
class CollectBroadphaseTerrain : public CastFilter
{
public:
    // The touch type passed to the base only has to differ from eNONE, since preFilter below uses
    // it just to tell accepted shapes from refused ones.
    CollectBroadphaseTerrain(uint32_t layerMask, bool hitsTriggers, int limit)
        : CastFilter(PxQueryHitType::eTOUCH, layerMask, hitsTriggers), m_Ordinary(kMemTempAlloc), m_HeightFields(kMemTempAlloc), m_Limit(limit)
    {
    }
    PxQueryHitType::Enum preFilter(const physx::PxFilterData& filterData, const physx::PxShape* shape, const physx::PxRigidActor* actor,
        physx::PxHitFlags& queryFlags) override
    {
        if (CastFilter::preFilter(filterData, shape, actor, queryFlags) == PxQueryHitType::eNONE)
            return PxQueryHitType::eNONE;
        dynamic_array<SegmentCandidate>& into =
            shape->getGeometryType() == physx::PxGeometryType::eHEIGHTFIELD ? m_HeightFields : m_Ordinary;
        // The limit holds for each array on its own, so together they may keep up to twice the
        // limit until Finish cuts them down. Once an array is full, further shapes of its kind are
        // dropped.
        if ((int)into.size() < m_Limit)
        {
            SegmentCandidate candidate;
            candidate.hit.actor = const_cast<physx::PxRigidActor*>(actor);
            candidate.hit.shape = const_cast<physx::PxShape*>(shape);
            candidate.pose = ShapeWorldPose(*actor, *shape);
            into.push_back(candidate);
        }
        // Refusing the shape even after recording it means the kit finds no hits, so the overlap
        // needs no touch buffer and does not stop early.
        return PxQueryHitType::eNONE;
    }
    // The candidates, sized by what was found rather than by the limit:
    // height fields fill them from the end, so that they all stay when the
    // two kinds together exceed the limit.
    void Finish(dynamic_array<physx::PxOverlapHit>& candidates, dynamic_array<physx::PxTransform>& poses) const
    {
        // With a limit of 4, three ordinary shapes and two height fields, count is 4: the ordinary
        // ones fill slots 0 to 2, then the height fields take slots 3 and 2, pushing out the third
        // ordinary shape. Since count never exceeds the sum of both kinds, no slot stays
        // uninitialized.
        const int count = std::min(m_Limit, (int)(m_Ordinary.size() + m_HeightFields.size()));
        candidates.resize_uninitialized((size_t)count);
        poses.resize_uninitialized((size_t)count);
        const auto put = [&](int at, const SegmentCandidate& candidate) {
            candidates[(size_t)at] = candidate.hit;
            poses[(size_t)at] = candidate.pose;
        };
        for (int i = 0; i < count && i < (int)m_Ordinary.size(); ++i)
            put(i, m_Ordinary[(size_t)i]);
        // Must run after the ordinary shapes are placed, as it overwrites the last of them when
        // room is short.
        for (size_t i = 0; i < m_HeightFields.size() && (int)i < count; ++i)
            put(count - 1 - (int)i, m_HeightFields[i]);
    }

private:
    dynamic_array<SegmentCandidate> m_Ordinary;
    dynamic_array<SegmentCandidate> m_HeightFields;
    int m_Limit;
};


// Buckets the candidates' bounds in a uniform grid over all of them, so that
// a segment is tested only against the candidates of the cells its box meets
// rather than against every candidate; the candidates come back in
// ascending index order, the order of the plain loop, so ties between equally
// near hits resolve as they would there.
class CandidateGrid
{
public:
    CandidateGrid(const AABB* bounds, int count)
        : m_Starts(kMemTempAlloc), m_Items(kMemTempAlloc), m_Stamps(kMemTempAlloc), m_Stamp(0)
    {
        MinMaxAABB extent;
        for (int i = 0; i < count; ++i)
        {
            extent.Encapsulate(bounds[i].GetMin());
            extent.Encapsulate(bounds[i].GetMax());
        }
        m_Origin = extent.m_Min;
        // About eight cells per candidate, at most 32 a side.
        const int side = std::max(1, std::min(32, (int)std::ceil(2.0f * std::cbrt((float)count))));
        // With 30 candidates side is 7, giving up to 343 cells. An axis along which the bounds
        // have no extent gets one cell and a scale of 0, which avoids a division by zero and sends
        // its values to cell 0.
        for (int axis = 0; axis < 3; ++axis)
        {
            const float size = extent.m_Max[axis] - extent.m_Min[axis];
            m_Dims[axis] = size > 0.0f ? side : 1;
            m_Scale[axis] = size > 0.0f ? (float)side / size : 0.0f;
        }
        // One entry more than there are cells, so that the items of cell c lie from m_Starts[c] up
        // to m_Starts[c + 1], for the last cell too.
        m_Starts.resize_initialized((size_t)(m_Dims[0] * m_Dims[1] * m_Dims[2] + 1), 0);
        // Each candidate's cells are found once, for the count and the fill.
        dynamic_array<CellBox> cells(kMemTempAlloc);
        cells.resize_uninitialized((size_t)count);
        for (int item = 0; item < count; ++item)
            CellRange(bounds[item], cells[(size_t)item].low, cells[(size_t)item].high);
        // Counting one slot ahead lets the running sum turn counts into starts: counts of 2, 0 and
        // 3 are stored as 0, 2, 0, 3 and become 0, 2, 2, 5.
        ForEachCell(cells, [this](int cell, int) { ++m_Starts[(size_t)cell + 1]; });
        for (size_t c = 1; c < m_Starts.size(); ++c)
            m_Starts[c] += m_Starts[c - 1];
        // The last start is the total number of entries; a candidate counts once for each cell it
        // spans.
        m_Items.resize_uninitialized((size_t)m_Starts.back());
        // The fill moves its write positions forward, so it works on a copy; m_Starts must keep
        // the true starts for Gather.
        dynamic_array<int> fill(kMemTempAlloc);
        fill.assign(m_Starts.begin(), m_Starts.end());
        ForEachCell(cells, [this, &fill](int cell, int item) { m_Items[(size_t)fill[(size_t)cell]++] = item; });
        // Zero matches no gathering, because Gather raises m_Stamp before its first comparison.
        m_Stamps.resize_initialized((size_t)count, 0u);
    }

    // The candidates filed in the cells `box` meets, ascending.
    void Gather(const AABB& box, dynamic_array<int>& out)
    {
        out.clear();
        // A new stamp marks all candidates as unseen at once. A candidate lying in several visited
        // cells is then added only the first time, without clearing an array for every segment.
        ++m_Stamp;
        int low[3], high[3];
        CellRange(box, low, high);
        for (int z = low[2]; z <= high[2]; ++z)
            for (int y = low[1]; y <= high[1]; ++y)
                for (int x = low[0]; x <= high[0]; ++x)
                {
                    // Cells are numbered along x first, then y, then z, as in ForEachCell; both
                    // formulas must agree. With dimensions 4, 3, 2 the cell x 1, y 2, z 1 is (1 *
                    // 3 + 2) * 4 + 1 = 21.
                    const int cell = (z * m_Dims[1] + y) * m_Dims[0] + x;
                    for (int i = m_Starts[(size_t)cell]; i < m_Starts[(size_t)cell + 1]; ++i)
                    {
                        const int item = m_Items[(size_t)i];
                        if (m_Stamps[(size_t)item] != m_Stamp)
                        {
                            m_Stamps[(size_t)item] = m_Stamp;
                            out.push_back(item);
                        }
                    }
                }
        // Cells are visited in space order, so the indices arrive mixed; BestSegmentHit relies on
        // ascending order to settle ties.
        std::sort(out.begin(), out.end());
    }

private:
    int CellOf(float value, int axis) const
    {
        const float cell = (value - m_Origin[axis]) * m_Scale[axis];
        // Written as a negated test so that NaN lands in cell 0 along with values below the
        // origin.
        if (!(cell > 0.0f))
            return 0;
        // The far edge belongs to the last cell: over an extent of 0 to 10 with 5 cells, 7 gives
        // 3.5 and thus cell 3, while 10 gives 5 and is pulled back to 4. Values beyond the grid go
        // to the border cell, where the later box test sorts them out.
        return std::min(m_Dims[axis] - 1, (int)cell);
    }
    void CellRange(const AABB& box, int low[3], int high[3]) const
    {
        const Vector3f minimum = box.GetMin();
        const Vector3f maximum = box.GetMax();
        for (int axis = 0; axis < 3; ++axis)
        {
            low[axis] = CellOf(minimum[axis], axis);
            high[axis] = CellOf(maximum[axis], axis);
        }
    }
    struct CellBox
    {
        int low[3];
        int high[3];
    };
    // Serves both the counting and the filling pass; they must visit the same cells, or the fill
    // would run into a neighbouring cell's range.
    template<class Visit>
    void ForEachCell(const dynamic_array<CellBox>& cells, Visit visit) const
    {
        for (size_t item = 0; item < cells.size(); ++item)
        {
            const CellBox& box = cells[item];
            for (int z = box.low[2]; z <= box.high[2]; ++z)
                for (int y = box.low[1]; y <= box.high[1]; ++y)
                    for (int x = box.low[0]; x <= box.high[0]; ++x)
                        visit((z * m_Dims[1] + y) * m_Dims[0] + x, (int)item);
        }
    }

    Vector3f m_Origin;
    Vector3f m_Scale;
    int m_Dims[3];
    dynamic_array<int> m_Starts;
    dynamic_array<int> m_Items;
    dynamic_array<uint32_t> m_Stamps;
    uint32_t m_Stamp;
};

// The best hit of one segment among the given candidates whose bounds its box meets.
bool BestSegmentHit(const SegmentRecord& segment, const physx::PxOverlapHit* candidates, const physx::PxTransform* poses,
    const AABB* bounds, const dynamic_array<int>& near, bool acceptStartHits, SegmentHit& best)
{
    // The segment must be longer than kShortestSegment, which IntersectSegments checks before the
    // call; the direction comes from dividing by the length.
    const Vector3f delta = segment.m_End - segment.m_Start;
    const float length = Magnitude(delta);
    const Vector3f direction = delta / length;
    const Vector3f half = direction * (length * 0.5f);
    // A radius of zero or less means a plain ray; a positive one sweeps a sphere.
    const float radius = std::max(segment.m_Radius, 0.0f);
    const float grow = radius + kSegmentBoundsMargin;
    const AABB segmentBox(segment.m_Start + half, Abs(half) + Vector3f(grow, grow, grow));
    const physx::PxHitFlags flags = acceptStartHits ? (physx::PxHitFlag::ePOSITION | physx::PxHitFlag::eNORMAL)
                                                    : (physx::PxHitFlag::ePOSITION | physx::PxHitFlag::eNORMAL | physx::PxHitFlag::eDISTANCE);
    // The distance must be strictly greater than this: 0 refuses hits at the very start, such as a
    // segment beginning inside a shape, while -1 lets them through.
    const float nearest = acceptStartHits ? -1.0f : 0.0f;
    float bestSquared = std::numeric_limits<float>::infinity();
    bool found = false;
    for (int c : near)
    {
        // Sharing a grid cell does not mean touching, so the boxes are compared before the
        // costlier exact test.
        if (!IntersectAABBAABB(segmentBox, bounds[c]))
            continue;
        physx::PxLocationHit hit;
        if (radius > 0.0f)
        {
            physx::PxSweepHit swept;
            if (physx::PxGeometryQuery::sweepSphere(radius, ToPx(segment.m_Start), ToPx(direction), candidates[c].shape->getGeometry().any(),
                    poses[c], length, swept) == 0)
                continue;
            // Keeps only the location part that sweep and ray hits have in common, so the code
            // below can treat both alike.
            hit = swept;
        }
        else
        {
            physx::PxRaycastHit ray;
            if (physx::PxGeometryQuery::raycast(ToPx(segment.m_Start), ToPx(direction), candidates[c].shape->getGeometry().any(),
                    poses[c], length, flags, 1, &ray) == 0)
                continue;
            hit = ray;
        }
        const Collider* collider = static_cast<const Collider*>(candidates[c].shape->userData);
        // Swept spheres are ordered by how far their centre travelled.
        const float squared = radius > 0.0f ? hit.distance * hit.distance : SqrMagnitude(FromPx(hit.position) - segment.m_Start);
        // The strict comparison keeps the earlier candidate when two are equally near, and the
        // negated form also refuses NaN. Trigger colliders never win here, whatever trigger mode
        // was used to collect the candidates.
        if (!(hit.distance > nearest) || !(squared < bestSquared) || collider == nullptr || collider->GetIsTrigger())
            continue;
        bestSquared = squared;
        found = true;
        best.point = FromPx(hit.position);
        best.normal = FromPx(hit.normal);
        best.colliderInstanceID = collider->GetInstanceID();
        const Rigidbody* body = collider->GetRigidbody();
        // A collider without a body reports its own ID in both fields.
        best.bodyInstanceID = body != nullptr ? body->GetInstanceID() : collider->GetInstanceID();
    }
    return found;
}

// The box a segment's candidates are gathered with: its spanned box grown by
// its radius and the margin.
AABB SegmentSearchBox(const SegmentRecord& segment)
{
    // The half vector is signed, hence the Abs for the extent: from (0, 0, 0) to (-4, 2, 0) with
    // radius 1, the centre is (-2, 1, 0) and the extent (3, 2, 1) plus the margin.
    const Vector3f half = (segment.m_End - segment.m_Start) * 0.5f;
    const float grow = std::max(segment.m_Radius, 0.0f) + kSegmentBoundsMargin;
    return AABB(segment.m_Start + half, Abs(half) + Vector3f(grow, grow, grow));
}
}

// Mode 2 forces triggers on and 1 forces them off; any other value follows the project setting, or
// means no triggers while no manager is loaded.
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
    // The actor type is tested before the cast because userData is read as a Rigidbody only for
    // dynamic actors.
    if (actor->getType() == physx::PxActorType::eRIGID_DYNAMIC && actor->userData != nullptr &&
        !static_cast<const Rigidbody*>(actor->userData)->GetDetectCollisions())
        return PxQueryHitType::eNONE;
    const physx::PxFilterData shapeData = shape->getQueryFilterData();
    // IsPairIgnored answers false when either collider is null, so a query made on behalf of no
    // collider passes this test.
    if (PhysicsManager::IsPairIgnored(GetFilterCollider(filterData), GetFilterCollider(shapeData)))
        return PxQueryHitType::eNONE;
    const uint32_t layer = shapeData.word0 & 0xFFu;
    // The layer byte can hold up to 255, so the range test must come before the shift, which is
    // undefined for 32 and above. Layer 5 tests mask bit 0x20.
    if (layer < 32 && (m_LayerMask & (1u << layer)) != 0)
        return m_HitType;
    return PxQueryHitType::eNONE;
}

PxQueryHitType::Enum CastFilter::postFilter(const physx::PxFilterData& filterData, const physx::PxQueryHit& hit)
{
    (void)filterData;
    // Drops hits at distance zero, where the cast starts inside or touching the shape. The
    // downcast holds for ray and sweep hits only, as overlap hits carry no distance; an overlap
    // query must not ask for the post filter.
    return static_cast<const physx::PxLocationHit&>(hit).distance > 0.0f ? m_HitType : PxQueryHitType::eNONE;
}

PhysicsQuery::PhysicsQuery()
    : m_RaycastHits(kMemPhysics), m_SweepHits(kMemPhysics), m_OverlapHits(kMemPhysics), m_Pointers(kMemPhysics), m_Results(kMemPhysics)
{
    // Reserving up front means that RaycastAll's resize to the same count needs no allocation.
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
    // A blocking type makes the kit keep just the nearest hit. The caller's hit is written only
    // when true is returned.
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
    // Cleared before the scene test, so that no hits of an earlier query come back while the kit
    // is down. The returned reference is to this member and holds only until the next call.
    m_Results.clear();
    physx::PxScene* scene = GetPxScene();
    if (scene == nullptr)
        return m_Results;
    // A touch type has every accepted shape reported instead of ending the ray at the first. The
    // hits are not sorted by distance.
    CastFilter filter(PxQueryHitType::eTOUCH, (uint32_t)layerMask, QueryHitsTriggers(triggerMode));
    m_RaycastHits.resize_uninitialized(kBufferHits);
    RaycastCallback callback(m_RaycastHits.data(), kBufferHits, m_Results);
    scene->raycast(ToPx(ray.origin), ToPx(ray.direction), KitDistance(maxDistance), callback, kNearestHitFlags,
        physx::PxQueryFilterData(physx::PxFilterData(), kRayQueryFlags), &filter);
    return m_Results;
}

namespace
{
bool SegmentIsFinite(const SegmentRecord& segment)
{
    return std::isfinite(segment.m_Start.x) && std::isfinite(segment.m_Start.y) && std::isfinite(segment.m_Start.z) &&
           std::isfinite(segment.m_End.x) && std::isfinite(segment.m_End.y) && std::isfinite(segment.m_End.z);
}
}

// Writes at most one hit per segment, in segment order, into the reserved storage of hits and
// returns their number. The array's size is not changed, so the caller must reserve room
// beforehand and go by the returned count.
int PhysicsQuery::IntersectSegments(const dynamic_array<SegmentRecord>& segments, dynamic_array<SegmentHit>& hits, int layerMask,
    bool dynamicToo, int candidateLimit, int triggerMode, bool acceptStartHits)
{
    physx::PxScene* scene = GetPxScene();
    if (candidateLimit < 1 || scene == nullptr || segments.empty())
        return 0;
    // A segment with an infinite or NaN end would turn the bounds of all of
    // them into NaN: such segments are left out and get no hit.
    dynamic_array<SegmentRecord> finite(kMemTempAlloc);
    // Maps back to the caller's numbering: if segment 1 of three is left out, this holds 0 and 2,
    // and the second tested segment still reports index 2.
    dynamic_array<int> finiteIndex(kMemTempAlloc);
    for (size_t s = 0; s < segments.size(); ++s)
        if (SegmentIsFinite(segments[s]))
        {
            finite.push_back(segments[s]);
            finiteIndex.push_back((int)s);
        }
    if (finite.empty())
        return 0;
    const AABB box = SegmentsBoundingBox(finite.data(), (int)finite.size());
    const Vector3f margin(kSegmentBoundsMargin, kSegmentBoundsMargin, kSegmentBoundsMargin);
    CollectBroadphaseTerrain collector((uint32_t)layerMask, QueryHitsTriggers(triggerMode), candidateLimit);
    physx::PxOverlapBuffer answer;
    // ePOSTFILTER is left out since postFilter reads a distance that overlap hits do not have.
    const physx::PxQueryFlags flags = physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::ePREFILTER | (dynamicToo ? physx::PxQueryFlag::eDYNAMIC : 0);
    scene->overlap(physx::PxBoxGeometry(ToPx(box.m_Extent + margin)), physx::PxTransform(ToPx(box.m_Center)), answer,
        physx::PxQueryFilterData(physx::PxFilterData(), flags), &collector);
    dynamic_array<physx::PxOverlapHit> candidates(kMemTempAlloc);
    // Each candidate's pose serves its bounds and every segment tested against it.
    dynamic_array<physx::PxTransform> poses(kMemTempAlloc);
    // Only valid after the overlap call, during which the kit's filter calls fill the collector.
    collector.Finish(candidates, poses);
    const int count = (int)candidates.size();
    dynamic_array<AABB> bounds(kMemTempAlloc);
    bounds.resize_uninitialized(candidates.size());
    for (int c = 0; c < count; ++c)
    {
        // The factor 1.0 asks for bounds without the kit's proportional enlargement; the fixed
        // margin is added instead.
        const physx::PxBounds3 world = physx::PxGeometryQuery::getWorldBounds(candidates[c].shape->getGeometry().any(), poses[c], 1.0f);
        bounds[c] = AABB(FromPx(world.getCenter()), FromPx(world.getExtents()) + margin);
    }

    // The caller sized the storage; nothing is written past it.
    const size_t room = hits.capacity();
    size_t written = 0;
    size_t dropped = 0;
    CandidateGrid grid(bounds.data(), count);
    dynamic_array<int> near(kMemTempAlloc);
    dynamic_array<AABB> nearBounds(kMemTempAlloc);
    for (size_t f = 0; f < finite.size() && count > 0; ++f)
    {
        const SegmentRecord& segment = finite[f];
        const size_t s = (size_t)finiteIndex[f];
        // nearBounds is a packed copy for the overlap test, which takes a plain array;
        // BestSegmentHit gets the full bounds and looks them up through the indices in near.
        grid.Gather(SegmentSearchBox(segment), near);
        nearBounds.resize_uninitialized(near.size());
        for (size_t i = 0; i < near.size(); ++i)
            nearBounds[i] = bounds[near[i]];
        // A quick way out for segments that touch no candidate box, and the guard against segments
        // too short to have a direction.
        if (!SegmentBoxOverlapsAnyBox(segment, nearBounds.data(), (int)nearBounds.size()) ||
            !(Magnitude(segment.m_End - segment.m_Start) > kShortestSegment))
            continue;
        SegmentHit best;
        if (!BestSegmentHit(segment, candidates.data(), poses.data(), bounds.data(), near, acceptStartHits, best))
            continue;
        best.segmentIndex = (int32_t)s;
        // The search goes on when the room is used up, only to count the loss: with room for 2 and
        // 5 hits found, 2 are written and 3 are logged as dropped.
        if (written < room)
            hits.data()[written++] = best;
        else
            ++dropped;
    }
    if (dropped != 0)
        LogString(FormatString("IntersectSegments: %d segment hits did not fit the %d records of room and were dropped", (int)dropped, (int)room).c_str(),
            0, __FILE__, __LINE__, kLogModeError);
    return (int)written;
}

Kemra::GameObject* PhysicsQuery::GetHitGameObject(const RaycastHit& hit)
{
    if (hit.collider == nullptr)
        return nullptr;
    // The body's object wins over the collider's, so colliders on child objects report the object
    // that carries their rigid body.
    const Rigidbody* body = hit.collider->GetRigidbody();
    return body != nullptr ? body->GetGameObjectPtr() : hit.collider->GetGameObjectPtr();
}
