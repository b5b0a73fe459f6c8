/*
 * Decides whether two character controllers may collide and records the hits a controller makes.
 * The kit asks the filter about pairs of controllers and tells the report about contacts as a
 * controller moves. Both get back to game objects through the user data on controllers and shapes,
 * and hits are gathered only for owners whose game object handles the hit message.
 */
#include "Runtime/Physics/ControllerCallbacks.h"

#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxShape.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsFilterShader.h"
#include "Runtime/Physics/PhysicsManager.h"

namespace
{
ControllerFilterCallback s_Filter;
ControllerHitReport s_Report;

Kemra::Component* OwnerOf(const physx::PxController& controller)
{
    // Holds only if the user data was set from a Kemra::Component*, since a void* must be cast
    // back to the type it came from.
    return static_cast<Kemra::Component*>(controller.getUserData());
}

bool FirstShapeData(const physx::PxController& controller, physx::PxFilterData& data)
{
    physx::PxShape* shape = nullptr;
    // Asks for a single shape and treats any count other than 1 as none; data is left untouched on
    // failure.
    if (controller.getActor() == nullptr || controller.getActor()->getShapes(&shape, 1, 0) != 1)
        return false;
    data = shape->getQueryFilterData();
    return true;
}

bool OwnerHandlesHits(const physx::PxController* controller)
{
    const Kemra::Component* owner = controller != nullptr ? OwnerOf(*controller) : nullptr;
    const Kemra::GameObject* gameObject = owner != nullptr ? owner->GetGameObjectPtr() : nullptr;
    const MessageRegistry* registry = GetMessageRegistry();
    return gameObject != nullptr && registry != nullptr && registry->ComponentHandlesAny(*gameObject, kControllerColliderHit);
}

Vector3f ToVector(const physx::PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

void Record(std::vector<ControllerHitRecord>& hits, Object* hitObject, const physx::PxControllerHit& hit)
{
    // The kit keeps positions in double precision; the record in floats.
    const Vector3f point((float)hit.worldPos.x, (float)hit.worldPos.y, (float)hit.worldPos.z);
    hits.push_back(ControllerHitRecord {hitObject, point, ToVector(hit.worldNormal), ToVector(hit.dir), hit.length});
}
}

bool ControllerFilterCallback::filter(const physx::PxController& a, const physx::PxController& b)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    const Kemra::Component* ownerA = OwnerOf(a);
    const Kemra::Component* ownerB = OwnerOf(b);
    // Layers are compared twice, here from the owners' game objects and later from the low byte of
    // the shapes' filter data, so the second test still applies when an owner or its game object
    // is null.
    if (manager != nullptr && ownerA != nullptr && ownerB != nullptr && ownerA->GetGameObjectPtr() != nullptr &&
        ownerB->GetGameObjectPtr() != nullptr &&
        manager->AreLayersIgnored((int)ownerA->GetGameObjectPtr()->GetLayer(), (int)ownerB->GetGameObjectPtr()->GetLayer()))
        return false;
    physx::PxFilterData dataA, dataB;
    // Without a shape on both sides there is no collider pair to look up, so the controllers are
    // let collide.
    if (!FirstShapeData(a, dataA) || !FirstShapeData(b, dataB))
        return true;
    if (manager != nullptr && manager->AreLayersIgnored(dataA.word0 & 0xFF, dataB.word0 & 0xFF))
        return false;
    return !PhysicsManager::IsPairIgnored(GetFilterCollider(dataA), GetFilterCollider(dataB));
}

void ControllerHitReport::onShapeHit(const physx::PxControllerShapeHit& hit)
{
    if (!OwnerHandlesHits(hit.controller))
        return;
    // A hit without a shape is still recorded, with a null hit object, so readers of hits must
    // test for it.
    Record(hits, hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr, hit);
}

void ControllerHitReport::onControllerHit(const physx::PxControllersHit& hit)
{
    if (!OwnerHandlesHits(hit.controller) || hit.other == nullptr)
        return;
    Record(hits, OwnerOf(*hit.other), hit);
}

void ControllerHitReport::onObstacleHit(const physx::PxControllerObstacleHit&)
{
}

ControllerFilterCallback& GetControllerFilterCallback()
{
    return s_Filter;
}

ControllerHitReport& GetControllerHitReport()
{
    return s_Report;
}
