/*
 * Turns a capsule's radius, height, direction and scale into the kit's radius and half height, and
 * reads the direction back from a shape's rotation. The kit's half height leaves out the round
 * caps, so the radius must be scaled before the height can be worked out.
 */
#include "Runtime/Physics/CapsuleGeometry.h"

#include <algorithm>
#include <cmath>

#include "Platform/PhysicsKit/PxShape.h"

namespace
{
constexpr float kMinimumCapsuleSize = 1e-05f;
// Sine and cosine of 45 degrees: a quaternion built from them turns by 90 degrees.
constexpr float kHalfTurn = 0.70710677f;

float HalfHeight(float height, float scaleAlong, float radius)
{
    return std::max(std::fabs(height * scaleAlong) * 0.5f - radius, kMinimumCapsuleSize);
}
}

physx::PxCapsuleGeometry GetCapsuleGeometry(float radius, float height, int direction, const Vector3f& scale)
{
    const int d = std::clamp(direction, 0, 2);
    // Radius 0.5, height 2, direction 1, scale (1, 3, 2): across is 2, the radius 1, and the half
    // height 6 / 2 - 1 = 2.
    const float across = std::max(std::fabs(scale[(d + 1) % 3]), std::fabs(scale[(d + 2) % 3]));
    float scaledRadius = radius * across;
    const float half = HalfHeight(height, scale[d], scaledRadius);
    if (scaledRadius < kMinimumCapsuleSize)
        scaledRadius = kMinimumCapsuleSize;
    return physx::PxCapsuleGeometry(scaledRadius, half);
}

Quaternionf GetCapsuleLocalRotation(int direction)
{
    if (direction == 1)
        return Quaternionf(0.0f, 0.0f, kHalfTurn, kHalfTurn);
    if (direction == 2)
        return Quaternionf(0.0f, -kHalfTurn, 0.0f, kHalfTurn);
    return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

int GetCapsuleDirection(const physx::PxShape& shape)
{
    const physx::PxVec3 axis = shape.getLocalPose().q.rotate(physx::PxVec3(1.0f, 0.0f, 0.0f));
    const float x = std::fabs(axis.x), y = std::fabs(axis.y), z = std::fabs(axis.z);
    // A turned axis may point either way, so magnitudes are compared; ties go to x, then y.
    return (x >= y && x >= z) ? 0 : (y >= z ? 1 : 2);
}

bool SetCapsuleShapeHeight(physx::PxShape& shape, float height, const Vector3f& scale)
{
    physx::PxCapsuleGeometry capsule;
    if (!shape.getCapsuleGeometry(capsule))
        return false;
    capsule.halfHeight = HalfHeight(height, scale[GetCapsuleDirection(shape)], capsule.radius);
    shape.setGeometry(capsule);
    shape.setLocalPose(shape.getLocalPose());
    return true;
}
