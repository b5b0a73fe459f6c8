#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/math/MathValueTypes.h"

// Vector and geometry operations of the run's collision and steering code.
// 2-D vectors are ground-plane (x, z) pairs where the operation says so.
struct GeometryMath : covane::Object
{
    static constexpr const char* kScriptTypeName = "GeometryMath";
    // Degrees to radians, to the precision the run's tables were made with.
    static constexpr float kDegreesToRadians = 0.017453292f;

    using Vector2 = KemraEngine::Vector2;
    using Vector3 = KemraEngine::Vector3;

    static float HorizontalDistance(Vector3 a, Vector3 b);
    static Vector2 ToGroundPlane(Vector3 v) { return Vector2(v.x, v.z); }
    static float Distance(Vector3 a, Vector3 b) { return (a - b).get_magnitude(); }
    static Vector3 FromGroundPlane(Vector2 v) { return Vector3(v.x, 0.0f, v.y); }
    static Vector2 Rotate(Vector2 v, float degrees);
    static float Cross(Vector2 a, Vector2 b) { return a.x * b.y - a.y * b.x; }
    // A zero b gives an undefined result.
    static Vector2 Project(Vector2 a, Vector2 b) { return b * (Vector2::Dot(a, b) / b.get_sqrMagnitude()); }
    static Vector2 ToBasis(Vector3 v, Vector3 axisA, Vector3 axisB);
    static Vector2 ClosestPointOnSegment(Vector2 a, Vector2 b, Vector2 p);
    // Lines p + t d1 and q + u d2; parallel lines answer false with
    // everything zero.
    static bool LineIntersection(Vector2 p, Vector2 d1, Vector2 q, Vector2 d2, Vector2& point, float& t, float& u);
    static bool RayIntersection(Vector2 p, Vector2 d1, Vector2 q, Vector2 d2, Vector2& point);
    static bool SegmentIntersection(Vector2 a1, Vector2 a2, Vector2 b1, Vector2 b2, Vector2& point);
    static bool CircleTouchesSegment(Vector2 centre, float radius, Vector2 a, Vector2 b, Vector2& closest);
    static bool RayPlaneIntersection(Vector3 origin, Vector3 direction, Vector3 planePoint, Vector3 planeNormal,
        Vector3& hit);
    static Vector3 ClosestPointOnSegment3D(Vector3 a, Vector3 b, Vector3 p);
};
