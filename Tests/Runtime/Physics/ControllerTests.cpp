/*
 * Capsule controllers are moved against each other and against a wall, to check the engine's
 * controller filter and its hit report. Each controller carries its owner's transform as user
 * data, which ties it to a game object with a layer and perhaps a hit handler. Moves take effect
 * at once, so no simulation step is needed. The hit report is shared between tests, and
 * controllers stay in the way until released, so both are cleared between passes.
 */
#include <gtest/gtest.h>

#include "Platform/PhysicsKit/PxExtensions.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/ControllerCallbacks.h"
#include "Runtime/Physics/PhysicsStartup.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"

namespace
{
// Capsule controllers owned by the transforms of test game objects, with
// the engine's filter and hit report.
class ControllerTest : public PhysicsSceneTest
{
protected:
    // Controllers point at the transforms of their owners, so they are released before the base
    // class destroys the objects. The recorded hits are dropped for the same reason.
    void TearDown() override
    {
        ReleaseControllers();
        GetControllerHitReport().hits.clear();
        PhysicsSceneTest::TearDown();
    }
    physx::PxController& MakeController(Kemra::GameObject& owner, const Vector3f& position)
    {
        physx::PxCapsuleControllerDesc desc;
        desc.position = physx::PxExtendedVec3(position.x, position.y, position.z);
        desc.radius = 0.5f;
        // The height is the distance between the centres of the two caps, so the whole capsule is
        // 1 + 2 * 0.5 = 2 tall. Centred at y = 1 it spans 0 to 2.
        desc.height = 1.0f;
        desc.material = GetKitFirstMaterial();
        desc.reportCallback = &GetControllerHitReport();
        desc.userData = owner.GetTransformComponent();
        physx::PxController* controller = gControllerManager->createController(desc);
        EXPECT_NE(controller, nullptr);
        m_Controllers.push_back(controller);
        return *controller;
    }
    void ReleaseControllers()
    {
        for (physx::PxController* controller : m_Controllers)
            controller->release();
        m_Controllers.clear();
    }
    // The first two arguments, for filtering against shapes, stay null; the third decides whether
    // two controllers block each other.
    physx::PxControllerFilters Filters() { return physx::PxControllerFilters(nullptr, nullptr, &GetControllerFilterCallback()); }

    std::vector<physx::PxController*> m_Controllers;
};
}

TEST_F(ControllerTest, ControllersOnIgnoredLayersPassThroughEachOther)
{
    for (bool ignored : {false, true})
    {
        Kemra::GameObject& a = MakeObject("A");
        Kemra::GameObject& b = MakeObject("B");
        a.SetLayer(8);
        b.SetLayer(9);
        manager->IgnoreLayerCollision(8, 9, ignored);
        physx::PxController& mover = MakeController(a, Vector3f(0, 1, 0));
        MakeController(b, Vector3f(3, 1, 0));

        // The move is long enough to carry the capsule right past the other one at x = 3.
        mover.move(physx::PxVec3(6, 0, 0), 0.001f, 0.02f, Filters());

        // When blocked, the centres end up two radii apart, at about 3 - 0.5 - 0.5 = 2; the limit
        // of 2.1 leaves room for the contact offset.
        if (ignored)
            EXPECT_NEAR(mover.getPosition().x, 6.0, 1e-4) << "passed through";
        else
            EXPECT_LT(mover.getPosition().x, 2.1) << "stopped at the other capsule";
        manager->IgnoreLayerCollision(8, 9, false);
        // Without this the capsules of the first pass would still stand in the path of the second.
        ReleaseControllers();
    }
}

TEST_F(ControllerTest, AShapeHitIsRecordedWithTheBoxOnlyWhenTheOwnerHandlesIt)
{
    Kemra::GameObject& wall = MakeObject("Wall", Vector3f(3, 1, 0));
    BoxCollider& box = AddBox(wall, Vector3f(1, 4, 4));
    for (bool handles : {false, true})
    {
        GetControllerHitReport().hits.clear();
        Kemra::GameObject& player = MakeObject("Player");
        if (handles)
            Add<ControllerHitReceiver>(player);
        physx::PxController& controller = MakeController(player, Vector3f(0, 1, 0));

        const physx::PxControllerCollisionFlags flags = controller.move(physx::PxVec3(4, 0, 0), 0.001f, 0.02f, Filters());

        EXPECT_NE(flags & physx::PxControllerCollisionFlag::eCOLLISION_SIDES, 0);
        EXPECT_NEAR(controller.getPosition().x, 2.0, 0.02) << "the wall's face is at 2.5, the capsule's radius 0.5";
        if (!handles)
        {
            EXPECT_TRUE(GetControllerHitReport().hits.empty());
            // The next pass starts at the same spot, so this capsule has to be gone before the
            // loop continues.
            ReleaseControllers();
            continue;
        }
        ASSERT_EQ(GetControllerHitReport().hits.size(), 1u);
        const ControllerHitRecord& hit = GetControllerHitReport().hits[0];
        // The record names the engine's collider, not the kit shape.
        EXPECT_EQ(hit.hitObject, &box);
        EXPECT_NEAR(hit.point.x, 2.5f, 0.02f);
        EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
        EXPECT_NEAR(hit.direction.x, 1.0f, 1e-6f);
        // This is the length of the requested move, although the capsule got just 2 units far.
        EXPECT_NEAR(hit.length, 4.0f, 1e-6f);
        ReleaseControllers();
    }
}
