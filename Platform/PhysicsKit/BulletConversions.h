#pragma once

#include <cmath>

#include <LinearMath/btTransform.h>

#include "Platform/PhysicsKit/PxTypes.h"

// Between the kit's value types and Bullet's (single precision).
namespace physx
{
inline btVector3 ToBullet(const PxVec3& v)
{
    return btVector3(v.x, v.y, v.z);
}

inline PxVec3 FromBullet(const btVector3& v)
{
    return PxVec3(v.x(), v.y(), v.z());
}

inline btTransform ToBullet(const PxTransform& t)
{
    return btTransform(btQuaternion(t.q.x, t.q.y, t.q.z, t.q.w), ToBullet(t.p));
}

// The rotation of a Bullet basis, by Bullet's own formulas operation for
// operation (the same bits as btMatrix3x3::getRotation in this build), with
// the common case of a positive trace first and no index arithmetic.
inline PxQuat RotationFromBullet(const btMatrix3x3& m)
{
#if !defined(BT_USE_SSE_IN_API) && !defined(BT_USE_NEON)
    const btScalar trace = m[0].x() + m[1].y() + m[2].z();
    if (trace > btScalar(0.0))
    {
        btScalar s = std::sqrt(trace + btScalar(1.0));
        const btScalar w = s * btScalar(0.5);
        s = btScalar(0.5) / s;
        return PxQuat((m[2].y() - m[1].z()) * s, (m[0].z() - m[2].x()) * s, (m[1].x() - m[0].y()) * s, w);
    }
#endif
    btQuaternion q;
    m.getRotation(q);
    return PxQuat(q.x(), q.y(), q.z(), q.w());
}

inline PxTransform FromBullet(const btTransform& t)
{
    return PxTransform(FromBullet(t.getOrigin()), RotationFromBullet(t.getBasis()));
}
}
