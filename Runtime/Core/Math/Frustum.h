#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Plane.h"

class Matrix4x4f;

// Frustum points and polygon clipping for shadows and light culling.

// The cube [-1, 1]³ in MinMaxAABB corner order (z = -1 face first), taken
// through m with the perspective divide; a corner with |w| <= 1e-7 is (0, 0, 0).
void GetFrustumCorners(const Matrix4x4f& m, Vector3f out[8]);
// The slice between two fractions of the frustum's depth.
void GetFrustumSliceCorners(const Vector3f corners[8], float tNear, float tFar, Vector3f out[8]);
// A sphere around corners 0, 3, 5 and 7 of a slice. Coplanar points fall back
// to the centre of their bounds and the distance to the farthest point.
void CalculateSliceBoundingSphere(const Vector3f corners[8], Vector3f& outCenter, float& outRadius);
// Apex (the translation) then the four far corners at `range` along the
// forward axis, half-size range / ratio.
void GetLightPyramid(const Matrix4x4f& m, float range, float ratio, Vector3f out[5]);

// The point of segment p0-p1 on the plane; false for a segment parallel to
// the plane (|n · dir| <= 1e-6) or one that does not reach it.
bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f& out);

// Clips a polygon against the plane (the negative side is cut away). Kept
// vertices and edge crossings go to outVertices; each crossing is also
// appended to the cap list at capVertices[capCount], capCount growing. False
// when there are fewer than 3 vertices (outCount 0), when nothing is left, or
// when either list would pass its capacity (outCount 0, capCount as before
// the call, nothing written past a capacity).
bool ClipPolygonByPlane(int vertexCount, const Vector3f* vertices, const Plane& plane,
    int& outCount, Vector3f* outVertices, int outCapacity,
    int& capCount, Vector3f* capVertices, int capCapacity);

// Clips each polygon (vertexCounts[i] vertices each, packed one after another)
// by the plane, then grows `bounds` by every vertex of the clipped polygons and
// of the cap, projected through m with the perspective divide. False when a
// polygon is too large for the clipper's fixed buffers (bounds then hold what
// was projected so far).
bool ClipPolygonsAndProjectBounds(const Vector3f* vertices, const int* vertexCounts, int polygonCount,
    const Plane& plane, const Matrix4x4f& m, MinMaxAABB& bounds);

// Clips the frustum solid by the box's six face planes and writes every
// vertex of the result, each followed by the point where a ray from it along
// `direction` leaves the box, to outPoints. False when the result would pass
// `capacity` points or the clipper's fixed buffers (outCount 0).
bool IntersectFrustumWithAABB(const Vector3f corners[8], const Vector3f& direction, const AABB& box,
    Vector3f* outPoints, int capacity, int& outCount);
