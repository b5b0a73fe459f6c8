#pragma once

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"

// a normalised ((1, 0, 0) when shorter than 1e-5), b made orthogonal to a and
// normalised (a perpendicular of a when nothing is left of it).
void OrthoNormalize(Vector3f& a, Vector3f& b);
// A unit vector perpendicular to the unit vector n.
Vector3f OrthoNormalVectorFast(const Vector3f& n);
// Unit vector and 1 / |v|, accurate for tiny and huge vectors. Components up
// to 1e-5 count as 0; the zero vector gives (0, 1, 0) and 0.
Vector3f NormalizeRobust(const Vector3f& v, float& invLength);
// Unit vector, s and m, with m the largest absolute component and |v| = m / s.
// The zero vector gives (0, 1, 0), s = 0 and m = 1.
Vector3f NormalizeRobustScaled(const Vector3f& v, float& s, float& m);
// Weights of a, b and c summing to 1. A triangle of zero area projects p onto
// its longest edge; three coincident points give (1, 0, 0).
Vector3f TriangleBarycentric(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p);

// A line segment of batched physics queries (32 bytes): a word of the
// caller's that the queries do not read, the start and end points, and the
// radius of the sphere swept along it (0 for a plain segment).
struct SegmentRecord
{
    int32_t m_Header;
    Vector3f m_Start;
    Vector3f m_End;
    float m_Radius;
};
static_assert(sizeof(SegmentRecord) == 32, "segment records are 32 bytes");

// The min/max box of all the segments' start and end points, each grown by
// its radius; AABB::zero for no segments.
AABB SegmentsBoundingBox(const SegmentRecord* segments, int count);
// Whether the box spanned by the segment, grown by its radius, overlaps any
// of the boxes (touching counts).
bool SegmentBoxOverlapsAnyBox(const SegmentRecord& segment, const AABB* boxes, int count);
