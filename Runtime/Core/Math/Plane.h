/*
 * Planes and spheres as plain values for distance and containment tests. Signed distances are true
 * lengths only when the normal has unit length, which callers must supply.
 */
#pragma once

#include "Runtime/Core/Math/Vector3.h"

// n · p + d; positive is inside.
class Plane
{
public:
    Vector3f normal;
    float distance;

    Plane() : distance(0.0f) {}
    Plane(const Vector3f& n, float d) : normal(n), distance(d) {}
    Plane(float a, float b, float c, float d) : normal(a, b, c), distance(d) {}

    const Vector3f& GetNormal() const { return normal; }
    // With normal (0, 1, 0) and distance -2, the point (0, 5, 0) gives 3, inside.
    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
    // The plane through p with normal n.
    void SetNormalAndPosition(const Vector3f& n, const Vector3f& p) { normal = n; distance = -Dot(n, p); }
};

struct Sphere
{
    Vector3f m_Center;
    float m_Radius;

    Sphere() : m_Radius(0.0f) {}
    Sphere(const Vector3f& center, float radius) : m_Center(center), m_Radius(radius) {}
};
