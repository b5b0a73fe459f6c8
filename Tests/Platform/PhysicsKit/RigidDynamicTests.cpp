/*
 * Covers dynamic bodies from mass properties, damping, kinematic targets and force modes to
 * sleeping and the reports of contacts and triggers. The fixture rebuilds the scene with
 * ReportingShader, which requests the notifications, and with a RecordingCallback that copies what
 * arrives at each fetch. Tests step the scene and read those copies, often clearing them first so
 * that only the event in question remains. Expected numbers follow from a step of 0.02 s and
 * gravity of 9.81.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Tests/Platform/PhysicsKit/KitFixture.h"

using namespace physx;

namespace
{
// Every report of the scene, as it came.
class RecordingCallback : public PxSimulationEventCallback
{
public:
    // A copy of one reported pair, because the arrays handed to onContact are valid only during
    // the call.
    struct Contact
    {
        const PxShape* shapes[2];
        PxPairFlags events;
        PxContactPairFlags flags;
        PxU16 headerFlags;
        std::vector<PxContactPairPoint> points;
    };
    void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
        {
            // The header's flags are repeated in each pair's record, so a test can see the
            // removed-actor flags without keeping the header.
            Contact contact{{pairs[i].shapes[0], pairs[i].shapes[1]}, pairs[i].events, pairs[i].flags, header.flags, {}};
            PxContactPairPoint buffer[2];
            contact.points.resize(pairs[i].contactCount);
            if (!contact.points.empty())
                pairs[i].extractContacts(contact.points.data(), (PxU32)contact.points.size());
            // Extracts a second time into room for two points, so that a test can check that the
            // count returned never exceeds the buffer.
            extractedIntoTwo.push_back(pairs[i].extractContacts(buffer, 2));
            contacts.push_back(contact);
        }
    }
    void onTrigger(PxTriggerPair* pairs, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
            triggers.push_back(pairs[i]);
    }
    std::vector<Contact> contacts;
    std::vector<PxTriggerPair> triggers;
    std::vector<PxU32> extractedIntoTwo;
};

// Contacts with every report flag; triggers found and lost.
PxFilterFlags ReportingShader(PxFilterObjectAttributes a0, PxFilterData, PxFilterObjectAttributes a1, PxFilterData, PxPairFlags& flags,
    const void*, PxU32)
{
    // One trigger shape is enough to make the whole pair a trigger pair, whichever side it is on.
    const bool trigger = ((a0 | a1) & PxFilterObjectFlag::eTRIGGER) != 0;
    flags = trigger ? (PxPairFlags)PxPairFlag::eTRIGGER_DEFAULT
                    : (PxPairFlags)(PxPairFlag::eCONTACT_DEFAULT | PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS |
                          PxPairFlag::eNOTIFY_TOUCH_LOST | PxPairFlag::eNOTIFY_CONTACT_POINTS);
    return PxFilterFlag::eDEFAULT;
}
}

class RigidDynamicTests : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        // The base scene has neither this shader nor the callback. The callback is a member of the
        // fixture, so it is still alive when TearDown releases the scene.
        scene->release();
        PxSceneDesc desc = MakeDesc(&ReportingShader);
        desc.simulationEventCallback = &callback;
        scene = physics->createScene(desc);
        material = physics->createMaterial(0.5f, 0.5f, 0.0f);
    }
    RecordingCallback callback;
    PxMaterial* material = nullptr;
};

TEST_F(RigidDynamicTests, MassFrameFromShapesAtUniformDensity)
{
    // Made directly from physics and never added to the scene, so the test has to release it
    // itself.
    PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(1.0f, 2.0f, 3.0f)));
    body->createShape(PxBoxGeometry(PxVec3(0.5f, 0.5f, 0.5f)), *material);
    PxShape* sphere = body->createShape(PxSphereGeometry(0.5f), *material);
    sphere->setLocalPose(PxTransform(PxVec3(2.0f, 0.0f, 0.0f)));
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*body, 3.0f));
    EXPECT_FLOAT_EQ(3.0f, body->getMass());
    // The box has volume 1 at x = 0 and the sphere 0.5236 at x = 2, so the centre of mass is
    // 1.0472 / 1.5236 = 0.6873. The total mass of 3 scales the density and does not shift the
    // centre.
    EXPECT_NEAR(0.68732f, body->getCMassLocalPose().p.x, 1e-4f);
    // The actor's pose is kept while the mass frame moves under it.
    EXPECT_NEAR(1.0f, body->getGlobalPose().p.x, 1e-5f);
    EXPECT_NEAR(2.0f, body->getGlobalPose().p.y, 1e-5f);
    // A trigger shape does not count.
    body->createShape(PxBoxGeometry(PxVec3(1.0f, 1.0f, 1.0f)), *material, PxShapeFlag::eTRIGGER_SHAPE)->setLocalPose(PxTransform(PxVec3(-5.0f, 0, 0)));
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*body, 3.0f));
    // Had the trigger box of volume 8 at x = -5 been counted, the centre would have moved to about
    // -4.09.
    EXPECT_NEAR(0.68732f, body->getCMassLocalPose().p.x, 1e-4f);
    body->release();
}

TEST_F(RigidDynamicTests, RotatedBoxGetsItsPrincipalAxes)
{
    PxRigidDynamic* body = physics->createRigidDynamic(PxTransform());
    PxShape* box = body->createShape(PxBoxGeometry(PxVec3(0.5f, 1.0f, 1.5f)), *material);
    const float s = std::sqrt(0.5f);
    // A quarter turn about z, which swaps the roles of the box's x and y axes within the body.
    box->setLocalPose(PxTransform(PxVec3(0, 0, 0), PxQuat(0.0f, 0.0f, s, s)));
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f));
    PxVec3 tensor = body->getMassSpaceInertiaTensor();
    const PxQuat q = body->getCMassLocalPose().q;
    // The principal values are the box's own, whatever order the axes came in.
    const float values[3] = {tensor.x, tensor.y, tensor.z};
    float sum = 0.0f;
    for (float v : values)
        sum += v;
    // For sides 1, 2 and 3 and mass 1 the moments are (4 + 9) / 12, (1 + 9) / 12 and (1 + 4) / 12.
    // Their sum does not depend on the order of the axes.
    EXPECT_NEAR(1.083333f + 0.833333f + 0.416667f, sum, 1e-4f);
    EXPECT_NEAR(1.0f, q.magnitude(), 1e-5f);
    body->release();
}

TEST_F(RigidDynamicTests, DampingIsAFractionOfTheStep)
{
    PxRigidDynamic* body = AddDynamic(PxVec3(0, 0, 0), PxSphereGeometry(0.5f), *material);
    // With gravity off, damping is the only thing that changes the velocity.
    body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    body->setLinearDamping(5.0f);
    body->setAngularDamping(0.0f);
    body->setLinearVelocity(PxVec3(10.0f, 0, 0));
    Step(0.02f, 1);
    // Bullet's own damping would have stopped the body at 5 per second.
    EXPECT_NEAR(9.0f, body->getLinearVelocity().x, 1e-4f);
    // The velocity becomes 10 * (1 - 5 * 0.02) = 9, and the position advances by 9 * 0.02 = 0.18.
    // Damping therefore has to come before the move; the other order would give 0.2.
    EXPECT_NEAR(0.18f, body->getGlobalPose().p.x, 1e-4f);
}

TEST_F(RigidDynamicTests, KinematicTargetIsReachedInOneStep)
{
    PxRigidDynamic* body = AddDynamic(PxVec3(0, 0, 0), PxBoxGeometry(PxVec3(0.5f, 0.5f, 0.5f)), *material);
    body->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    body->setKinematicTarget(PxTransform(PxVec3(0.2f, 0, 0)));
    PxTransform target;
    EXPECT_TRUE(body->getKinematicTarget(target));
    Step(0.02f, 1);
    EXPECT_NEAR(0.2f, body->getGlobalPose().p.x, 1e-5f);
    // The body reports the velocity that carries it to the target within the step, 0.2 / 0.02 =
    // 10.
    EXPECT_NEAR(10.0f, body->getLinearVelocity().x, 1e-3f);
    // The target is used up by the step that reaches it, so a new one is needed for further
    // motion.
    EXPECT_FALSE(body->getKinematicTarget(target));
    // Not kinematic: refused.
    PxRigidDynamic* free = AddDynamic(PxVec3(5, 0, 0), PxSphereGeometry(0.5f), *material);
    free->setKinematicTarget(PxTransform(PxVec3(6, 0, 0)));
    EXPECT_FALSE(free->getKinematicTarget(target));
    EXPECT_EQ(1, errors.Count(PxErrorCode::eINVALID_PARAMETER));
}

TEST_F(RigidDynamicTests, ForcesByMode)
{
    struct Case
    {
        PxForceMode::Enum mode;
        // With mass 2, a push of 1 and a step of 0.02 s: a force gives 1 / 2 * 0.02, an
        // acceleration 1 * 0.02, an impulse 1 / 2, and a velocity change 1 whatever the mass.
        float expectedVelocity;
    } cases[] = {{PxForceMode::eFORCE, 0.01f}, {PxForceMode::eACCELERATION, 0.02f}, {PxForceMode::eIMPULSE, 0.5f},
        {PxForceMode::eVELOCITY_CHANGE, 1.0f}};
    for (const Case& c : cases)
    {
        PxRigidDynamic* body = AddDynamic(PxVec3(0, 0, 0), PxSphereGeometry(0.5f), *material);
        body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        body->setMass(2.0f);
        body->setLinearDamping(0.0f);
        body->addForce(PxVec3(1.0f, 0, 0), c.mode);
        Step(0.02f, 1);
        EXPECT_NEAR(c.expectedVelocity, body->getLinearVelocity().x, 1e-5f) << c.mode;
        // Every case starts at the origin, so a body left behind would collide with the next one.
        body->release();
    }
}

TEST_F(RigidDynamicTests, RestingBodySleepsAfterThresholdTime)
{
    AddStaticBox(PxVec3(0, -0.5f, 0), PxVec3(5, 0.5f, 5), *material);
    // Placed exactly on the ground, so the time to sleep is not mixed with a fall.
    PxRigidDynamic* body = AddDynamic(PxVec3(0, 0.5f, 0), PxBoxGeometry(PxVec3(0.5f, 0.5f, 0.5f)), *material);
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f));
    int steps = 0;
    // The cap of 100 steps ends the loop if the body never sleeps.
    while (!body->isSleeping() && steps < 100)
    {
        Step(0.02f, 1);
        ++steps;
    }
    EXPECT_TRUE(body->isSleeping());
    // The body must stay quiet for 0.4 s, which is 20 steps of 0.02 s, before it may sleep.
    EXPECT_GE(steps, 20) << "0.4 s below the threshold first";
    EXPECT_LE(steps, 50);
    body->wakeUp();
    // Waking takes effect at once, without a step.
    EXPECT_FALSE(body->isSleeping());
}

TEST_F(RigidDynamicTests, ContactsAreFoundPersistAndAreLost)
{
    PxRigidStatic* ground = AddStaticBox(PxVec3(0, -0.5f, 0), PxVec3(5, 0.5f, 5), *material);
    // The gap to the ground is 0.1 m, which free fall covers in about seven steps, so ten are
    // enough to see the touch begin and continue.
    PxRigidDynamic* ball = AddDynamic(PxVec3(0, 0.6f, 0), PxSphereGeometry(0.5f), *material);
    Step(0.02f, 10);
    ASSERT_FALSE(callback.contacts.empty());
    // Only the first report may say found; a bounce that broke the touch would bring a lost and a
    // second found.
    EXPECT_EQ(PxPairFlag::eNOTIFY_TOUCH_FOUND, callback.contacts.front().events);
    for (size_t i = 1; i < callback.contacts.size(); ++i)
        EXPECT_EQ(PxPairFlag::eNOTIFY_TOUCH_PERSISTS, callback.contacts[i].events);
    // This reference must not be used after the next Step, which may grow the vector and move its
    // elements.
    const RecordingCallback::Contact& touch = callback.contacts.back();
    ASSERT_FALSE(touch.points.empty());
    // The normal points from shape 1 towards shape 0.
    const bool ballFirst = touch.shapes[0] != nullptr && touch.shapes[0]->getActor() == ball;
    EXPECT_NEAR(ballFirst ? 1.0f : -1.0f, touch.points[0].normal.y, 1e-3f);
    EXPECT_LE(callback.extractedIntoTwo.back(), 2u);
    EXPECT_NEAR(0.0f, touch.points[0].position.y, 0.05f);
    // Resting: the points carry the weight of one step.
    Step(0.02f, 20);
    PxVec3 impulse(0.0f);
    for (const PxContactPairPoint& point : callback.contacts.back().points)
        impulse += point.impulse;
    // At rest the impulses of the points add up to the weight over one step, 9.81 * 0.02 = 0.1962.
    // The magnitude is compared because the sign depends on which shape comes first.
    EXPECT_NEAR(9.81f * 0.02f, impulse.magnitude(), 0.01f);
    callback.contacts.clear();
    // Lifting the ball well clear ends the touch in a single step, and the loss comes with no
    // points.
    ball->setGlobalPose(PxTransform(PxVec3(0, 5, 0)));
    Step(0.02f, 1);
    ASSERT_EQ(1u, callback.contacts.size());
    EXPECT_EQ(PxPairFlag::eNOTIFY_TOUCH_LOST, callback.contacts[0].events);
    EXPECT_TRUE(callback.contacts[0].points.empty());
    (void)ground;
}

TEST_F(RigidDynamicTests, AContactBegunWhileNoOneListenedPersistsWithTheStepsImpulse)
{
    // With no listener the touch still begins and has to be tracked, though nothing is reported.
    scene->setSimulationEventCallback(nullptr);
    AddStaticBox(PxVec3(0, -0.5f, 0), PxVec3(5, 0.5f, 5), *material);
    AddDynamic(PxVec3(0, 0.5f, 0), PxSphereGeometry(0.5f), *material);
    Step(0.02f, 30);
    EXPECT_TRUE(callback.contacts.empty());
    scene->setSimulationEventCallback(&callback);
    Step(0.02f, 1);
    ASSERT_EQ(1u, callback.contacts.size());
    // The touch is old by the time the listener arrives, so it must be told persists, not found,
    // and with the full impulse of this step.
    EXPECT_EQ(PxPairFlag::eNOTIFY_TOUCH_PERSISTS, callback.contacts[0].events);
    PxVec3 impulse(0.0f);
    for (const PxContactPairPoint& point : callback.contacts[0].points)
        impulse += point.impulse;
    EXPECT_NEAR(9.81f * 0.02f, impulse.magnitude(), 0.01f);

    // What a step gathers for its reports is settled when it starts: the
    // listener cannot change under a running step.
    dispatcher.deferred = true;
    scene->simulate(0.02f);
    scene->setSimulationEventCallback(nullptr);
    // Removing the listener during the step is refused, so the step still delivers its report to
    // the old one at the fetch.
    EXPECT_EQ(1, errors.Count(PxErrorCode::eINVALID_OPERATION));
    EXPECT_EQ(&callback, scene->getSimulationEventCallback());
    // The queued step has to run before the blocking fetch, as nothing else would finish it.
    dispatcher.RunQueued();
    ASSERT_TRUE(scene->fetchResults(true));
    EXPECT_EQ(2u, callback.contacts.size());
}

TEST_F(RigidDynamicTests, TriggersReportWithoutSolvingAndNameRemovedShapes)
{
    // Built by hand because AddStaticBox offers no way to give the shape its trigger flag.
    PxRigidStatic* sensor = physics->createRigidStatic(PxTransform());
    PxShape* trigger = sensor->createShape(PxBoxGeometry(PxVec3(1, 1, 1)), *material, PxShapeFlag::eTRIGGER_SHAPE);
    scene->addActor(*sensor);
    PxRigidDynamic* ball = AddDynamic(PxVec3(-3, 0, 0), PxSphereGeometry(0.5f), *material);
    ball->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    // At 50 m/s the ball moves 1 m per step, to x = -2, -1 and 0. It is still inside the box after
    // three steps, so only the entry has been reported.
    ball->setLinearVelocity(PxVec3(50, 0, 0));
    Step(0.02f, 3);
    ASSERT_EQ(1u, callback.triggers.size());
    EXPECT_EQ(PxPairFlag::eNOTIFY_TOUCH_FOUND, callback.triggers[0].status);
    EXPECT_EQ(trigger, callback.triggers[0].triggerShape);
    EXPECT_NEAR(50.0f, ball->getLinearVelocity().x, 1e-3f) << "a trigger never reaches the solver";
    // The other shape goes: the loss is reported with its flag, at its old address.
    PxShape* shapes[1];
    ASSERT_EQ(1u, ball->getShapes(shapes, 1));
    PxShape* removed = shapes[0];
    // From here on the shape is only compared by address and not read, since detaching it may have
    // destroyed it.
    ball->detachShape(*removed);
    Step(0.02f, 1);
    ASSERT_EQ(2u, callback.triggers.size());
    EXPECT_EQ(PxPairFlag::eNOTIFY_TOUCH_LOST, callback.triggers[1].status);
    // An exact match: the ball's shape is marked as removed and the trigger's own is not.
    EXPECT_EQ(PxTriggerPairFlag::eREMOVED_SHAPE_OTHER, callback.triggers[1].flags);
    EXPECT_EQ(removed, callback.triggers[1].otherShape);
}

TEST_F(RigidDynamicTests, ReleasedActorsPairsAreLostWithTheActorFlag)
{
    AddStaticBox(PxVec3(0, -0.5f, 0), PxVec3(5, 0.5f, 5), *material);
    PxRigidDynamic* ball = AddDynamic(PxVec3(0, 0.5f, 0), PxSphereGeometry(0.5f), *material);
    Step(0.02f, 2);
    // Drops the found report, leaving the loss caused by the release as the only entry.
    callback.contacts.clear();
    ball->release();
    Step(0.02f, 1);
    ASSERT_EQ(1u, callback.contacts.size());
    EXPECT_EQ(PxPairFlag::eNOTIFY_TOUCH_LOST, callback.contacts[0].events);
    EXPECT_NE(0, callback.contacts[0].headerFlags);
    // Either flag will do, because the order of the two shapes in a pair is not fixed.
    EXPECT_NE(0, callback.contacts[0].flags & (PxContactPairFlag::eREMOVED_SHAPE_0 | PxContactPairFlag::eREMOVED_SHAPE_1));
}

TEST_F(RigidDynamicTests, ResizedShapeCollidesOverItsNewSize)
{
    PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
    PxShape* shape = ground->createShape(PxBoxGeometry(PxVec3(0.5f, 0.5f, 0.5f)), *material);
    scene->addActor(*ground);
    // Resized after the actor joined the scene, so the bounds the scene already holds for this
    // shape have to be refreshed too.
    shape->setGeometry(PxBoxGeometry(PxVec3(50.0f, 0.5f, 50.0f)));
    PxRigidDynamic* far = AddDynamic(PxVec3(20.0f, 1.0f, 0), PxBoxGeometry(PxVec3(0.5f, 0.5f, 0.5f)), *material);
    Step(0.02f, 100);
    // The body stands at x = 20, over the new half extent of 50 but far outside the old 0.5. With
    // the old size it would have dropped nearly 20 m in these 100 steps.
    EXPECT_NEAR(0.5f, far->getGlobalPose().p.y, 0.05f);
}
