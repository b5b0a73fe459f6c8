// The physics scene of the drop test through the player, its probe casting
// a ray straight down each frame from 10 m above the ground's top face,
// clear of the falling box and of the trigger: every cast hits the ground's
// collider 10 m below.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Tests/Runtime/Mono/PhysicsDropProbe.h"
#include "Tests/Runtime/Player/PhysicsDropScene.h"

namespace
{
int32_t GroundColliderID()
{
    ObjectArray colliders;
    Object::FindObjectsOfClass(BoxCollider::kClassID, colliders, false);
    for (Object* object : colliders)
    {
        BoxCollider& collider = *static_cast<BoxCollider*>(object);
        if (collider.GetGameObjectPtr() != nullptr && std::string(collider.GetGameObject().GetName()) == "Ground")
            return collider.GetInstanceID();
    }
    return 0;
}
}

TEST(PlayerRaycastSceneTests, ProbeCastsDownOntoTheGroundEveryFrame)
{
    using kemratests::PhysicsDropProbe;
    TemporaryFolder data;
    physicsdropscene::Start(data, "test_player_raycast");
    const int32_t ground = GroundColliderID();
    ASSERT_NE(0, ground);
    constexpr int kFrames = 60;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        ASSERT_TRUE(physicsdropscene::RunFrame());
        ASSERT_NEAR(10.0f, PhysicsDropProbe::s_RayDistance, 1e-4f) << "frame " << frame;
        ASSERT_EQ(ground, PhysicsDropProbe::s_RayColliderID) << "frame " << frame;
    }
    EXPECT_GE(PhysicsDropProbe::s_RayHits, kFrames - 1);
    physicsdropscene::Stop();
}
