/*
 * Moves upright capsules through a Bullet world by sweeping them and sliding along what they hit.
 * The manager builds a kinematic actor for each controller and keeps a list that maps actors back
 * to controllers, which both the sweep filter and the hit reports use. A move runs a few sweep
 * steps, each advancing the stored position and shortening the displacement left, and then hands
 * the final position to the actor once. The stored position, not the actor's pose, is where each
 * sweep starts.
 */
#include "Platform/PhysicsKit/PxController.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <algorithm>
#include <cmath>

#include "Platform/PhysicsKit/BulletConversions.h"
#include "Platform/PhysicsKit/PxExtensions.h"
#include "Platform/PhysicsKit/PxGeometry.h"
#include "Platform/PhysicsKit/PxPhysics.h"

namespace physx
{
namespace
{
// Counts sweeps, including the first, so a corner that keeps turning the capsule from one wall to
// another cannot loop without end.
constexpr int kMaxSlides = 3;
// A quarter turn about z stands the x-axis capsule upright.
const PxQuat kUpright(0.0f, 0.0f, 0.70710677f, 0.70710677f);

// Positions are stored in double but swept in float, so precision is lost here.
PxVec3 ToVec(const PxExtendedVec3& v)
{
    return PxVec3((PxReal)v.x, (PxReal)v.y, (PxReal)v.z);
}

// The nearest hit that is not the controller itself, nor a controller the
// filter lets it pass, nor a trigger.
class SweepCallback : public btCollisionWorld::ClosestConvexResultCallback
{
public:
    SweepCallback(const btVector3& from, const btVector3& to, PxController& self, PxControllerFilterCallback* filter)
        : ClosestConvexResultCallback(from, to), m_Self(self), m_Filter(filter)
    {
    }
    // Bullet asks this before testing an object's shape, so a rejected object cannot hide a
    // farther one. The user pointer is only compared in findController, never dereferenced there.
    // The base call still applies the collision group and mask.
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const btCollisionObject* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (object == m_Self.getActor()->getBulletObject() || !object->hasContactResponse())
            return false;
        if (m_Filter != nullptr)
        {
            const PxController* other = m_Self.getManager().findController(static_cast<const PxRigidActor*>(object->getUserPointer()));
            if (other != nullptr && !m_Filter->filter(m_Self, *other))
                return false;
        }
        return ClosestConvexResultCallback::needsCollision(proxy);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        // The shape info is null for a plain convex shape, which counts as child 0.
        m_ChildIndex = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : 0;
        return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
    }
    int m_ChildIndex = 0;

private:
    PxController& m_Self;
    PxControllerFilterCallback* m_Filter;
};
}

// Finiteness is tested apart from the sign because infinity would pass `> 0`. The material must be
// set because createController dereferences it.
bool PxCapsuleControllerDesc::isValid() const
{
    return PxIsFinite(radius) && PxIsFinite(height) && radius > 0.0f && height > 0.0f && material != nullptr &&
        std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z);
}

PxController::PxController(PxControllerManager& manager, const PxCapsuleControllerDesc& desc, PxRigidDynamic& actor)
    : mManager(manager), mActor(&actor), mPosition(desc.position), mRadius(desc.radius), mHeight(desc.height),
      mContactOffset(desc.contactOffset), mReport(desc.reportCallback), mUserData(desc.userData)
{
}

PxController::~PxController() = default;

// Leaves the manager's list first, so no lookup can return a controller about to be deleted. The
// deletion comes last because the earlier steps use the members.
void PxController::release()
{
    mManager.forgetController(*this);
    mActor->release();
    PxDelete(this);
}

// Teleports: nothing is swept, so no hits are reported and obstacles on the way are ignored.
bool PxController::setPosition(const PxExtendedVec3& position)
{
    mPosition = position;
    mActor->setGlobalPose(PxTransform(ToVec(position)));
    return true;
}

// Returns true after a hit, with `remaining` cut down to the slide still to do, and false after a
// free move, with `remaining` zeroed.
bool PxController::sweepStep(PxVec3& remaining, const PxControllerFilters& filters, PxControllerCollisionFlags& flags)
{
    btDiscreteDynamicsWorld* world = mManager.getScene().getWorld();
    const PxVec3 start = ToVec(mPosition);
    const btVector3 from = ToBullet(start);
    const btVector3 to = ToBullet(start + remaining);
    SweepCallback callback(from, to, *this, filters.mCCTFilterCallback);
    // Bullet's capsule already stands along y, so the sweep needs no rotation. Its height excludes
    // the half spheres: radius 0.5 and height 1 stand 2 units tall.
    btCapsuleShape capsule(mRadius, mHeight);
    world->convexSweepTest(&capsule, btTransform(btQuaternion::getIdentity(), from), btTransform(btQuaternion::getIdentity(), to),
        callback);
    if (!callback.hasHit())
    {
        const PxVec3 end = start + remaining;
        mPosition = PxExtendedVec3(end.x, end.y, end.z);
        remaining = PxVec3(0.0f, 0.0f, 0.0f);
        return false;
    }
    const PxVec3 normal = FromBullet(callback.m_hitNormalWorld);
    const PxReal fraction = callback.m_closestHitFraction;
    // Backs off along the normal so the next sweep does not start in contact. From x = 0 with 4
    // units to go, a wall facing -x hit at fraction 0.5 and an offset of 0.01 give x = 1.99.
    const PxVec3 end = start + remaining * fraction + normal * mContactOffset;
    mPosition = PxExtendedVec3(end.x, end.y, end.z);
    // 0.7 is the cosine of about 45.6 degrees, so gentler slopes count as ground and a 60-degree
    // one, with normal.y 0.5, as a side. Flags add up over the steps of one move.
    flags |= normal.y > 0.7f ? PxControllerCollisionFlag::eCOLLISION_DOWN
        : normal.y < -0.7f   ? PxControllerCollisionFlag::eCOLLISION_UP
                             : PxControllerCollisionFlag::eCOLLISION_SIDES;

    PxRigidActor* actor = static_cast<PxRigidActor*>(callback.m_hitCollisionObject->getUserPointer());
    const PxVec3 point = FromBullet(callback.m_hitPointWorld);
    // Direction and length describe the motion this step began with, so they are taken before
    // `remaining` is reduced below.
    const PxReal length = std::sqrt(remaining.dot(remaining));
    PxControllerHit base;
    base.controller = this;
    base.worldPos = PxExtendedVec3(point.x, point.y, point.z);
    base.worldNormal = normal;
    base.dir = length > 0.0f ? remaining * (1.0f / length) : remaining;
    base.length = length;
    // Controllers are looked up first, because their bodies are actors too and would otherwise be
    // reported as ordinary shapes.
    if (PxController* other = mManager.findController(actor))
    {
        PxControllersHit hit;
        static_cast<PxControllerHit&>(hit) = base;
        hit.other = other;
        if (mReport != nullptr)
            mReport->onControllerHit(hit);
    }
    else if (actor != nullptr)
    {
        PxControllerShapeHit hit;
        static_cast<PxControllerHit&>(hit) = base;
        hit.actor = actor;
        PxShape* shape = nullptr;
        // Asks for a single shape, starting at the child index. The clamp keeps a negative index
        // from turning into a huge unsigned one.
        actor->getShapes(&shape, 1, (PxU32)std::max(callback.m_ChildIndex, 0));
        hit.shape = shape;
        if (mReport != nullptr)
            mReport->onShapeHit(hit);
    }
    // Slide: what is left of the move, without its part into the surface.
    remaining = remaining * (1.0f - fraction);
    // With (2, -1, 0) to go and a floor hit at fraction 0.5, (1, -0.5, 0) is left, and removing
    // the part along (0, 1, 0) leaves (1, 0, 0).
    remaining = remaining - normal * remaining.dot(normal);
    return true;
}

PxControllerCollisionFlags PxController::move(const PxVec3& disp, PxReal minDist, PxReal elapsedTime, const PxControllerFilters& filters)
{
    (void)elapsedTime;
    PxControllerCollisionFlags flags = 0;
    // A NaN or infinite displacement would corrupt the stored position for good, so the move ends
    // with no flags and nothing changed.
    if (!disp.isFinite())
        return flags;
    PxVec3 remaining = disp;
    // Compares squared lengths to avoid a root. The limit also applies to what is left after a
    // slide, so tiny remainders are dropped.
    for (int slide = 0; slide < kMaxSlides && remaining.dot(remaining) > minDist * minDist; ++slide)
    {
        if (!sweepStep(remaining, filters, flags))
            break;
    }
    // Set once after all steps. Hit reports run earlier, so during them getPosition() is already
    // ahead of the actor's pose.
    mActor->setGlobalPose(PxTransform(ToVec(mPosition)));
    return flags;
}

PxController* PxControllerManager::createController(const PxCapsuleControllerDesc& desc)
{
    PxPhysics* physics = PxGetPhysicsPtr();
    if (!desc.isValid() || physics == nullptr)
    {
        PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxControllerManager::createController: invalid description");
        return nullptr;
    }
    PxRigidDynamic* actor = physics->createRigidDynamic(PxTransform(ToVec(desc.position)));
    if (actor == nullptr)
        return nullptr;
    // The kinematic flag and the shape are set before the actor joins the scene, so it never takes
    // part there as a dynamic body.
    actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    // The geometry takes half the cylinder's height, while the sweep capsule takes all of it; both
    // describe the same size.
    PxShape* shape = actor->createShape(PxCapsuleGeometry(desc.radius, desc.height * 0.5f), *desc.material);
    if (shape != nullptr)
        shape->setLocalPose(PxTransform(PxVec3(0.0f, 0.0f, 0.0f), kUpright));
    m_Scene.addActor(*actor);
    PxController* controller = PxNew<PxController>(*this, desc, *actor);
    m_Controllers.push_back(controller);
    return controller;
}

// A linear search that returns null for an actor no controller owns, which is how callers tell
// ordinary bodies apart.
PxController* PxControllerManager::findController(const PxRigidActor* actor) const
{
    for (PxController* controller : m_Controllers)
    {
        if (controller->getActor() == actor)
            return controller;
    }
    return nullptr;
}

// Only unlists the controller; release() does the deleting. An unlisted controller leaves the list
// unchanged.
void PxControllerManager::forgetController(PxController& controller)
{
    m_Controllers.erase(std::remove(m_Controllers.begin(), m_Controllers.end(), &controller), m_Controllers.end());
}
}
