/*
 * Answers a scene's raycasts and overlaps in stages. A collector gathers the collision objects
 * Bullet's broadphase reports, ForEachQueryShape walks their actors' scene-query shapes, and a
 * lambda takes each shape through pre-filter, exact test and post-filter. HandOver then stores the
 * hit in the caller's callback object, and FinishTouches flushes the touches left over and closes
 * the query. One `stopped` flag, local to the query, links these steps: HandOver sets it when the
 * callback wants no more touches, and the walk ends on it.
 */
#include "Platform/PhysicsKit/PxScene.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <btBulletDynamicsCommon.h>

#include "Platform/PhysicsKit/BulletConversions.h"
#include "Platform/PhysicsKit/PxGeometry.h"
#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxShape.h"

// The scene's ray and overlap queries: Bullet's broadphase names the
// candidate actors, the kit's own exact tests decide.
namespace physx
{
namespace
{
typedef std::vector<const btCollisionObject*, PxStlAllocator<const btCollisionObject*>> Candidates;

// Fills in the ray data that Bullet's tree walk reads from the callback itself, so all of it must
// be set before rayTest is called.
class RayCandidates : public btBroadphaseRayCallback
{
public:
    RayCandidates(const btVector3& from, const btVector3& to, Candidates& out) : m_Out(out)
    {
        btVector3 direction = to - from;
        direction.normalize();
        for (int i = 0; i < 3; ++i)
        {
            // A zero component gets a huge inverse instead of a division by zero. The signs tell
            // the box test which corner of a box the ray meets first on each axis.
            m_rayDirectionInverse[i] = direction[i] == 0.0f ? BT_LARGE_FLOAT : 1.0f / direction[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0.0f;
        }
        // With a unit direction this is the ray's length: for to - from = (3, 0, 4) the direction
        // is (0.6, 0, 0.8) and the dot product 5.
        m_lambda_max = direction.dot(to - from);
    }
    bool process(const btBroadphaseProxy* proxy) override
    {
        m_Out.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        // True keeps the broadphase going; the exact tests come only after it has returned.
        return true;
    }

private:
    Candidates& m_Out;
};

class BoxCandidates : public btBroadphaseAabbCallback
{
public:
    explicit BoxCandidates(Candidates& out) : m_Out(out) {}
    bool process(const btBroadphaseProxy* proxy) override
    {
        m_Out.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }

private:
    Candidates& m_Out;
};

// How far a ray from `origin` can still meet anything of the broadphase:
// Bullet's ray test takes end points, and the largest float would overflow them.
PxReal ReachWithinBroadphase(btBroadphaseInterface& broadphase, const PxVec3& origin, PxReal distance)
{
    // Sums the squared distance to the farther side on each axis, which bounds the distance to the
    // farthest corner. With bounds of -10 to 10 on each axis and an origin of (20, 0, 0), the
    // farthest sides are 30, 10 and 10 away, so the reach is sqrt(1100) + 1, about 34.2, unless
    // `distance` is shorter.
    btVector3 minimum, maximum;
    broadphase.getBroadphaseAabb(minimum, maximum);
    PxReal reach = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const PxReal farthest = std::max(std::fabs(minimum[i] - origin[i]), std::fabs(maximum[i] - origin[i]));
        reach += farthest * farthest;
    }
    return std::min(distance, std::sqrt(reach) + 1.0f);
}

// Returns whether the hit counts for the query's result. A block overwrites the one before, so
// choosing between blocks is up to the caller; a touch is dropped, and doesn't count, when the
// callback has no buffer for it.
template<class Hit>
bool HandOver(PxHitCallback<Hit>& hitCall, const Hit& hit, PxQueryHitType::Enum type, bool& stopped)
{
    if (type == PxQueryHitType::eBLOCK)
    {
        hitCall.block = hit;
        hitCall.hasBlock = true;
        return true;
    }
    if (hitCall.touches == nullptr || hitCall.maxNbTouches == 0)
        return false;
    hitCall.touches[hitCall.nbTouches++] = hit;
    if (hitCall.nbTouches == hitCall.maxNbTouches)
    {
        const PxU32 count = hitCall.nbTouches;
        // The count is reset before the call, so the buffer fills from the start again and
        // FinishTouches doesn't deliver this batch twice. With room for 4 touches, the fourth
        // triggers the call and the fifth goes into slot 0.
        hitCall.nbTouches = 0;
        stopped = !hitCall.processTouches(hitCall.touches, count);
    }
    return true;
}

// Delivers the last, partly filled batch, unless the callback has already asked to stop;
// finalizeQuery is called either way.
template<class Hit>
void FinishTouches(PxHitCallback<Hit>& hitCall, bool stopped)
{
    if (!stopped && hitCall.nbTouches > 0)
    {
        const PxU32 count = hitCall.nbTouches;
        hitCall.nbTouches = 0;
        hitCall.processTouches(hitCall.touches, count);
    }
    hitCall.finalizeQuery();
}

// The shape's local pose is relative to its actor, so the actor's pose is applied on top of it.
PxTransform ShapePose(const PxRigidActor& actor, const PxShape& shape)
{
    return actor.getGlobalPose().transform(shape.getLocalPose());
}

// Whether an actor of this kind takes part in a query with `flags`.
bool QueriesActor(const PxRigidActor& actor, PxQueryFlags flags)
{
    const bool isStatic = actor.getType() == PxActorType::eRIGID_STATIC;
    return (flags & (isStatic ? PxQueryFlag::eSTATIC : PxQueryFlag::eDYNAMIC)) != 0;
}

// Calls `visit(actor, shape)` for each scene-query shape of the candidates'
// actors that `flags` admit, in candidate order, until `stopped` is set.
template<class Visit>
void ForEachQueryShape(const Candidates& candidates, PxQueryFlags flags, const bool& stopped, Visit visit)
{
    // `stopped` is a reference because `visit` changes it through HandOver while the loops run.
    for (size_t c = 0; c < candidates.size() && !stopped; ++c)
    {
        PxRigidActor* actor = static_cast<PxRigidActor*>(candidates[c]->getUserPointer());
        if (actor == nullptr || !QueriesActor(*actor, flags))
            continue;
        PxShape* shape;
        // Fetches one shape at a time by index, which needs no buffer sized to the actor; the
        // first index without a shape ends the loop.
        for (PxU32 s = 0; actor->getShapes(&shape, 1, s) == 1 && !stopped; ++s)
        {
            if ((shape->getFlags() & PxShapeFlag::eSCENE_QUERY_SHAPE) != 0)
                visit(actor, shape);
        }
    }
}
}

bool PxScene::raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall, PxHitFlags hitFlags,
    const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, const PxQueryCache* cache)
{
    (void)cache;
    // Cleared ahead of the checks, so a refused query doesn't leave an earlier query's hits
    // standing.
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    if (m_Pending)
    {
        PX_REPORT(PxErrorCode::eINVALID_OPERATION, "PxScene::raycast: not allowed while the simulation is running.");
        return false;
    }
    // Written as a negated comparison so that a NaN distance is refused too.
    if (!origin.isFinite() || !unitDir.isFinite() || !(distance >= 0.0f))
    {
        PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxScene::raycast: invalid parameter");
        return false;
    }
    // The shortened reach serves only the broadphase; the exact tests below start from the
    // caller's own `distance`.
    const PxReal reach = ReachWithinBroadphase(*m_Broadphase, origin, distance);
    m_QueryCandidates.clear();
    const btVector3 from = ToBullet(origin);
    const btVector3 to = ToBullet(origin + unitDir * reach);
    RayCandidates candidates(from, to, m_QueryCandidates);
    m_Broadphase->rayTest(from, to, candidates);

    // Shrinks to each accepted block, so shapes visited later are tested only up to there. With a
    // limit of 100 and a block at 30, a later shape at 50 yields no hit, while one at 10 becomes
    // the new block.
    PxReal blockDistance = distance;
    bool stopped = false;
    bool any = false;
    ForEachQueryShape(m_QueryCandidates, filterData.flags, stopped, [&](PxRigidActor* actor, PxShape* shape) {
        PxQueryHitType::Enum type = PxQueryHitType::eBLOCK;
        PxHitFlags flags = hitFlags;
        if (filterCall != nullptr && (filterData.flags & PxQueryFlag::ePREFILTER) != 0)
            type = filterCall->preFilter(filterData.data, shape, actor, flags);
        if (type == PxQueryHitType::eNONE)
            return;
        PxRaycastHit hit;
        if (PxGeometryQuery::raycast(origin, unitDir, shape->getGeometry().any(), ShapePose(*actor, *shape), blockDistance, flags, 1,
                &hit) == 0)
            return;
        hit.actor = actor;
        hit.shape = shape;
        if (filterCall != nullptr && (filterData.flags & PxQueryFlag::ePOSTFILTER) != 0)
            type = filterCall->postFilter(filterData.data, hit);
        if (type == PxQueryHitType::eNONE)
            return;
        // Of two blocks at the same distance the first visited stays. `hasBlock` is checked
        // because until a block exists blockDistance is the caller's limit, and a hit exactly at
        // that limit is valid.
        if (type == PxQueryHitType::eBLOCK && hitCall.hasBlock && hit.distance >= blockDistance)
            return;
        // HandOver stands left of the `||` so that it still runs once `any` is true.
        any = HandOver(hitCall, hit, type, stopped) || any;
        if (type == PxQueryHitType::eBLOCK)
            blockDistance = hit.distance;
    });
    FinishTouches(hitCall, stopped);
    return any;
}

bool PxScene::overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall, const PxQueryFilterData& filterData,
    PxQueryFilterCallback* filterCall)
{
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    if (m_Pending)
    {
        PX_REPORT(PxErrorCode::eINVALID_OPERATION, "PxScene::overlap: not allowed while the simulation is running.");
        return false;
    }
    if (!PxIsValidGeometry(geometry) || !pose.isFinite())
    {
        PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxScene::overlap: invalid parameter");
        return false;
    }
    const PxBounds3 box = PxGeometryQuery::getWorldBounds(geometry, pose, 1.0f);
    // Overlaps only read the scene: the candidates are the call's own, so
    // that jobs may overlap at once between steps.
    Candidates found;
    BoxCandidates candidates(found);
    m_Broadphase->aabbTest(ToBullet(box.minimum), ToBullet(box.maximum), candidates);

    bool stopped = false;
    bool any = false;
    ForEachQueryShape(found, filterData.flags, stopped, [&](PxRigidActor* actor, PxShape* shape) {
        // The broadphase finds whole actors, so one shape of an actor may lie far from the query
        // though another is near. This check keeps such shapes from the pre-filter; bounds that
        // merely touch pass.
        const PxTransform shapePose = ShapePose(*actor, *shape);
        const PxBounds3 bounds = PxGeometryQuery::getWorldBounds(shape->getGeometry().any(), shapePose, 1.0f);
        bool meets = true;
        for (int i = 0; i < 3; ++i)
            meets = meets && bounds.minimum[i] <= box.maximum[i] && bounds.maximum[i] >= box.minimum[i];
        if (!meets)
            return;
        PxQueryHitType::Enum type = PxQueryHitType::eBLOCK;
        PxHitFlags flags = 0;
        if (filterCall != nullptr && (filterData.flags & PxQueryFlag::ePREFILTER) != 0)
            type = filterCall->preFilter(filterData.data, shape, actor, flags);
        if (type == PxQueryHitType::eNONE || !PxGeometryQuery::overlap(geometry, pose, shape->getGeometry().any(), shapePose))
            return;
        PxOverlapHit hit;
        hit.actor = actor;
        hit.shape = shape;
        if (filterCall != nullptr && (filterData.flags & PxQueryFlag::ePOSTFILTER) != 0)
            type = filterCall->postFilter(filterData.data, hit);
        if (type == PxQueryHitType::eNONE)
            return;
        // Blocks carry no distance here, so a later one replaces an earlier one and the walk goes
        // on.
        any = HandOver(hitCall, hit, type, stopped) || any;
    });
    FinishTouches(hitCall, stopped);
    return any;
}
}
