// Reads arbitrary bytes as a stored physics manager, physic material, box or
// sphere collider, rigid body or spring joint (plain, byte-swapped or
// type-tree reader), then checks what the read left: a layer matrix of
// exactly 32 rows, a body whose consistency check leaves a finite mass and
// drags, a spring joint whose check leaves its five values within their
// ranges, and a stored form that reads back to itself.
#include "Tests/fuzz/PhysicsObjectsFuzzSupport.h"

#include <cmath>

using namespace physicsfuzz;

namespace
{
void Check(Object& object, Kind kind)
{
    if (kind == kManagerKind && static_cast<PhysicsManager&>(object).GetLayerCollisionMatrix().size() != 32)
        __builtin_trap();
    if (kind == kRigidbodyKind)
    {
        Rigidbody& body = static_cast<Rigidbody&>(object);
        body.CheckConsistency();
        if (!std::isfinite(body.GetStoredMass()) || body.GetStoredMass() < Rigidbody::kMinimumMass || !std::isfinite(body.GetDrag()) ||
            !std::isfinite(body.GetAngularDrag()) || body.GetDrag() < 0.0f || body.GetAngularDrag() < 0.0f)
            __builtin_trap();
    }
    if (kind == kSpringJointKind)
    {
        Kemra::SpringJoint& joint = static_cast<Kemra::SpringJoint&>(object);
        joint.CheckConsistency();
        const float lower[5] = {0.0f, 0.0f, 0.0f, 0.0f, Kemra::SpringJoint::kMinimumTolerance};
        const float values[5] = {joint.GetSpring(), joint.GetDamper(), joint.GetMinDistance(), joint.GetMaxDistance(), joint.GetTolerance()};
        for (int i = 0; i < 5; ++i)
            if (!(values[i] >= lower[i] && values[i] <= Kemra::SpringJoint::kMaximumValue))
                __builtin_trap();
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzObjectRead<Kind>(data, size, kKindCount, kSwapped | kTypeTree, Make, Check);
}
