#pragma once

#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/physics/Physics.h"

// The physics scene's probe: on a falling box, it keeps the box's height
// after every fixed step and counts the trigger and collision messages it
// receives, with the contact count of the first collision.
namespace kemratests
{
struct PhysicsDropProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "KemraTests.PhysicsDropProbe";

    void FixedUpdate();
    void OnTriggerEnter(KemraEngine::Collider* other);
    void OnTriggerExit(KemraEngine::Collider* other);
    void OnCollisionEnter(KemraEngine::Collision* collision);

    // What the probes of the process saw.
    static float s_LastHeight;
    static int s_TriggerEnters;
    static int s_TriggerExits;
    static int s_CollisionEnters;
    static int s_FirstCollisionContacts;
};
}
