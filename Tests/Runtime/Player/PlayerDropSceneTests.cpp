// A physics scene through the player: the player-data builder writes a
// ground box, a trigger and a falling box with a rigid body and a probe
// script; the player starts on it in this process and runs 150 frames on a
// test clock, headless. The box lands on the ground, passes the trigger on
// its way, and its script receives the trigger and collision messages.
#include <gtest/gtest.h>

#include "Tests/Runtime/Mono/PhysicsDropProbe.h"
#include "Tests/Runtime/Player/PhysicsDropScene.h"

TEST(PlayerDropSceneTests, FallingBoxLandsPassingTheTrigger)
{
    using kemratests::PhysicsDropProbe;
    TemporaryFolder data;
    physicsdropscene::Start(data, "test_player_physics");
    for (int frame = 0; frame < 150; ++frame)
        ASSERT_TRUE(physicsdropscene::RunFrame());
    EXPECT_NEAR(0.5f, PhysicsDropProbe::s_LastHeight, 0.01f);
    EXPECT_EQ(1, PhysicsDropProbe::s_TriggerEnters);
    EXPECT_EQ(1, PhysicsDropProbe::s_TriggerExits);
    EXPECT_EQ(1, PhysicsDropProbe::s_CollisionEnters);
    EXPECT_GT(PhysicsDropProbe::s_FirstCollisionContacts, 0);
    physicsdropscene::Stop();
}
