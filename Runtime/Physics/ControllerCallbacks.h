#pragma once

#include <vector>

#include "Platform/PhysicsKit/PxController.h"
#include "Runtime/Core/Math/Vector3.h"

class Object;

// What a kit character controller asks of the engine: whether two
// controllers collide, and the hits it reports for "OnControllerColliderHit".
// A controller's user data is the component that owns it.
// Thread safety: main thread (controllers move there).

// One controller hit: the hit collider (a shape hit) or the other
// controller's owner, the world point and normal, and the motion.
struct ControllerHitRecord
{
    Object* hitObject;
    Vector3f point;
    Vector3f normal;
    Vector3f direction;
    float length;
};
static_assert(sizeof(ControllerHitRecord) == 48, "a controller hit record is 48 bytes on 64-bit");

class ControllerFilterCallback : public physx::PxControllerFilterCallback
{
public:
    // False when the owners' layers, or the layers and pair of the two
    // controllers' first shapes, are set not to collide.
    bool filter(const physx::PxController& a, const physx::PxController& b) override;
};

class ControllerHitReport : public physx::PxUserControllerHitReport
{
public:
    void onShapeHit(const physx::PxControllerShapeHit& hit) override;
    void onControllerHit(const physx::PxControllersHit& hit) override;
    void onObstacleHit(const physx::PxControllerObstacleHit& hit) override;
    // The hits recorded since the last clear, in call order.
    std::vector<ControllerHitRecord> hits;
};

// The one instance of each, made at start-up.
ControllerFilterCallback& GetControllerFilterCallback();
ControllerHitReport& GetControllerHitReport();
