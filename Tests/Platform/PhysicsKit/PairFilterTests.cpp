/*
 * Checks which pairs of shapes reach the solver and how often the filter shader is consulted. The
 * fixture swaps the base scene for one using LayerShader, lays a static ground with its top at y =
 * 0 on layer 1, and lets each test drop a sphere on a layer of its choice. A sphere resting at 0.5
 * means contact, one far below zero means none, and s_ShaderCalls tells how many decisions were
 * made. World bounds of geometries are tested separately, without a scene.
 */
#include <gtest/gtest.h>

#include "Platform/PhysicsKit/PxGeometry.h"
#include "Tests/Platform/PhysicsKit/KitFixture.h"

using namespace physx;

namespace
{
// Shared by all tests of the process, so SetUp has to reset it.
int s_ShaderCalls = 0;

// Layers in word0: a pair whose two words share no bit is suppressed.
PxFilterFlags LayerShader(PxFilterObjectAttributes, PxFilterData data0, PxFilterObjectAttributes, PxFilterData data1,
    PxPairFlags& pairFlags, const void*, PxU32)
{
    ++s_ShaderCalls;
    // Words 1 and 1 share a bit and collide; words 1 and 2 give 0 and are suppressed before any
    // pair flags are set.
    if ((data0.word0 & data1.word0) == 0)
        return PxFilterFlag::eSUPPRESS;
    pairFlags = PxPairFlag::eCONTACT_DEFAULT;
    return PxFilterFlag::eDEFAULT;
}
}

class PairFilterTests : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        // The base scene is released before the pointer is overwritten; TearDown then releases the
        // replacement.
        scene->release();
        scene = physics->createScene(MakeDesc(&LayerShader));
        s_ShaderCalls = 0;
        material = physics->createMaterial(0.5f, 0.5f, 0.0f);
        ground = AddStaticBox(PxVec3(0.0f, -0.5f, 0.0f), PxVec3(5.0f, 0.5f, 5.0f), *material);
        ground->getShapes(&groundShape, 1);
        groundShape->setSimulationFilterData(PxFilterData(1, 0, 0, 0));
    }
    PxShape* DropSphere(PxU32 word0, PxRigidDynamic*& body)
    {
        body = AddDynamic(PxVec3(0.0f, 1.0f, 0.0f), PxSphereGeometry(0.5f), *material);
        PxShape* shape = nullptr;
        body->getShapes(&shape, 1);
        // Set after the body joined the scene but before any step, so the first call of the shader
        // already sees this word.
        shape->setSimulationFilterData(PxFilterData(word0, 0, 0, 0));
        return shape;
    }
    PxMaterial* material = nullptr;
    PxRigidStatic* ground = nullptr;
    PxShape* groundShape = nullptr;
};

TEST_F(PairFilterTests, SuppressedPairsPassThroughEachOther)
{
    PxRigidDynamic* body = nullptr;
    DropSphere(2, body);
    Step(0.02f, 60);
    // Unhindered, 60 steps drop the body about 7.2 m, from 1 to about -6.2, far past the ground.
    EXPECT_LT(body->getGlobalPose().p.y, -2.0f);
}

TEST_F(PairFilterTests, AllowedPairsCollideAndTheShaderIsAskedOncePerPair)
{
    PxRigidDynamic* body = nullptr;
    DropSphere(1, body);
    Step(0.02f, 60);
    EXPECT_NEAR(0.5f, body->getGlobalPose().p.y, 0.02f);
    // The answer is kept while the pair lasts, so 60 steps cost a single call.
    EXPECT_EQ(1, s_ShaderCalls);
}

TEST_F(PairFilterTests, AFilterDataChangeAsksTheShaderAgain)
{
    PxRigidDynamic* body = nullptr;
    PxShape* shape = DropSphere(1, body);
    Step(0.02f, 60);
    ASSERT_EQ(1, s_ShaderCalls);
    shape->setSimulationFilterData(PxFilterData(2, 0, 0, 0));
    // The sphere may have fallen asleep at rest, and a sleeping body would not start to fall when
    // its support goes.
    body->wakeUp();
    Step(0.02f, 60);
    EXPECT_EQ(2, s_ShaderCalls);
    EXPECT_LT(body->getGlobalPose().p.y, -2.0f);
}

TEST_F(PairFilterTests, TriggerShapesMakeNoContacts)
{
    PxRigidDynamic* body = nullptr;
    PxShape* shape = DropSphere(1, body);
    // The layers still match, so LayerShader would allow contact; the trigger flag alone has to
    // keep the sphere from landing.
    shape->setFlags(PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eVISUALIZATION);
    Step(0.02f, 60);
    EXPECT_LT(body->getGlobalPose().p.y, -2.0f);
}

TEST_F(PairFilterTests, KinematicBodiesDoNotTouchStatics)
{
    PxRigidDynamic* body = nullptr;
    DropSphere(1, body);
    body->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    body->setGlobalPose(PxTransform(PxVec3(0.0f, 0.2f, 0.0f)));
    Step(0.02f, 10);
    // At 0.2 the sphere is sunk 0.3 into the ground, yet neither contact nor gravity may move it.
    EXPECT_FLOAT_EQ(0.2f, body->getGlobalPose().p.y);
    EXPECT_EQ(0, s_ShaderCalls);
}

TEST_F(PairFilterTests, ActorCountsByKind)
{
    PxRigidDynamic* body = nullptr;
    DropSphere(1, body);
    EXPECT_EQ(1u, scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_STATIC));
    EXPECT_EQ(1u, scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC));
    EXPECT_EQ(2u, scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_STATIC | PxActorTypeSelectionFlag::eRIGID_DYNAMIC));
    body->release();
    // The count drops at the release itself, without a step in between.
    EXPECT_EQ(0u, scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC));
}

TEST(GeometryQueryTests, WorldBoundsOfBoxesAndSpheres)
{
    // 90 degrees about y swaps the x and z extents.
    const float s = std::sqrt(0.5f);
    // Sine and cosine of the half angle of 45 degrees are both the square root of 0.5, which makes
    // this a quarter turn.
    const PxTransform turned(PxVec3(5.0f, 0.0f, 0.0f), PxQuat(0.0f, s, 0.0f, s));
    const PxBounds3 box = PxGeometryQuery::getWorldBounds(PxBoxGeometry(PxVec3(0.5f, 1.0f, 1.5f)), turned, 1.0f);
    EXPECT_NEAR(5.0f, box.getCenter().x, 1e-5f);
    EXPECT_NEAR(1.5f, box.getExtents().x, 1e-5f);
    EXPECT_NEAR(1.0f, box.getExtents().y, 1e-5f);
    EXPECT_NEAR(0.5f, box.getExtents().z, 1e-5f);
    const PxBounds3 sphere = PxGeometryQuery::getWorldBounds(PxSphereGeometry(2.0f), PxTransform(PxVec3(1.0f, 2.0f, 3.0f)), 1.0f);
    // Centre minus radius in x is 1 - 2 = -1, and centre plus radius in z is 3 + 2 = 5.
    EXPECT_FLOAT_EQ(-1.0f, sphere.minimum.x);
    EXPECT_FLOAT_EQ(5.0f, sphere.maximum.z);
}
