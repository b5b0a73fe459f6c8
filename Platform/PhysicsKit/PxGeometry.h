#pragma once

#include "Platform/PhysicsKit/PxQueryReport.h"
#include "Platform/PhysicsKit/PxTypes.h"

// The shape geometries the kit's shapes carry, and world bounds of them.
namespace physx
{
namespace PxGeometryType
{
enum Enum : PxI32
{
    eSPHERE = 0,
    ePLANE = 1,
    eCAPSULE = 2,
    eBOX = 3,
    eCONVEXMESH = 4,
    eTRIANGLEMESH = 5,
    eHEIGHTFIELD = 6,
    eINVALID = -1,
};
}

class PxGeometry
{
public:
    PxGeometryType::Enum getType() const { return mType; }

protected:
    explicit PxGeometry(PxGeometryType::Enum type) : mType(type) {}
    PxGeometryType::Enum mType;
};

class PxBoxGeometry : public PxGeometry
{
public:
    PxBoxGeometry() : PxGeometry(PxGeometryType::eBOX), halfExtents(0.0f) {}
    explicit PxBoxGeometry(const PxVec3& half) : PxGeometry(PxGeometryType::eBOX), halfExtents(half) {}
    // Finite half extents, each above zero.
    bool isValid() const;
    PxVec3 halfExtents;
};

class PxSphereGeometry : public PxGeometry
{
public:
    PxSphereGeometry() : PxGeometry(PxGeometryType::eSPHERE), radius(0.0f) {}
    explicit PxSphereGeometry(PxReal r) : PxGeometry(PxGeometryType::eSPHERE), radius(r) {}
    // A finite radius above zero.
    bool isValid() const;
    PxReal radius;
};

// A capsule along the shape's x-axis: a segment of 2 x halfHeight, swept by radius.
class PxCapsuleGeometry : public PxGeometry
{
public:
    PxCapsuleGeometry() : PxGeometry(PxGeometryType::eCAPSULE), radius(0.0f), halfHeight(0.0f) {}
    PxCapsuleGeometry(PxReal r, PxReal half) : PxGeometry(PxGeometryType::eCAPSULE), radius(r), halfHeight(half) {}
    // A finite radius above zero and a finite half height above zero.
    bool isValid() const;
    PxReal radius;
    PxReal halfHeight;
};

// Any shape geometry, by value.
class PxGeometryHolder
{
public:
    PxGeometryHolder() : m_Box() {}
    explicit PxGeometryHolder(const PxGeometry& geometry) { storeAny(geometry); }
    void storeAny(const PxGeometry& geometry);
    PxGeometryType::Enum getType() const { return m_Box.getType(); }
    const PxGeometry& any() const { return m_Box; }
    const PxBoxGeometry& box() const { return m_Box; }
    const PxSphereGeometry& sphere() const { return m_Sphere; }
    const PxCapsuleGeometry& capsule() const { return m_Capsule; }

private:
    union
    {
        PxBoxGeometry m_Box;
        PxSphereGeometry m_Sphere;
        PxCapsuleGeometry m_Capsule;
    };
};

// True for a valid box, sphere or capsule; false for every other geometry.
bool PxIsValidGeometry(const PxGeometry& geometry);

class PxGeometryQuery
{
public:
    // The exact axis-aligned bounds of a box or sphere at `pose`, their
    // extents scaled by `inflation` about the centre.
    static PxBounds3 getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, PxReal inflation = 1.01f);
    // The exact hit of a ray (unit direction) with a box or sphere at `pose`
    // within `maxDist`: 1 with rayHits[0] filled (position, normal, distance
    // as `hitFlags` ask; uv 0, no face), else 0. Capsules are hit too. A ray that starts inside
    // hits at distance 0, its normal against the direction. Other
    // geometries and maxHits 0 give 0.
    static PxU32 raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry, const PxTransform& pose,
        PxReal maxDist, PxHitFlags hitFlags, PxU32 maxHits, PxRaycastHit* rayHits, bool anyHit = false);
    // The first touch of a sphere of `radius` whose centre moves from
    // `origin` along `unitDir` for up to `maxDist` with a box, sphere or
    // capsule at `pose`: 1 with `hit` filled (position the touched point of
    // the shape, normal out of it, distance the centre travelled), else 0. A
    // sphere that starts in touch hits at distance 0, at `origin`, its
    // normal against the direction.
    static PxU32 sweepSphere(PxReal radius, const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry, const PxTransform& pose,
        PxReal maxDist, PxSweepHit& hit);
    // Whether two boxes or spheres at their poses overlap (touching counts).
    static bool overlap(const PxGeometry& geometry0, const PxTransform& pose0, const PxGeometry& geometry1, const PxTransform& pose1);
};
}
