#pragma once

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/ScriptingTypes.h"

namespace Kemra
{
class Component;
}

// What core code asks of the physics module. Published with SetIPhysics when
// the module is created.
class IPhysics
{
public:
    virtual ~IPhysics() {}

    // The managed Collision object for a collision record that came with
    // message kind 100004; null when there is none.
    virtual ScriptingObjectPtr ConvertContactToMono(const void* collision) = 0;
    // The linear velocity of a rigid body (a component of class 54).
    virtual Vector3f GetRigidbodyVelocity(Kemra::Component& rigidbody) = 0;
    // The scene's gravity vector; a module that keeps none answers the
    // standard one.
    virtual Vector3f GetGravity() { return Vector3f(0.0f, -9.81f, 0.0f); }
};
