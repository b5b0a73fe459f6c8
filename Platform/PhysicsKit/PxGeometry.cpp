/*
 * Answers geometric queries on boxes, spheres and capsules: validity, world bounds, raycasts,
 * sphere sweeps and overlaps. The public functions switch on the geometry's type tag and cast to
 * the matching class, then call a helper for that shape. Box and capsule helpers first turn the
 * ray into the shape's own frame, where the faces or the axis line up with x, y and z. A sphere
 * sweep becomes a raycast of the sphere's centre against the target grown by the radius. Ray
 * helpers expect a unit direction and leave the hit untouched on a miss.
 */
#include "Platform/PhysicsKit/PxGeometry.h"

#include <algorithm>
#include <cmath>

namespace physx
{
// The comparisons are strict, so a box that is flat on any axis is invalid.
bool PxBoxGeometry::isValid() const
{
    return halfExtents.isFinite() && halfExtents.x > 0.0f && halfExtents.y > 0.0f && halfExtents.z > 0.0f;
}

bool PxSphereGeometry::isValid() const
{
    return PxIsFinite(radius) && radius > 0.0f;
}

bool PxCapsuleGeometry::isValid() const
{
    // A half height of zero is rejected too, so a capsule cannot stand in for a sphere.
    return PxIsFinite(radius) && PxIsFinite(halfHeight) && radius > 0.0f && halfHeight > 0.0f;
}

void PxGeometryHolder::storeAny(const PxGeometry& geometry)
{
    // The geometry is built in place in the holder's storage for its type. The casts are
    // unchecked, so getType() has to match the object's real class.
    if (geometry.getType() == PxGeometryType::eCAPSULE)
        new (&m_Capsule) PxCapsuleGeometry(static_cast<const PxCapsuleGeometry&>(geometry));
    else if (geometry.getType() == PxGeometryType::eSPHERE)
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
        case PxGeometryType::eCAPSULE:
            return static_cast<const PxCapsuleGeometry&>(geometry).isValid();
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
        // Half extents (2, 1, 1) turned 90 degrees about z give ax = (0, 2, 0), ay = (-1, 0, 0)
        // and az = (0, 0, 1), so the extents become (1, 2, 1).
        const PxVec3 ax = pose.q.rotate(PxVec3(h.x, 0.0f, 0.0f));
        const PxVec3 ay = pose.q.rotate(PxVec3(0.0f, h.y, 0.0f));
        const PxVec3 az = pose.q.rotate(PxVec3(0.0f, 0.0f, h.z));
        extents = PxVec3(std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x),
            std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y), std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z));
    }
    else if (geometry.getType() == PxGeometryType::eCAPSULE)
    {
        // The segment's rotated half, swept by the radius.
        const PxCapsuleGeometry& capsule = static_cast<const PxCapsuleGeometry&>(geometry);
        // A capsule lies along its local x axis. With half height 2 and radius 1, turned to point
        // along y, the extents are (1, 3, 1).
        const PxVec3 axis = pose.q.rotate(PxVec3(capsule.halfHeight, 0.0f, 0.0f));
        extents = PxVec3(std::fabs(axis.x) + capsule.radius, std::fabs(axis.y) + capsule.radius, std::fabs(axis.z) + capsule.radius);
    }
    // Inflation is a factor, not a margin: 1 keeps the exact bounds, and 1.01 turns an extent of 2
    // into 2.02.
    extents = extents * inflation;
    PxBounds3 bounds;
    bounds.minimum = pose.p - extents;
    bounds.maximum = pose.p + extents;
    return bounds;
}
}

namespace physx
{
namespace
{
// Ray against the box [-h, h] in its own frame: entry distance and the axis
// (0-2) and side it enters through; false for a miss. Inside: t = 0, axis -1.
bool RayBoxLocal(const PxVec3& o, const PxVec3& d, const PxVec3& h, PxReal& t, int& axis, PxReal& side)
{
    // Slab method: each axis gives the stretch of the ray between its two faces, and the box is
    // where all three stretches overlap. That overlap runs from the latest entry to the earliest
    // exit.
    PxReal enter = -INFINITY;
    PxReal leave = INFINITY;
    axis = -1;
    side = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        // A ray parallel to this pair of faces is between them for its whole length or not at all.
        // Handling it here also avoids dividing by zero.
        if (d[i] == 0.0f)
        {
            if (o[i] < -h[i] || o[i] > h[i])
                return false;
            continue;
        }
        const PxReal inverse = 1.0f / d[i];
        PxReal t0 = (-h[i] - o[i]) * inverse;
        PxReal t1 = (h[i] - o[i]) * inverse;
        PxReal s = -1.0f;
        // A ray travelling in the negative direction meets the positive face first. From 5 towards
        // -1 with h = 1 the distances are 6 and 4, so they are swapped and the entry is at 4
        // through side +1.
        if (t0 > t1)
        {
            std::swap(t0, t1);
            s = 1.0f;
        }
        if (t0 > enter)
        {
            enter = t0;
            axis = i;
            side = s;
        }
        leave = std::min(leave, t1);
    }
    // Either the stretches do not overlap, or the whole box lies behind the origin.
    if (enter > leave || leave < 0.0f)
        return false;
    // The origin is inside the box or on its surface, so no entry face is reported.
    if (enter <= 0.0f)
    {
        t = 0.0f;
        axis = -1;
        return true;
    }
    t = enter;
    return true;
}

bool RayBox(const PxVec3& origin, const PxVec3& dir, const PxBoxGeometry& box, const PxTransform& pose, PxReal maxDist,
    PxRaycastHit& hit)
{
    // Rotation and translation keep lengths, so a distance found in the box's frame holds in the
    // world as well.
    const PxVec3 o = pose.q.rotateInv(origin - pose.p);
    const PxVec3 d = pose.q.rotateInv(dir);
    PxReal t;
    int axis;
    PxReal side;
    if (!RayBoxLocal(o, d, box.halfExtents, t, axis, side) || t > maxDist)
        return false;
    hit.distance = t;
    hit.position = origin + dir * t;
    // With no entry face to take a normal from, the hit faces back along the ray, as it does for
    // the other shapes.
    if (axis < 0)
        hit.normal = -dir;
    else
    {
        PxVec3 local(0.0f);
        local[axis] = side;
        hit.normal = pose.q.rotate(local);
    }
    return true;
}

bool RaySphere(const PxVec3& origin, const PxVec3& dir, const PxSphereGeometry& sphere, const PxTransform& pose, PxReal maxDist,
    PxRaycastHit& hit)
{
    // Solves |offset + dir * t|² = radius², which for a unit direction is t² + 2bt + c = 0. Five
    // units in front of a sphere of radius 1, b = -5 and c = 24, the discriminant is 1 and t = 4.
    const PxVec3 offset = origin - pose.p;
    const PxReal b = offset.dot(dir);
    const PxReal c = offset.dot(offset) - sphere.radius * sphere.radius;
    if (c <= 0.0f)
    {
        hit.distance = 0.0f;
        hit.position = origin;
        hit.normal = -dir;
        return true;
    }
    const PxReal discriminant = b * b - c;
    // The origin is outside by now, so a positive b means the ray is moving away from the sphere.
    // A negative discriminant means its line passes by.
    if (b > 0.0f || discriminant < 0.0f)
        return false;
    const PxReal t = -b - std::sqrt(discriminant);
    if (t > maxDist)
        return false;
    // The root cannot be negative here except through rounding, which the clamp removes.
    hit.distance = std::max(t, 0.0f);
    hit.position = origin + dir * hit.distance;
    hit.normal = (hit.position - pose.p) * (1.0f / sphere.radius);
    return true;
}

// The nearer of the two end spheres' hits and the side's, in the capsule's
// frame (axis x); a ray starting inside hits at 0 against its direction.
bool RayCapsule(const PxVec3& origin, const PxVec3& dir, const PxCapsuleGeometry& capsule, const PxTransform& pose, PxReal maxDist,
    PxRaycastHit& hit)
{
    const PxVec3 o = pose.q.rotateInv(origin - pose.p);
    const PxVec3 d = pose.q.rotateInv(dir);
    const PxReal h = capsule.halfHeight;
    const PxReal r = capsule.radius;
    // The point of the capsule's inner segment nearest to the origin. The origin is inside when it
    // is within one radius of that point.
    const PxReal along = std::max(-h, std::min(h, o.x));
    const PxVec3 nearest(o.x - along, o.y, o.z);
    if (nearest.dot(nearest) <= r * r)
    {
        hit.distance = 0.0f;
        hit.position = origin;
        hit.normal = -dir;
        return true;
    }
    bool found = false;
    PxReal best = maxDist;
    // The quadratic for an endless cylinder about x, so the x parts are left out. When a is near
    // zero the ray runs along the axis, and only the end spheres can be hit.
    const PxReal a = d.y * d.y + d.z * d.z;
    const PxReal b = o.y * d.y + o.z * d.z;
    const PxReal c = o.y * o.y + o.z * o.z - r * r;
    if (a > 1e-12f && b * b - a * c >= 0.0f)
    {
        const PxReal t = (-b - std::sqrt(b * b - a * c)) / a;
        const PxReal x = o.x + d.x * t;
        // The side counts only between the two ends. A negative t can mean the origin is inside
        // the endless cylinder but beyond an end, and that case is left to the spheres.
        if (t >= 0.0f && t <= best && x >= -h && x <= h)
        {
            best = t;
            found = true;
            const PxVec3 local = o + d * t;
            hit.normal = pose.q.rotate(PxVec3(0.0f, local.y, local.z) * (1.0f / r));
        }
    }
    // Each sphere is tested with the best distance so far as its limit, so it replaces the side's
    // hit only when it is no farther away.
    for (PxReal end : {-h, h})
    {
        PxRaycastHit cap;
        const PxTransform capPose(pose.p + pose.q.rotate(PxVec3(end, 0.0f, 0.0f)), pose.q);
        if (RaySphere(origin, dir, PxSphereGeometry(r), capPose, best, cap) && cap.distance <= best)
        {
            best = cap.distance;
            hit.normal = cap.normal;
            found = true;
        }
    }
    if (!found)
        return false;
    hit.distance = best;
    hit.position = origin + dir * best;
    return true;
}

// The centres from which a sphere of radius r touches the box [-h, h] form
// the union of the box grown by r along each axis alone and the capsules of
// radius r about its twelve edges; the ray's entry into that union is the
// nearest entry into any of them. Box frame.
bool SphereSweepBoxLocal(const PxVec3& o, const PxVec3& d, const PxVec3& h, PxReal r, PxReal maxDist, PxRaycastHit& hit)
{
    // Sine and cosine of 45 degrees, the half angle of the 90 degree turns below.
    const PxReal half = 0.70710678f;
    // The rotations that carry a capsule's x axis onto x, y and z.
    const PxQuat toAxis[3] = {PxQuat(0.0f, 0.0f, 0.0f, 1.0f), PxQuat(0.0f, 0.0f, half, half), PxQuat(0.0f, -half, 0.0f, half)};
    bool found = false;
    PxReal best = maxDist;
    const auto keep = [&](const PxRaycastHit& piece) {
        // The first piece is taken even at exactly maxDist, which best starts from. Later ones
        // must be strictly nearer.
        if (!found || piece.distance < best)
        {
            best = piece.distance;
            hit = piece;
            found = true;
        }
    };
    for (int axis = 0; axis < 3; ++axis)
    {
        // Grows one axis at a time: h = (1, 1, 1) with r = 0.5 tests (1.5, 1, 1), (1, 1.5, 1) and
        // (1, 1, 1.5). Growing all three at once would give square edges and corners, and hits
        // where the sphere does not touch.
        PxVec3 grown = h;
        grown[axis] += r;
        PxRaycastHit piece;
        if (RayBox(o, d, PxBoxGeometry(grown), PxTransform(PxVec3(0.0f), toAxis[0]), best, piece))
            keep(piece);
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        // The two axes across the edge direction. Four sign pairs for each of three directions
        // make the twelve edges, and the capsules' end spheres cover the rounded corners.
        const int a = (axis + 1) % 3;
        const int b = (axis + 2) % 3;
        for (PxReal sa : {-1.0f, 1.0f})
            for (PxReal sb : {-1.0f, 1.0f})
            {
                PxVec3 centre(0.0f);
                centre[a] = sa * h[a];
                centre[b] = sb * h[b];
                PxRaycastHit piece;
                if (RayCapsule(o, d, PxCapsuleGeometry(r, h[axis]), PxTransform(centre, toAxis[axis]), best, piece))
                    keep(piece);
            }
    }
    return found;
}

// Separating-axis test of two oriented boxes.
bool BoxesOverlap(const PxBoxGeometry& a, const PxTransform& poseA, const PxBoxGeometry& b, const PxTransform& poseB)
{
    PxVec3 axesA[3], axesB[3];
    for (int i = 0; i < 3; ++i)
    {
        PxVec3 unit(0.0f);
        unit[i] = 1.0f;
        axesA[i] = poseA.q.rotate(unit);
        axesB[i] = poseB.q.rotate(unit);
    }
    const PxVec3 between = poseB.p - poseA.p;
    auto separates = [&](const PxVec3& axis) {
        const PxReal length = axis.magnitude();
        // The cross product of two nearly parallel edges has almost no length and gives no usable
        // direction, so it is not allowed to separate anything.
        if (length < 1e-6f)
            return false;
        // Each radius is half the box's shadow on the axis. The axis need not be a unit vector,
        // because its length scales both sides of the comparison alike.
        PxReal ra = 0.0f, rb = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            ra += a.halfExtents[i] * std::fabs(axesA[i].dot(axis));
            rb += b.halfExtents[i] * std::fabs(axesB[i].dot(axis));
        }
        // Strictly greater, so boxes that just touch count as overlapping.
        return std::fabs(between.dot(axis)) > ra + rb;
    };
    // Two convex boxes are apart exactly when one of 15 axes separates them: the six face normals
    // tested here, or the nine edge cross products below. The first separating axis settles the
    // answer.
    for (int i = 0; i < 3; ++i)
        if (separates(axesA[i]) || separates(axesB[i]))
            return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            const PxVec3& u = axesA[i];
            const PxVec3& v = axesB[j];
            if (separates(PxVec3(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x)))
                return false;
        }
    return true;
}

bool SphereBoxOverlap(const PxSphereGeometry& sphere, const PxTransform& spherePose, const PxBoxGeometry& box, const PxTransform& boxPose)
{
    const PxVec3 local = boxPose.q.rotateInv(spherePose.p - boxPose.p);
    PxVec3 closest;
    // Clamping gives the box point nearest to the sphere's centre; a centre inside the box is its
    // own nearest point, with gap 0. For half extents of 1 and a centre at (3, 0, 0), the gap is
    // 2, so a radius of 2 just touches.
    for (int i = 0; i < 3; ++i)
        closest[i] = std::max(-box.halfExtents[i], std::min(box.halfExtents[i], local[i]));
    const PxVec3 gap = local - closest;
    return gap.dot(gap) <= sphere.radius * sphere.radius;
}
}

PxU32 PxGeometryQuery::raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry, const PxTransform& pose,
    PxReal maxDist, PxHitFlags hitFlags, PxU32 maxHits, PxRaycastHit* rayHits, bool anyHit)
{
    (void)anyHit;
    // Written as a negated comparison so that a NaN distance is refused along with a negative one.
    if (maxHits == 0 || rayHits == nullptr || !(maxDist >= 0.0f))
        return 0;
    PxRaycastHit hit;
    bool found = false;
    if (geometry.getType() == PxGeometryType::eBOX)
        found = RayBox(origin, unitDir, static_cast<const PxBoxGeometry&>(geometry), pose, maxDist, hit);
    else if (geometry.getType() == PxGeometryType::eSPHERE)
        found = RaySphere(origin, unitDir, static_cast<const PxSphereGeometry&>(geometry), pose, maxDist, hit);
    else if (geometry.getType() == PxGeometryType::eCAPSULE)
        found = RayCapsule(origin, unitDir, static_cast<const PxCapsuleGeometry&>(geometry), pose, maxDist, hit);
    if (!found)
        return 0;
    // The flags name only what the caller asked for, although the helpers fill in distance,
    // position and normal regardless.
    hit.flags = hitFlags & (PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV);
    rayHits[0] = hit;
    return 1;
}

// Returns 1 and fills the hit, or returns 0 and leaves it as it was. The distance is how far the
// sphere's centre travels before the first touch.
PxU32 PxGeometryQuery::sweepSphere(PxReal radius, const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry,
    const PxTransform& pose, PxReal maxDist, PxSweepHit& hit)
{
    if (!(maxDist >= 0.0f) || !(radius >= 0.0f))
        return 0;
    PxRaycastHit centre;
    bool found = false;
    if (geometry.getType() == PxGeometryType::eBOX)
    {
        const PxVec3 o = pose.q.rotateInv(origin - pose.p);
        const PxVec3 d = pose.q.rotateInv(unitDir);
        found = SphereSweepBoxLocal(o, d, static_cast<const PxBoxGeometry&>(geometry).halfExtents, radius, maxDist, centre);
        // The box sweep ran in the box's frame, so its normal has to be turned back into the
        // world. At distance 0 the normal is simply the reversed direction.
        if (found)
            centre.normal = centre.distance > 0.0f ? pose.q.rotate(centre.normal) : -unitDir;
    }
    else if (geometry.getType() == PxGeometryType::eSPHERE)
        found = RaySphere(origin, unitDir, PxSphereGeometry(static_cast<const PxSphereGeometry&>(geometry).radius + radius), pose, maxDist, centre);
    else if (geometry.getType() == PxGeometryType::eCAPSULE)
    {
        const PxCapsuleGeometry& capsule = static_cast<const PxCapsuleGeometry&>(geometry);
        found = RayCapsule(origin, unitDir, PxCapsuleGeometry(capsule.radius + radius, capsule.halfHeight), pose, maxDist, centre);
    }
    if (!found)
        return 0;
    hit.flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE;
    hit.distance = centre.distance;
    hit.normal = centre.normal;
    // From the centre at the moment of touch, one radius back against the normal reaches the
    // surface. A sphere of radius 1 moving from x = -5 to a box of half extent 1 stops at -2, and
    // the contact is at -1. When they overlap at the start, the origin is reported.
    hit.position = centre.distance > 0.0f ? origin + unitDir * centre.distance - centre.normal * radius : origin;
    return 1;
}

bool PxGeometryQuery::overlap(const PxGeometry& geometry0, const PxTransform& pose0, const PxGeometry& geometry1, const PxTransform& pose1)
{
    const PxGeometryType::Enum type0 = geometry0.getType();
    const PxGeometryType::Enum type1 = geometry1.getType();
    if (type0 == PxGeometryType::eSPHERE && type1 == PxGeometryType::eSPHERE)
    {
        // Comparing squares avoids a square root, and equality counts, so touching spheres
        // overlap.
        const PxReal reach = static_cast<const PxSphereGeometry&>(geometry0).radius + static_cast<const PxSphereGeometry&>(geometry1).radius;
        const PxVec3 between = pose1.p - pose0.p;
        return between.dot(between) <= reach * reach;
    }
    if (type0 == PxGeometryType::eBOX && type1 == PxGeometryType::eBOX)
        return BoxesOverlap(static_cast<const PxBoxGeometry&>(geometry0), pose0, static_cast<const PxBoxGeometry&>(geometry1), pose1);
    if (type0 == PxGeometryType::eSPHERE && type1 == PxGeometryType::eBOX)
        return SphereBoxOverlap(static_cast<const PxSphereGeometry&>(geometry0), pose0, static_cast<const PxBoxGeometry&>(geometry1), pose1);
    // The helper takes the sphere first, so both the geometries and their poses are swapped.
    if (type0 == PxGeometryType::eBOX && type1 == PxGeometryType::eSPHERE)
        return SphereBoxOverlap(static_cast<const PxSphereGeometry&>(geometry1), pose1, static_cast<const PxBoxGeometry&>(geometry0), pose0);
    return false;
}
}
