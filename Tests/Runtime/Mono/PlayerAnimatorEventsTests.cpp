// Tests/Runtime/Mono/AnimatorEventsPlayer.json built by the test build of
// the player-data builder and started in this process: an Animator plays a
// looping one-second clip with events at 0.25 and 0.75 s, which reach the
// probe script component beside it after the update jobs, carrying the
// Animator's state and clip.
#include <gtest/gtest.h>

#include "Runtime/Animator/kinetra/WellKnownValueNames.h"
#include "Tests/Runtime/Mono/AnimationEventProbe.h"
#include "Tests/Runtime/Player/InProcessPlayerScene.h"

namespace
{
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new InProcessPlayerScene(
    KEMRA_PLAYER_DATA_BUILDER, KEMRA_DATA_FOLDER, KEMRA_ANIMATOR_EVENTS_SCENE, "test_mono_animatorevents"));
}

TEST(PlayerAnimatorEventsTests, AClipsEventsFireInOrderEveryLoopWithTheAnimatorsState)
{
    kemratests::AnimationEventProbeTimes().clear();
    kemratests::LastAnimationEventValue() = nullptr;
    // 90 frames of 1/64 s: a little more than 1.4 s of the looping clip.
    for (int frame = 0; frame < 90; ++frame)
        InProcessPlayerScene::Frame();
    const std::vector<float>& times = kemratests::AnimationEventProbeTimes();
    ASSERT_EQ(2u, times.size()) << "0.25 s, then 1.25 s into the second loop";
    EXPECT_FLOAT_EQ(0.25f, times[0]);
    EXPECT_FLOAT_EQ(0.25f, times[1]);
    KemraEngine::AnimationEvent* value = kemratests::LastAnimationEventValue();
    ASSERT_NE(nullptr, value) << "the 0.75 s event";
    EXPECT_EQ(0.75f, value->m_FloatParameter);
    EXPECT_TRUE(value->get_isFiredByAnimator());
    EXPECT_EQ((int32_t)kinetra::ValueNameHash("Tick"), value->m_AnimatorStateInfo.m_Name);
    EXPECT_EQ((int32_t)kinetra::ValueNameHash("Base.Tick"), value->m_AnimatorStateInfo.m_FullPath);
    EXPECT_NE(0, value->m_AnimatorClipInfo.m_ClipInstanceID);
    EXPECT_FLOAT_EQ(1.0f, value->m_AnimatorClipInfo.m_Weight);
}
