/*
 * Holds the physics settings and acts as the kit scene's event callback. The constructor registers
 * it with the scene, AwakeFromLoad pushes gravity and bounce threshold, and MainThreadCleanup
 * unregisters it. During a step the filter shader reads the layer matrix from a worker, so it must
 * keep its 32 rows and not change then. Contact, trigger and joint break events go on to
 * m_Reports. Work on the kit is skipped while the kit is down, so a manager can exist without it.
 */
#include "Runtime/Physics/PhysicsManager.h"

#include <algorithm>
#include <vector>

#include "Platform/PhysicsKit/PxPhysics.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsStartup.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager)

namespace
{
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr int kRigidbodyClassID = 54;
}

bool IsPhysicsKitUp()
{
    return gPhysicsSDK != nullptr;
}

// For callers that know the manager exists: the result is dereferenced and cast unchecked. Use
// GetPhysicsManagerPtr where it may be missing.
PhysicsManager& GetPhysicsManager()
{
    return *static_cast<PhysicsManager*>(GetManagerFromContext(kPhysicsManager));
}

PhysicsManager* GetPhysicsManagerPtr()
{
    // The slot may hold an object of another class, so the class is checked before the cast; a
    // mismatch counts as no manager.
    Object* manager = GetManagerPtrFromContext(kPhysicsManager);
    return manager != nullptr && manager->IsDerivedFromClassID(PhysicsManager::kClassID) ? static_cast<PhysicsManager*>(manager)
                                                                                         : nullptr;
}

PhysicsManager::PhysicsManager(MemoryLabel label)
    : GlobalGameManager(label), m_Gravity(0.0f, -9.81f, 0.0f), m_BounceThreshold(kDefaultBounceThreshold),
      m_SleepThreshold(kDefaultSleepThreshold), m_DefaultContactOffset(kDefaultContactOffset),
      m_SolverIterationCount(kDefaultSolverIterationCount), m_QueriesHitTriggers(true), m_EnableAdaptiveForce(false),
      m_LayerCollisionMatrix(kMemPhysics), m_ResolvedDefaultMaterial(nullptr), m_ColliderTransformMessagesEnabled(true),
      m_ColliderClassIDs(kMemPhysics), m_RigidbodyTransformMessagesEnabled(true), m_SimulatedTime(0.0), m_RigidbodyClassPresent(false)
{
    // Filled before the kit check so that the matrix has all its rows even without a kit. All bits
    // set means every layer collides with every other.
    m_LayerCollisionMatrix.resize_initialized(kLayerCount, kAllLayers);
    if (!IsPhysicsKitUp())
        return;
    ResolveDefaultMaterial();
    gPhysicsScene->setSimulationEventCallback(nullptr);
    gPhysicsScene->setSimulationEventCallback(this);
    std::vector<int> colliders;
    Object::FindAllDerivedClasses(Collider::kClassID, colliders, true);
    m_ColliderClassIDs.assign(colliders.data(), colliders.data() + colliders.size());
    m_RigidbodyClassPresent = Object::ClassIDToName(kRigidbodyClassID)[0] != '\0';
}

PhysicsManager::~PhysicsManager() {}

void PhysicsManager::InitializeClass()
{
    InitializePhysics();
}

void PhysicsManager::CleanupClass()
{
    CleanupPhysics();
}

void PhysicsManager::MainThreadCleanup()
{
    // The lists link nodes that belong to the bodies, so they are emptied while the manager is
    // still alive and no node stays linked to a destroyed list.
    m_InterpolatedBodies.clear();
    for (List<Rigidbody>& list : m_DepthLists)
        list.clear();
    m_Reports.Clear();
    m_DeferredMessages.clear();
    // Unregisters just when the scene still points here; a callback installed by another manager
    // since then is kept.
    if (IsPhysicsKitUp() && gPhysicsScene != nullptr && gPhysicsScene->getSimulationEventCallback() == this)
        gPhysicsScene->setSimulationEventCallback(nullptr);
    Super::MainThreadCleanup();
}

void PhysicsManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (!IsPhysicsKitUp())
        return;
    // The scene has its own copy of these two settings, so newly read values take effect once they
    // are set here.
    gPhysicsScene->setGravity(physx::PxVec3(m_Gravity.x, m_Gravity.y, m_Gravity.z));
    gPhysicsScene->setBounceThresholdVelocity(m_BounceThreshold);
    if (GetPhysicsManagerPtr() != nullptr)
        ResolveDefaultMaterial();
}

void PhysicsManager::Reset()
{
    Super::Reset();
    if (!IsPhysicsKitUp())
        return;
    // These assignments change fields and not the scene; AwakeFromLoad is what passes gravity and
    // the bounce threshold on.
    m_BounceThreshold = kDefaultBounceThreshold;
    m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    m_LayerCollisionMatrix.clear();
    m_LayerCollisionMatrix.resize_initialized(kLayerCount, kAllLayers);
    m_SolverIterationCount = kDefaultSolverIterationCount;
}

void PhysicsManager::SetDefaultContactOffset(float offset)
{
    if (!IsPhysicsKitUp())
        return;
    // A NaN fails the comparison too: it must never reach new shapes.
    if (!(offset > 0.0f) || !std::isfinite(offset))
    {
        LogString("The default contact offset must be greater than zero", 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    m_DefaultContactOffset = offset;
}

void PhysicsManager::ApplyReadMatrix(const dynamic_array<uint32_t>& matrix)
{
    // The shader reads 32 rows on the step's worker: the matrix always has exactly 32.
    if (matrix.size() != (size_t)kLayerCount)
        LogString(FormatString("The layer collision matrix read has %zu rows, not %d: missing rows collide with every layer, extra rows are dropped",
                      matrix.size(), kLayerCount)
                      .c_str(),
            0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
    // Clearing first makes the resize fill every row with all layers. A matrix of 20 rows then
    // leaves rows 20 to 31 colliding with everything; from one of 40 rows the first 32 are taken.
    m_LayerCollisionMatrix.clear();
    m_LayerCollisionMatrix.resize_initialized(kLayerCount, kAllLayers);
    std::copy_n(matrix.begin(), std::min(matrix.size(), (size_t)kLayerCount), m_LayerCollisionMatrix.begin());
}

bool PhysicsManager::AreLayersIgnored(int layerA, int layerB) const
{
    // The range check also keeps the shift below 32, past which it would be undefined. A bad layer
    // is logged and counts as not ignored, so the pair still collides.
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount)
    {
        LogString(FormatString("layer numbers must be between 0 and %d", kLayerCount - 1).c_str(), 0, __FILE__, __LINE__,
            kLogModeError);
        return false;
    }
    // A set bit means the layers collide. For layers 8 and 9 this tests bit 0x200 of row 8.
    return (m_LayerCollisionMatrix[layerA] & (1u << layerB)) == 0;
}

void PhysicsManager::IgnoreLayerCollision(int layerA, int layerB, bool ignore)
{
    // Unlike AreLayersIgnored, a bad layer number is dropped here without a message.
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount ||
        m_LayerCollisionMatrix.size() < (size_t)kLayerCount)
        return;
    const auto apply = [this, ignore](int row, int column) {
        if (ignore)
            m_LayerCollisionMatrix[row] &= ~(1u << column);
        else
            m_LayerCollisionMatrix[row] |= 1u << column;
    };
    // Both halves are written so that the order of the two layers never matters to
    // AreLayersIgnored. Ignoring 8 and 9 clears 0x200 in row 8 and 0x100 in row 9.
    apply(layerA, layerB);
    apply(layerB, layerA);
}

bool PhysicsManager::IsPairIgnored(const Collider* colliderA, const Collider* colliderB)
{
    // A shape without a collider has a null pointer in its filter data and can't be on an ignore
    // list.
    if (colliderA == nullptr || colliderB == nullptr)
        return false;
    return colliderA->IsIgnoring(colliderB);
}

void PhysicsManager::ResolveDefaultMaterial()
{
    // The resolved pointer is kept because PhysicMaterial::AwakeFromLoad compares itself with it
    // to know whether to refresh the kit's first material.
    m_ResolvedDefaultMaterial = m_DefaultMaterial;
    if (!IsPhysicsKitUp())
        return;
    if (m_ResolvedDefaultMaterial != nullptr)
        m_ResolvedDefaultMaterial->CopyToDefaultKitMaterial();
    else if (physx::PxMaterial* first = GetKitFirstMaterial())
    {
        // The same values as a newly constructed PhysicMaterial, replacing what an earlier default
        // material left in the kit.
        first->setDynamicFriction(0.6f);
        first->setStaticFriction(0.6f);
        first->setRestitution(0.0f);
    }
}

void PhysicsManager::AddDeferredColliderMessage(int32_t instanceID, const char* text)
{
    // The object is kept by instance ID, not pointer, as it may be destroyed before the message is
    // logged.
    m_DeferredMessages.push_back(DeferredMessage{instanceID, EngineString(text)});
}

void PhysicsManager::LogDeferredColliderMessages()
{
    for (const DeferredMessage& message : m_DeferredMessages)
    {
        // A null result means the object is gone; its message is still logged, without a hierarchy
        // path.
        Object* object = Object::IDToPointer(message.instanceID);
        const EngineString path = object != nullptr ? GetSceneHierarchyPathMessage(*object) : EngineString();
        const EngineString text = message.text + " " + path;
        LogString(text.c_str(), 0, __FILE__, __LINE__, kLogModeError, message.instanceID);
    }
    m_DeferredMessages.clear();
}

void PhysicsManager::AddToDepthList(int depth, ListNode<Rigidbody>& node)
{
    // The last list collects everything too deep for a list of its own. If there were 10 lists,
    // depth 8 would go to list 8, while 9 and 40 would both go to list 9 with an error.
    if (depth > kDepthListCount - 2)
    {
        LogString("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange", 0, __FILE__, __LINE__,
            kLogModeError);
        depth = kDepthListCount - 1;
    }
    // Negative depths go to the first list.
    m_DepthLists[depth < 0 ? 0 : depth].push_back(node);
}

void PhysicsManager::onConstraintBreak(physx::PxConstraintInfo* constraints, physx::PxU32 count)
{
    m_Reports.OnConstraintBreak(constraints, count);
}

// The kit's callback interface demands these two, but wake and sleep events are not used.
void PhysicsManager::onWake(physx::PxActor**, physx::PxU32) {}
void PhysicsManager::onSleep(physx::PxActor**, physx::PxU32) {}

void PhysicsManager::onContact(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs, physx::PxU32 count)
{
    // The kit's arrays are valid just for the duration of the callback, and the scene must not be
    // changed from inside it.
    m_Reports.OnContact(header, pairs, count);
}

void PhysicsManager::onTrigger(physx::PxTriggerPair* pairs, physx::PxU32 count)
{
    m_Reports.OnTrigger(pairs, count);
}
