/*
 * Drops spheres on a static box to check how restitution, combine modes and the bounce threshold
 * shape the rebound, then checks the combine formulas directly and the refusal of invalid values.
 * The drop tests share one helper that builds the scene, steps it and measures the height. The
 * scene, the physics object and the error recorder come from the fixture, while the formula test
 * builds a foundation of its own so that it can check for leaks after releasing it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Tests/Platform/PhysicsKit/KitFixture.h"

using namespace physx;

class BounceTests : public KitTest
{
protected:
    // The highest the sphere's bottom gets above the ground after its first contact.
    float Rebound(float dropHeight, PxMaterial& sphereMaterial, PxMaterial& groundMaterial, float threshold)
    {
        scene->setBounceThresholdVelocity(threshold);
        // Centred at -0.5 with half height 0.5, so the top of the ground lies at y = 0.
        AddStaticBox(PxVec3(0.0f, -0.5f, 0.0f), PxVec3(5.0f, 0.5f, 5.0f), groundMaterial);
        // The radius is 0.5, so the added 0.5 puts the sphere's bottom exactly dropHeight above
        // the ground.
        PxRigidDynamic* sphere = AddDynamic(PxVec3(0.0f, dropHeight + 0.5f, 0.0f), PxSphereGeometry(0.5f), sphereMaterial);
        bool touched = false;
        float highest = 0.0f;
        // At most 300 steps of 0.01 s, or 3 s; this bound ends the loop for a sphere that comes to
        // rest and never falls again.
        for (int i = 0; i < 300; ++i)
        {
            Step(0.01f);
            const float vy = sphere->getLinearVelocity().y;
            // Velocity is read after a step, when gravity has already made it negative, so the
            // start from rest does not count as a contact. The first value that is not negative
            // means the ground stopped or reversed the fall.
            if (!touched && vy >= 0.0f)
                touched = true;
            if (touched)
                highest = std::max(highest, sphere->getGlobalPose().p.y - 0.5f);
            // Falling again faster than 0.5 m/s means the peak is past; the slack keeps small
            // jitter at rest from ending the measurement.
            if (touched && vy < -0.5f)
                break;
        }
        return highest;
    }
};

TEST_F(BounceTests, RestitutionCombinesByTheLargerMode)
{
    PxMaterial* bouncy = physics->createMaterial(0.0f, 0.0f, 1.0f);
    PxMaterial* dead = physics->createMaterial(0.0f, 0.0f, 0.0f);
    bouncy->setRestitutionCombineMode(PxCombineMode::eMAX);
    // Only one material asks for eMAX, the other keeps eAVERAGE. The larger mode wins, so
    // restitution is max(1, 0) = 1 and the sphere returns to about its 2 m.
    EXPECT_NEAR(2.0f, Rebound(2.0f, *bouncy, *dead, 2.0f), 0.2f);
}

TEST_F(BounceTests, AveragedRestitutionHalvesTheSpeed)
{
    PxMaterial* bouncy = physics->createMaterial(0.0f, 0.0f, 1.0f);
    PxMaterial* dead = physics->createMaterial(0.0f, 0.0f, 0.0f);
    // The average of 1 and 0 is 0.5. Height grows with the square of the speed, so half the speed
    // gives a quarter of the height: 2 * 0.25 = 0.5 m.
    EXPECT_NEAR(0.5f, Rebound(2.0f, *bouncy, *dead, 2.0f), 0.1f);
}

TEST_F(BounceTests, ContactsSlowerThanTheThresholdDoNotBounce)
{
    PxMaterial* bouncy = physics->createMaterial(0.0f, 0.0f, 1.0f);
    bouncy->setRestitutionCombineMode(PxCombineMode::eMAX);
    // From 0.1 m the sphere arrives at 1.4 m/s.
    EXPECT_LT(Rebound(0.1f, *bouncy, *bouncy, 2.0f), 0.01f);
}

TEST_F(BounceTests, ContactsFasterThanTheThresholdBounce)
{
    PxMaterial* bouncy = physics->createMaterial(0.0f, 0.0f, 1.0f);
    bouncy->setRestitutionCombineMode(PxCombineMode::eMAX);
    // The same 1.4 m/s arrival now exceeds the threshold of 0.2, so the sphere bounces; the check
    // asks for just half of the 0.1 m drop.
    EXPECT_GT(Rebound(0.1f, *bouncy, *bouncy, 0.2f), 0.05f);
}

TEST(MaterialCombineTests, FrictionAndRestitutionByMode)
{
    CountingAllocator allocator;
    RecordingErrors errors;
    PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
    PxPhysics* physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
    // The arguments are static friction, dynamic friction and restitution; the expected frictions
    // below come from the dynamic values 0.8 and 0.4.
    PxMaterial* a = physics->createMaterial(0.9f, 0.8f, 0.2f);
    PxMaterial* b = physics->createMaterial(0.9f, 0.4f, 0.6f);
    // The larger mode of the pair decides, in the order average, min, multiply, max. With friction
    // 0.8 and 0.4: average 0.6, min 0.4, multiply 0.32, max 0.8. With restitution 0.2 and 0.6:
    // 0.4, 0.2, 0.12 and 0.6.
    const struct { PxCombineMode::Enum modeA, modeB; float friction, restitution; } cases[] = {
        {PxCombineMode::eAVERAGE, PxCombineMode::eAVERAGE, 0.6f, 0.4f},
        {PxCombineMode::eMIN, PxCombineMode::eAVERAGE, 0.4f, 0.2f},
        {PxCombineMode::eAVERAGE, PxCombineMode::eMULTIPLY, 0.32f, 0.12f},
        {PxCombineMode::eMIN, PxCombineMode::eMAX, 0.8f, 0.6f},
    };
    for (const auto& c : cases)
    {
        a->setFrictionCombineMode(c.modeA);
        a->setRestitutionCombineMode(c.modeA);
        b->setFrictionCombineMode(c.modeB);
        b->setRestitutionCombineMode(c.modeB);
        EXPECT_NEAR(c.friction, PxMaterial::combineFriction(*a, *b), 1e-6f);
        EXPECT_NEAR(c.restitution, PxMaterial::combineRestitution(*a, *b), 1e-6f);
    }
    // The last case left the pair on max, which would give 0.8; the flag on one of the materials
    // is enough to make it 0.
    b->setFlag(PxMaterialFlag::eDISABLE_FRICTION, true);
    EXPECT_EQ(0.0f, PxMaterial::combineFriction(*a, *b));
    physics->release();
    foundation->release();
    // The materials were not released one by one, so zero live allocations also shows that
    // releasing the physics object and the foundation freed them.
    EXPECT_EQ(0, allocator.live.load());
}

TEST_F(BounceTests, RefusedValuesKeepTheOldOnesWithOneCode4Report)
{
    PxMaterial* material = physics->createMaterial(0.5f, 0.4f, 0.3f);
    PxRigidDynamic* body = AddDynamic(PxVec3(0.0f, 1.0f, 0.0f), PxBoxGeometry(PxVec3(0.5f)), *material);
    PxShape* shape = nullptr;
    body->getShapes(&shape, 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One refused call: `call` passes the bad value, `unchanged` tells whether the old value is
    // still there, and `name` labels a failure.
    struct Case
    {
        const char* name;
        std::function<void()> call;
        std::function<bool()> unchanged;
    };
    // Each check looks for a value the bad call would have changed. The NaN pose, for instance,
    // carries y = 0, so a y still at 1 shows that the pose was refused as a whole. The last case
    // has no object to compare, so its check is always true.
    const Case cases[] = {
        {"negative friction", [&] { material->setDynamicFriction(-1.0f); }, [&] { return material->getDynamicFriction() == 0.4f; }},
        {"NaN static friction", [&] { material->setStaticFriction(nan); }, [&] { return material->getStaticFriction() == 0.5f; }},
        {"restitution 2", [&] { material->setRestitution(2.0f); }, [&] { return material->getRestitution() == 0.3f; }},
        {"combine mode 4", [&] { material->setFrictionCombineMode((PxCombineMode::Enum)4); },
            [&] { return material->getFrictionCombineMode() == PxCombineMode::eAVERAGE; }},
        {"NaN pose", [&] { body->setGlobalPose(PxTransform(PxVec3(nan, 0.0f, 0.0f))); },
            [&] { return body->getGlobalPose().p.y == 1.0f; }},
        {"infinite velocity", [&] { body->setLinearVelocity(PxVec3(0.0f, inf, 0.0f)); },
            [&] { return body->getLinearVelocity().y == 0.0f; }},
        {"zero half extent", [&] { shape->setGeometry(PxBoxGeometry(PxVec3(0.5f, 0.0f, 0.5f))); },
            [&] { PxBoxGeometry box; return shape->getBoxGeometry(box) && box.halfExtents.y == 0.5f; }},
        {"negative radius", [&] { EXPECT_EQ(nullptr, body->createShape(PxSphereGeometry(-1.0f), *material)); },
            [&] { return body->getNbShapes() == 1; }},
        {"NaN gravity", [&] { scene->setGravity(PxVec3(0.0f, nan, 0.0f)); }, [&] { return scene->getGravity().y == -9.81f; }},
        {"NaN actor pose", [&] { EXPECT_EQ(nullptr, physics->createRigidStatic(PxTransform(PxVec3(inf, 0.0f, 0.0f)))); },
            [&] { return true; }},
    };
    for (const Case& c : cases)
    {
        // Cleared for each case, so the count below covers this one call.
        errors.codes.clear();
        c.call();
        EXPECT_TRUE(c.unchanged()) << c.name;
        // An ASSERT, because the next line reads codes[0] and an empty list would have no such
        // element.
        ASSERT_EQ(1u, errors.codes.size()) << c.name;
        EXPECT_EQ(PxErrorCode::eINVALID_PARAMETER, errors.codes[0]) << c.name;
    }
}
