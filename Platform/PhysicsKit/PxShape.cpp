/*
 * Builds one Bullet collision shape for a sphere, capsule or box and keeps it in step with what
 * callers set. A setter first asks the actor whether writing is allowed, then checks its input
 * where there are rules for it, and only then stores it, so a refused call changes nothing. A new
 * size or pose goes on to the actor's compound shape. New flags or simulation filter data raise
 * the filter version and make the actor filter its pairs again.
 */
#include "Platform/PhysicsKit/PxShape.h"

#include <algorithm>

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include "Platform/PhysicsKit/BulletConversions.h"
#include "Platform/PhysicsKit/PxFoundation.h"
#include "Platform/PhysicsKit/PxMaterial.h"
#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxScene.h"

namespace physx
{
namespace
{
// Bullet's usual collision margin, cut down for boxes thinner than it: a
// margin above a half extent would make the box larger than asked.
constexpr btScalar kBoxMargin = 0.04f;

void SetBoxHalfExtents(btBoxShape& box, const PxVec3& half)
{
    // The smallest half extent caps the margin: half extents of 0.5, 0.02 and 1 give a margin of
    // 0.02 and inner dimensions of 0.48, 0 and 0.98, which Bullet grows by the margin back to the
    // size asked.
    const btScalar margin = std::min(kBoxMargin, std::min(half.x, std::min(half.y, half.z)));
    box.setMargin(margin);
    // Comes after setMargin, which rewrites a box's implicit dimensions itself.
    box.setImplicitShapeDimensions(ToBullet(half) - btVector3(margin, margin, margin));
}

btCollisionShape* CreateBulletShape(const PxGeometryHolder& geometry)
{
    if (geometry.getType() == PxGeometryType::eSPHERE)
        return new btSphereShape(geometry.sphere().radius);
    // Bullet's height runs between the centres of the two end spheres: radius 0.5 and half height
    // 1 give height 2 and a total length of 3.
    if (geometry.getType() == PxGeometryType::eCAPSULE)
        return new btCapsuleShapeX(geometry.capsule().radius, 2.0f * geometry.capsule().halfHeight);
    btBoxShape* box = new btBoxShape(ToBullet(geometry.box().halfExtents));
    SetBoxHalfExtents(*box, geometry.box().halfExtents);
    return box;
}
}

// m_Geometry is declared before m_Shape, so the holder is filled before CreateBulletShape reads
// it; keep that order in the class.
PxShape::PxShape(PxRigidActor& actor, const PxGeometry& geometry, PxMaterial& material, PxShapeFlags flags)
    : m_Actor(actor), m_Geometry(geometry), m_Shape(CreateBulletShape(m_Geometry)), m_Flags(flags), m_Material(&material),
      m_ContactOffset(0.02f), m_RestOffset(0.0f), m_FilterVersion(0)
{
    m_Shape->setUserPointer(this);
}

PxShape::~PxShape()
{
    // The Bullet shape is owned here; a btCompoundShape does not free its children.
    delete m_Shape;
}

bool PxShape::isWritable(const char* operation) const
{
    return m_Actor.isWritable(operation);
}

bool PxShape::getBoxGeometry(PxBoxGeometry& geometry) const
{
    if (m_Geometry.getType() != PxGeometryType::eBOX)
        return false;
    geometry = m_Geometry.box();
    return true;
}

bool PxShape::getSphereGeometry(PxSphereGeometry& geometry) const
{
    if (m_Geometry.getType() != PxGeometryType::eSPHERE)
        return false;
    geometry = m_Geometry.sphere();
    return true;
}

bool PxShape::getCapsuleGeometry(PxCapsuleGeometry& geometry) const
{
    if (m_Geometry.getType() != PxGeometryType::eCAPSULE)
        return false;
    geometry = m_Geometry.capsule();
    return true;
}

void PxShape::setGeometry(const PxGeometry& geometry)
{
    if (!isWritable("PxShape::setGeometry"))
        return;
    // The kind must stay the same because applyGeometry casts m_Shape to the Bullet class of the
    // stored kind.
    if (geometry.getType() != m_Geometry.getType() || !PxIsValidGeometry(geometry))
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxShape::setGeometry: Invalid geometry");
    m_Geometry.storeAny(geometry);
    applyGeometry();
}

void PxShape::applyGeometry()
{
    if (m_Geometry.getType() == PxGeometryType::eSPHERE)
        static_cast<btSphereShape*>(m_Shape)->setUnscaledRadius(m_Geometry.sphere().radius);
    else if (m_Geometry.getType() == PxGeometryType::eCAPSULE)
    {
        // Bullet keeps a capsule's radius in the margin and its half height
        // in the implicit dimensions along its axis.
        const PxCapsuleGeometry& capsule = m_Geometry.capsule();
        btCapsuleShapeX& shape = *static_cast<btCapsuleShapeX*>(m_Shape);
        shape.setMargin(capsule.radius);
        shape.setImplicitShapeDimensions(btVector3(capsule.halfHeight, capsule.radius, capsule.radius));
    }
    else
        SetBoxHalfExtents(*static_cast<btBoxShape*>(m_Shape), m_Geometry.box().halfExtents);
    // The compound's child tree keeps each child's bounds: they follow the new size.
    m_Actor.placeChild(*this);
    m_Actor.shapesChanged();
}

void PxShape::setLocalPose(const PxTransform& pose)
{
    if (!isWritable("PxShape::setLocalPose"))
        return;
    if (!pose.isFinite())
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxShape::setLocalPose: pose is not valid.");
    m_LocalPose = pose;
    m_Actor.placeChild(*this);
    m_Actor.shapesChanged();
}

void PxShape::filterChanged()
{
    ++m_FilterVersion;
    m_Actor.refilterPairs();
}

void PxShape::setSimulationFilterData(const PxFilterData& data)
{
    if (!isWritable("PxShape::setSimulationFilterData"))
        return;
    m_SimulationFilterData = data;
    filterChanged();
}

void PxShape::setQueryFilterData(const PxFilterData& data)
{
    if (!isWritable("PxShape::setQueryFilterData"))
        return;
    // No filterChanged here: the version covers simulation pairs, while the batch pre-filter reads
    // this record from the shape when a ray meets it.
    m_QueryFilterData = data;
}

void PxShape::setFlags(PxShapeFlags flags)
{
    if (!isWritable("PxShape::setFlags"))
        return;
    if ((flags & PxShapeFlag::eSIMULATION_SHAPE) != 0 && (flags & PxShapeFlag::eTRIGGER_SHAPE) != 0)
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER,
            "PxShape::setFlags: shapes cannot simultaneously be trigger shapes and simulation shapes.");
    m_Flags = flags;
    filterChanged();
}

void PxShape::setFlag(PxShapeFlag::Enum flag, bool value)
{
    // Goes through the check in setFlags, so order matters: from the default 11, adding
    // eTRIGGER_SHAPE makes 15 and is refused, while clearing eSIMULATION_SHAPE first gives 10,
    // then 14.
    setFlags(value ? (m_Flags | flag) : (m_Flags & ~(PxShapeFlags)flag));
}

void PxShape::setMaterials(PxMaterial* const* materials, PxU16 count)
{
    if (!isWritable("PxShape::setMaterials"))
        return;
    if (materials == nullptr || count == 0 || materials[0] == nullptr)
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxShape::setMaterials: at least one material is needed");
    m_Material = materials[0];
}

PxU32 PxShape::getMaterials(PxMaterial** buffer, PxU32 bufferSize) const
{
    if (buffer == nullptr || bufferSize == 0)
        return 0;
    buffer[0] = m_Material;
    return 1;
}

void PxShape::setContactOffset(PxReal offset)
{
    if (!isWritable("PxShape::setContactOffset"))
        return;
    // The contact offset stays strictly above the rest offset, here and in setRestOffset. To go
    // from 0.02 and 0 to 0.05 and 0.03, set this one first: a rest offset of 0.03 is refused while
    // the contact offset is 0.02.
    if (!PxIsFinite(offset) || offset < 0.0f || offset <= m_RestOffset)
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxShape::setContactOffset: invalid float");
    m_ContactOffset = offset;
}

void PxShape::setRestOffset(PxReal offset)
{
    if (!isWritable("PxShape::setRestOffset"))
        return;
    // A negative rest offset is accepted; NaN and infinities are not.
    if (!PxIsFinite(offset) || offset >= m_ContactOffset)
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxShape::setRestOffset: invalid float");
    m_RestOffset = offset;
}
}
