/*
 * Plane and space geometry as stateless static functions, so the calls need no order. The 2-D
 * intersection tests share LineIntersection, which solves for the distances t and u along both
 * lines; the ray and segment forms only restrict the range of t and u. The circle test rests on
 * ClosestPointOnSegment in the same way. Failure is told by a false result, not by the output
 * point.
 */
#include "Game/Gameplay/GeometryMath.h"

#include <algorithm>
#include <cmath>

using KemraEngine::Vector2;
using KemraEngine::Vector3;

// Height is dropped: (0, 5, 0) and (3, 9, 4) are 5 apart.
float GeometryMath::HorizontalDistance(Vector3 a, Vector3 b)
{
    return Vector2(b.x - a.x, b.z - a.z).get_magnitude();
}

// Turns x towards y for positive degrees: (1, 0) by 90 gives (0, 1).
Vector2 GeometryMath::Rotate(Vector2 v, float degrees)
{
    const float r = degrees * kDegreesToRadians;
    const float c = std::cos(r);
    const float s = std::sin(r);
    return Vector2(v.x * c - v.y * s, v.y * c + v.x * s);
}

// The two dot products are true coordinates only when the axes are unit length and perpendicular.
Vector2 GeometryMath::ToBasis(Vector3 v, Vector3 axisA, Vector3 axisB)
{
    return Vector2(Vector3::Dot(v, axisA), Vector3::Dot(v, axisB));
}

Vector2 GeometryMath::ClosestPointOnSegment(Vector2 a, Vector2 b, Vector2 p)
{
    const Vector2 along = b - a;
    // The share of the way from a to b, clamped so the answer stays on the segment. From (0, 0) to
    // (10, 0), p (4, 3) gives 40 / 100 = 0.4 and the point (4, 0). The ends must differ, since
    // their squared distance is the divisor.
    const float t = std::clamp(Vector2::Dot(p - a, along) / along.get_sqrMagnitude(), 0.0f, 1.0f);
    return a + along * t;
}

bool GeometryMath::LineIntersection(Vector2 p, Vector2 d1, Vector2 q, Vector2 d2, Vector2& point, float& t, float& u)
{
    const float denom = d1.x * d2.y - d1.y * d2.x;
    if (denom == 0.0f)
    {
        t = 0.0f;
        u = 0.0f;
        point = Vector2(0.0f, 0.0f);
        return false;
    }
    const Vector2 w = q - p;
    // With p (0, 0), d1 (2, 0), q (1, -1) and d2 (0, 2), denom is 4, t and u are both 0.5 and the
    // point is (1, 0).
    t = (w.x * d2.y - w.y * d2.x) / denom;
    u = (w.x * d1.y - w.y * d1.x) / denom;
    point = p + d1 * t;
    return true;
}

bool GeometryMath::RayIntersection(Vector2 p, Vector2 d1, Vector2 q, Vector2 d2, Vector2& point)
{
    float t = 0.0f;
    float u = 0.0f;
    // The point is filled in even when the crossing lies behind a ray and the answer is false.
    return LineIntersection(p, d1, q, d2, point, t, u) && t >= 0.0f && u >= 0.0f;
}

bool GeometryMath::SegmentIntersection(Vector2 a1, Vector2 a2, Vector2 b1, Vector2 b2, Vector2& point)
{
    float t = 0.0f;
    float u = 0.0f;
    // The bounds are inclusive, so segments that meet at an end point count as crossing.
    return LineIntersection(a1, a2 - a1, b1, b2 - b1, point, t, u) && t >= 0.0f && t <= 1.0f && u >= 0.0f &&
        u <= 1.0f;
}

bool GeometryMath::CircleTouchesSegment(Vector2 centre, float radius, Vector2 a, Vector2 b, Vector2& closest)
{
    closest = ClosestPointOnSegment(a, b, centre);
    return (closest - centre).get_sqrMagnitude() <= radius * radius;
}

bool GeometryMath::RayPlaneIntersection(Vector3 origin, Vector3 direction, Vector3 planePoint, Vector3 planeNormal,
    Vector3& hit)
{
    hit = Vector3(0.0f, 0.0f, 0.0f);
    const float denom = Vector3::Dot(planeNormal, direction);
    if (denom == 0.0f)
        return false;
    // Counted in lengths of direction, which need not be a unit vector. From height 10 along (0,
    // -2, 0) to a floor at 0, t is -10 / -2 = 5.
    const float t = Vector3::Dot(-planeNormal, origin - planePoint) / denom;
    if (t < 0.0f)
        return false;
    hit = origin + direction * t;
    return true;
}

Vector3 GeometryMath::ClosestPointOnSegment3D(Vector3 a, Vector3 b, Vector3 p)
{
    const float length = (b - a).get_magnitude();
    const Vector3 direction = (b - a) / length;
    // Here s is a distance along the unit direction, not a share, hence the comparison with
    // length.
    const float s = Vector3::Dot(p - a, direction);
    if (s < 0.0f)
        return a;
    if (s > length)
        return b;
    return a + direction * s;
}

namespace
{
using namespace covane;

constexpr MethodDef kMethods[] = {
    COVANE_METHOD(GeometryMath, HorizontalDistance, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GeometryMath, ToGroundPlane, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GeometryMath, Distance, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GeometryMath, FromGroundPlane, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GeometryMath, Rotate, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GeometryMath, Cross, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GeometryMath, Project, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GeometryMath, ToBasis, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GeometryMath, ClosestPointOnSegment, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GeometryMath, LineIntersection, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GeometryMath, RayIntersection, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GeometryMath, SegmentIntersection, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GeometryMath, CircleTouchesSegment, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GeometryMath, RayPlaneIntersection, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GeometryMath, ClosestPointOnSegment3D, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(GeometryMathClass, WithMethods(Game::DeclareGameClass("GeometryMath", "System.Object",
    kTypePublic | kTypeSealed, sizeof(GeometryMath)), kMethods))
}
