/*
 * Builds, poses and tears down the kit shape behind a collider. CreateShapeAndActor puts the
 * geometry on the actor of the body FindAttachedRigidbody finds, or on a static actor made for it,
 * and CreateShape fills in material, filter data and flags. The actor's userData settles
 * ownership: null means the collider's own static actor, otherwise it is the Rigidbody. Messages
 * for layer, transform and forced recreation arrive through the registered handlers. m_Shape is
 * null while there is no shape, so methods such as UpdateLayer test it first.
 */
#include "Runtime/Physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "Platform/PhysicsKit/PxExtensions.h"
#include "Platform/PhysicsKit/PxPhysics.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicsFilterShader.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsStartup.h"
#include "Runtime/Physics/PhysicsVehicles.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(Collider)

namespace
{
const char* const kCouldNotCreateActor =
    "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";
const char* const kNonFiniteTransform =
    "Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. ";
const char* const kRefusedShape =
    "Could not create the collider's shape: its size or scale is infinite or NaN. ";
// The change mask a moved centre sends through TransformChanged.
constexpr uint32_t kCenterChanged = 0x80000003u;

void HandleLayersChanged(void* receiver, int, MessageData&)
{
    // The receiver is an Object*, so it is cast back to that type before going down to Collider; a
    // direct cast from void* would be wrong wherever the two addresses differ.
    static_cast<Collider*>(static_cast<Object*>(receiver))->UpdateLayer();
}

void HandleForceRecreate(void* receiver, int, MessageData&)
{
    static_cast<Collider*>(static_cast<Object*>(receiver))->ForceRecreate();
}

void HandleTransformChanged(void* receiver, int, MessageData& data)
{
    // Poses written back by the step and the interpolation are the shapes' own.
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && !manager->GetColliderTransformMessagesEnabled())
        return;
    static_cast<Collider*>(static_cast<Object*>(receiver))->TransformChanged((int)data.data);
}

// The pose of the collider's frame (centre, world rotation) relative to the
// body transform's unscaled frame.
physx::PxTransform PoseRelativeTo(const Matrix4x4f& collider, const Transform& body)
{
    Vector3f bodyPosition;
    Quaternionf bodyRotation;
    body.GetPositionAndRotation(bodyPosition, bodyRotation);
    const Quaternionf inverse = Conjugate(bodyRotation);
    // Undoing the body's translation and then its rotation leaves an offset in world units, since
    // scale is not divided out. A body at (10, 0, 0), unrotated but scaled by 2, with a collider
    // at (14, 0, 0), gives (4, 0, 0), not (2, 0, 0).
    const Vector3f position = RotateVectorByQuat(inverse, collider.GetPosition() - bodyPosition);
    const Quaternionf rotation = Normalize(inverse * Matrix4x4ToQuaternion(collider));
    return physx::PxTransform(physx::PxVec3(position.x, position.y, position.z), physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w));
}

PhysicsReports* GetReportsPtr()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? &manager->GetReports() : nullptr;
}

// The ignore lists stay sorted by address.
void InsertSorted(dynamic_array<Collider*>& list, Collider* entry)
{
    // Kept as an index, since push_back may move the storage and invalidate an iterator. Adding B
    // to [A, C] gives at = 1, then [A, C, B], and the rotate turns that into [A, B, C]; an entry
    // already present is left alone.
    const size_t at = (size_t)(std::lower_bound(list.begin(), list.end(), entry) - list.begin());
    if (at < list.size() && list[at] == entry)
        return;
    list.push_back(entry);
    std::rotate(list.begin() + at, list.end() - 1, list.end());
}

void EraseSorted(dynamic_array<Collider*>& list, const Collider* entry)
{
    Collider** found = std::lower_bound(list.begin(), list.end(), entry);
    if (found == list.end() || *found != entry)
        return;
    // Moves the entry to the end while the others keep their order, so pop_back removes it: [A, B,
    // C] without B goes through [A, C, B] to [A, C].
    std::rotate(found, found + 1, list.end());
    list.pop_back();
}

bool IsDynamicActor(const physx::PxRigidActor& actor)
{
    return actor.getType() == physx::PxActorType::eRIGID_DYNAMIC;
}

bool IsMeshGeometry(physx::PxGeometryType::Enum type)
{
    return type == physx::PxGeometryType::eTRIANGLEMESH || type == physx::PxGeometryType::eHEIGHTFIELD;
}
}

Rigidbody* FindAttachedRigidbody(const Collider& collider, const Rigidbody* ignore)
{
    if (collider.GetGameObjectPtr() == nullptr)
        return nullptr;
    // The search begins at the collider's own transform, so a body on the same object wins over
    // one on a parent. An inactive or ignored body does not end it; the walk goes on to the next
    // ancestor.
    for (const Transform* transform = collider.GetGameObject().GetTransformComponent(); transform != nullptr;
         transform = transform->GetParent())
    {
        if (transform->GetGameObjectPtr() == nullptr)
            continue;
        Rigidbody* body = static_cast<Rigidbody*>(transform->GetGameObject().QueryComponentByExactClassID(Rigidbody::kClassID));
        if (body != nullptr && body != ignore && body->IsActive())
            return body;
    }
    return nullptr;
}

Matrix4x4f ColliderPoseMatrix(const Transform& transform, const Vector3f& center)
{
    Matrix4x4f matrix;
    matrix.SetTR(transform.TransformPoint(center), transform.GetRotation());
    return matrix;
}

Collider::Collider(MemoryLabel label)
    : Component(label), m_Shape(nullptr), m_IsTrigger(false), m_Enabled(true), m_IgnoreList(kMemPhysics),
      m_ContactOffset(0.0f)
{
    if (const PhysicsManager* manager = GetPhysicsManagerPtr())
        m_ContactOffset = manager->GetDefaultContactOffset();
}

Collider::~Collider()
{
    // A collider destroyed without leaving the hierarchy first still owns its shape.
    Cleanup();
}

void Collider::InitializeClass()
{
    MessageRegistry::RegisterMessageCallback(kClassID, kLayerChanged, &HandleLayersChanged, 0);
    MessageRegistry::RegisterMessageCallback(kClassID, kForceRecreateCollider, &HandleForceRecreate, 0);
    MessageRegistry::RegisterMessageCallback(kClassID, kTransformChanged, &HandleTransformChanged,
        MessageIdentifier::kIntParameter);
}

Transform& Collider::GetTransform() const
{
    return *GetGameObject().GetTransformComponent();
}

void Collider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (!IsActive() || !m_Enabled)
    {
        Cleanup();
        return;
    }
    if (m_Shape != nullptr)
    {
        // Loading writes the fields directly, past the setters, so a shape that already exists has
        // its material and trigger state applied again. SupportsMaterial is asked first because
        // SetMaterial logs an error for types without one.
        if (SupportsMaterial())
            SetMaterial(m_Material);
        SetIsTrigger(m_IsTrigger);
    }
    CreateIfNeeded();
    // Comes last because GetRigidbody finds the body through the shape; before CreateIfNeeded a
    // new collider would reach no body.
    UpdateBodyMass();
}

void Collider::UpdateBodyMass()
{
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

void Collider::CreateIfNeeded()
{
    if (m_Shape == nullptr && IsActive() && m_Enabled)
        Create(nullptr);
}

void Collider::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    // Stored before the rebuild because CreateIfNeeded reads it: when disabling, Cleanup removes
    // the shape and CreateIfNeeded then does nothing.
    m_Enabled = enabled;
    if (!enabled)
        if (PhysicsReports* reports = GetReportsPtr())
            reports->DropPairs(*this);
    Cleanup();
    CreateIfNeeded();
}

void Collider::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    if (PhysicsReports* reports = GetReportsPtr())
        reports->DropPairs(*this);
    Cleanup();
    // IgnoreCollision records a pair on both sides, so this collider is taken out of its partners'
    // lists before its own is emptied. Otherwise a partner would keep a pointer that dangles once
    // this collider is destroyed. Ignored pairs thus end with deactivation, while SetEnabled keeps
    // them.
    for (Collider* other : m_IgnoreList)
        EraseSorted(other->m_IgnoreList, this);
    m_IgnoreList.clear();
}

void Collider::Cleanup()
{
    if (m_Shape == nullptr)
        return;
    ForgetWheelHits(m_Shape);
    physx::PxRigidActor* actor = m_Shape->getActor();
    // A body's actor may carry other colliders' shapes, so this shape alone is detached and the
    // actor lives on. A static actor belongs to this collider and is released together with its
    // shape.
    if (actor->userData != nullptr)
        actor->detachShape(*m_Shape, true);
    else
        actor->release();
    m_Shape = nullptr;
}

void Collider::Recreate()
{
    if (m_Shape == nullptr)
        return;
    Cleanup();
    Create(nullptr);
}

void Collider::CreateIgnoring(const Rigidbody* body)
{
    if (IsActive() && m_Enabled)
        Create(body);
}

void Collider::ForceRecreate()
{
    if (IsActive() && m_Enabled)
        Create(nullptr);
}

void Collider::CreateShapeAndActor(const physx::PxGeometry& geometry, const Rigidbody* ignore)
{
    if (gPhysicsSDK == nullptr || gPhysicsScene == nullptr)
        return;
    if (Rigidbody* body = FindAttachedRigidbody(*this, ignore))
    {
        CreateShapeOnBody(geometry, *body);
        return;
    }
    physx::PxRigidStatic* actor = gPhysicsSDK->createRigidStatic(physx::PxTransform());
    if (actor == nullptr)
    {
        LogString(kCouldNotCreateActor, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    // Set before CreateShape, which reads userData to find a body; Cleanup and GetRigidbody later
    // rely on null meaning that no body owns this actor.
    actor->userData = nullptr;
    if (CreateShape(geometry, *actor, 0, false) == nullptr)
    {
        actor->release();
        return;
    }
    // The pose is set once m_Shape exists, because PoseActorAt reaches the actor through it, and
    // before addActor, so the actor enters the scene already in place.
    FetchPoseFromTransform();
    gPhysicsScene->addActor(*actor);
    SupportedMessagesDidChange(GetGameObject().GetSupportedMessages());
}

void Collider::CreateShapeOnBody(const physx::PxGeometry& geometry, Rigidbody& body)
{
    body.Create(true);
    physx::PxRigidDynamic* actor = body.GetActor();
    if (actor == nullptr)
    {
        LogString(kCouldNotCreateActor, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    const int mode = body.GetCollisionDetectionMode();
    actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eENABLE_CCD, mode == 1 || mode == 2);
    physx::PxShape* shape = CreateShape(geometry, *actor, mode, !body.GetDetectCollisions());
    if (shape == nullptr)
        return;
    const Transform& bodyTransform = body.GetTransform();
    if (ValidateTransform(bodyTransform))
        shape->setLocalPose(PoseRelativeTo(GetLocalToWorldMatrix(), bodyTransform));
    // Runs after the shape has its local pose, as inertia depends on it. The mass is passed back
    // unchanged, so an actor of mass 5 stays at 5 while its inertia and centre of mass are derived
    // again; the last argument leaves out non-simulation shapes.
    if (body.GetImplicitTensor() && (shape->getFlags() & physx::PxShapeFlag::eSIMULATION_SHAPE) != 0 && !actor->isKinematic())
        physx::PxRigidBodyExt::setMassAndUpdateInertia(*actor, actor->getMass(), nullptr, false);
    body.SupportedMessagesDidChange(body.GetGameObject().GetSupportedMessages());
}

physx::PxShape* Collider::CreateShape(const physx::PxGeometry& geometry, physx::PxRigidActor& actor, int detectionMode,
    bool noCollision)
{
    const PhysicMaterial* material = m_Material;
    physx::PxMaterial* kitMaterial = material != nullptr ? material->GetKitMaterial() : nullptr;
    if (kitMaterial == nullptr)
        kitMaterial = GetKitFirstMaterial();
    physx::PxShape* shape =
        kitMaterial != nullptr ? actor.createShape(geometry, *kitMaterial, physx::kPxDefaultShapeFlags) : nullptr;
    if (shape == nullptr)
    {
        // The kit refuses non-finite sizes and scales: the collider stays shapeless.
        const EngineString text = EngineString(kRefusedShape) + GetSceneHierarchyPathMessage(*this).c_str();
        LogString(text.c_str(), 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return nullptr;
    }
    m_Shape = shape;
    shape->userData = this;

    const Kemra::GameObject& gameObject = GetGameObject();
    const Rigidbody* body = static_cast<const Rigidbody*>(actor.userData);
    // Messages handled on the body's object count too, so a collider on a child reports contacts
    // its parent body listens for.
    const uint32_t bodyMessages = body != nullptr && body->GetGameObjectPtr() != nullptr ? body->GetGameObject().GetSupportedMessages() : 0u;
    physx::PxFilterData simulation;
    // The low byte is the layer and the higher bits are the contact reports. UpdateLayer and
    // SupportedMessagesDidChange each replace one part and keep the other, so a layer must fit in
    // 8 bits.
    simulation.word0 = gameObject.GetLayer() | CollisionReportBits(gameObject.GetSupportedMessages() | bodyMessages);
    SetFilterCollider(simulation, this);
    // Mode 1 gives kFilterContinuous, mode 2 adds kFilterContinuousDynamic, and other modes give
    // neither.
    simulation.word2 = (detectionMode == 1 ? kFilterContinuous : detectionMode == 2 ? kFilterContinuous | kFilterContinuousDynamic : 0u) |
        (IsDynamicActor(actor) ? kFilterDynamic : kFilterStatic) | (noCollision ? kFilterCollisionsOff : 0u);
    physx::PxFilterData query = simulation;
    query.word2 = 0;
    shape->setSimulationFilterData(simulation);
    shape->setQueryFilterData(query);
    ApplyShapeFlags();
    shape->setRestOffset(0.0f);
    // Without a loaded manager the offset is 0, which the kit refuses: the kit's own stays.
    if (m_ContactOffset > 0.0f)
        shape->setContactOffset(m_ContactOffset);
    return shape;
}

void Collider::ApplyShapeFlags()
{
    // Flags are worked out in a local copy and written once, because the kit does not accept a
    // shape that is both simulation and trigger, even between two calls.
    physx::PxShapeFlags flags = m_Shape->getFlags();
    if (m_IsTrigger)
    {
        flags &= ~(physx::PxShapeFlags)(physx::PxShapeFlag::eSIMULATION_SHAPE | physx::PxShapeFlag::eSCENE_QUERY_SHAPE |
            physx::PxShapeFlag::eTRIGGER_SHAPE);
        flags |= physx::PxShapeFlag::eSCENE_QUERY_SHAPE | physx::PxShapeFlag::eTRIGGER_SHAPE;
    }
    else
    {
        const physx::PxRigidActor& actor = *m_Shape->getActor();
        const bool drivenBody = IsDynamicActor(actor) && !static_cast<const physx::PxRigidDynamic&>(actor).isKinematic();
        // The kit cannot simulate triangle meshes or height fields on a non-kinematic dynamic
        // actor, so such a shape loses its simulation flag but still answers scene queries.
        if (drivenBody && IsMeshGeometry(m_Shape->getGeometryType()))
            flags &= ~(physx::PxShapeFlags)physx::PxShapeFlag::eSIMULATION_SHAPE;
        else
            flags |= physx::PxShapeFlag::eSIMULATION_SHAPE;
        flags &= ~(physx::PxShapeFlags)physx::PxShapeFlag::eTRIGGER_SHAPE;
        flags |= physx::PxShapeFlag::eSCENE_QUERY_SHAPE;
    }
    m_Shape->setFlags(flags);
}

bool Collider::ValidateTransform(const Transform& bodyTransform) const
{
    Matrix4x4f bodyInverse;
    bodyInverse.SetTRInverse(bodyTransform.GetPosition(), bodyTransform.GetRotation());
    const Matrix4x4f relative = bodyInverse * GetLocalToWorldMatrix();
    for (int i = 0; i < 16; ++i)
    {
        if (!std::isfinite(relative[i]))
        {
            const EngineString text = EngineString(kNonFiniteTransform) + GetSceneHierarchyPathMessage(const_cast<Collider&>(*this)).c_str();
            LogString(text.c_str(), 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
            return false;
        }
    }
    return true;
}

void Collider::SetMaterial(PPtr<PhysicMaterial> material)
{
    if (!SupportsMaterial())
        LogString(FormatString("Setting the Material property is not supported for Colliders of type %s.", GetClassName()).c_str(),
            0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
    m_Material = material;
    if (m_Shape == nullptr)
        return;
    const PhysicMaterial* resolved = m_Material;
    physx::PxMaterial* kitMaterial = resolved != nullptr ? resolved->GetKitMaterial() : nullptr;
    if (kitMaterial == nullptr)
        kitMaterial = GetKitFirstMaterial();
    if (kitMaterial != nullptr)
        m_Shape->setMaterials(&kitMaterial, 1);
}

void Collider::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    if (m_Shape != nullptr)
        ApplyShapeFlags();
    UpdateBodyMass();
}

Rigidbody* Collider::GetRigidbody() const
{
    return m_Shape != nullptr ? static_cast<Rigidbody*>(m_Shape->getActor()->userData) : nullptr;
}

AABB Collider::GetBounds() const
{
    if (m_Shape == nullptr)
        return AABB(GetTransform().GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    // The shape's local pose is chained onto the actor's global pose, so the bounds show where the
    // kit has the shape. The factor 1.0 adds no margin. Corners (0, 0, 0) and (2, 4, 6) give
    // centre (1, 2, 3) and half-size (1, 2, 3).
    const physx::PxTransform pose = m_Shape->getActor()->getGlobalPose().transform(m_Shape->getLocalPose());
    const physx::PxBounds3 bounds = physx::PxGeometryQuery::getWorldBounds(m_Shape->getGeometry().any(), pose, 1.0f);
    const physx::PxVec3 center = bounds.getCenter();
    const physx::PxVec3 extent = bounds.getExtents();
    return AABB(Vector3f(center.x, center.y, center.z), Vector3f(extent.x, extent.y, extent.z));
}

void Collider::SupportedMessagesDidChange(uint32_t mask)
{
    // A shape on a body is kept in step by the body.
    if (m_Shape == nullptr || m_Shape->getActor()->userData != nullptr)
        return;
    if ((mask & kSupportsTriggerStay) != 0)
        if (PhysicsReports* reports = GetReportsPtr())
            reports->CopyPairsToStayMap(*this);
    physx::PxFilterData simulation = m_Shape->getSimulationFilterData();
    simulation.word0 = CollisionReportBits(mask) | (simulation.word0 & 0xFF);
    m_Shape->setSimulationFilterData(simulation);
}

void Collider::UpdateLayer()
{
    if (m_Shape == nullptr)
        return;
    const uint32_t layer = GetGameObject().GetLayer();
    physx::PxFilterData simulation = m_Shape->getSimulationFilterData();
    physx::PxFilterData query = m_Shape->getQueryFilterData();
    // For word0 = 0x305, reports is 0x300, and moving to layer 9 gives 0x309 in both sets of
    // filter data.
    const uint32_t reports = simulation.word0 & ~0xFFu;
    simulation.word0 = layer | reports;
    query.word0 = layer | reports;
    SetFilterCollider(simulation, this);
    SetFilterCollider(query, this);
    m_Shape->setSimulationFilterData(simulation);
    m_Shape->setQueryFilterData(query);
}

void Collider::TransformChanged(int changeMask)
{
    // A hierarchy change can give the shape another body.
    if ((changeMask & 0x20) != 0 && m_Shape != nullptr && GetRigidbody() != FindAttachedRigidbody(*this, nullptr))
        Recreate();
    // Tested again after the step above, as Recreate can leave the collider shapeless when the kit
    // refuses the geometry.
    if (m_Shape == nullptr)
        return;
    if ((changeMask & 8) != 0)
        ScaleChanged();
    Rigidbody* body = GetRigidbody();
    if (body == nullptr)
    {
        FetchPoseFromTransform();
        return;
    }
    const Transform& bodyTransform = body->GetTransform();
    if (!ValidateTransform(bodyTransform))
        return;
    m_Shape->setLocalPose(PoseRelativeTo(GetLocalToWorldMatrix(), bodyTransform));
    WakeUpActor(m_Shape->getActor());
    // kCenterChanged, 0x80000003, has neither 0x20 nor 8 set, so a moved centre skips the
    // recreation and ScaleChanged but counts as forced through its top bit. Without force, a
    // collider on the body's own object skips the mass update, since a plain move carries both
    // along and leaves the local pose the same.
    const bool forced = (changeMask & 8) != 0 || (changeMask & (int)0x80000000u) != 0;
    if (forced || body->GetGameObjectPtr() != GetGameObjectPtr())
        body->UpdateMassDistribution();
}

void Collider::PoseActorAt(const Vector3f& localCenter)
{
    // Needs a shape, and moves the whole actor rather than the shape's local pose, so it suits a
    // collider's own static actor; on a body's actor it would move the body.
    const Transform& transform = GetTransform();
    const Vector3f position = transform.TransformPoint(localCenter);
    const Quaternionf rotation = transform.GetRotation();
    m_Shape->getActor()->setGlobalPose(
        physx::PxTransform(physx::PxVec3(position.x, position.y, position.z), physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w)),
        true);
}

void Collider::CenterChanged()
{
    if (m_Shape != nullptr)
        TransformChanged((int)kCenterChanged);
}

void Collider::IgnoreCollision(Collider& other)
{
    InsertSorted(m_IgnoreList, &other);
    InsertSorted(other.m_IgnoreList, this);
}

bool Collider::IsIgnoring(const Collider* other) const
{
    // Binary search works because InsertSorted and EraseSorted keep the list ordered by address.
    // Asking one side is enough, as pairs are stored on both.
    const Collider* const* found = std::lower_bound(m_IgnoreList.begin(), m_IgnoreList.end(), other);
    return found != m_IgnoreList.end() && *found == other;
}
