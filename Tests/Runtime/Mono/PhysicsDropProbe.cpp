/*
 * Turns the messages a script component receives into static values that outlive the component and
 * are shared by its instances. The method table at the end describes the handlers to the script
 * runtime, and the class is registered with it. Nothing here resets the values, so counts add up
 * over the process.
 */
#include "Tests/Runtime/Mono/PhysicsDropProbe.h"

#include "Platform/ScriptRuntime/Invoker.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"

namespace kemratests
{
using namespace covane;

float PhysicsDropProbe::s_LastHeight = 0.0f;
int PhysicsDropProbe::s_TriggerEnters = 0;
int PhysicsDropProbe::s_TriggerExits = 0;
int PhysicsDropProbe::s_CollisionEnters = 0;
// Starts at -1 so that a first collision with 0 contacts differs from no collision at all.
int PhysicsDropProbe::s_FirstCollisionContacts = -1;
int PhysicsDropProbe::s_RayHits = 0;
float PhysicsDropProbe::s_RayDistance = -1.0f;
int32_t PhysicsDropProbe::s_RayColliderID = 0;

void PhysicsDropProbe::FixedUpdate()
{
    s_LastHeight = static_cast<KemraEngine::Transform*>(get_transform())->get_position().y;
}

void PhysicsDropProbe::Update()
{
    KemraEngine::RaycastHit hit{};
    const KemraEngine::Vector3 origin{kRayOrigin[0], kRayOrigin[1], kRayOrigin[2]};
    // A miss returns early, so the distance and collider ID stay those of the last hit.
    if (!KemraEngine::Physics::Raycast(origin, KemraEngine::Vector3{0.0f, -1.0f, 0.0f}, &hit))
        return;
    ++s_RayHits;
    s_RayDistance = hit.get_distance();
    s_RayColliderID = hit.get_collider() != nullptr ? hit.get_collider()->GetInstanceID() : 0;
}

void PhysicsDropProbe::OnTriggerEnter(KemraEngine::Collider* other)
{
    // The comparison adds 1 or 0, so a message with a null collider is not counted.
    s_TriggerEnters += other != nullptr;
}

void PhysicsDropProbe::OnTriggerExit(KemraEngine::Collider* other)
{
    s_TriggerExits += other != nullptr;
}

void PhysicsDropProbe::OnCollisionEnter(KemraEngine::Collision* collision)
{
    if (collision == nullptr)
        return;
    // The post-increment compares the old count, so only the first collision stores its contacts.
    if (s_CollisionEnters++ == 0)
        s_FirstCollisionContacts = collision->ContactCount();
}

namespace
{
constexpr MethodDef kProbeMethods[] = {
    COVANE_METHOD(PhysicsDropProbe, FixedUpdate, kMethodPrivate),
    COVANE_METHOD(PhysicsDropProbe, Update, kMethodPrivate),
    COVANE_METHOD(PhysicsDropProbe, OnTriggerEnter, kMethodPrivate),
    COVANE_METHOD(PhysicsDropProbe, OnTriggerExit, kMethodPrivate),
    COVANE_METHOD(PhysicsDropProbe, OnCollisionEnter, kMethodPrivate),
};
constexpr ClassDef kProbe = WithMethods(DeclareClass(kAssembly, "KemraTests", "PhysicsDropProbe", "KemraEngine.MonoBehaviour",
    kTypePublic, sizeof(PhysicsDropProbe)), kProbeMethods);
COVANE_REGISTER_CLASS(RegisteredPhysicsDropProbe, kProbe)
}
}
