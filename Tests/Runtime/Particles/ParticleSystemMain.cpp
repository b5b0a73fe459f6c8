/*
 * Starts the object model and then the job system once for the whole test program, registering the
 * collision probe's class and its message handler on the way.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/JobQueue.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Tests/Runtime/Particles/ParticleSystemTestSupport.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
// The object model and the job workers, once for the program.
class ParticleStartup : public testing::Environment
{
public:
    void SetUp() override
    {
        StartObjectModel(
            [] {
                RegisterClassCallbacks(particletests::CollisionProbe::kClassID,
                    &RegisterObjectClass<particletests::CollisionProbe>, nullptr, nullptr, nullptr);
            },
            [] {
                MessageRegistry::RegisterMessageCallback(particletests::CollisionProbe::kClassID,
                    kParticleCollisionEvent, &particletests::CollisionProbe::Handle, Kemra::GameObject::kClassID);
            });
        CreateJobSystem();
    }
    void TearDown() override
    {
        // Reverses SetUp, so the job workers end before the object model goes.
        DestroyJobSystem();
        StopObjectModel();
    }
};
}

// Static initialization registers the environment before the tests run; GoogleTest takes ownership
// and deletes it.
testing::Environment* const s_ParticleStartup = testing::AddGlobalTestEnvironment(new ParticleStartup());
