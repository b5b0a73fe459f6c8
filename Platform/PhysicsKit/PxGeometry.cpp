#include "Platform/PhysicsKit/PxGeometry.h"

#include <cmath>

namespace physx
{
bool PxBoxGeometry::isValid() const
{
    return halfExtents.isFinite() && halfExtents.x > 0.0f && halfExtents.y > 0.0f && halfExtents.z > 0.0f;
}

bool PxSphereGeometry::isValid() const
{
    return PxIsFinite(radius) && radius > 0.0f;
}

void PxGeometryHolder::storeAny(const PxGeometry& geometry)
{
    if (geometry.getType() == PxGeometryType::eSPHERE)
        new (&m_Sphere) PxSphereGeometry(static_cast<const PxSphereGeometry&>(geometry));
    else
        new (&m_Box) PxBoxGeometry(static_cast<const PxBoxGeometry&>(geometry));
}

bool PxIsValidGeometry(const PxGeometry& geometry)
{
    switch (geometry.getType())
    {
        case PxGeometryType::eBOX:
            return static_cast<const PxBoxGeometry&>(geometry).isValid();
        case PxGeometryType::eSPHERE:
            return static_cast<const PxSphereGeometry&>(geometry).isValid();
        default:
            return false;
    }
}

PxBounds3 PxGeometryQuery::getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, PxReal inflation)
{
    PxVec3 extents(0.0f);
    if (geometry.getType() == PxGeometryType::eSPHERE)
        extents = PxVec3(static_cast<const PxSphereGeometry&>(geometry).radius);
    else if (geometry.getType() == PxGeometryType::eBOX)
    {
        // The rotated box's extent on each world axis: |R| times the half extents.
        const PxVec3& h = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
        const PxVec3 ax = pose.q.rotate(PxVec3(h.x, 0.0f, 0.0f));
        const PxVec3 ay = pose.q.rotate(PxVec3(0.0f, h.y, 0.0f));
        const PxVec3 az = pose.q.rotate(PxVec3(0.0f, 0.0f, h.z));
        extents = PxVec3(std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x),
            std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y), std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z));
    }
    extents = extents * inflation;
    PxBounds3 bounds;
    bounds.minimum = pose.p - extents;
    bounds.maximum = pose.p + extents;
    return bounds;
}
}
