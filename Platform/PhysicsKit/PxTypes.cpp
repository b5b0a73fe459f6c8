/*
 * Turns vectors by a unit quaternion, multiplies quaternions, and chains poses from both: a
 * child's position is turned by the parent's rotation, then moved by the parent's position, and
 * the rotations are multiplied with the parent's on the left.
 */
#include "Platform/PhysicsKit/PxTypes.h"

namespace physx
{
PxVec3 PxQuat::rotate(const PxVec3& v) const
{
    // v + 2w(u x v) + 2u x (u x v), u the vector part.
    const PxReal tx = 2.0f * (y * v.z - z * v.y);
    const PxReal ty = 2.0f * (z * v.x - x * v.z);
    const PxReal tz = 2.0f * (x * v.y - y * v.x);
    return PxVec3(v.x + w * tx + (y * tz - z * ty), v.y + w * ty + (z * tx - x * tz), v.z + w * tz + (x * ty - y * tx));
}

PxQuat PxQuat::operator*(const PxQuat& q) const
{
    return PxQuat(w * q.x + q.w * x + y * q.z - q.y * z, w * q.y + q.w * y + z * q.x - q.z * x,
        w * q.z + q.w * z + x * q.y - q.x * y, w * q.w - x * q.x - y * q.y - z * q.z);
}

PxTransform PxTransform::transform(const PxTransform& local) const
{
    return PxTransform(q.rotate(local.p) + p, q * local.q);
}
}
