/*
 * Checks the Rigidbody component against results worked out by hand: motion, mass properties,
 * setters, loading, sleeping and the write-back from physics actor to transform. The scene tests
 * build game objects through the fixture, advance them with SimulateStep in steps of 0.02 s, then
 * compare actor, component and transform. The loading tests go another way: they write a small
 * record in an older layout to bytes, describe it with a type tree and read both into a fresh
 * Rigidbody. Tests driven by animator messages use a derived fixture that also puts a TimeManager
 * in the context and steps it once before a body moves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Physics/PhysicsStep.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Writes the version 1 layout, in which a single freezeRotation flag holds what the component now
// keeps as constraint bits. Field order, names and alignment make up the stored format, so a
// change here alters what the loading tests feed in. Tests overwrite single fields and can still
// recognise the other defaults after loading, such as mass 2 and interpolation 1.
struct Version1Rigidbody
{
    static const char* GetTypeString() { return "Rigidbody"; }
    PPtr<Kemra::GameObject> gameObject;
    float mass = 2.0f, drag = 0.5f, angularDrag = 0.1f;
    bool useGravity = true, isKinematic = false;
    uint8_t interpolate = 1;
    bool freezeRotation = true;
    int collisionDetection = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(mass, "m_Mass");
        transfer.Transfer(drag, "m_Drag");
        transfer.Transfer(angularDrag, "m_AngularDrag");
        transfer.Transfer(useGravity, "m_UseGravity");
        transfer.Transfer(isKinematic, "m_IsKinematic");
        transfer.Transfer(interpolate, "m_Interpolate");
        transfer.Transfer(freezeRotation, "m_FreezeRotation");
        // Four one-byte fields come before this point; the alignment keeps the int after them on
        // its boundary whatever their number.
        transfer.Align();
        transfer.Transfer(collisionDetection, "m_CollisionDetection");
    }
};

// Fifty steps make one second of simulated time; a count of zero or less does nothing.
void Steps(int count)
{
    for (int i = 0; i < count; ++i)
        SimulateStep();
}
}

class RigidbodyTests : public PhysicsSceneTest
{
protected:
    // The position is in world space even when a parent is given. The unit box goes on before the
    // Rigidbody, so the body already has a shape to take its mass properties from when it is
    // added.
    Rigidbody& MakeBody(const char* name, const Vector3f& position, Kemra::GameObject* parent = nullptr)
    {
        Kemra::GameObject& gameObject = MakeObject(name, position, parent);
        AddBox(gameObject, Vector3f(1.0f, 1.0f, 1.0f));
        return Add<Rigidbody>(gameObject);
    }
};

TEST_F(RigidbodyTests, FallingBodyFollowsFreeFallThroughTheStep)
{
    Rigidbody& body = MakeBody("Falling", Vector3f(0.0f, 10.0f, 0.0f));
    // Velocity is updated before position, so step n moves the body by n * 9.81 * 0.02 * 0.02. The
    // sum of 1 to 50 is 1275, which gives a drop of 5.0031 and leaves 4.9969. The exact parabola
    // would leave 5.095, so the tolerance tells the two apart.
    Steps(50);
    // Fifty semi-implicit steps of 0.02 s under 9.81 m/s^2.
    EXPECT_NEAR(4.9969f, PositionOf(body.GetGameObject()).y, 1e-3f);
    EXPECT_NEAR(-9.81f, body.GetVelocity().y, 1e-3f);
}

// The child has an actor of its own in world space, but its transform hangs below the parent's.
// Writing the parent's pose moves the child's transform along, so the child has to be written
// afterwards or it would be off by the parent's motion in that step.
TEST_F(RigidbodyTests, ChildBodyIsWrittenBackAfterItsParent)
{
    Rigidbody& parent = MakeBody("Parent", Vector3f(0.0f, 10.0f, 0.0f));
    Rigidbody& child = MakeBody("Child", Vector3f(3.0f, 12.0f, 0.0f), &parent.GetGameObject());
    child.SetVelocity(Vector3f(1.0f, 0.0f, 0.0f));
    for (int i = 0; i < 20; ++i)
    {
        SimulateStep();
        const physx::PxVec3 actor = child.GetActor()->getGlobalPose().p;
        const Vector3f drawn = PositionOf(child.GetGameObject());
        EXPECT_NEAR(actor.x, drawn.x, 1e-4f);
        EXPECT_NEAR(actor.y, drawn.y, 1e-4f);
    }
    // Twenty steps at 1 unit per second add 0.4 to the starting 3.0, so the child must have moved
    // by itself; the parent does not move along x.
    EXPECT_GT(PositionOf(child.GetGameObject()).x, 3.3f);
}

TEST_F(RigidbodyTests, DragSlowsByTheStepFraction)
{
    Rigidbody& body = MakeBody("Dragged", Vector3f(0.0f, 0.0f, 0.0f));
    body.SetUseGravity(false);
    body.SetDrag(2.0f);
    body.SetVelocity(Vector3f(10.0f, 0.0f, 0.0f));
    // Each step multiplies the velocity by 1 - 2 * 0.02 = 0.96, and 10 * 0.96^10 is 6.6483. The
    // position adds up the already slowed velocities: 0.02 * 10 * (0.96 + ... + 0.96^10) = 1.6088.
    Steps(10);
    EXPECT_NEAR(6.6483f, body.GetVelocity().x, 1e-3f);
    EXPECT_NEAR(1.6088f, PositionOf(body.GetGameObject()).x, 1e-3f);
}

TEST_F(RigidbodyTests, MassPropertiesComeFromTheSimulationShapes)
{
    Kemra::GameObject& boxObject = MakeObject("Box");
    AddBox(boxObject, Vector3f(1.0f, 2.0f, 3.0f));
    Rigidbody& box = Add<Rigidbody>(boxObject);
    // For a solid box of mass 1 the x entry is (2*2 + 3*3) / 12 = 1.083333; y uses 1 and 3, z uses
    // 1 and 2.
    const Vector3f tensor = box.GetInertiaTensor();
    EXPECT_NEAR(1.083333f, tensor.x, 1e-5f);
    EXPECT_NEAR(0.833333f, tensor.y, 1e-5f);
    EXPECT_NEAR(0.416667f, tensor.z, 1e-5f);

    Kemra::GameObject& sphereObject = MakeObject("Sphere", Vector3f(10.0f, 0.0f, 0.0f));
    AddSphere(sphereObject, 0.5f);
    Rigidbody& sphere = Add<Rigidbody>(sphereObject);
    // A solid sphere gives 2/5 * m * r^2 = 0.4 * 0.25 = 0.1 about each axis.
    EXPECT_NEAR(0.1f, sphere.GetInertiaTensor().x, 1e-5f);
    EXPECT_NEAR(0.1f, sphere.GetInertiaTensor().z, 1e-5f);

    Kemra::GameObject& pair = MakeObject("Pair", Vector3f(20.0f, 0.0f, 0.0f));
    AddBox(pair, Vector3f(1.0f, 1.0f, 1.0f));
    Rigidbody& pairBody = Add<Rigidbody>(pair);
    Kemra::GameObject& satellite = MakeObject("Satellite", Vector3f(22.0f, 0.0f, 0.0f), &pair);
    AddSphere(satellite, 0.5f);
    // Shapes weigh in by volume: the box has 1 and the sphere 0.5236, two units away. The centre
    // is 0.5236 * 2 / 1.5236 = 0.68732 in the body's own space. The sphere was added after the
    // body, so attaching a child collider must refresh the mass properties.
    EXPECT_NEAR(0.68732f, pairBody.GetCenterOfMass().x, 1e-4f);
    EXPECT_NEAR(0.0f, pairBody.GetCenterOfMass().y, 1e-5f);

    // A trigger child takes no part.
    Kemra::GameObject& sensor = MakeObject("Sensor", Vector3f(25.0f, 0.0f, 0.0f), &pair);
    // The box joins as an ordinary shape and becomes a trigger only afterwards, so the centre must
    // also be right after that switch.
    AddBox(sensor, Vector3f(1.0f, 1.0f, 1.0f)).SetIsTrigger(true);
    EXPECT_NEAR(0.68732f, pairBody.GetCenterOfMass().x, 1e-4f);
}

TEST_F(RigidbodyTests, OnlyTriggersGiveAZeroCentreAndAUnitTensor)
{
    Kemra::GameObject& gameObject = MakeObject("Triggers");
    // The offset of 2 along x would show up in the centre of mass if the trigger were counted.
    AddBox(gameObject, Vector3f(1.0f, 2.0f, 3.0f), Vector3f(2.0f, 0.0f, 0.0f)).SetIsTrigger(true);
    Rigidbody& body = Add<Rigidbody>(gameObject);
    body.SetMass(3.0f);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), body.GetCenterOfMass());
    // The unit tensor is a fixed fallback and does not scale with the mass of 3 set above.
    EXPECT_EQ(Vector3f(1.0f, 1.0f, 1.0f), body.GetInertiaTensor());
    EXPECT_FLOAT_EQ(3.0f, body.GetMass());
}

TEST_F(RigidbodyTests, MassIsClampedAndNonFiniteSettingsAreRefused)
{
    Rigidbody& body = MakeBody("Body", Vector3f(0.0f, 0.0f, 0.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Finite masses are pulled into the range 1e-7 to 1e9 instead of being refused: 0 becomes 1e-7
    // and 2e9 becomes 1e9.
    body.SetMass(0.0f);
    EXPECT_FLOAT_EQ(1e-7f, body.GetStoredMass());
    body.SetMass(2e9f);
    EXPECT_FLOAT_EQ(1e9f, body.GetStoredMass());
    // These known values must survive the refused calls below. Infinity is refused like NaN here,
    // not clamped to the upper limit.
    body.SetMass(2.0f);
    body.SetDrag(0.5f);
    body.SetAngularDrag(0.25f);
    struct Case
    {
        float value;
        // Picks the setter: 0 is mass, 1 is drag and anything else is angular drag.
        int setter;
    } cases[] = {{nan, 0}, {inf, 0}, {nan, 1}, {-inf, 1}, {nan, 2}, {inf, 2}};
    for (const Case& c : cases)
    {
        // A fresh capture for each case makes the count of one apply to a single call.
        LogCapture log;
        if (c.setter == 0)
            body.SetMass(c.value);
        else if (c.setter == 1)
            body.SetDrag(c.value);
        else
            body.SetAngularDrag(c.value);
        EXPECT_EQ(1u, log.Count()) << c.setter;
    }
    EXPECT_FLOAT_EQ(2.0f, body.GetMass());
    EXPECT_FLOAT_EQ(0.5f, body.GetDrag());
    EXPECT_FLOAT_EQ(0.25f, body.GetAngularDrag());
}

TEST_F(RigidbodyTests, CheckConsistencyRepairsLoadedValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float mass, drag, angularDrag;
        float wantMass, wantDrag, wantAngularDrag;
    } cases[] = {
        {nan, nan, nan, 1.0f, 0.0f, 0.05f},
        {std::numeric_limits<float>::infinity(), -1.0f, -2.0f, 1.0f, 0.0f, 0.05f},
        {1e-9f, 0.5f, 0.5f, 1e-7f, 0.5f, 0.5f},
        {4.0f, 1.0f, 0.0f, 4.0f, 1.0f, 0.0f},
    };
    // The values pass through bytes because the setters would clamp or refuse them. Non-finite
    // values and negative drags fall back to mass 1, drag 0 and angular drag 0.05. A finite mass
    // that is too small is only raised, from 1e-9 to 1e-7, and the last row is valid and stays as
    // it is.
    for (const Case& c : cases)
    {
        Version1Rigidbody stored;
        stored.mass = c.mass;
        stored.drag = c.drag;
        stored.angularDrag = c.angularDrag;
        TypeTree tree;
        GenerateRecordTree(stored, tree);
        // This body belongs to no game object, so the test has to delete it itself.
        Rigidbody* body = NewObject<Rigidbody>();
        ReadObjectWithTypeTree(tree, WriteBytes(stored), *body);
        body->CheckConsistency();
        EXPECT_FLOAT_EQ(c.wantMass, body->GetStoredMass());
        EXPECT_FLOAT_EQ(c.wantDrag, body->GetDrag());
        EXPECT_FLOAT_EQ(c.wantAngularDrag, body->GetAngularDrag());
        DeleteObject(body);
    }
}

TEST_F(RigidbodyTests, Version1FreezeRotationLoadsAsRotationLocks)
{
    for (bool freeze : {true, false})
    {
        Version1Rigidbody stored;
        stored.freezeRotation = freeze;
        TypeTree tree;
        GenerateRecordTree(stored, tree);
        Rigidbody* body = NewObject<Rigidbody>();
        ReadObjectWithTypeTree(tree, WriteBytes(stored), *body);
        // 0x70 is the three rotation bits 0x10, 0x20 and 0x40 together. The old flag knows all or
        // nothing, so no other value can come from it.
        EXPECT_EQ(freeze ? 0x70 : 0, body->GetConstraints());
        EXPECT_FLOAT_EQ(2.0f, body->GetStoredMass());
        EXPECT_EQ(1, body->GetInterpolation());
        DeleteObject(body);
    }
}

TEST_F(RigidbodyTests, StreamedAndTypeTreeRoundTrips)
{
    Rigidbody& body = MakeBody("Stored", Vector3f(0.0f, 0.0f, 0.0f));
    body.SetMass(3.0f);
    body.SetConstraints(0x24);
    body.SetInterpolation(2);
    body.SetCollisionDetectionMode(1);
    const std::vector<uint8_t> bytes = WriteObjectBytes(body);
    // Owner, three floats, three bytes and their padding, two ints.
    EXPECT_EQ(sizeof(int32_t) + sizeof(int64_t) + 12u + 4u + 8u, bytes.size());
    Rigidbody* copy = NewObject<Rigidbody>();
    // The streamed reader gets nothing but the bytes, so reading and writing must agree on the
    // order of the fields. Comparing the rewritten bytes covers the whole stored state at once.
    ReadObjectBytes<StreamedReader>(*copy, bytes);
    EXPECT_EQ(bytes, WriteObjectBytes(*copy));
    TypeTree tree;
    GenerateTypeTree(body, tree, 0);
    Rigidbody* again = NewObject<Rigidbody>();
    // Here the fields are found through the generated tree instead, and the result must be the
    // same bytes.
    ReadObjectWithTypeTree(tree, bytes, *again);
    EXPECT_EQ(0x24, again->GetConstraints());
    EXPECT_EQ(bytes, WriteObjectBytes(*again));
    DeleteObject(copy);
    DeleteObject(again);
}

TEST_F(RigidbodyTests, EdgeCasesOfTheSetters)
{
    Rigidbody& body = MakeBody("Edges", Vector3f(0.0f, 0.0f, 0.0f));
    struct RotationCase
    {
        Quaternionf rotation;
        bool accepted;
    } rotations[] = {
        {Quaternionf(0.0f, 0.0f, 0.0f, 2.0f), false},
        {Quaternionf(0.0f, 0.0f, 0.0f, 1.005f), true},
        {Quaternionf(0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f), false},
        {Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f), true},
    };
    // The length may be slightly off: 1.005 passes while 2 does not. NaN in one component is
    // enough to be refused, and a refusal logs the message once.
    for (const RotationCase& c : rotations)
    {
        LogCapture log;
        body.SetRotation(c.rotation);
        EXPECT_EQ(c.accepted ? 0u : 1u, log.CountContaining("Rotation quaternions must be unit length.")) << c.rotation.w;
    }
    {
        LogCapture log;
        const Vector3f before = body.GetInertiaTensor();
        body.SetInertiaTensor(Vector3f(1.0f, 0.0f, 1.0f));
        EXPECT_EQ(1u, log.CountContaining("Inertia tensor must be larger then zero in all coordinates."));
        // A zero on one axis refuses the whole vector and the old tensor stays, yet the body no
        // longer counts its tensor as implicit.
        EXPECT_FALSE(body.GetImplicitTensor());
        EXPECT_EQ(before, body.GetInertiaTensor());
    }
    // Constraints: the same twice does nothing, adding a lock does not wake,
    // clearing one does.
    body.SetUseGravity(false);
    body.SetVelocity(Vector3f(0.0f, 0.0f, 0.0f));
    // Sixty steps are 1.2 s at rest, enough for the body to fall asleep; the constraint checks
    // below mean something only from that state.
    Steps(60);
    ASSERT_TRUE(body.IsSleeping()) << "a body without gravity and at rest sleeps";
    body.SetConstraints(0x02);
    EXPECT_TRUE(body.IsSleeping());
    body.SetConstraints(0x02);
    EXPECT_TRUE(body.IsSleeping());
    body.SetConstraints(0);
    EXPECT_FALSE(body.IsSleeping());
    // Kinematic twice: only the field.
    body.SetIsKinematic(true);
    EXPECT_TRUE(body.GetActor()->isKinematic());
    body.SetIsKinematic(true);
    EXPECT_TRUE(body.GetIsKinematic());
}

TEST_F(RigidbodyTests, DeepHierarchiesUseTheLastDepthList)
{
    Kemra::GameObject* parent = nullptr;
    // Makes 64 nested objects, of which only the deepest gets a body. The depth therefore follows
    // from the transforms, not from the number of bodies above.
    for (int depth = 0; depth <= 63; ++depth)
        parent = &MakeObject("Level", Vector3f(0.0f, 0.0f, 0.0f), parent);
    LogCapture log;
    Rigidbody& body = Add<Rigidbody>(*parent);
    EXPECT_EQ(1u, log.CountContaining("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange"));
    // A body beyond the sortable depth is still listed, in the last list, so it keeps being
    // written back; only the order within that list is not settled.
    EXPECT_FALSE(manager->GetDepthList(PhysicsManager::kDepthListCount - 1).empty());
    EXPECT_TRUE(body.GetDepthListNode().IsInList());
}

TEST_F(RigidbodyTests, ForceModesConvertForTheKit)
{
    // The factor equals the 2.0f passed in for modes 2 and 5 and stays 1 for the others. Modes 3,
    // 4 and 6 give the same result as mode 0.
    struct Case
    {
        int engineMode, kitMode;
        float factor;
    } cases[] = {{0, 0, 1.0f}, {1, 1, 1.0f}, {2, 1, 2.0f}, {3, 0, 1.0f}, {4, 0, 1.0f}, {5, 0, 2.0f}, {6, 0, 1.0f}};
    for (const Case& c : cases)
    {
        // Neither start value occurs in the table, so an output that is left unwritten fails the
        // check.
        int kitMode = -1;
        float factor = 0.0f;
        ConvertForceMode(c.engineMode, 2.0f, kitMode, factor);
        EXPECT_EQ(c.kitMode, kitMode) << c.engineMode;
        EXPECT_FLOAT_EQ(c.factor, factor) << c.engineMode;
    }
}

TEST_F(RigidbodyTests, PositionLockKeepsTheAxis)
{
    Rigidbody& body = MakeBody("Locked", Vector3f(0.0f, 5.0f, 0.0f));
    // The lock is set before the velocity, so the 3 units per second along y have to be dropped,
    // and gravity must not bring any back. The free x axis still covers 10 * 0.02 = 0.2.
    body.SetConstraints(0x04);
    body.SetVelocity(Vector3f(1.0f, 3.0f, 0.0f));
    Steps(10);
    EXPECT_NEAR(5.0f, PositionOf(body.GetGameObject()).y, 1e-4f);
    EXPECT_FLOAT_EQ(0.0f, body.GetVelocity().y);
    EXPECT_NEAR(0.2f, PositionOf(body.GetGameObject()).x, 1e-3f);
}

TEST_F(RigidbodyTests, RotationLocksStopASpinSetOnTheActor)
{
    Rigidbody& body = MakeBody("Spinner", Vector3f(0.0f, 5.0f, 0.0f));
    body.SetUseGravity(false);
    // Setting the spin on the actor goes round the component, so the lock must stop motion that is
    // already there.
    body.GetActor()->setAngularVelocity(physx::PxVec3(1.0f, 2.0f, 3.0f), true);
    body.SetConstraints(0x30);
    SimulateStep();
    const physx::PxVec3 spin = body.GetActor()->getAngularVelocity();
    EXPECT_NEAR(0.0f, spin.x, 1e-5f);
    EXPECT_NEAR(0.0f, spin.y, 1e-5f);
    EXPECT_NEAR(3.0f * (1.0f - 0.02f * 0.05f), spin.z, 1e-4f) << "the free axis keeps its spin, less the angular drag";
    // Rotation locks are visible in the tensor: the two locked axes read as zero and the free one
    // keeps its inertia.
    EXPECT_FLOAT_EQ(0.0f, body.GetInertiaTensor().x);
    EXPECT_FLOAT_EQ(0.0f, body.GetInertiaTensor().y);
    EXPECT_GT(body.GetInertiaTensor().z, 0.0f);
}

TEST_F(RigidbodyTests, TheWriteBackTellsEveryListenerBesidesThePhysicsOnes)
{
    // A body whose game object has a listener of its own; a body without one
    // whose child has one; a plain body.
    Rigidbody& heard = MakeBody("Heard", Vector3f(0.0f, 10.0f, 0.0f));
    TransformChangeRecorder& own = Add<TransformChangeRecorder>(heard.GetGameObject());
    Rigidbody& parent = MakeBody("Parent", Vector3f(5.0f, 10.0f, 0.0f));
    Kemra::GameObject& child = MakeObject("Child", Vector3f(5.0f, 12.0f, 0.0f), &parent.GetGameObject());
    TransformChangeRecorder& below = Add<TransformChangeRecorder>(child);
    Rigidbody& plain = MakeBody("Plain", Vector3f(10.0f, 10.0f, 0.0f));
    Transform& plainTransform = *plain.GetGameObject().GetTransformComponent();
    Transform& parentTransform = *parent.GetGameObject().GetTransformComponent();
    for (int i = 1; i <= 3; ++i)
    {
        // Clearing both flags in each pass makes sure that a set flag comes from this very step.
        plainTransform.SetHasChanged(false);
        parentTransform.SetHasChanged(false);
        SimulateStep();
        // The count must equal the number of steps: a lower one means a missed notice, a higher
        // one a body reported twice in a step.
        EXPECT_EQ(i, own.changes);
        EXPECT_EQ(i, below.changes);
        EXPECT_TRUE(plainTransform.GetHasChanged());
        EXPECT_TRUE(parentTransform.GetHasChanged());
        for (Rigidbody* body : {&heard, &parent, &plain})
            EXPECT_NEAR(body->GetActor()->getGlobalPose().p.y, PositionOf(body->GetGameObject()).y, 1e-5f);
        // The child has no body, so it is carried by its parent's transform and keeps its offset
        // of 2.
        EXPECT_NEAR(PositionOf(parent.GetGameObject()).y + 2.0f, PositionOf(child).y, 1e-4f);
    }
    EXPECT_LT(PositionOf(plain.GetGameObject()).y, 10.0f);
}

TEST_F(RigidbodyTests, KinematicBodyFollowsItsTransform)
{
    Rigidbody& body = MakeBody("Kinematic", Vector3f(0.0f, 2.0f, 0.0f));
    body.SetIsKinematic(true);
    Transform& transform = *body.GetGameObject().GetTransformComponent();
    transform.SetPosition(Vector3f(1.0f, 2.0f, 0.0f));
    // Moving the transform marks it as the leading side, so the next step takes the pose over to
    // the actor instead of writing the old actor pose back.
    EXPECT_NE(0u, body.GetSyncFlags() & Rigidbody::kTransformLeads);
    SimulateStep();
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 0.0f), PositionOf(body.GetGameObject()));
    EXPECT_NEAR(1.0f, body.GetPosition().x, 1e-5f);
    // A target is reached in one step, the solver seeing the motion.
    body.SetPosition(Vector3f(1.0f, 2.0f, 0.0f));
    body.MovePositionKinematic(Vector3f(1.5f, 2.0f, 0.0f));
    physx::PxTransform target;
    // The move is only a pending target until the step runs. Covering 0.5 units in 0.02 s then
    // gives the velocity of 25 checked below.
    EXPECT_TRUE(body.GetActor()->getKinematicTarget(target));
    SimulateStep();
    EXPECT_NEAR(1.5f, body.GetPosition().x, 1e-5f);
    EXPECT_NEAR(25.0f, body.GetVelocity().x, 1e-3f);
    EXPECT_NEAR(1.5f, PositionOf(body.GetGameObject()).x, 1e-5f);
}

TEST_F(RigidbodyTests, RestingBoxSleepsAndIsLeftAlone)
{
    Kemra::GameObject& ground = MakeObject("Ground", Vector3f(0.0f, -0.5f, 0.0f));
    AddBox(ground, Vector3f(10.0f, 1.0f, 10.0f));
    // The ground's top face lies at -0.5 + 0.5 = 0, so the unit box starts in exact contact and
    // has no drop to recover from.
    Rigidbody& body = MakeBody("Resting", Vector3f(0.0f, 0.5f, 0.0f));
    body.SetInterpolation(1);
    int steps = 0;
    while (!body.IsSleeping() && steps < 50)
    {
        SimulateStep();
        ++steps;
    }
    EXPECT_TRUE(body.IsSleeping());
    EXPECT_LE(steps, 50);
    const Vector3f rested = PositionOf(body.GetGameObject());
    // With interpolation on, these passes may move transforms. For a sleeping body the position
    // must come out equal, not merely near.
    RestoreRigidbodyPoses();
    InterpolateRigidbodies();
    SimulateStep();
    EXPECT_TRUE(body.IsSleeping());
    EXPECT_EQ(rested, PositionOf(body.GetGameObject()));
}

class AnimatorMoveTests : public RigidbodyTests
{
protected:
    void SetUp() override
    {
        m_Time = NewObject<TimeManager>();
        m_Time->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetManagerInContext(kTimeManager, m_Time);
        // After the reset and one fixed step the delta time is the fixed one of 0.02 s, hence the
        // inverse of 50.
        m_Time->ResetTime(true);
        m_Time->StepFixedTime();
        ASSERT_FLOAT_EQ(50.0f, m_Time->GetInvDeltaTime());
    }
    void TearDown() override
    {
        // The scene goes first, while the manager is still in the context. The context entry is
        // cleared before the manager is deleted, so it never points to a dead object.
        RigidbodyTests::TearDown();
        SetManagerInContext(kTimeManager, nullptr);
        DeleteObject(m_Time);
    }
    // Plays the animator's part: each step sends one root motion record and then simulates. Only
    // the gravity weight varies between callers.
    void Move(Rigidbody& body, float weight, int steps)
    {
        for (int i = 0; i < steps; ++i)
        {
            // A delta of 0.02 per step of 0.02 s is a speed of 1 unit per second.
            AnimatorMoveRecord record{Vector3f(0.02f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), weight, 0};
            MessageData data;
            data.type = MessageIdentifier::kAnimatorMoveParameter;
            // The message carries the address of a local record, so it must be handled before
            // SendMessage returns; the handled count shows that it was, exactly once.
            data.data = reinterpret_cast<intptr_t>(&record);
            body.GetGameObject().SendMessage(kAnimatorMoveBuiltin, data);
            EXPECT_EQ(1, record.handled);
            SimulateStep();
        }
    }
    TimeManager* m_Time = nullptr;
};

TEST_F(AnimatorMoveTests, RootMotionCancelsGravityForAnyMass)
{
    Rigidbody& body = MakeBody("Walker", Vector3f(0.0f, 3.0f, 0.0f));
    body.SetMass(2.0f);
    // With weight 0 the height must hold for ten steps while x gains 10 * 0.02. The mass of 2
    // would reveal a compensation that is right only for mass 1.
    Move(body, 0.0f, 10);
    EXPECT_NEAR(0.2f, PositionOf(body.GetGameObject()).x, 1e-4f);
    EXPECT_NEAR(3.0f, PositionOf(body.GetGameObject()).y, 1e-4f);
}

TEST_F(AnimatorMoveTests, FullGravityWeightFallsAsBefore)
{
    Rigidbody& body = MakeBody("Faller", Vector3f(0.0f, 10.0f, 0.0f));
    body.SetMass(2.0f);
    // With weight 1 the drop is that of plain free fall, 5.0031 after 50 steps, while root motion
    // adds 50 * 0.02 = 1 along x.
    Move(body, 1.0f, 50);
    EXPECT_NEAR(4.9969f, PositionOf(body.GetGameObject()).y, 2e-3f);
    EXPECT_NEAR(1.0f, PositionOf(body.GetGameObject()).x, 1e-3f);
}

TEST_F(AnimatorMoveTests, KinematicBodyMovesByTheDelta)
{
    Rigidbody& body = MakeBody("Puppet", Vector3f(0.0f, 1.0f, 0.0f));
    body.SetIsKinematic(true);
    // Five deltas of 0.02 make 0.1, and a kinematic body does not fall.
    Move(body, 0.0f, 5);
    EXPECT_NEAR(0.1f, body.GetPosition().x, 1e-5f);
    EXPECT_NEAR(1.0f, body.GetPosition().y, 1e-5f);
}

TEST_F(RigidbodyTests, ColliderMovesToTheNextBodyWhenItsBodyGoes)
{
    Rigidbody& parent = MakeBody("Outer", Vector3f(0.0f, 0.0f, 0.0f));
    Kemra::GameObject& inner = MakeObject("Inner", Vector3f(0.0f, 2.0f, 0.0f), &parent.GetGameObject());
    BoxCollider& box = AddBox(inner, Vector3f(1.0f, 1.0f, 1.0f));
    Rigidbody& innerBody = Add<Rigidbody>(inner);
    // Adding the inner body takes the box over from the outer one, because the nearest body
    // upwards owns a collider.
    EXPECT_EQ(&innerBody, box.GetRigidbody());
    // From here on innerBody refers to a destroyed object and must not be used.
    DestroyObjectImmediate(&innerBody, false);
    EXPECT_EQ(&parent, box.GetRigidbody());
    EXPECT_EQ(&parent, FindAttachedRigidbody(box, nullptr));
    // The second argument names a body to pass over; without the outer one no body is left above
    // the box.
    EXPECT_EQ(nullptr, FindAttachedRigidbody(box, &parent));
}
