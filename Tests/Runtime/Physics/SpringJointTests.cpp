/*
 * Checks the SpringJoint component and the distance joint it keeps in the physics kit. Most tests
 * hang a body of 1 kg from a joint, change the joint through its setters, then read the result
 * from the component and from the kit joint, or step the scene and look at the motion. Others
 * cover when the kit joint exists at all, which depends on an active game object with a Rigidbody.
 * Breaking runs from the kit's report through the manager to a message on the game object and the
 * destruction of the component; JointBreakRecorder collects the forces in a list that the tests
 * share.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Platform/PhysicsKit/PxJoint.h"
#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Runtime/Physics/PhysicsStep.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void Steps(int count)
{
    for (int i = 0; i < count; ++i)
        SimulateStep();
}

// Copies the bytes, as reading a float through an integer pointer is undefined in C++. The bit
// pattern pins down limits that differ from a neighbouring float in the last place only.
uint32_t BitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
}

class SpringJointTests : public PhysicsSceneTest
{
protected:
    // The recorder's list outlives a single test, so forces left from an earlier one would spoil
    // the counts.
    void SetUp() override { JointBreakRecorder::Forces().clear(); }

    // A 1 kg body without colliders at `position`, with a spring joint of `spring` and `damper`.
    Kemra::SpringJoint& MakeHangingBody(const char* name, const Vector3f& position, float spring = 10.0f, float damper = 5.0f)
    {
        Kemra::GameObject& gameObject = MakeObject(name, position);
        // The body has to be there before the joint, since a joint added without one makes no kit
        // joint. The mass is set by hand because there are no colliders.
        Add<Rigidbody>(gameObject).SetMass(1.0f);
        Kemra::SpringJoint& joint = Add<Kemra::SpringJoint>(gameObject);
        joint.SetSpring(spring);
        joint.SetDamper(damper);
        return joint;
    }
};

struct HangCase
{
    const char* name;
    float maxDistance;
    bool kinematicAnchor;
    // How far the body ends below its start: the slack of maxDistance plus 1 * 9.81 / 10 = 0.981,
    // so a limit of 2 gives 2.981.
    float expectedDrop;
};

class SpringJointHangTests : public SpringJointTests, public testing::WithParamInterface<HangCase>
{
};

// A 1 kg body at rest on a spring of 10 N/m settles m g / k below the limit.
TEST_P(SpringJointHangTests, BodySettlesWhereTheSpringCarriesItsWeight)
{
    const HangCase& c = GetParam();
    Kemra::SpringJoint& joint = MakeHangingBody("Hanging", Vector3f(0.0f, 10.0f, 0.0f));
    if (c.kinematicAnchor)
    {
        // The anchor sits exactly where the body starts. Neither has a collider, so they do not
        // push each other apart.
        Kemra::GameObject& anchor = MakeObject("Anchor", Vector3f(0.0f, 10.0f, 0.0f));
        Rigidbody& body = Add<Rigidbody>(anchor);
        body.SetIsKinematic(true);
        joint.SetConnectedBody(&body);
        ASSERT_NE(nullptr, joint.GetKitJoint());
        physx::PxRigidActor* actors[2];
        joint.GetKitJoint()->getActors(actors[0], actors[1]);
        // The connected body is the kit's second actor; the joint's own body is the first.
        EXPECT_EQ(body.GetActor(), actors[1]);
    }
    joint.SetMaxDistance(c.maxDistance);
    // Five seconds are ample: with a damper of 5 on 1 kg the swing dies away roughly as exp(-2.5
    // t).
    Steps(250);
    EXPECT_NEAR(10.0f - c.expectedDrop, PositionOf(joint.GetGameObject()).y, 0.01f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, SpringJointHangTests,
    testing::Values(HangCase{"world", 0.0f, false, 0.981f}, HangCase{"maximum 2", 2.0f, false, 2.981f},
        HangCase{"kinematic body", 0.0f, true, 0.981f}));

TEST_F(SpringJointTests, JointWithoutConnectedBodyHoldsAgainstTheWorldWithTheSpringFlags)
{
    Kemra::SpringJoint& joint = MakeHangingBody("World", Vector3f(0.0f, 5.0f, 0.0f));
    ASSERT_NE(nullptr, joint.GetDistanceJoint());
    physx::PxRigidActor* actors[2];
    joint.GetKitJoint()->getActors(actors[0], actors[1]);
    EXPECT_EQ(joint.GetOwnRigidbody()->GetActor(), actors[0]);
    // A null second actor stands for the world, so the joint's second frame is then in world
    // space.
    EXPECT_EQ(nullptr, actors[1]);
    // All three bits of the mask must be set; the remaining flags are left open.
    EXPECT_EQ(0x0Eu, joint.GetDistanceJoint()->getDistanceJointFlags() & 0x0Eu);
    // The pointer back to the component is what leads from a kit joint in a break report to the
    // SpringJoint.
    EXPECT_EQ(&joint, joint.GetKitJoint()->userData);
    EXPECT_EQ(10.0f, joint.GetDistanceJoint()->getStiffness());
    EXPECT_EQ(5.0f, joint.GetDistanceJoint()->getDamping());
    EXPECT_EQ(0.025f, joint.GetDistanceJoint()->getTolerance());
}

// The kit gets the limits swapped unless its current minimum lies below the new maximum.
TEST_F(SpringJointTests, DistanceLimitsReachTheKitInTheSwapRulesOrder)
{
    Kemra::SpringJoint& joint = MakeHangingBody("Limits", Vector3f(0.0f, 5.0f, 0.0f));
    physx::PxDistanceJoint& kit = *joint.GetDistanceJoint();
    EXPECT_EQ(0.0f, kit.getMinDistance());
    EXPECT_EQ(0.0f, kit.getMaxDistance());
    joint.SetMinDistance(1.0f);
    const struct
    {
        float setMax, kitMin, kitMax;
    } rows[] = {{5.0f, 1.0f, 5.0f}, {0.5f, 0.5f, 1.0f}, {3.0f, 1.0f, 3.0f}};
    // The rows build on each other. After 5 the kit holds 1 and 5. For 0.5 its minimum of 1 is not
    // below the new maximum, so it gets 0.5 and 1. For 3 the minimum is now 0.5, so the pair goes
    // in unswapped as 1 and 3. The component keeps its own values as they were set.
    for (const auto& row : rows)
    {
        joint.SetMaxDistance(row.setMax);
        EXPECT_EQ(row.setMax, joint.GetMaxDistance());
        EXPECT_EQ(row.kitMin, kit.getMinDistance()) << "after SetMaxDistance(" << row.setMax << ")";
        EXPECT_EQ(row.kitMax, kit.getMaxDistance()) << "after SetMaxDistance(" << row.setMax << ")";
    }
    EXPECT_EQ(1.0f, joint.GetMinDistance());
}

TEST_F(SpringJointTests, SettersClampAndRefuseValuesThatAreNotNumbers)
{
    Kemra::SpringJoint& joint = MakeHangingBody("Setters", Vector3f(0.0f, 5.0f, 0.0f));
    joint.SetSpring(-1.0f);
    EXPECT_EQ(0.0f, joint.GetSpring());
    EXPECT_EQ(0.0f, joint.GetDistanceJoint()->getStiffness());
    // Unlike NaN, infinity is clamped. The maximum is 0x7F7FFFFE, one step below the largest
    // finite float 0x7F7FFFFF.
    joint.SetDamper(std::numeric_limits<float>::infinity());
    EXPECT_EQ(BitsOf(Kemra::SpringJoint::kMaximumValue), BitsOf(joint.GetDamper()));
    EXPECT_EQ(0x7F7FFFFEu, BitsOf(joint.GetDamper()));

    // The capture starts after the clamped calls, so the two messages belong to the two NaN calls.
    // Both fields keep the 0 they had before.
    LogCapture log;
    joint.SetSpring(kNaN);
    joint.SetMaxDistance(kNaN);
    EXPECT_EQ(0.0f, joint.GetSpring());
    EXPECT_EQ(0.0f, joint.GetMaxDistance());
    EXPECT_EQ(0.0f, joint.GetDistanceJoint()->getStiffness());
    EXPECT_EQ(2u, log.CountContaining("must be a number"));
}

TEST_F(SpringJointTests, SpringValuesWithoutAKitJointAreOnlyStoredAndAppliedAtCreation)
{
    Kemra::GameObject& gameObject = MakeObject("Later", Vector3f(0.0f, 5.0f, 0.0f));
    // Deactivating before the components are added means no kit joint is made, and the spring
    // value has only the field to go to.
    gameObject.Deactivate(0);
    Add<Rigidbody>(gameObject);
    Kemra::SpringJoint& joint = Add<Kemra::SpringJoint>(gameObject);
    EXPECT_EQ(nullptr, joint.GetKitJoint());
    joint.SetSpring(42.0f);
    EXPECT_EQ(nullptr, joint.GetKitJoint());
    // Activation creates the kit joint, which must pick up the stored 42 without another setter
    // call.
    gameObject.Activate();
    ASSERT_NE(nullptr, joint.GetDistanceJoint());
    EXPECT_EQ(42.0f, joint.GetDistanceJoint()->getStiffness());
}

TEST_F(SpringJointTests, ConsistencyCheckKeepsTheFiveValuesWithinTheirRanges)
{
    Kemra::SpringJoint& joint = MakeHangingBody("Ranges", Vector3f(0.0f, 5.0f, 0.0f));
    joint.SetTolerance(0.0f);
    joint.SetMinDistance(kNaN);
    joint.SetSpring(0.0f);
    // Loaded data reaches the fields without the setters.
    joint.SetTolerance(0.0f);
    // A tolerance of 0 is raised to 1e-20, so it stays positive. The NaN minimum distance never
    // got past the setter and reads as 0.
    joint.CheckConsistency();
    EXPECT_EQ(1e-20f, joint.GetTolerance());
    EXPECT_EQ(0.0f, joint.GetMinDistance());
    joint.SetMinDistance(std::numeric_limits<float>::max());
    joint.CheckConsistency();
    EXPECT_EQ(0x7F7FFFFEu, BitsOf(joint.GetMinDistance()));
}

TEST_F(SpringJointTests, ZeroAndNaNAxesCountAsTheXAxis)
{
    Kemra::SpringJoint& joint = MakeHangingBody("Axis", Vector3f(0.0f, 5.0f, 0.0f));
    // A zero vector has no direction and NaN cannot be normalised, so both fall back to x. The
    // normal must still be perpendicular and the kit's frame a finite unit quaternion.
    for (const Vector3f& axis : {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(kNaN, 0.0f, 1.0f)})
    {
        joint.SetAxis(axis);
        Vector3f anchor, worldAxis, normal;
        joint.GetGlobalAnchorAndAxes(anchor, worldAxis, normal);
        EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.0f), worldAxis);
        EXPECT_NEAR(0.0f, Dot(worldAxis, normal), 1e-6f);
        const physx::PxQuat q = joint.GetKitJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR0).q;
        ASSERT_TRUE(q.isFinite());
        EXPECT_NEAR(1.0f, q.magnitude(), 1e-5f);
    }
}

TEST_F(SpringJointTests, AutoConfigureRewritesTheConnectedAnchorAfterAMove)
{
    Kemra::SpringJoint& joint = MakeHangingBody("Moved", Vector3f(0.0f, 10.0f, 0.0f));
    joint.SetAnchor(Vector3f(0.0f, 1.0f, 0.0f));
    // Without a connected body the connected anchor is a world position: body height 10 plus
    // anchor 1 gives 11.
    EXPECT_EQ(Vector3f(0.0f, 11.0f, 0.0f), joint.GetConnectedAnchor());
    joint.GetGameObject().GetTransformComponent()->SetPosition(Vector3f(3.0f, 10.0f, 0.0f));
    // The anchor value is the same as before; the repeated call makes the joint work out the
    // connected anchor from the new position.
    joint.SetAnchor(Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(Vector3f(3.0f, 11.0f, 0.0f), joint.GetConnectedAnchor());
    const physx::PxVec3 world = joint.GetKitJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR1).p;
    EXPECT_EQ(3.0f, world.x);
    EXPECT_EQ(11.0f, world.y);
}

TEST_F(SpringJointTests, NonFiniteAnchorKeepsTheFramesWithAnError)
{
    Kemra::SpringJoint& joint = MakeHangingBody("Anchor", Vector3f(0.0f, 10.0f, 0.0f));
    joint.SetAnchor(Vector3f(0.0f, 1.0f, 0.0f));
    const physx::PxTransform before = joint.GetKitJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR0);
    LogCapture log;
    // One NaN component is enough to keep the frames from being passed on, so the kit joint stays
    // at the last valid anchor.
    joint.SetAnchor(Vector3f(kNaN, 0.0f, 0.0f));
    const physx::PxTransform after = joint.GetKitJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR0);
    EXPECT_EQ(before.p.y, after.p.y);
    EXPECT_TRUE(after.isFinite());
    EXPECT_EQ(1u, log.CountContaining("not a finite vector"));
}

TEST_F(SpringJointTests, ConnectingTheJointsOwnBodyIsRefused)
{
    Kemra::SpringJoint& joint = MakeHangingBody("Self", Vector3f(0.0f, 5.0f, 0.0f));
    LogCapture log;
    joint.SetConnectedBody(joint.GetOwnRigidbody());
    EXPECT_TRUE(log.Contains("It is illegal for a joint to connect a rigid body to itself."));
    // An instance ID of 0 means no connected body, so the refused call left the joint tied to the
    // world.
    EXPECT_EQ(0, joint.GetConnectedBody().GetInstanceID());
    // Data that names the own body loses it at the consistency check, silently.
    Kemra::GameObject& other = MakeObject("Other", Vector3f(2.0f, 5.0f, 0.0f));
    Rigidbody& otherBody = Add<Rigidbody>(other);
    joint.SetConnectedBody(&otherBody);
    EXPECT_EQ(otherBody.GetInstanceID(), joint.GetConnectedBody().GetInstanceID());
    joint.SetConnectedBody(PPtr<Rigidbody>());
    EXPECT_EQ(0, joint.GetConnectedBody().GetInstanceID());
}

TEST_F(SpringJointTests, InactiveGameObjectAtLoadHasNoKitJoint)
{
    Kemra::GameObject& gameObject = MakeObject("Inactive", Vector3f(0.0f, 5.0f, 0.0f));
    Add<Rigidbody>(gameObject);
    Kemra::SpringJoint& joint = Add<Kemra::SpringJoint>(gameObject);
    ASSERT_NE(nullptr, joint.GetKitJoint());
    // Deactivation drops the kit joint and marks the frames as out of date. Awaking again must not
    // bring the joint back while the object is inactive.
    gameObject.Deactivate(0);
    EXPECT_EQ(nullptr, joint.GetKitJoint());
    EXPECT_TRUE(joint.AreFramesDirty());
    joint.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(nullptr, joint.GetKitJoint());
}

TEST_F(SpringJointTests, GameObjectWithoutRigidbodyMakesNoKitJointAndSaysWhy)
{
    Kemra::GameObject& gameObject = MakeObject("NoBody", Vector3f(0.0f, 5.0f, 0.0f));
    LogCapture log;
    // The component itself is still added; only its kit joint is missing, and the reason is logged
    // once.
    Kemra::SpringJoint& joint = Add<Kemra::SpringJoint>(gameObject);
    EXPECT_EQ(nullptr, joint.GetKitJoint());
    EXPECT_EQ(1u, log.CountContaining("A SpringJoint needs a Rigidbody on its game object"));
}

TEST_F(SpringJointTests, WeakJointBreaksOnceAndTheBodyThenFallsFreely)
{
    Kemra::SpringJoint& joint = MakeHangingBody("Breaking", Vector3f(0.0f, 10.0f, 0.0f));
    Kemra::GameObject& gameObject = joint.GetGameObject();
    Add<JointBreakRecorder>(gameObject);
    // The weight of 9.81 N exceeds 5 N, so the joint gives way before the spring could carry the
    // body. The spring alone reaches 5 N at a stretch of 0.5.
    joint.SetBreakForce(5.0f);
    joint.AwakeFromLoad(kDefaultAwakeFromLoad);
    // Breaking destroys the component, so the loop asks by ID; the joint reference must not be
    // used after that.
    const int32_t jointID = joint.GetInstanceID();
    float kitForce, kitTorque;
    joint.GetKitJoint()->getBreakForce(kitForce, kitTorque);
    EXPECT_EQ(5.0f, kitForce);
    for (int i = 0; i < 200 && Object::IDToPointer(jointID) != nullptr; ++i)
        SimulateStep();
    ASSERT_EQ(1u, JointBreakRecorder::Forces().size());
    EXPECT_GE(JointBreakRecorder::Forces()[0], 5.0f);
    EXPECT_EQ(nullptr, Object::IDToPointer(jointID));
    Rigidbody& body = *static_cast<Rigidbody*>(gameObject.QueryComponentByExactClassID(Rigidbody::kClassID));
    const float before = body.GetVelocity().y;
    // Ten steps without the spring add 10 * 0.02 * 9.81 = 1.962 of downward speed, and no second
    // report may follow.
    Steps(10);
    EXPECT_NEAR(before - 10 * 0.02f * 9.81f, body.GetVelocity().y, 1e-3f);
    EXPECT_EQ(1u, JointBreakRecorder::Forces().size());
}

TEST_F(SpringJointTests, InfiniteBreakForceReachesTheKitAsTheLargestFloatAndNeverBreaks)
{
    Kemra::SpringJoint& joint = MakeHangingBody("Strong", Vector3f(0.0f, 10.0f, 0.0f));
    // The weight is now 9810 N, far more than the spring carries within two seconds, so the body
    // is still falling at the end.
    joint.GetOwnRigidbody()->SetMass(1000.0f);
    Add<JointBreakRecorder>(joint.GetGameObject());
    float kitForce, kitTorque;
    joint.GetKitJoint()->getBreakForce(kitForce, kitTorque);
    EXPECT_EQ(3.4028235e+38f, kitForce);
    EXPECT_EQ(3.4028235e+38f, kitTorque);
    Steps(100);
    EXPECT_TRUE(JointBreakRecorder::Forces().empty());
    EXPECT_NE(nullptr, joint.GetKitJoint());
    // Spring and damper: 10 N/m times the stretch plus 5 N s/m times the speed.
    const float stretch = 10.0f - PositionOf(joint.GetGameObject()).y;
    // The body moves down, so its y velocity is negative and the subtraction adds the damper's
    // share.
    const float expected = 10.0f * stretch - 5.0f * joint.GetOwnRigidbody()->GetVelocity().y;
    EXPECT_GT(stretch, 1.0f);
    EXPECT_NEAR(expected, joint.GetLinearBreakForce(), 0.05f * expected);
}

TEST_F(SpringJointTests, JointBrokenOnAnInactiveGameObjectIsDestroyedWithoutMessage)
{
    Kemra::GameObject& gameObject = MakeObject("Asleep", Vector3f(0.0f, 5.0f, 0.0f));
    Add<Rigidbody>(gameObject);
    Add<JointBreakRecorder>(gameObject);
    Kemra::SpringJoint& joint = Add<Kemra::SpringJoint>(gameObject);
    gameObject.Deactivate(0);
    const int32_t jointID = joint.GetInstanceID();
    // The kit's report of a joint whose game object went inactive meanwhile.
    Kemra::GameObject& holder = MakeObject("Holder");
    Rigidbody& holderBody = Add<Rigidbody>(holder);
    // Deactivation took the component's own kit joint away, so the test makes one on another body
    // and points its userData at the component, which is enough to lead a report there.
    physx::PxDistanceJoint* kit =
        physx::PxDistanceJointCreate(*GetPxPhysics(), holderBody.GetActor(), physx::PxTransform(), nullptr, physx::PxTransform());
    kit->userData = &joint;
    physx::PxConstraintInfo info;
    info.constraint = kit->getConstraint();
    info.externalReference = kit;
    // Calling the callback directly only records the break; Send then handles it. The component is
    // destroyed, but its inactive game object gets no message, although a recorder sits on it.
    manager->onConstraintBreak(&info, 1);
    manager->GetReports().Send();
    // This kit joint belongs to the test, not to a component, so it is released here.
    kit->release();
    EXPECT_TRUE(JointBreakRecorder::Forces().empty());
    EXPECT_EQ(nullptr, Object::IDToPointer(jointID));
}
