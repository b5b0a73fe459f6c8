#pragma once

// The physics manager, physic material, box and sphere colliders, the rigid body and the spring joint read by
// the physics-objects fuzz target. The first input byte picks the class (low
// bits) and the reader (0x80 byte-swapped, 0x40 type tree); the rest is the
// object's stored form. The kit stays down: what the readers leave must hold
// without it.
#include <cstdint>

#include "Runtime/Physics/PhysicsClasses.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

namespace physicsfuzz
{
// The shared readers, checks and seed writing.
using namespace objectfuzz;

enum Kind : uint8_t
{
    kManagerKind = 0,
    kMaterialKind = 1,
    kBoxKind = 2,
    kSphereKind = 3,
    kRigidbodyKind = 4,
    kSpringJointKind = 5,
    kKindCount = 6,
};

// Made directly, outside the class registry: nothing here awakes them.
inline Object* Make(Kind kind)
{
    switch (kind)
    {
        case kManagerKind: return new PhysicsManager(kMemBaseObject);
        case kMaterialKind: return new PhysicMaterial(kMemBaseObject);
        case kBoxKind: return new BoxCollider(kMemBaseObject);
        case kSphereKind: return new SphereCollider(kMemBaseObject);
        case kSpringJointKind: return new Kemra::SpringJoint(kMemBaseObject);
        default: return new Rigidbody(kMemBaseObject);
    }
}
}
