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

TEST_F(SteppedContactsTests, KeptContactsStepAsAFreshSearchWould)
{
    // The same drop in two scenes; in one, every step follows a write that
    // changes nothing but makes the step search afresh.
    PxScene* fresh = physics->createScene(MakeDesc(&PxDefaultSimulationFilterShader));
    ASSERT_NE(nullptr, fresh);
    PxMaterial* material = physics->createMaterial(0.5f, 0.5f, 0.2f);
    std::vector<PxRigidDynamic*> kept, searched;
    for (PxScene* target : {scene, fresh})
    {
        PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(0.0f, -0.5f, 0.0f)));
        ground->createShape(PxBoxGeometry(PxVec3(10.0f, 0.5f, 10.0f)), *material);
        target->addActor(*ground);
        for (int i = 0; i < 8; ++i)
        {
            const PxVec3 position((float)(i % 4) * 1.2f, 1.0f + 0.7f * (float)i, (float)(i / 4) * 1.2f + 0.1f * (float)i);
            PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(position));
            if (i % 2 == 0)
                body->createShape(PxSphereGeometry(0.4f), *material);
            else
                body->createShape(PxBoxGeometry(PxVec3(0.4f)), *material);
            body->setAngularVelocity(PxVec3(0.3f * (float)i, 0.0f, 0.1f));
            target->addActor(*body);
            (target == scene ? kept : searched).push_back(body);
        }
    }
    for (int step = 0; step < 150; ++step)
    {
        Step(kDt);
        for (PxRigidDynamic* body : searched)
            body->setLinearDamping(body->getLinearDamping());
        fresh->simulate(kDt);
        ASSERT_TRUE(fresh->fetchResults(true));
    }
    for (size_t i = 0; i < kept.size(); ++i)
    {
        SCOPED_TRACE(i);
        const PxTransform a = kept[i]->getGlobalPose();
        const PxTransform b = searched[i]->getGlobalPose();
        EXPECT_NEAR(b.p.x, a.p.x, 1e-4f);
        EXPECT_NEAR(b.p.y, a.p.y, 1e-4f);
        EXPECT_NEAR(b.p.z, a.p.z, 1e-4f);
        EXPECT_NEAR(std::fabs(b.q.w), std::fabs(a.q.w), 1e-4f);
        EXPECT_EQ(searched[i]->isSleeping(), kept[i]->isSleeping());
    }
    // Both came to rest on the ground.
    EXPECT_NEAR(0.4f, kept[0]->getGlobalPose().p.y, 0.02f);
    fresh->release();
}
