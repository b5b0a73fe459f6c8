// A described scene with one legacy animation component over two clips,
// built by the test build of the player-data builder and started in this
// process as the player starts it. The test holds both states at 0.5 s, the
// lower layer at weight 1 and the upper at 0.3, and reads the transform
// after whole player frames.
#include <gtest/gtest.h>

#include "Runtime/Objects/Transform.h"
#include "Tests/Runtime/Player/InProcessPlayerScene.h"

namespace
{
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new InProcessPlayerScene(
    KEMRA_PLAYER_DATA_BUILDER, KEMRA_DATA_FOLDER, KEMRA_LEGACY_BLEND_SCENE, "test_mono_legacymixing"));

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
    Animation* animation = InProcessPlayerScene::FindAnimation("Blended");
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
        InProcessPlayerScene::Frame();
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(position[i], transform.GetLocalPosition()[i], 1e-6f);
            EXPECT_NEAR(1.5f, transform.GetLocalScale()[i], 1e-6f);
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(rotation[i], transform.GetLocalRotation()[i], 1e-6f);
    }
}
