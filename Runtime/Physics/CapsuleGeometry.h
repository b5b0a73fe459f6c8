#pragma once

#include "Platform/PhysicsKit/PxGeometry.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

namespace physx
{
class PxShape;
}

// Capsules as the kit holds them: along the shape's x-axis, turned onto the
// capsule's direction (0 = x, 1 = y, 2 = z) by the shape's local rotation.

// The kit geometry of a capsule of `radius` and full `height` along
// `direction` under the lossy `scale`: the radius scales by the larger of
// the two other axes; both sizes stay at least 1e-05.
physx::PxCapsuleGeometry GetCapsuleGeometry(float radius, float height, int direction, const Vector3f& scale);
// The rotation that turns the x-axis onto `direction`.
Quaternionf GetCapsuleLocalRotation(int direction);
// The direction a capsule shape's local rotation turns it onto.
int GetCapsuleDirection(const physx::PxShape& shape);
// Gives a capsule shape the half height of full `height` under `scale`,
// keeping its radius; false for a shape that is no capsule.
bool SetCapsuleShapeHeight(physx::PxShape& shape, float height, const Vector3f& scale);
