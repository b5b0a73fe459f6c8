/*
 * Contact reports are followed here from the simulation to the messages that game objects receive.
 * Recorder components append what they get to a shared list, and the tests count or examine its
 * entries after a number of steps. One test skips the simulation and hands a contact pair to the
 * manager directly, which lets it look at the queued record before it is sent. The list outlives
 * each test, so SetUp empties it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxShape.h"
#include "Runtime/Physics/PhysicsStep.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"

class ContactReportTests : public PhysicsSceneTest
{
protected:
    void SetUp() override { RecordedMessages().clear(); }
    // Colliders may still refer to the materials until the base class has destroyed the objects,
    // so the materials are deleted afterwards.
    void TearDown() override
    {
        PhysicsSceneTest::TearDown();
        for (PhysicMaterial* material : m_Materials)
            DeleteObject(material);
    }
    // The ground's top is at y = 0. The recorder type decides which messages the ground handles,
    // and with that which reports its contacts ask for.
    template<class Recorder>
    BoxCollider& MakeGround()
    {
        Kemra::GameObject& ground = MakeObject("Ground", Vector3f(0.0f, -0.5f, 0.0f));
        BoxCollider& box = AddBox(ground, Vector3f(20.0f, 1.0f, 20.0f));
        Add<Recorder>(ground);
        return box;
    }
    // Zero friction on both sides of a pair, combined by the minimum, gives zero. The fixture owns
    // the material through m_Materials.
    PhysicMaterial& Frictionless()
    {
        PhysicMaterial* material = NewObject<PhysicMaterial>();
        material->SetDynamicFriction(0.0f);
        material->SetStaticFriction(0.0f);
        material->SetFrictionCombine(physx::PxCombineMode::eMIN);
        material->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Materials.push_back(material);
        return *material;
    }
    std::vector<PhysicMaterial*> m_Materials;
};

TEST_F(ContactReportTests, LandingBallEntersOncePerSide)
{
    MakeGround<ContactRecorder>();
    // The ball's lowest point is 0.5 above the ground. At 0.02 s a step the fall takes about 16 of
    // the 40 steps, which leaves well over 10 for stay messages.
    Kemra::GameObject& ball = MakeObject("Ball", Vector3f(0.0f, 1.0f, 0.0f));
    AddSphere(ball, 0.5f);
    Add<ContactRecorder>(ball);
    Add<Rigidbody>(ball);
    for (int i = 0; i < 40; ++i)
        SimulateStep();
    EXPECT_EQ(1, CountRecorded("OnCollisionEnter", "Ball"));
    EXPECT_EQ(1, CountRecorded("OnCollisionEnter", "Ground"));
    EXPECT_GT(CountRecorded("OnCollisionStay", "Ball"), 10);
    // Enter messages must carry contacts; messages of other kinds pass whatever their count is.
    for (const RecordedMessage& m : RecordedMessages())
        EXPECT_TRUE(m.message != "OnCollisionEnter" || m.contactCount > 0) << m.receiver;
}

TEST_F(ContactReportTests, EnterOnlyReceiverGetsExitButNoStay)
{
    MakeGround<EnterRecorder>();
    Kemra::GameObject& ball = MakeObject("Ball", Vector3f(0.0f, 0.5f, 0.0f));
    AddSphere(ball, 0.5f);
    Rigidbody& body = Add<Rigidbody>(ball);
    for (int i = 0; i < 10; ++i)
        SimulateStep();
    // With gravity off, 20 m/s lifts the ball 0.4 per step, so the contact is lost for good and
    // can't cause a second enter.
    body.SetUseGravity(false);
    body.SetVelocity(Vector3f(0.0f, 20.0f, 0.0f));
    for (int i = 0; i < 10; ++i)
        SimulateStep();
    EXPECT_EQ(1, CountRecorded("OnCollisionEnter", "Ground"));
    EXPECT_EQ(1, CountRecorded("OnCollisionExit", "Ground"));
    // No receiver is named, so a stay message anywhere would fail this.
    EXPECT_EQ(0, CountRecorded("OnCollisionStay"));
}

TEST_F(ContactReportTests, AtMostSixteenContactNodesPerPair)
{
    BoxCollider& ground = MakeGround<ContactRecorder>();
    // The box is well away from the ground and no step is run, so the pair built below is the sole
    // source of records.
    Kemra::GameObject& other = MakeObject("Other", Vector3f(5.0f, 5.0f, 0.0f));
    BoxCollider& box = AddBox(other, Vector3f(1.0f, 1.0f, 1.0f));
    // Four points more than a record keeps.
    std::vector<physx::PxContactPairPoint> points(20);
    for (size_t i = 0; i < points.size(); ++i)
    {
        points[i].position = physx::PxVec3((float)i, 0.0f, 0.0f);
        points[i].normal = physx::PxVec3(0.0f, 1.0f, 0.0f);
        // Unit impulses make the sum equal to the number of points counted: 16 shows that the four
        // dropped points add nothing.
        points[i].impulse = physx::PxVec3(0.0f, 1.0f, 0.0f);
    }
    physx::PxContactPairHeader header;
    physx::PxContactPair pair;
    // These have to be real shapes, as the record finds its colliders through them.
    pair.shapes[0] = ground.GetShape();
    pair.shapes[1] = box.GetShape();
    pair.contactPoints = points.data();
    pair.contactCount = (physx::PxU32)points.size();
    pair.events = physx::PxPairFlag::eNOTIFY_TOUCH_FOUND;
    pair.flags = physx::PxContactPairFlag::eINTERNAL_HAS_IMPULSES;
    manager->onContact(header, &pair, 1);
    ASSERT_EQ(1u, manager->GetReports().GetQueuedCollisionCount());
    const CollisionRecord& record = manager->GetReports().GetQueuedCollision(0);
    EXPECT_EQ(16, record.contactCount);
    // Walking the list checks that the nodes really linked agree with the stored count.
    EXPECT_EQ(16u, const_cast<List<ContactNode>&>(record.contacts).size_slow());
    EXPECT_FLOAT_EQ(16.0f, record.impulse.y);
    EXPECT_EQ(&ground, record.colliders[0]);
    // The second object has no Rigidbody, so its body entry is null.
    EXPECT_EQ(nullptr, record.bodies[1]);
    // Sending delivers the messages and empties the queue.
    manager->GetReports().Send();
    EXPECT_EQ(1, CountRecorded("OnCollisionEnter", "Ground"));
    EXPECT_EQ(0u, manager->GetReports().GetQueuedCollisionCount());

    // A pair naming a removed shape makes no record.
    pair.flags = physx::PxContactPairFlag::eREMOVED_SHAPE_1;
    // The shape pointers and the touch event are unchanged, so the flag alone keeps the pair out.
    manager->onContact(header, &pair, 1);
    EXPECT_EQ(0u, manager->GetReports().GetQueuedCollisionCount());
}

TEST_F(ContactReportTests, SlidingBoxSeesTheGroundFromBothSides)
{
    BoxCollider& ground = MakeGround<ContactRecorder>();
    PhysicMaterial& ice = Frictionless();
    ground.SetMaterial(PPtr<PhysicMaterial>(&ice));
    Kemra::GameObject& crate = MakeObject("Crate", Vector3f(0.0f, 0.5f, 0.0f));
    AddBox(crate, Vector3f(1.0f, 1.0f, 1.0f)).SetMaterial(PPtr<PhysicMaterial>(&ice));
    Add<ContactRecorder>(crate);
    Rigidbody& body = Add<Rigidbody>(crate);
    body.SetVelocity(Vector3f(2.0f, 0.0f, 0.0f));
    for (int i = 0; i < 20; ++i)
    {
        // What remains after the loop belongs to the last step, by which time the first touch is
        // long past and both sides get stay messages.
        RecordedMessages().clear();
        SimulateStep();
    }
    // Any friction would have slowed the crate over the 20 steps.
    EXPECT_NEAR(2.0f, body.GetVelocity().x, 1e-3f);
    ASSERT_EQ(2u, RecordedMessages().size());
    for (const RecordedMessage& m : RecordedMessages())
    {
        EXPECT_EQ("OnCollisionStay", m.message);
        const bool crateReceives = m.receiver == "Crate";
        // The record is side 0's velocity minus side 1's; the receiving side reads it signed.
        const Vector3f relative = m.other == "side 1" ? m.relativeVelocity : -m.relativeVelocity;
        // The normal is flipped in the opposite case from the velocity above. After both
        // corrections it points towards the receiver: up for the crate, down for the ground.
        const Vector3f normal = m.other == "side 1" ? -m.firstNormal : m.firstNormal;
        EXPECT_NEAR(crateReceives ? -2.0f : 2.0f, relative.x, 1e-3f) << m.receiver;
        EXPECT_NEAR(crateReceives ? 1.0f : -1.0f, normal.y, 1e-3f) << m.receiver;
        // The crate's weight over one step: 1 kg * 9.81 * 0.02 s.
        EXPECT_NEAR(0.196f, Magnitude(m.impulse), 0.01f) << m.receiver;
    }
}
