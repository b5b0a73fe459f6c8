// Particles collide with the physics world: each particle's step is swept
// against the colliders at its radius, reduced qualities cast rays for a
// budget of particles and answer the others from the plane cache, and hits
// become collision messages to both game objects.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsStep.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Tests/Runtime/Particles/ParticleSystemTestSupport.h"

using namespace particletests;

namespace
{
// The top of a 10 x 1 x 10 box at y = 0 and falling particles of size 0.2
// whose step of 0.1 s ends 0.2 below it.
class WorldCollisionTests : public ParticleFixture
{
protected:
    void SetUp() override
    {
        ParticleFixture::SetUp();
        physics = static_cast<PhysicsManager*>(CreateObjectFromClassID(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        physics->Reset();
        SetManagerInContext(kPhysicsManager, physics);
        physics->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(nullptr, GetIRaycast());
        ground = CreateGameObject("Ground", "Transform");
        made.push_back(ground);
        madeIDs.push_back(ground->GetInstanceID());
        ground->GetTransformComponent()->SetPosition(Vector3f(0.0f, -0.5f, 0.0f));
        box = static_cast<BoxCollider*>(CreateObjectFromClassID(BoxCollider::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        box->Reset();
        ground->AddComponentAndAwake(box);
        box->SetSize(Vector3f(10.0f, 1.0f, 10.0f));
    }
    void TearDown() override
    {
        ParticleFixture::TearDown();
        SetManagerInContext(kPhysicsManager, nullptr);
        DeleteObject(physics);
    }
    ParticleSystem* MakeFalling(int count, int quality)
    {
        ParticleSystem* system = MakeSystem();
        MakePlain(*system, 0.0f, 10.0f, 5.0f, true);
        system->Emit(count);
        CollisionModule& collision = system->GetCollisionModule();
        collision.SetEnabled(true);
        collision.m_Type = 1;
        collision.m_Quality = quality;
        ParticleArrays& ps = *system->GetParticles();
        for (int i = 0; i < count; ++i)
        {
            ps.position[i] = Vector3f(0.01f * i, -0.2f, 0.0f);
            ps.velocity[i] = Vector3f(0.0f, -10.0f, 0.0f);
            ps.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
            ps.size[i] = 0.2f;
            ps.agePercent[i] = 10.0f;
        }
        return system;
    }
    // One pass as the job runs it, the emitter at the origin.
    void Collide(ParticleSystem& system, int budget)
    {
        system.GetState().localToWorld.SetIdentity();
        system.GetState().worldToLocal.SetIdentity();
        system.GetState().raycastBudget = budget;
        system.GetCollisionModule().Update(system, *system.GetParticles(), 0, 0.1f);
    }
    PhysicsManager* physics = nullptr;
    Kemra::GameObject* ground = nullptr;
    BoxCollider* box = nullptr;
};

// Contacts and reflections are computed in float32 from 0.1 s steps.
constexpr float kClose = 1e-4f;
}

// The sphere rests on the top at its radius 0.1: the 0.3 it went too far
// comes back above that, the speed reversed.
TEST_F(WorldCollisionTests, HighQualityReflectsAtTheRadiusAboveTheSurface)
{
    ParticleSystem* system = MakeFalling(1, 0);
    system->GetCollisionModule().m_CollisionMessages = true;
    Collide(*system, 0);
    ExpectNear(system->GetParticles()->position[0], Vector3f(0.0f, 0.4f, 0.0f), kClose);
    ExpectNear(system->GetParticles()->velocity[0], Vector3f(0.0f, 10.0f, 0.0f), kClose);
    const dynamic_array<ParticleCollisionEvent>& events = system->GetParticles()->GetCurrentCollisionEvents();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(box->GetInstanceID(), events[0].colliderInstanceID);
    EXPECT_EQ(box->GetInstanceID(), events[0].bodyInstanceID);
    ExpectNear(events[0].intersection, Vector3f(0.0f, 0.1f, 0.0f), kClose);
    ExpectNear(events[0].normal, Vector3f(0.0f, 1.0f, 0.0f), kClose);
    ExpectNear(events[0].velocity, Vector3f(0.0f, -10.0f, 0.0f), kClose);
}

TEST_F(WorldCollisionTests, BounceDampenAndEnergyLossShapeTheWorldResponse)
{
    const struct { float bounce, dampen, energyLoss; Vector3f position, velocity; int survivors; } cases[] = {
        {0.0f, 0.0f, 0.0f, Vector3f(0.0f, 0.1f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 1},
        {2.0f, 0.0f, 0.0f, Vector3f(0.0f, 0.7f, 0.0f), Vector3f(0.0f, 20.0f, 0.0f), 1},
        {1.0f, 1.0f, 0.0f, Vector3f(0.0f, 0.1f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 1},
        {1.0f, 0.0f, 1.0f, Vector3f(), Vector3f(), 0},
    };
    for (const auto& c : cases)
    {
        ParticleSystem* system = MakeFalling(1, 0);
        CollisionModule& collision = system->GetCollisionModule();
        collision.m_Bounce.SetConstant(c.bounce);
        collision.m_Dampen.SetConstant(c.dampen);
        collision.m_EnergyLossOnCollision.SetConstant(c.energyLoss);
        Collide(*system, 0);
        ASSERT_EQ(c.survivors, system->GetParticleCount());
        if (c.survivors == 0)
            continue;
        ExpectNear(system->GetParticles()->position[0], c.position, kClose);
        ExpectNear(system->GetParticles()->velocity[0], c.velocity, kClose);
    }
}

// Medium quality with no budget and a fresh cache finds nothing; one ray
// then fills the cache, and the particle beside it in the same cell
// collides from there. The window moves on by the budget.
TEST_F(WorldCollisionTests, ReducedQualityAnswersTheParticlesOutsideTheWindowFromTheCache)
{
    ParticleSystem* system = MakeFalling(2, 1);
    Collide(*system, 0);
    ExpectNear(system->GetParticles()->velocity[0], Vector3f(0.0f, -10.0f, 0.0f), kClose);
    ExpectNear(system->GetParticles()->velocity[1], Vector3f(0.0f, -10.0f, 0.0f), kClose);
    EXPECT_EQ(0u, system->GetCollisionModule().m_Cache.size());

    system->GetState().nextCollisionRayIndex = 0;
    Collide(*system, 1);
    EXPECT_EQ(1u, system->GetCollisionModule().m_Cache.size());
    EXPECT_EQ(0, system->GetState().raycastBudget);
    EXPECT_EQ(1, system->GetState().nextCollisionRayIndex);
    ExpectNear(system->GetParticles()->velocity[0], Vector3f(0.0f, 10.0f, 0.0f), kClose);
    ExpectNear(system->GetParticles()->velocity[1], Vector3f(0.0f, 10.0f, 0.0f), kClose);
}

// The cached plane holds for a neighbour that has not reached it yet: more
// than the slack in front, it flies on.
TEST_F(WorldCollisionTests, AParticleInFrontOfTheFoundPlaneDoesNotRespond)
{
    ParticleSystem* system = MakeFalling(2, 1);
    ParticleArrays& ps = *system->GetParticles();
    ps.position[1] = Vector3f(0.01f, 0.3f, 0.0f);
    ps.velocity[1] = Vector3f(0.0f, -1.0f, 0.0f);
    Collide(*system, 1);
    ExpectNear(ps.velocity[0], Vector3f(0.0f, 10.0f, 0.0f), kClose);
    ExpectNear(ps.position[1], Vector3f(0.01f, 0.3f, 0.0f), kClose);
    ExpectNear(ps.velocity[1], Vector3f(0.0f, -1.0f, 0.0f), kClose);
}

// Layers outside the mask and 2D world collision (no service here) find nothing.
TEST_F(WorldCollisionTests, MaskedLayersAndTwoDimensionalCollisionFindNothing)
{
    for (int variant = 0; variant < 2; ++variant)
    {
        ParticleSystem* system = MakeFalling(1, 0);
        if (variant == 0)
            system->GetCollisionModule().m_CollidesWith.m_Bits = ~1u;
        else
            system->GetCollisionModule().m_CollisionMode = 1;
        Collide(*system, 0);
        ExpectNear(system->GetParticles()->position[0], Vector3f(0.0f, -0.2f, 0.0f), kClose);
        ExpectNear(system->GetParticles()->velocity[0], Vector3f(0.0f, -10.0f, 0.0f), kClose);
    }
}

// A playing system's particles (local space, 0.5 above the top) fall on the
// box through the frame's jobs: "OnParticleCollision" reaches the system's
// and the box's game objects once, though three particles hit.
TEST_F(WorldCollisionTests, PlayingParticlesHitTheBoxAndBothGameObjectsHearItOnce)
{
    ParticleSystem* system = MakeSystem("Sprayer");
    MakePlain(*system, 0.0f, 10.0f, 5.0f, true);
    system->GetInitialModule().GetSpeedCurve().SetConstant(0.0f);
    system->GetInitialModule().GetSizeCurve().SetConstant(0.2f);
    system->GetGameObject().GetTransformComponent()->SetPosition(Vector3f(0.0f, 0.5f, 0.0f));
    CollisionModule& collision = system->GetCollisionModule();
    collision.SetEnabled(true);
    collision.m_Type = 1;
    collision.m_CollisionMessages = true;
    AddComponentByName(system->GetGameObject(), "ParticleCollisionProbe", nullptr);
    AddComponentByName(*ground, "ParticleCollisionProbe", nullptr);
    auto* own = static_cast<CollisionProbe*>(system->GetGameObject().QueryComponentByExactClassID(CollisionProbe::kClassID));
    auto* hit = static_cast<CollisionProbe*>(ground->QueryComponentByExactClassID(CollisionProbe::kClassID));
    system->Play();
    system->Emit(3);
    for (int i = 0; i < 3; ++i)
        system->GetParticles()->velocity[i] = Vector3f(0.0f, -6.0f, 0.0f);
    // They reach the top together in one of these frames and leave it.
    for (int frame = 0; frame < 10; ++frame)
        RunFrame(0.1);
    ASSERT_EQ(1u, own->heard.size());
    EXPECT_EQ(ground, own->heard[0]);
    ASSERT_EQ(1u, hit->heard.size());
    EXPECT_EQ(&system->GetGameObject(), hit->heard[0]);
    for (size_t i = 0; i < system->GetParticleCount(); ++i)
        EXPECT_GT(system->GetParticles()->velocity[i].y, 0.0f);
}

// Eight systems hail on a falling body through the frame's jobs while the
// physics step moves it on the main thread between frames (the thread
// sanitizer's case): the collision world is only read in the jobs, and
// every particle stays above the ground.
TEST_F(WorldCollisionTests, JobsCollideBetweenPhysicsStepsOfAMovingBody)
{
    Kemra::GameObject* falling = CreateGameObject("Falling", "Transform");
    made.push_back(falling);
    madeIDs.push_back(falling->GetInstanceID());
    falling->GetTransformComponent()->SetPosition(Vector3f(0.0f, 3.0f, 0.0f));
    BoxCollider* body = static_cast<BoxCollider*>(CreateObjectFromClassID(BoxCollider::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    body->Reset();
    falling->AddComponentAndAwake(body);
    ASSERT_TRUE(AddComponentByName(*falling, "Rigidbody", nullptr));
    std::vector<ParticleSystem*> systems;
    for (int s = 0; s < 8; ++s)
    {
        ParticleSystem* system = MakeSystem("Hail");
        MakePlain(*system, 0.0f, 10.0f, 5.0f, true);
        system->GetInitialModule().GetSpeedCurve().SetConstant(0.0f);
        system->GetInitialModule().GetSizeCurve().SetConstant(0.1f);
        system->GetInitialModule().SetGravityModifier(1.0f);
        system->GetGameObject().GetTransformComponent()->SetPosition(Vector3f(0.1f * (float)s - 0.4f, 1.0f, 0.0f));
        CollisionModule& collision = system->GetCollisionModule();
        collision.SetEnabled(true);
        collision.m_Type = 1;
        collision.m_Quality = s % 2;
        collision.m_CollisionMessages = true;
        system->Play();
        system->Emit(200);
        systems.push_back(system);
    }
    for (int frame = 0; frame < 40; ++frame)
    {
        RunFrame(0.02);
        SimulateStep();
    }
    for (ParticleSystem* system : systems)
    {
        ParticleArrays& ps = *system->GetParticles();
        for (size_t i = 0; i < system->GetParticleCount(); ++i)
            EXPECT_GT(ps.position[i].y + 1.0f, -0.06f) << "quality " << system->GetCollisionModule().m_Quality;
    }
}
