#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Tests/Platform/PhysicsKit/KitFixture.h"

using namespace physx;

// A step that follows an untouched one keeps the contacts found at the poses
// the last step ended with; anything changed in between must reach the step
// as a fresh search would.
class SteppedContactsTests : public KitTest
{
protected:
    static constexpr float kDt = 0.02f;

    // A unit sphere at rest on a wide box, kept awake.
    PxRigidDynamic* RestingSphere(PxMaterial& material)
    {
        AddStaticBox(PxVec3(0.0f, -0.5f, 0.0f), PxVec3(5.0f, 0.5f, 5.0f), material);
        PxRigidDynamic* sphere = AddDynamic(PxVec3(0.0f, 0.5f, 0.0f), PxSphereGeometry(0.5f), material);
        sphere->setSleepThreshold(0.0f);
        Step(kDt, 20);
        return sphere;
    }
};

TEST_F(SteppedContactsTests, ABodyMovedBetweenStepsLeavesItsContactsBehind)
{
    PxMaterial* material = physics->createMaterial(0.5f, 0.5f, 0.0f);
    PxRigidDynamic* sphere = RestingSphere(*material);
    ASSERT_NEAR(0.0f, sphere->getLinearVelocity().y, 0.05f);
    // Lifted clear of the box, though near enough to stay a broadphase pair.
    sphere->setGlobalPose(PxTransform(PxVec3(0.0f, 0.56f, 0.0f)));
    Step(kDt);
    // Free fall only: nothing holds the sphere up where it was.
    EXPECT_NEAR(-9.81f * kDt, sphere->getLinearVelocity().y, 1e-3f);
    EXPECT_NEAR(0.56f - 9.81f * kDt * kDt, sphere->getGlobalPose().p.y, 1e-3f);
}

TEST_F(SteppedContactsTests, AMaterialChangedBetweenStepsActsOnTheNextStep)
{
    PxMaterial* material = physics->createMaterial(0.0f, 0.0f, 0.0f);
    AddStaticBox(PxVec3(0.0f, -0.5f, 0.0f), PxVec3(50.0f, 0.5f, 50.0f), *material);
    PxRigidDynamic* box = AddDynamic(PxVec3(0.0f, 0.5f, 0.0f), PxBoxGeometry(PxVec3(0.5f)), *material);
    box->setSleepThreshold(0.0f);
    Step(kDt, 10);
    box->setLinearVelocity(PxVec3(4.0f, 0.0f, 0.0f));
    Step(kDt, 5);
    const float sliding = box->getLinearVelocity().x;
    ASSERT_NEAR(4.0f, sliding, 0.01f);
    // The material alone changes: no actor is written.
    material->setStaticFriction(1.0f);
    material->setDynamicFriction(1.0f);
    Step(kDt);
    // Friction of 1 takes about g dt off the speed in one step.
    EXPECT_NEAR(sliding - 9.81f * kDt, box->getLinearVelocity().x, 0.05f);
}

// Fills a scene; answers its dynamic bodies.
typedef std::vector<PxRigidDynamic*> (*SceneBuilder)(PxPhysics& physics, PxScene& scene);

PxRigidStatic* AddGround(PxPhysics& physics, PxScene& scene, PxMaterial& material)
{
    PxRigidStatic* ground = physics.createRigidStatic(PxTransform(PxVec3(0.0f, -0.5f, 0.0f)));
    ground->createShape(PxBoxGeometry(PxVec3(10.0f, 0.5f, 10.0f)), material);
    scene.addActor(*ground);
    return ground;
}

// Spheres and boxes dropped apart onto the ground, spinning.
std::vector<PxRigidDynamic*> DropOnGround(PxPhysics& physics, PxScene& scene)
{
    PxMaterial* material = physics.createMaterial(0.5f, 0.5f, 0.2f);
    AddGround(physics, scene, *material);
    std::vector<PxRigidDynamic*> bodies;
    for (int i = 0; i < 8; ++i)
    {
        const PxVec3 position((float)(i % 4) * 1.2f, 1.0f + 0.7f * (float)i, (float)(i / 4) * 1.2f + 0.1f * (float)i);
        PxRigidDynamic* body = physics.createRigidDynamic(PxTransform(position));
        if (i % 2 == 0)
            body->createShape(PxSphereGeometry(0.4f), *material);
        else
            body->createShape(PxBoxGeometry(PxVec3(0.4f)), *material);
        body->setAngularVelocity(PxVec3(0.3f * (float)i, 0.0f, 0.1f));
        scene.addActor(*body);
        bodies.push_back(body);
    }
    return bodies;
}

// A box sliding on ice: each step its points drift off and new ones come.
std::vector<PxRigidDynamic*> SlideOnIce(PxPhysics& physics, PxScene& scene)
{
    PxMaterial* ice = physics.createMaterial(0.0f, 0.0f, 0.0f);
    ice->setFrictionCombineMode(PxCombineMode::eMIN);
    AddGround(physics, scene, *ice);
    PxRigidDynamic* box = physics.createRigidDynamic(PxTransform(PxVec3(0.0f, 0.5f, 0.0f)));
    box->createShape(PxBoxGeometry(PxVec3(0.5f)), *ice);
    scene.addActor(*box);
    box->setLinearVelocity(PxVec3(2.0f, 0.0f, 0.0f));
    return {box};
}

TEST_F(SteppedContactsTests, KeptContactsStepAsAFreshSearchWould)
{
    const struct { const char* name; SceneBuilder build; int steps; } cases[] = {
        {"drop", &DropOnGround, 150},
        {"slide", &SlideOnIce, 40},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The same world in two scenes; in one, every step follows a write
        // that changes nothing but makes the step search afresh.
        PxScene* kept = physics->createScene(MakeDesc(&PxDefaultSimulationFilterShader));
        PxScene* fresh = physics->createScene(MakeDesc(&PxDefaultSimulationFilterShader));
        ASSERT_NE(nullptr, kept);
        ASSERT_NE(nullptr, fresh);
        const std::vector<PxRigidDynamic*> keptBodies = c.build(*physics, *kept);
        const std::vector<PxRigidDynamic*> freshBodies = c.build(*physics, *fresh);
        for (int step = 0; step < c.steps; ++step)
        {
            for (PxRigidDynamic* body : freshBodies)
                body->setLinearDamping(body->getLinearDamping());
            for (PxScene* target : {kept, fresh})
            {
                target->simulate(kDt);
                ASSERT_TRUE(target->fetchResults(true));
            }
            for (size_t i = 0; i < keptBodies.size(); ++i)
            {
                const PxTransform a = keptBodies[i]->getGlobalPose();
                const PxTransform b = freshBodies[i]->getGlobalPose();
                const PxVec3 va = keptBodies[i]->getLinearVelocity();
                const PxVec3 vb = freshBodies[i]->getLinearVelocity();
                ASSERT_TRUE(std::fabs(a.p.x - b.p.x) < 1e-5f && std::fabs(a.p.y - b.p.y) < 1e-5f && std::fabs(a.p.z - b.p.z) < 1e-5f &&
                    std::fabs(std::fabs(a.q.w) - std::fabs(b.q.w)) < 1e-5f && (va - vb).magnitude() < 1e-4f)
                    << "body " << i << " at step " << step << ": y " << a.p.y << " vs " << b.p.y << ", vy " << va.y << " vs " << vb.y;
                ASSERT_EQ(freshBodies[i]->isSleeping(), keptBodies[i]->isSleeping()) << "body " << i << " at step " << step;
            }
        }
        kept->release();
        fresh->release();
    }
}
