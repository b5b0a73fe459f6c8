// The physics scene of the drop test through the player, its probe casting
// a ray straight down each frame from 10 m above the ground's top face,
// clear of the falling box and of the trigger: every cast hits the ground's
// collider 10 m below.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Physics/BoxCollider.h"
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
    const std::string scene = data.Path() + "/scene.json";
    std::ofstream(scene) << kSceneDescription;
    BuildPlayerDataFixture(data.Path(), "--scene '" + scene + "'");

    SetPlatformTimeFunction(&TestClock);
    const char* argv[] = {"test_player_raycast", "-batchmode"};
    KemraSetupCommandLine(2, argv);
    KemraInitEngineNoGraphics(data.Path().c_str());
    KemraInitEngineGraphics();
    KemraLoadFirstLevel();
    const int32_t ground = GroundColliderID();
    ASSERT_NE(0, ground);
    constexpr int kFrames = 60;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        s_Now += 1.0 / 60.0;
        ASSERT_FALSE(RunPlayerLoopAndHandleQuit());
        ASSERT_NEAR(10.0f, PhysicsDropProbe::s_RayDistance, 1e-4f) << "frame " << frame;
        ASSERT_EQ(ground, PhysicsDropProbe::s_RayColliderID) << "frame " << frame;
    }
    EXPECT_GE(PhysicsDropProbe::s_RayHits, kFrames - 1);
    KemraCleanupEngine();
    SetPlatformTimeFunction(nullptr);
}
