#pragma once

#include "Runtime/Core/Math/Vector3.h"

// One particle's hit on a collider, in world space, kept until the frame's
// collision messages are sent.
struct ParticleCollisionEvent
{
    ParticleCollisionEvent() = default;
    ParticleCollisionEvent(const Vector3f& inIntersection, const Vector3f& inNormal, const Vector3f& inVelocity,
        int inColliderInstanceID, int inBodyInstanceID)
        : intersection(inIntersection), normal(inNormal), velocity(inVelocity),
          colliderInstanceID(inColliderInstanceID), bodyInstanceID(inBodyInstanceID) {}

    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    int colliderInstanceID = 0;
    int bodyInstanceID = 0;
};
