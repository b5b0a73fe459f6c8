#pragma once

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

// A vector turned by a unit quaternion, inline for the hierarchy walks that
// apply one per father: called out of line, each 12-byte result goes back
// through the stack and the walk's next step waits on it.
inline Vector3f RotateVectorByQuatInline(const Quaternionf& q, const Vector3f& v)
{
    Vector3f u(q.x, q.y, q.z);
    Vector3f t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}
