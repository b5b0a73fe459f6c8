// A described scene with one legacy animation component over two clips,
// built by the test build of the player-data builder and started in this
// process as the player starts it. The test holds both states at 0.5 s, the
// lower layer at weight 1 and the upper at 0.3, and reads the transform
// after whole player frames.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"

namespace
{
constexpr double kFrameSeconds = 1.0 / 64.0;
double s_Now = 100.0;

double TestClock()
{
    return s_Now;
}

class LegacyMixingPlayerEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        SetPlatformTimeFunction(&TestClock);
        const ProcessResult built = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + s_Data.Path() +
            "' --data '" + KEMRA_DATA_FOLDER + "' --scene '" + KEMRA_LEGACY_BLEND_SCENE + "'");
        ASSERT_EQ(0, built.exitCode) << built.output;
        const char* argv[] = {"test_animation_player", "-batchmode"};
        KemraSetupCommandLine(2, argv);
        KemraInitEngineNoGraphics(s_Data.Path().c_str());
        KemraInitEngineGraphics();
        KemraLoadFirstLevel();
    }
    void TearDown() override
    {
        KemraCleanupEngine();
        SetPlatformTimeFunction(nullptr);
    }

    static TemporaryFolder s_Data;
};
TemporaryFolder LegacyMixingPlayerEnvironment::s_Data;
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new LegacyMixingPlayerEnvironment());

// The scene's component: player data built from Data/ also carries the run's
// resources, whose costume has an animation of its own.
Animation* SceneAnimation()
{
    InstanceIDArray ids;
    Object::FindInstanceIDsOfClass(Animation::kClassID, ids, true);
    for (int32_t id : ids)
    {
        Animation* animation = static_cast<Animation*>(Object::IDToPointer(id));
        if (animation != nullptr && animation->GetGameObjectPtr() != nullptr &&
            std::strcmp(animation->GetGameObject().GetName(), "Blended") == 0)
            return animation;
    }
    return nullptr;
}

void Hold(Animation& animation, const char* name, int layer, float weight)
{
    AnimationState* state = animation.GetState(name);
    ASSERT_NE(nullptr, state) << name;
    state->SetEnabled(true);
    state->SetLayer(layer);
    state->SetWeight(weight);
    state->SetSpeed(0.0f);
    state->SetTime(0.5);
}
}

TEST(PlayerLegacyMixingTests, TwoLayersHeldHalfwayBlendByLayerPriorityInPlayerFrames)
{
    Animation* animation = SceneAnimation();
    ASSERT_NE(nullptr, animation);
    ASSERT_EQ(2, animation->GetStateCount());
    ASSERT_NO_FATAL_FAILURE(Hold(*animation, "LegacyBlendA", 0, 1.0f));
    ASSERT_NO_FATAL_FAILURE(Hold(*animation, "LegacyBlendB", 1, 0.3f));
    Transform& transform = *animation->GetGameObject().GetTransformComponent();
    // Expected values, worked out by hand in double precision: at 0.5 s both
    // two-key curves are halfway; the upper layer takes 0.3, the lower the
    // remaining 0.7; the rotation sum is normalised; only the lower layer
    // animates the scale, which it therefore drives fully.
    const float position[3] = {0.7f, 0.6f, 0.0f};
    const float rotation[4] = {0.0f, 0.2765173f, 0.1185074f, 0.9536740f};
    const char* const frames[] = {"frame 2", "frame 3"};
    for (const char* frame : frames)
    {
        SCOPED_TRACE(frame);
        s_Now += kFrameSeconds;
        PlayerLoop(true, true, nullptr);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(position[i], transform.GetLocalPosition()[i], 1e-6f);
            EXPECT_NEAR(1.5f, transform.GetLocalScale()[i], 1e-6f);
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(rotation[i], transform.GetLocalRotation()[i], 1e-6f);
    }
}
