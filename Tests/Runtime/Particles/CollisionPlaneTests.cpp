// Particles collide with planes given by transforms: reflected with dampen
// and bounce at the contact, aged by the energy loss, killed when too old or
// too slow.
#include <gtest/gtest.h>

#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Tests/Runtime/Particles/ParticleSystemTestSupport.h"

using namespace particletests;

namespace
{
// Particles are set up as if a step had just moved them, and Collide then runs the collision phase
// alone on the result. The expected values follow from that: a particle's start is its position
// minus its velocity times dt.
class CollisionPlaneTests : public ParticleFixture
{
protected:
    // A system with `count` particles and a ground plane through the origin.
    ParticleSystem* MakeCollidingSystem(int count)
    {
        ParticleSystem* system = MakeSystem();
        MakePlain(*system, 0.0f, 10.0f, 5.0f, true);
        system->Emit(count);
        // Kept in the field so that a test can move, turn or scale the plane before the planes are
        // built.
        ground = MakeTransform(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity());
        CollisionModule& collision = system->GetCollisionModule();
        collision.SetEnabled(true);
        collision.m_Planes[0] = PPtr<Transform>(ground);
        ParticleArrays& ps = *system->GetParticles();
        for (int i = 0; i < count; ++i)
        {
            // Already half a unit below the ground. At 10 units down per second, a step of 0.1 s
            // began half a unit above it.
            ps.position[i] = Vector3f(0.0f, -0.5f, 0.0f);
            ps.velocity[i] = Vector3f(2.0f, -10.0f, 0.0f);
            ps.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
            // Without a size the contact lies at the particle's centre, so the expected positions
            // need no radius offset.
            ps.size[i] = 0.0f;
            ps.agePercent[i] = 10.0f;
        }
        return system;
    }
    Transform* MakeTransform(const Vector3f& position, const Quaternionf& rotation)
    {
        Kemra::GameObject* gameObject = CreateGameObject("Plane", "Transform");
        made.push_back(gameObject);
        madeIDs.push_back(gameObject->GetInstanceID());
        Transform* transform = gameObject->GetTransformComponent();
        transform->SetPosition(position);
        transform->SetRotation(rotation);
        return transform;
    }
    // The order matters: planes are built from the transforms into the playback state, passed
    // through PlanesToLocalSpace, used by Update and then freed. The default dt of 0.1 is the one
    // the expected numbers are worked out for.
    void Collide(ParticleSystem& system, float dt = 0.1f)
    {
        ParticleSystemPlaybackState& state = system.GetState();
        system.GetCollisionModule().BuildPlanes(state);
        CollisionModule::PlanesToLocalSpace(system.GetSettings(), state);
        system.GetCollisionModule().Update(system, *system.GetParticles(), 0, dt);
        CollisionModule::FreePlanes(state);
    }
    Transform* ground = nullptr;
};
}

// The step from (-0.2, 0.5) to (0, -0.5) crosses the ground at (-0.1, 0).
TEST_F(CollisionPlaneTests, BounceAndDampenShapeTheReflection)
{
    // Half of the step is left after the contact, so the final position is the contact plus 0.05
    // times the new velocity. Bounce scales the reversed normal speed: 2 turns -10 into 20, and
    // (-0.1, 0) plus (0.1, 1) gives (0, 1). Dampen 1 takes all the speed, which leaves the
    // particle at the contact.
    const struct { float bounce, dampen; Vector3f position, velocity; } cases[] = {
        {1.0f, 0.0f, Vector3f(0.0f, 0.5f, 0.0f), Vector3f(2.0f, 10.0f, 0.0f)},
        {0.0f, 0.0f, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2.0f, 0.0f, 0.0f)},
        {2.0f, 0.0f, Vector3f(0.0f, 1.0f, 0.0f), Vector3f(2.0f, 20.0f, 0.0f)},
        {1.0f, 1.0f, Vector3f(-0.1f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)},
    };
    for (const auto& c : cases)
    {
        ParticleSystem* system = MakeCollidingSystem(1);
        system->GetCollisionModule().m_Bounce.SetConstant(c.bounce);
        system->GetCollisionModule().m_Dampen.SetConstant(c.dampen);
        Collide(*system);
        ASSERT_EQ(1, system->GetParticleCount());
        ExpectNear(system->GetParticles()->position[0], c.position);
        ExpectNear(system->GetParticles()->velocity[0], c.velocity);
    }
}

// A quarter turn about X lays the plane's up axis along Z, and the scale of 5 would lengthen a
// normal that was merely transformed. The point (7, -2, 3) shares just its z with the transform's
// position, so a distance of zero shows that the plane passes through that position and spans x
// and y.
TEST_F(CollisionPlaneTests, ScaledTurnedPlanesKeepUnitNormalsThroughTheirPosition)
{
    ParticleSystem* system = MakeCollidingSystem(1);
    ground->SetPosition(Vector3f(0.0f, 0.0f, 3.0f));
    ground->SetRotation(EulerToQuaternion(Vector3f(-1.57079633f, 0.0f, 0.0f)));
    ground->SetLocalScale(Vector3f(5.0f, 5.0f, 5.0f));
    ParticleSystemPlaybackState& state = system->GetState();
    system->GetCollisionModule().BuildPlanes(state);
    ASSERT_EQ(1, state.collisionPlaneCount);
    // Refers into the state's array, so it may be read only until FreePlanes below.
    const Plane& plane = state.collisionPlanes[0];
    EXPECT_NEAR(Magnitude(plane.normal), 1.0f, 1e-6f);
    EXPECT_NEAR(plane.GetDistanceToPoint(Vector3f(7.0f, -2.0f, 3.0f)), 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(plane.normal.z), 1.0f, 1e-5f);
    CollisionModule::FreePlanes(state);
    EXPECT_EQ(nullptr, state.collisionPlanes);
}

TEST_F(CollisionPlaneTests, MotionAlongOrAwayFromThePlaneDoesNotRespond)
{
    // Over 0.1 s these steps start at y = -0.5, -0.9 and -0.4 and end at -0.5, so none of them
    // crosses y = 0.
    const Vector3f velocities[] = {Vector3f(3.0f, 0.0f, 0.0f), Vector3f(0.0f, 4.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f)};
    for (const Vector3f& v : velocities)
    {
        ParticleSystem* system = MakeCollidingSystem(1);
        // Below the plane all along: a slow fall crosses nothing this step.
        system->GetParticles()->velocity[0] = v;
        Collide(*system);
        ExpectNear(system->GetParticles()->position[0], Vector3f(0.0f, -0.5f, 0.0f));
        ExpectNear(system->GetParticles()->velocity[0], v);
    }
}

TEST_F(CollisionPlaneTests, EnergyLossKillsAgedParticlesAndExactlyFullLivesOn)
{
    // A loss of 1 adds a whole life, 100 percent. Particle 0 goes from 0 to exactly 100 and stays,
    // while 1 and 2 reach 110 and die. Particle 3 moves parallel to the plane, does not collide
    // and keeps its age of 10.
    ParticleSystem* system = MakeCollidingSystem(4);
    system->GetCollisionModule().m_EnergyLossOnCollision.SetConstant(1.0f);
    ParticleArrays& ps = *system->GetParticles();
    ps.agePercent[0] = 0.0f;
    ps.velocity[3] = Vector3f(1.0f, 0.0f, 0.0f);
    Collide(*system);
    // Particles 1 and 2 die; the moved-in ones are examined in their slots.
    ASSERT_EQ(2, system->GetParticleCount());
    EXPECT_EQ(100.0f, ps.agePercent[0]);
    EXPECT_EQ(10.0f, ps.agePercent[1]);
    ExpectNear(ps.velocity[1], Vector3f(1.0f, 0.0f, 0.0f));
}

TEST_F(CollisionPlaneTests, TooSlowAfterTheResponseDies)
{
    ParticleSystem* system = MakeCollidingSystem(2);
    CollisionModule& collision = system->GetCollisionModule();
    collision.m_Bounce.SetConstant(0.0f);
    // Speed 2 after the response: exactly the kill speed survives.
    collision.m_MinKillSpeed = 2.0f;
    // Bounce 0 leaves just the sideways speed, 2 for particle 0 and 1 for this one. Both are
    // faster than 10 before the response, so this particle dies only if the speed is compared
    // afterwards.
    system->GetParticles()->velocity[1] = Vector3f(1.0f, -10.0f, 0.0f);
    Collide(*system);
    ASSERT_EQ(1, system->GetParticleCount());
    ExpectNear(system->GetParticles()->velocity[0], Vector3f(2.0f, 0.0f, 0.0f));
}

TEST_F(CollisionPlaneTests, CollidingParticlesStartTheCollisionSystems)
{
    ParticleSystem* system = MakeCollidingSystem(2);
    ParticleSystem* sub = MakeSystem("Sub");
    MakePlain(*sub, 0.0f, 10.0f, 1.0f, true);
    sub->GetEmissionModule().SetBurstCount(1);
    sub->GetEmissionModule().SetBurst(0, 0.0f, 3, 3);
    system->GetSubModule().SetEnabled(true);
    system->GetSubModule().m_SubEmitters[2] = PPtr<ParticleSystem>(sub);
    // Starts at y = -0.4 and crosses nothing. With one collision from two particles the burst of 3
    // fires once, giving 3 and not 6.
    system->GetParticles()->velocity[1] = Vector3f(0.0f, -1.0f, 0.0f);
    ParticleSystemPlaybackState& state = system->GetState();
    state.inJobUpdate = false;
    // No planes are built by hand here, unlike in Collide, so PreUpdate has to run before the
    // module's Update.
    system->PreUpdate(0.1f, true);
    system->GetCollisionModule().Update(*system, *system->GetParticles(), 0, 0.1f);
    system->FinalizeUpdate();
    EXPECT_EQ(3, sub->GetParticleCount());
}
