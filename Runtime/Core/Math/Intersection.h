#pragma once

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Plane.h"

class Matrix4x4f;

// Culling tests. Every comparison's strictness is part of the contract:
// results at touching boundaries depend on it.

// Per axis with v = p - center: (v + e)² below, (v - e)² above, else 0.
float SqrDistancePointAABB(const Vector3f& p, const AABB& box);
// Inclusive on every axis.
bool IsAABBInsideAABB(const AABB& inner, const AABB& outer);
float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c);

// Strict: touching boxes do not intersect.
bool IntersectAABBAABB(const AABB& a, const AABB& b);
// Touching boxes intersect.
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b);
// The overlap of two intersecting boxes; false with `out` untouched otherwise.
bool IntersectionMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out);
// Strict: a sphere touching a face does not intersect.
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);

// True ("visible") unless some plane has the whole box behind it (dist + r < 0).
bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count);
bool IntersectAABBFrustum(const AABB& box, const Plane planes[6]);
// Tests plane i only where bit i of the mask is set (at most 32 planes).
bool IntersectAABBPlaneMask(const AABB& box, const Plane* planes, uint32_t mask);
// Script form: all planes, at most 31 through a mask, more directly.
bool TestPlanesAABB(const Plane* planes, int count, const AABB& box);

// Four planes as {x of the normals, y, z, d}, for four tests at once.
struct alignas(16) PackedPlanes4
{
    float nx[4];
    float ny[4];
    float nz[4];
    float d[4];
};
// Writes ceil(count / 4) packs; gaps in the last pack repeat its first plane.
// Returns count rounded up to a multiple of 4.
int TransposePlanesToSoA(const Plane* planes, int count, PackedPlanes4* out);
bool IntersectAABBPackedPlanes(const AABB& box, const PackedPlanes4* packs, int count);
bool IntersectSpherePackedPlanes(const Sphere& sphere, const PackedPlanes4* packs, int count);
// |distance| to the nearest plane the point is behind; 0 when inside all.
float MinOutsideDistancePlanes(const Vector3f& p, const Plane* planes, int count);

// Whether a world-space sphere touches a box given in the local space of m.
// flags 0: m is a rotation and translation; other flags without 2: m has a
// uniform scale; flags with 2: any matrix.
bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& m, int flags, const Sphere& sphere);
