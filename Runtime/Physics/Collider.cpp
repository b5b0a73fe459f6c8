#include "Runtime/Physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "Platform/PhysicsKit/PxPhysics.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicsFilterShader.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsStartup.h"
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
    static_cast<Collider*>(static_cast<Object*>(receiver))->UpdateLayer();
}

void HandleForceRecreate(void* receiver, int, MessageData&)
{
    static_cast<Collider*>(static_cast<Object*>(receiver))->ForceRecreate();
}

void HandleTransformChanged(void* receiver, int, MessageData& data)
{
    static_cast<Collider*>(static_cast<Object*>(receiver))->TransformChanged((int)data.data);
}

// The ignore lists stay sorted by address.
void InsertSorted(dynamic_array<Collider*>& list, Collider* entry)
{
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
    (void)collider;
    (void)ignore;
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
        if (SupportsMaterial())
            SetMaterial(m_Material);
        SetIsTrigger(m_IsTrigger);
    }
    CreateIfNeeded();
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
    m_Enabled = enabled;
    Cleanup();
    CreateIfNeeded();
}

void Collider::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    Cleanup();
    for (Collider* other : m_IgnoreList)
        EraseSorted(other->m_IgnoreList, this);
    m_IgnoreList.clear();
}

void Collider::Cleanup()
{
    if (m_Shape == nullptr)
        return;
    physx::PxRigidActor* actor = m_Shape->getActor();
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
    // No rigid body is ever found yet (FindAttachedRigidbody): the static actor path only.
    (void)ignore;
    physx::PxRigidStatic* actor = gPhysicsSDK->createRigidStatic(physx::PxTransform());
    if (actor == nullptr)
    {
        LogString(kCouldNotCreateActor, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    actor->userData = nullptr;
    if (CreateShape(geometry, *actor, 0, false) == nullptr)
    {
        actor->release();
        return;
    }
    FetchPoseFromTransform();
    gPhysicsScene->addActor(*actor);
    SupportedMessagesDidChange(GetGameObject().GetSupportedMessages());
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
    physx::PxFilterData simulation;
    simulation.word0 = gameObject.GetLayer() | CollisionReportBits(gameObject.GetSupportedMessages());
    SetFilterCollider(simulation, this);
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
}

Rigidbody* Collider::GetRigidbody() const
{
    return m_Shape != nullptr ? static_cast<Rigidbody*>(m_Shape->getActor()->userData) : nullptr;
}

AABB Collider::GetBounds() const
{
    if (m_Shape == nullptr)
        return AABB(GetTransform().GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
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
    if (m_Shape == nullptr)
        return;
    if ((changeMask & 8) != 0)
        ScaleChanged();
    // Shapes on bodies are posed relative to the body once bodies exist.
    if (m_Shape->getActor()->userData == nullptr)
        FetchPoseFromTransform();
}

void Collider::PoseActorAt(const Vector3f& localCenter)
{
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
    const Collider* const* found = std::lower_bound(m_IgnoreList.begin(), m_IgnoreList.end(), other);
    return found != m_IgnoreList.end() && *found == other;
}
