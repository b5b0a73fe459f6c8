#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Ray.h"

class Object;

// The closest hit of a raycast.
struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    float distance;
    // The collider that was hit (an engine object; null when nothing was).
    Object* collider;
};

// Raycasts for core code. Published with SetIRaycast when the physics module
// is created.
class IRaycast
{
public:
    virtual ~IRaycast() {}

    // 1 when a hit closer than `distance` was found (then `hit` holds it), else 0.
    // `queryTriggerMode`: whether triggers are hit (0 the global setting, 1 never, 2 always).
    virtual int Raycast(const Ray& ray, float distance, uint32_t layerMask, int queryTriggerMode, RaycastHit& hit) = 0;
    // The game object of the hit collider's attached rigidbody when it has
    // one, else of the collider.
    virtual Object* GetHitGameObject(const RaycastHit& hit) = 0;
};
