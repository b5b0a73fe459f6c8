/*
 * These tests put box and sphere colliders on game objects under a live physics manager, then read
 * the kit shape or the serialized bytes back and compare them with hand-worked values. Make builds
 * an object at a given pose and scale, adds the collider so that its shape exists on return, and
 * lists the object for TearDown. Colliders made without a game object are never listed, so the
 * test that makes one must delete it. Expected values assume the defaults Reset gives: a unit box
 * and a sphere of radius 0.5.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Physics/PhysicsFilterShader.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The version 1 record of a box collider, which stores half extents where the current class holds
// a full size. The field order, the names and the version number together form the layout that the
// type tree records, so changing any of them changes what the loading test feeds in.
struct Version1BoxCollider
{
    static const char* GetTypeString() { return "BoxCollider"; }
    PPtr<Kemra::GameObject> gameObject;
    PPtr<PhysicMaterial> material;
    bool isTrigger = false, enabled = true;
    Vector3f extents{0.5f, 0.5f, 0.5f};
    Vector3f center{0.0f, 1.0f, 0.0f};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(isTrigger, "m_IsTrigger");
        transfer.Transfer(enabled, "m_Enabled");
        // The two bools take one byte each, so two bytes of padding bring the vectors back to a
        // four-byte boundary.
        transfer.Align();
        transfer.Transfer(extents, "m_Extents");
        transfer.Transfer(center, "m_Center");
    }
};
}

class ColliderTests : public testing::Test
{
protected:
    // gtest calls this before it destroys the fixture, so the manager member is still alive while
    // the objects and their shapes go away.
    void TearDown() override
    {
        for (Kemra::GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject, false);
    }
    // Position and scale are set before the collider is added, so the first shape is already built
    // from them. No Rigidbody is added, which leaves the collider on a static actor.
    template<class T>
    T& Make(const char* name, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f), const Vector3f& scale = Vector3f(1.0f, 1.0f, 1.0f))
    {
        Kemra::GameObject* gameObject = CreateGameObject(name, "Transform");
        m_Made.push_back(gameObject);
        Transform& transform = *gameObject->GetTransformComponent();
        transform.SetPosition(position);
        transform.SetLocalScale(scale);
        T* collider = static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // The defaults have to be in place before the awake, because the shape is built there and
        // tests read it straight away.
        collider->Reset();
        gameObject->AddComponentAndAwake(collider);
        return *collider;
    }
    // The expectation fails if the shape holds another kind of geometry; the function still
    // returns, so a wrong type shows up as a failure here as well as in the caller's numbers.
    physx::PxVec3 HalfExtents(const Collider& collider)
    {
        physx::PxBoxGeometry box;
        EXPECT_TRUE(ShapeOf(collider).getBoxGeometry(box));
        return box.halfExtents;
    }
    float Radius(const Collider& collider)
    {
        physx::PxSphereGeometry sphere;
        EXPECT_TRUE(ShapeOf(collider).getSphereGeometry(sphere));
        return sphere.radius;
    }

    ScopedPhysicsManager manager;
    std::vector<Kemra::GameObject*> m_Made;
};

TEST_F(ColliderTests, BoxHalfExtentsComeFromSizeAndScale)
{
    BoxCollider& box = Make<BoxCollider>("Box");
    // A box geometry needs positive half extents, so a zero width is raised to the
    // single-precision epsilon, 1.1920929e-07. The other axes are plain halves: 2 gives 1 and 3
    // gives 1.5.
    box.SetSize(Vector3f(0.0f, 2.0f, 3.0f));
    const physx::PxVec3 half = HalfExtents(box);
    EXPECT_EQ(1.1920929e-07f, half.x);
    EXPECT_EQ(1.0f, half.y);
    EXPECT_EQ(1.5f, half.z);

    // Each half extent is size times the scale's magnitude, halved. With the unit default size, a
    // scale of -3 gives 1 * 3 / 2 = 1.5, so mirroring never yields a negative extent.
    BoxCollider& scaled = Make<BoxCollider>("Scaled", Vector3f(0, 0, 0), Vector3f(2.0f, -3.0f, 0.5f));
    const physx::PxVec3 scaledHalf = HalfExtents(scaled);
    EXPECT_EQ(1.0f, scaledHalf.x);
    EXPECT_EQ(1.5f, scaledHalf.y);
    EXPECT_EQ(0.25f, scaledHalf.z);
    // The transform's scale reaches the kit shape.
    scaled.GetGameObject().GetTransformComponent()->SetLocalScale(Vector3f(4.0f, 4.0f, 4.0f));
    // The scale was written after the shape existed, so this reads an updated geometry: 1 * 4 / 2
    // = 2.
    EXPECT_EQ(2.0f, HalfExtents(scaled).x);
}

TEST_F(ColliderTests, Version1ExtentsLoadAsTwiceTheSize)
{
    Version1BoxCollider stored;
    TypeTree tree;
    GenerateRecordTree(stored, tree);
    // This box belongs to no game object, so it is outside m_Made and is deleted at the end of the
    // test.
    BoxCollider* box = NewObject<BoxCollider>();
    // The tree describes the old layout, so the loader can tell the stored version from the
    // current one and convert.
    ReadObjectWithTypeTree(tree, WriteBytes(stored), *box);
    // Stored extents of 0.5 become a size of 1 on each axis, while the centre is taken over
    // unchanged.
    EXPECT_EQ(Vector3f(1.0f, 1.0f, 1.0f), box->GetSize());
    EXPECT_EQ(Vector3f(0.0f, 1.0f, 0.0f), box->GetCenter());
    DeleteObject(box);
}

// Comparing the bytes written before and after a load covers every serialized field without naming
// them. The final size check adds up as two references of 12 bytes, 4 bytes for the padded bools,
// and two vectors of 12 bytes: 24 + 4 + 24 = 52.
TEST_F(ColliderTests, StreamedAndTypeTreeRoundTrips)
{
    BoxCollider& box = Make<BoxCollider>("Box");
    box.SetSize(Vector3f(1.0f, 2.0f, 3.0f));
    box.SetCenter(Vector3f(0.5f, 0.0f, 0.0f));
    box.SetIsTrigger(true);
    SphereCollider& sphere = Make<SphereCollider>("Sphere");
    sphere.SetRadius(2.5f);
    for (Collider* collider : {static_cast<Collider*>(&box), static_cast<Collider*>(&sphere)})
    {
        // These bytes are the reference for both ways of loading: the streamed reader, which
        // relies on the current layout, and the type tree reader, which follows a described one.
        const std::vector<uint8_t> bytes = WriteObjectBytes(*collider);
        Collider* copy = static_cast<Collider*>(CreateObjectFromClassID(collider->GetClassID(), 0, kMemBaseObject, kCreateObjectDefault));
        ReadObjectBytes<StreamedReader>(*copy, bytes);
        EXPECT_EQ(bytes, WriteObjectBytes(*copy));
        TypeTree tree;
        GenerateTypeTree(*collider, tree, 0);
        Collider* again = static_cast<Collider*>(CreateObjectFromClassID(collider->GetClassID(), 0, kMemBaseObject, kCreateObjectDefault));
        ReadObjectWithTypeTree(tree, bytes, *again);
        EXPECT_EQ(bytes, WriteObjectBytes(*again));
        DeleteObject(copy);
        DeleteObject(again);
    }
    // The owner and material references, two bools and their padding, size, centre.
    EXPECT_EQ(52u, WriteObjectBytes(box).size());
}

TEST_F(ColliderTests, SphereRadiusIsScaledByTheLargestAxis)
{
    // A sphere can't be stretched, so one factor serves all axes: the largest magnitude among 2, 3
    // and 4. The default radius gives 0.5 * 4 = 2.
    SphereCollider& sphere = Make<SphereCollider>("Sphere", Vector3f(0, 0, 0), Vector3f(2.0f, 3.0f, -4.0f));
    EXPECT_EQ(2.0f, Radius(sphere));
    // A zero radius is raised to a small positive floor, since a sphere geometry needs a radius
    // above zero.
    sphere.SetRadius(0.0f);
    EXPECT_EQ(1e-5f, Radius(sphere));
    // The sign is dropped here too: 0.25 * 4 = 1.
    sphere.SetRadius(-0.25f);
    EXPECT_EQ(1.0f, Radius(sphere));
}

TEST_F(ColliderTests, ShapeFlagsOfTriggersAndSolids)
{
    BoxCollider& solid = Make<BoxCollider>("Solid");
    // In binary the solid's flags are 1011 and the trigger's below are 1110. The bits 2 and 8 are
    // shared, while bit 1 gives way to bit 4, because the kit doesn't let one shape be both
    // simulated and a trigger. Switching back must restore the first set exactly.
    EXPECT_EQ(11u, ShapeOf(solid).getFlags());
    BoxCollider& trigger = Make<BoxCollider>("Trigger");
    trigger.SetIsTrigger(true);
    EXPECT_EQ(14u, ShapeOf(trigger).getFlags());
    trigger.SetIsTrigger(false);
    EXPECT_EQ(11u, ShapeOf(trigger).getFlags());
}

TEST_F(ColliderTests, FilterDataCarriesLayerReportsAndTheCollider)
{
    BoxCollider& box = Make<BoxCollider>("Receiver");
    Kemra::GameObject& gameObject = box.GetGameObject();
    gameObject.SetLayer(5);
    // This is a copy of the filter data, so later changes to the object have to be read from the
    // shape again.
    const physx::PxFilterData plain = ShapeOf(box).getSimulationFilterData();
    EXPECT_EQ(5u, plain.word0);
    EXPECT_EQ(kFilterStatic, plain.word2);
    EXPECT_EQ(&box, GetFilterCollider(plain));
    EXPECT_EQ(&box, GetFilterCollider(ShapeOf(box).getQueryFilterData()));
    // The query data names the same collider but carries no static or dynamic kind in word2.
    EXPECT_EQ(0u, ShapeOf(box).getQueryFilterData().word2);

    StayReceiver* stay = NewObject<StayReceiver>();
    gameObject.AddComponentAndAwake(stay);
    // Adding a receiver rewrites the filter data of a shape that already exists: report bits join
    // the layer, which sits in the low bits of word0.
    EXPECT_EQ(0x21C00u | 5u, ShapeOf(box).getSimulationFilterData().word0);
    gameObject.SetLayer(7);
    EXPECT_EQ(0x21C00u | 7u, ShapeOf(box).getSimulationFilterData().word0);
    EXPECT_EQ(0x21C00u | 7u, ShapeOf(box).getQueryFilterData().word0);
    EXPECT_EQ(&box, GetFilterCollider(ShapeOf(box).getSimulationFilterData()));

    BoxCollider& enter = Make<BoxCollider>("Enter");
    enter.GetGameObject().AddComponentAndAwake(NewObject<EnterReceiver>());
    // On layer 0 word0 shows the report bits alone. Against the stay receiver's 0x21C00 the
    // difference is 0x800, the bit that asks for stay reports.
    EXPECT_EQ(0x21400u, ShapeOf(enter).getSimulationFilterData().word0);
}

TEST_F(ColliderTests, BoundsOfATurnedBox)
{
    BoxCollider& box = Make<BoxCollider>("Turned", Vector3f(5.0f, 0.0f, 0.0f));
    box.SetSize(Vector3f(1.0f, 2.0f, 3.0f));
    const float s = std::sqrt(0.5f);
    // This is a quarter turn about y, so the x and z half extents trade places: (0.5, 1, 1.5)
    // becomes (1.5, 1, 0.5). The root is rounded, hence the tolerances.
    box.GetGameObject().GetTransformComponent()->SetRotation(Quaternionf(0.0f, s, 0.0f, s));
    const AABB bounds = box.GetBounds();
    EXPECT_NEAR(5.0f, bounds.m_Center.x, 1e-5f);
    EXPECT_NEAR(1.5f, bounds.m_Extent.x, 1e-5f);
    EXPECT_NEAR(1.0f, bounds.m_Extent.y, 1e-5f);
    EXPECT_NEAR(0.5f, bounds.m_Extent.z, 1e-5f);

    // A disabled collider gives up its shape, and its bounds shrink to a point at the transform's
    // position.
    box.SetEnabled(false);
    EXPECT_EQ(nullptr, box.GetShape());
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), box.GetBounds().m_Extent);
    EXPECT_EQ(5.0f, box.GetBounds().m_Center.x);
    box.SetEnabled(true);
    EXPECT_NE(nullptr, box.GetShape());
}

TEST_F(ColliderTests, AStaticSphereFollowsItsTransform)
{
    SphereCollider& sphere = Make<SphereCollider>("Sphere", Vector3f(1.0f, 2.0f, 3.0f));
    // The centre offset goes into the actor's pose, so y is 2 + 1 = 3.
    sphere.SetCenter(Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(3.0f, ShapeOf(sphere).getActor()->getGlobalPose().p.y);
    // The write moves the static actor at once, with no simulation step between: y becomes 0 + 1 =
    // 1.
    sphere.GetGameObject().GetTransformComponent()->SetPosition(Vector3f(-4.0f, 0.0f, 0.0f));
    const physx::PxTransform pose = ShapeOf(sphere).getActor()->getGlobalPose();
    EXPECT_EQ(-4.0f, pose.p.x);
    EXPECT_EQ(1.0f, pose.p.y);
    const AABB bounds = sphere.GetBounds();
    EXPECT_EQ(Vector3f(-4.0f, 1.0f, 0.0f), bounds.m_Center);
    EXPECT_EQ(0.5f, bounds.m_Extent.x);
}

TEST_F(ColliderTests, EveryColliderSitsOnAStaticActorInTheScene)
{
    // Counting relative to this value keeps the test independent of actors that are already in the
    // scene.
    const physx::PxU32 before = gPhysicsScene->getNbActors(physx::PxActorTypeSelectionFlag::eRIGID_STATIC);
    BoxCollider& box = Make<BoxCollider>("Box");
    EXPECT_EQ(before + 1, gPhysicsScene->getNbActors(physx::PxActorTypeSelectionFlag::eRIGID_STATIC));
    EXPECT_EQ(nullptr, box.GetRigidbody());
    EXPECT_EQ(physx::PxActorType::eRIGID_STATIC, ShapeOf(box).getActor()->getType());
    // The shape's userData leads back to its collider.
    EXPECT_EQ(&box, ShapeOf(box).userData);
    EXPECT_EQ(0.01f, ShapeOf(box).getContactOffset());
    // Deactivating must take the actor out of the scene along with the shape, or the count below
    // would stay one too high.
    box.GetGameObject().Deactivate(0);
    EXPECT_EQ(nullptr, box.GetShape());
    EXPECT_EQ(before, gPhysicsScene->getNbActors(physx::PxActorTypeSelectionFlag::eRIGID_STATIC));
}

TEST_F(ColliderTests, ARefusedShapeLeavesTheColliderShapeless)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const physx::PxU32 before = gPhysicsScene->getNbActors(physx::PxActorTypeSelectionFlag::eRIGID_STATIC);
    {
        LogCapture log;
        // The bad size is set before the box joins an object, so the first attempt to build a
        // shape already meets the NaN.
        BoxCollider* box = NewObject<BoxCollider>();
        box->SetSize(Vector3f(nan, 1.0f, 1.0f));
        Kemra::GameObject* gameObject = CreateGameObject("Parent", "Transform");
        m_Made.push_back(gameObject);
        Kemra::GameObject* child = CreateGameObject("NaNBox", "Transform");
        child->GetTransformComponent()->SetParent(gameObject->GetTransformComponent());
        child->AddComponentAndAwake(box);
        EXPECT_EQ(nullptr, box->GetShape());
        // Exactly one message is expected, and it names the object by its path from the root so
        // that it can be found in a hierarchy.
        EXPECT_EQ(1u, log.CountContaining("Could not create the collider's shape"));
        EXPECT_TRUE(log.Contains("Parent/NaNBox"));
    }
    {
        LogCapture log;
        // The largest axis is infinite, so the scaled radius is infinite as well and no shape can
        // be made from it.
        SphereCollider& sphere = Make<SphereCollider>("Infinite", Vector3f(0, 0, 0), Vector3f(inf, 1.0f, 1.0f));
        EXPECT_EQ(nullptr, sphere.GetShape());
        EXPECT_TRUE(log.Contains("Infinite"));
    }
    // Neither refusal may leave an actor without a shape behind in the scene.
    EXPECT_EQ(before, gPhysicsScene->getNbActors(physx::PxActorTypeSelectionFlag::eRIGID_STATIC));
}

TEST_F(ColliderTests, ResetsFitWithoutARenderer)
{
    BoxCollider& box = Make<BoxCollider>("Box");
    box.SetSize(Vector3f(3.0f, 3.0f, 3.0f));
    // The size was moved away from the default first, so the check shows that the hook wrote it
    // again. With no renderer to fit, the box returns to the unit size and the sphere to radius
    // 0.5 at the origin.
    box.SecondResetHook();
    EXPECT_EQ(Vector3f(1.0f, 1.0f, 1.0f), box.GetSize());
    SphereCollider& sphere = Make<SphereCollider>("Sphere");
    sphere.SetRadius(3.0f);
    sphere.SetCenter(Vector3f(1.0f, 1.0f, 1.0f));
    sphere.SecondResetHook();
    EXPECT_EQ(0.5f, sphere.GetRadius());
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), sphere.GetCenter());
}
