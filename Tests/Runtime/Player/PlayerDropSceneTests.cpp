// A physics scene through the player: the player-data builder writes a
// ground box, a trigger and a falling box with a rigid body and a probe
// script; the player starts on it in this process and runs 150 frames on a
// test clock, headless. The box lands on the ground, passes the trigger on
// its way, and its script receives the trigger and collision messages.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Runtime/Objects/Object.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/PlayerFrame.h"
#include "Tests/Runtime/Mono/PhysicsDropProbe.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"

namespace
{
const char* const kSceneDescription = R"({"gameObjects": [
    {"name": "Ground", "components": [{"class": "Transform", "m_LocalPosition": [0, -0.5, 0]},
        {"class": "BoxCollider", "m_Size": [20, 1, 20]}]},
    {"name": "Gate", "components": [{"class": "Transform", "m_LocalPosition": [0, 3, 0]},
        {"class": "BoxCollider", "m_IsTrigger": true, "m_Size": [4, 1, 4]}]},
    {"name": "Crate", "components": [{"class": "Transform", "m_LocalPosition": [0, 6, 0]},
        {"class": "BoxCollider"}, {"class": "Rigidbody"},
        {"class": "MonoBehaviour", "script": "KemraTests.PhysicsDropProbe"}]}]})";

double s_Now = 50.0;
double TestClock()
{
    return s_Now;
}
}

TEST(PlayerDropSceneTests, FallingBoxLandsPassingTheTrigger)
{
    using kemratests::PhysicsDropProbe;
    TemporaryFolder data;
    const std::string scene = data.Path() + "/scene.json";
    std::ofstream(scene) << kSceneDescription;
    BuildPlayerDataFixture(data.Path(), "--scene '" + scene + "'");

    SetPlatformTimeFunction(&TestClock);
    const char* argv[] = {"test_player_physics", "-batchmode"};
    KemraSetupCommandLine(2, argv);
    KemraInitEngineNoGraphics(data.Path().c_str());
    KemraInitEngineGraphics();
    KemraLoadFirstLevel();
    for (int frame = 0; frame < 150; ++frame)
    {
        s_Now += 1.0 / 60.0;
        ASSERT_FALSE(RunPlayerLoopAndHandleQuit());
    }
    EXPECT_NEAR(0.5f, PhysicsDropProbe::s_LastHeight, 0.01f);
    EXPECT_EQ(1, PhysicsDropProbe::s_TriggerEnters);
    EXPECT_EQ(1, PhysicsDropProbe::s_TriggerExits);
    EXPECT_EQ(1, PhysicsDropProbe::s_CollisionEnters);
    EXPECT_GT(PhysicsDropProbe::s_FirstCollisionContacts, 0);
    KemraCleanupEngine();
    SetPlatformTimeFunction(nullptr);
}
