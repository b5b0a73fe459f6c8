#pragma once

#include <cstddef>

#include "Runtime/Objects/ScriptingTypes.h"

struct CollisionRecord;

// The physics module's script classes, looked up once in "KemraEngine.dll"
// under "KemraEngine" ("Collision" and "ControllerColliderHit" logging when
// missing, the others silently), with the field offsets the collision
// conversion writes. Freed by the scripting class-lookup release callbacks.
// Thread safety: main thread.
struct PhysicsScriptClasses
{
    ScriptingClassPtr clothSphereColliderPair = nullptr;
    ScriptingClassPtr collision = nullptr;
    ScriptingClassPtr contactPoint = nullptr;
    ScriptingClassPtr controllerColliderHit = nullptr;
    ScriptingClassPtr raycastHit = nullptr;

    // Offsets in the boxed Collision object; in a ContactPoint element of an array.
    size_t impulseOffset = 0, relativeVelocityOffset = 0, rigidbodyOffset = 0, colliderOffset = 0, contactsOffset = 0;
    size_t pointOffset = 0, normalOffset = 0, thisColliderOffset = 0, otherColliderOffset = 0;
    size_t contactPointSize = 0;
    // Every class and field the conversion needs was found.
    bool complete = false;
};

// Made on first use (label ScriptManager).
const PhysicsScriptClasses& GetPhysicsScriptClasses();

// The script Collision object of a collision record, seen from the side its
// `reversed` byte names; null without the script classes.
ScriptingObjectPtr ConvertCollisionToScript(const CollisionRecord& record);
