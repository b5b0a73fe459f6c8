#pragma once

#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/physics/Physics.h"

// The physics scene's probe: on a falling box, it keeps the box's height
// after every fixed step and counts the trigger and collision messages it
// receives, with the contact count of the first collision. Each frame it
// also casts a ray straight down from kRayOrigin, clear of the box and the
// trigger, and keeps what the ray hit.
namespace kemratests
{
struct PhysicsDropProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "KemraTests.PhysicsDropProbe";

    static constexpr float kRayOrigin[3] = {5.0f, 10.0f, 5.0f};

    void FixedUpdate();
    void Update();
    void OnTriggerEnter(KemraEngine::Collider* other);
    void OnTriggerExit(KemraEngine::Collider* other);
    void OnCollisionEnter(KemraEngine::Collision* collision);

    // What the probes of the process saw.
    static float s_LastHeight;
    static int s_TriggerEnters;
    static int s_TriggerExits;
    static int s_CollisionEnters;
    static int s_FirstCollisionContacts;
    static int s_RayHits;
    static float s_RayDistance;
    static int32_t s_RayColliderID;
};
}
