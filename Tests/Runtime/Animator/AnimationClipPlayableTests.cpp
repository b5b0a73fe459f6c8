#include <gtest/gtest.h>

#include "Runtime/Animation/IAnimation.h"
#include "Runtime/Animator/AnimationClipPlayable.h"
#include "Runtime/Animator/DirectorGraph.h"
#include "Runtime/Animator/kinetra/ClipValues.h"
#include "Runtime/Animator/kinetra/ChainedAllocator.h"
#include "Runtime/Animator/kinetra/ValueArrayBlend.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Tests/Support/LogCapture.h"
#include "kinetra/TestClip.h"

using namespace kinetra;

namespace
{
// The animation module's answers about the one clip of these tests.
struct FakeAnimation : IAnimation
{
    bool GetSkeletonBoneIndices(Object&, const uint32_t*, int, uint16_t*) override { return false; }
    void RegisterBinding(int, int, IAnimationBinding*) override {}
    const void* GetAnimatorPoseData(Object&) override { return nullptr; }
    AnimationClipFacts DescribeClip(const AnimationClip& clip) override
    {
        AnimationClipFacts facts;
        if (&clip == known)
        {
            facts.runtimeClip = runtimeClip;
            facts.hasEvents = hasEvents;
        }
        return facts;
    }
    const AnimationClip* known = nullptr;
    const ClipMuscleConstant* runtimeClip = nullptr;
    bool hasEvents = false;
};

// Two floats, x animated by the clip's one curve (0 to 1 over a looping
// second) and y by nothing; defaults 10 and 20.
struct ClipFixture : ::testing::Test
{
    void SetUp() override
    {
        clip.SetDense(2, 1, 1.0f, 0.0f, {0.0f, 1.0f});
        clip.SetDeltas({{0.0f, 1.0f}});
        clip.Constant().m_LoopTime = true;
        clip.Constant().m_KeepOriginalPositionY = false;
        animation.known = fakeClip;
        animation.runtimeClip = &clip.Constant();
        SetIAnimation(&animation);

        const ValueConstant records[] = {{1, 0, kFloatType, 0}, {2, 0, kFloatType, 1}};
        values = CopyValueArrayConstant(records, 2, heap);
        defaults = AllocateValueArray(values, heap);
        defaults->m_FloatValues.Get()[0] = 10.0f;
        defaults->m_FloatValues.Get()[1] = 20.0f;
        entry.m_Clip = fakeClip;
        entry.m_Bindings.m_CurveCount = 1;
        entry.m_Bindings.m_FloatCurves = kFloatCurves;
        constant.m_Values = values;
        constant.m_DefaultValues = defaults;
        constant.m_ClipBindings = &entry;
        constant.m_ClipBindingCount = 1;
        output = CreateEvaluationOutput(values, false, false, true, heap);
        playable = AnimationPlayable::Create<AnimationClipPlayable>(heap);
        playable->SetClip(fakeClip);
    }
    void TearDown() override
    {
        AnimationPlayable::ReleaseTree(playable);
        playable->DestroyTree(heap);
        DestroyEvaluationOutput(output, heap);
        DestroyValueArray(defaults, heap);
        DestroyValueArrayConstant(values, heap);
        SetIAnimation(nullptr);
    }
    void Evaluate() { playable->Evaluate(constant, input, &output); }
    float Value(int i) const { return output->m_Values->m_FloatValues.Get()[i]; }
    uint8_t Mask(int i) const { return output->m_Mask->m_FloatValues.Get()[i]; }

    static constexpr int16_t kFloatCurves[2] = {0, -1};
    AnimationClip* fakeClip = reinterpret_cast<AnimationClip*>(&clip);
    fixture::TestClip clip;
    FakeAnimation animation;
    // Records linked by offsets stay within one block's reach.
    memory::ChainedAllocator heap;
    ValueArrayConstant* values = nullptr;
    ValueArray* defaults = nullptr;
    AnimationSetClip entry;
    PlayableEvaluationConstant constant;
    PlayableEvaluationInput input;
    PlayableEvaluationOutput* output = nullptr;
    AnimationClipPlayable* playable = nullptr;
};

TEST_F(ClipFixture, TimeMovesOncePerFrameWhilePlaying)
{
    playable->SetTime(0.1);
    EXPECT_EQ((double)0.1f, playable->GetTime()) << "kept as a float";
    DirectorFrameData frame;
    frame.frameId = 4;
    frame.previousTime = 1.0;
    frame.time = 1.25;
    playable->m_Speed = 2.0f;
    playable->PrepareFrame(frame);
    playable->PrepareFrame(frame);
    EXPECT_FLOAT_EQ(0.6f, playable->m_Time) << "reached through two outputs, advanced once";
    EXPECT_FLOAT_EQ(0.1f, playable->m_PreviousTime);

    playable->SetPlayState(kPlayStatePaused);
    frame.frameId = 5;
    playable->PrepareFrame(frame);
    EXPECT_FLOAT_EQ(0.6f, playable->m_Time) << "paused";
}

TEST_F(ClipFixture, WithoutARuntimeClipTheDefaultsFlagDecidesWhatIsWritten)
{
    animation.runtimeClip = nullptr;
    AnimationPlayable::BindTree(playable, constant);
    EXPECT_EQ(nullptr, playable->GetRuntimeClip());
    SetValueArrayMask(*output->m_Mask, 1);
    Evaluate();
    EXPECT_EQ(0, Mask(0));
    EXPECT_EQ(0, Mask(1));

    playable->m_UseDefaultValues = 0;
    Evaluate();
    EXPECT_EQ(1, Mask(0));
    EXPECT_FLOAT_EQ(10.0f, Value(0));
    EXPECT_FLOAT_EQ(20.0f, Value(1));
}

TEST_F(ClipFixture, SamplesTheBoundCurveAndFillsTheRestFromTheDefaults)
{
    AnimationPlayable::BindTree(playable, constant);
    ASSERT_EQ(&clip.Constant(), playable->GetRuntimeClip());
    playable->m_Time = 0.25f;
    Evaluate();
    EXPECT_FLOAT_EQ(0.25f, Value(0));
    EXPECT_EQ(1, Mask(0));
    EXPECT_EQ(0, Mask(1)) << "unanimated, defaults flag set";

    playable->m_Time = 1.5f;
    playable->m_UseDefaultValues = 0;
    ValueArray* layerDefaults = AllocateValueArray(values, heap);
    layerDefaults->m_FloatValues.Get()[1] = 7.0f;
    input.m_DefaultValues = layerDefaults;
    Evaluate();
    EXPECT_FLOAT_EQ(0.5f, Value(0)) << "looped";
    EXPECT_EQ(1, Mask(1));
    EXPECT_FLOAT_EQ(7.0f, Value(1)) << "the subtree's defaults";
    DestroyValueArray(layerDefaults, heap);

    AnimationPlayable::ReleaseTree(playable);
    EXPECT_EQ(nullptr, playable->GetRuntimeClip());
}

TEST_F(ClipFixture, ADamagedClipIsBoundWithoutItsRuntimeClipAndNamedInOneError)
{
    // A dense sample array shorter than its frames would be read past its end.
    clip.SetDense(2, 1, 1.0f, 0.0f, {0.0f});
    ClearLoggedOnceMessages();
    LogCapture log;
    AnimationPlayable::BindTree(playable, constant);
    EXPECT_EQ(nullptr, playable->GetRuntimeClip());
    EXPECT_EQ(1u, log.CountContaining("its dense sample array is shorter than its frames"));
    AnimationPlayable::ReleaseTree(playable);
    AnimationPlayable::BindTree(playable, constant);
    EXPECT_EQ(nullptr, playable->GetRuntimeClip());
    EXPECT_EQ(1u, log.CountContaining("cannot be played")) << "one error for the clip";
    Evaluate();
    EXPECT_EQ(0, Mask(0)) << "nothing sampled";
}

TEST_F(ClipFixture, AnEnteredStateReportsItsClipFromJustBeforeTheStart)
{
    animation.hasEvents = true;
    AnimationPlayable::BindTree(playable, constant);
    playable->m_StateInfo.m_SpeedMultiplier = 2.0f;
    dynamic_array<ClipInfoRecord> infos(kMemTempAlloc);
    playable->SetEventMode(AnimationClipPlayable::kStateEntered);
    playable->CollectClipInfos(0.0f, infos);
    ASSERT_EQ(1u, infos.size()) << "an entered state reports even at weight 0";
    EXPECT_FLOAT_EQ(0.0f, infos[0].time);
    EXPECT_FLOAT_EQ(-1e-06f, infos[0].previousTime);
    EXPECT_FLOAT_EQ(2.0f, infos[0].speed);

    infos.clear();
    playable->SetEventMode(AnimationClipPlayable::kNoEvent);
    playable->CollectClipInfos(0.0f, infos);
    EXPECT_EQ(0u, infos.size());
    playable->m_Time = 0.5f;
    playable->m_PreviousTime = 0.25f;
    playable->CollectClipInfos(0.5f, infos);
    ASSERT_EQ(1u, infos.size());
    EXPECT_FLOAT_EQ(0.5f, infos[0].time);
    EXPECT_FLOAT_EQ(0.25f, infos[0].previousTime);
    EXPECT_FLOAT_EQ(0.5f, infos[0].weight);
}
}
