/*
 * Exercises distance joints between a single sphere and a fixed world point, on the scene that
 * KitTest builds. HangFromWorld makes the body and joint with a starting distance of zero; the
 * tests then set limits, step the scene and compare pose, velocity or constraint force with values
 * worked out by hand. Breaking is observed twice, through the joint's flags and through
 * BreakRecorder, which has to be set on the scene before the steps it should witness.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Platform/PhysicsKit/PxJoint.h"
#include "Tests/Platform/PhysicsKit/KitFixture.h"

using namespace physx;

namespace
{
class BreakRecorder : public PxSimulationEventCallback
{
public:
    void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) override
    {
        // Keeps the reference of each broken constraint in order of arrival, so a second report of
        // the same joint would show up as a second entry.
        for (PxU32 i = 0; i < count; ++i)
            broken.push_back(constraints[i].externalReference);
    }
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader&, const PxContactPair*, PxU32) override {}
    void onTrigger(PxTriggerPair*, PxU32) override {}
    std::vector<void*> broken;
};
}

class DistanceJointTests : public KitTest
{
protected:
    // A 1 kg sphere at (0, 10, 0) on a distance joint to the world point above it.
    PxDistanceJoint* HangFromWorld(PxRigidDynamic*& body, PxDistanceJointFlags flags, PxReal maxDistance)
    {
        material = physics->createMaterial(0.5f, 0.5f, 0.0f);
        body = AddDynamic(PxVec3(0.0f, 10.0f, 0.0f), PxSphereGeometry(0.5f), *material);
        // With no second actor its frame is read in world space. The anchor equals the body's
        // starting position, so the distance grows from zero as the body falls.
        PxDistanceJoint* joint = PxDistanceJointCreate(*physics, body, PxTransform(), nullptr, PxTransform(PxVec3(0.0f, 10.0f, 0.0f)));
        joint->setDistanceJointFlags(flags);
        joint->setMaxDistance(maxDistance);
        joint->setTolerance(0.025f);
        return joint;
    }
    PxMaterial* material = nullptr;
};

TEST_F(DistanceJointTests, HardMaximumHoldsTheBodyWithinTheTolerance)
{
    PxRigidDynamic* body;
    PxDistanceJoint* joint = HangFromWorld(body, PxDistanceJointFlag::eMAX_DISTANCE_ENABLED, 1.0f);
    Step(0.02f, 200);
    EXPECT_GT(joint->getDistance(), 0.99f);
    // The upper bound is the limit of 1 plus the tolerance of 0.025, with 0.01 left for solver
    // error.
    EXPECT_LT(joint->getDistance(), 1.0f + 0.025f + 0.01f);
    joint->release();
}

TEST_F(DistanceJointTests, SpringCarriesTheWeightAtMgOverKBeyondTheMaximum)
{
    PxRigidDynamic* body;
    // A maximum of zero puts the spring under load at any distance from the anchor, so the stretch
    // is measured from y = 10.
    PxDistanceJoint* joint = HangFromWorld(body, PxDistanceJointFlag::eMAX_DISTANCE_ENABLED | PxDistanceJointFlag::eSPRING_ENABLED, 0.0f);
    joint->setStiffness(10.0f);
    joint->setDamping(5.0f);
    Step(0.02f, 250);
    // At rest the spring force equals the weight: 1 * 9.81 / 10 = 0.981 m of stretch, leaving the
    // body at 9.019. The 250 steps give the damped swing 5 s to die out.
    EXPECT_NEAR(10.0f - 0.981f, body->getGlobalPose().p.y, 0.01f);
    PxVec3 linear, angular;
    joint->getConstraint()->getForce(linear, angular);
    EXPECT_NEAR(9.81f, linear.y, 0.05f);
    joint->release();
}

TEST_F(DistanceJointTests, WithinTheToleranceTheJointIsIdle)
{
    PxRigidDynamic* body;
    PxDistanceJoint* joint = HangFromWorld(body, PxDistanceJointFlag::eMAX_DISTANCE_ENABLED, 0.0f);
    // The limit acts only past maximum plus tolerance, here 100 m. The body falls 5.0031 m in 50
    // steps, so it must land on the free-fall value.
    joint->setTolerance(100.0f);
    Step(0.02f, 50);
    EXPECT_NEAR(4.9969f, body->getGlobalPose().p.y, 1e-3f);
    joint->release();
}

TEST_F(DistanceJointTests, MinimumPushesApartAndAMinimumAboveTheMaximumIsKept)
{
    PxRigidDynamic* body;
    PxDistanceJoint* joint = HangFromWorld(body, PxDistanceJointFlag::eMIN_DISTANCE_ENABLED, 0.0f);
    // At distance zero there is no direction to push in. One step of upward gravity moves the body
    // off the anchor by about 0.004 m, and clearing velocity and gravity afterwards leaves the
    // joint as the only thing that moves it.
    scene->setGravity(PxVec3(0.0f, 9.81f, 0.0f));
    joint->setMinDistance(2.0f);
    EXPECT_EQ(2.0f, joint->getMinDistance());
    EXPECT_EQ(0.0f, joint->getMaxDistance());
    Step(0.02f, 1);
    body->setLinearVelocity(PxVec3(0.0f, 0.0f, 0.0f));
    scene->setGravity(PxVec3(0.0f, 0.0f, 0.0f));
    Step(0.02f, 100);
    // The limit only pushes: the body leaves with what it was given.
    EXPECT_GT(joint->getDistance(), 2.0f - 0.025f);
    // The push follows the small upward offset, so the body must end above the anchor.
    EXPECT_GT(body->getGlobalPose().p.y, 10.0f);
    joint->release();
}

TEST_F(DistanceJointTests, BreakForceBreaksOnceAndIsReportedAtTheFetch)
{
    BreakRecorder recorder;
    scene->setSimulationEventCallback(&recorder);
    PxRigidDynamic* body;
    PxDistanceJoint* joint = HangFromWorld(body, PxDistanceJointFlag::eMAX_DISTANCE_ENABLED, 0.0f);
    // The limit of 5 lies below the weight of 9.81, so the joint cannot hold the body and breaks
    // once it has to carry it.
    joint->setBreakForce(5.0f, 5.0f);
    Step(0.02f, 20);
    ASSERT_EQ(1u, recorder.broken.size());
    EXPECT_EQ(joint, recorder.broken[0]);
    EXPECT_NE(0u, joint->getConstraintFlags() & PxConstraintFlag::eBROKEN);
    PxVec3 linear, angular;
    joint->getConstraint()->getForce(linear, angular);
    // The force that broke the joint can still be read after the break.
    EXPECT_GE(linear.magnitude(), 5.0f);
    const PxReal velocity = body->getLinearVelocity().y;
    Step(0.02f, 5);
    // Five more steps must add the full 0.981 m/s of free fall, which shows that the broken joint
    // no longer pulls.
    EXPECT_NEAR(velocity - 5 * 0.02f * 9.81f, body->getLinearVelocity().y, 1e-3f);
    EXPECT_EQ(1u, recorder.broken.size());
    joint->release();
}

TEST_F(DistanceJointTests, ReleasedActorLeavesItsJointBrokenAndUnreported)
{
    BreakRecorder recorder;
    scene->setSimulationEventCallback(&recorder);
    PxRigidDynamic* body;
    PxDistanceJoint* joint = HangFromWorld(body, PxDistanceJointFlag::eMAX_DISTANCE_ENABLED, 0.0f);
    // Releasing the body empties its slot in the joint and marks the joint broken, but the joint
    // itself stays valid and is still the test's to release.
    body->release();
    PxRigidActor* actors[2];
    joint->getActors(actors[0], actors[1]);
    EXPECT_EQ(nullptr, actors[0]);
    EXPECT_NE(0u, joint->getConstraintFlags() & PxConstraintFlag::eBROKEN);
    Step(0.02f, 2);
    EXPECT_TRUE(recorder.broken.empty());
    joint->release();
}

TEST_F(DistanceJointTests, CreationRefusesNoActorsAndOneActorTwice)
{
    material = physics->createMaterial(0.5f, 0.5f, 0.0f);
    PxRigidDynamic* body = AddDynamic(PxVec3(0.0f, 0.0f, 0.0f), PxSphereGeometry(0.5f), *material);
    EXPECT_EQ(nullptr, PxDistanceJointCreate(*physics, nullptr, PxTransform(), nullptr, PxTransform()));
    EXPECT_EQ(nullptr, PxDistanceJointCreate(*physics, body, PxTransform(), body, PxTransform()));
    // One error for each refused call; a null result alone would not show that the refusal was
    // reported.
    EXPECT_EQ(2, errors.Count(PxErrorCode::eINVALID_PARAMETER));
}
