/*
 * Checks how a clip playable advances its time, binds and samples its clip and reports it for
 * events, and that mixers give the same bytes whether clips are connected directly or behind
 * further mixers. The fixture builds a small clip by hand and a fake animation module that
 * describes it. The calls have an order: SetClip, then BindTree to take up the runtime clip, then
 * Evaluate to fill the values and the mask, and at the end ReleaseTree before DestroyTree.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/IAnimation.h"
#include "Runtime/Animator/AnimationClipPlayable.h"
#include "Runtime/Animator/AnimationLayerMixerPlayable.h"
#include "Runtime/Animator/AnimationMixerPlayable.h"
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
    // Recognises the clip by its address alone, so the pointer need not lead to a real
    // AnimationClip here. For another clip the facts keep their initial values.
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
    // Tests change these fields to play a module that has no runtime clip or one that reports
    // events.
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
        // The pair holds the curve's first and last value, here the same 0 and 1 as the dense
        // samples.
        clip.SetDeltas({{0.0f, 1.0f}});
        clip.Constant().m_LoopTime = true;
        clip.Constant().m_KeepOriginalPositionY = false;
        animation.known = fakeClip;
        animation.runtimeClip = &clip.Constant();
        // The module interface is global state that now points into this fixture, so TearDown has
        // to reset it before the fixture is gone.
        SetIAnimation(&animation);

        const ValueConstant records[] = {{1, 0, kFloatType, 0}, {2, 0, kFloatType, 1}};
        values = CopyValueArrayConstant(records, 2, heap);
        defaults = AllocateValueArray(values, heap);
        // Both defaults lie outside the curve's range of 0 to 1, so a 10 or 20 in the output can
        // only have come from here.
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
        // The tree is released before its memory is given back. The output and the defaults were
        // laid out from values, so values is destroyed after them.
        AnimationPlayable::ReleaseTree(playable);
        playable->DestroyTree(heap);
        DestroyEvaluationOutput(output, heap);
        DestroyValueArray(defaults, heap);
        DestroyValueArrayConstant(values, heap);
        SetIAnimation(nullptr);
    }
    void Evaluate() { playable->Evaluate(constant, input, &output); }
    float Value(int i) const { return output->m_Values->m_FloatValues.Get()[i]; }
    // A 1 means that the evaluation wrote value i, a 0 that it left the value out.
    uint8_t Mask(int i) const { return output->m_Mask->m_FloatValues.Get()[i]; }

    // Indexed by value and giving the curve that drives it: value 0 takes curve 0, and -1 says
    // that value 1 has no curve.
    static constexpr int16_t kFloatCurves[2] = {0, -1};
    // Serves as the clip's identity. The fake module compares this address and does not read
    // through it.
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
    // The frame lasts 0.25 s, which at speed 2 moves the time by 0.5, from 0.1 to 0.6. The second
    // call carries the same frameId and must add nothing; otherwise the time would be 1.1 and the
    // previous time 0.6.
    playable->PrepareFrame(frame);
    playable->PrepareFrame(frame);
    EXPECT_FLOAT_EQ(0.6f, playable->m_Time) << "reached through two outputs, advanced once";
    EXPECT_FLOAT_EQ(0.1f, playable->m_PreviousTime);

    playable->SetPlayState(kPlayStatePaused);
    // A new frame number, so that it is the pause that holds the time and not the check for a
    // repeated frame.
    frame.frameId = 5;
    playable->PrepareFrame(frame);
    EXPECT_FLOAT_EQ(0.6f, playable->m_Time) << "paused";
}

TEST_F(ClipFixture, WithoutARuntimeClipTheDefaultsFlagDecidesWhatIsWritten)
{
    animation.runtimeClip = nullptr;
    AnimationPlayable::BindTree(playable, constant);
    EXPECT_EQ(nullptr, playable->GetRuntimeClip());
    // Set to 1 beforehand, so that the zeros below prove the evaluation cleared the mask.
    SetValueArrayMask(*output->m_Mask, 1);
    Evaluate();
    EXPECT_EQ(0, Mask(0));
    EXPECT_EQ(0, Mask(1));

    // With the flag off, the playable writes the defaults itself and marks them as written, even
    // with no clip to sample.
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
    // A quarter of the way along a line from 0 to 1, which gives 0.25.
    playable->m_Time = 0.25f;
    Evaluate();
    EXPECT_FLOAT_EQ(0.25f, Value(0));
    EXPECT_EQ(1, Mask(0));
    EXPECT_EQ(0, Mask(1)) << "unanimated, defaults flag set";

    playable->m_Time = 1.5f;
    // Now the unanimated value is written as well. The defaults in the input go before those in
    // the constant, so y becomes 7 and not 20. At 1.5 s the one-second clip has looped once and x
    // is sampled at 0.5.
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

// Two frames of one curve call for two samples, and the array is given one. Binding must notice
// this, since a playable without a runtime clip samples nothing.
TEST_F(ClipFixture, ADamagedClipIsBoundWithoutItsRuntimeClipAndNamedInOneError)
{
    // A dense sample array shorter than its frames would be read past its end.
    clip.SetDense(2, 1, 1.0f, 0.0f, {0.0f});
    // The error is logged once, so messages remembered from earlier have to be forgotten or the
    // count below could be 0.
    ClearLoggedOnceMessages();
    LogCapture log;
    AnimationPlayable::BindTree(playable, constant);
    EXPECT_EQ(nullptr, playable->GetRuntimeClip());
    EXPECT_EQ(1u, log.CountContaining("its dense sample array is shorter than its frames"));
    AnimationPlayable::ReleaseTree(playable);
    // A second bind refuses the clip in the same way but adds no second message.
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
    // A previous time just below 0 puts time 0 itself inside the step, so an event at the very
    // start can be caught.
    EXPECT_FLOAT_EQ(-1e-06f, infos[0].previousTime);
    EXPECT_FLOAT_EQ(2.0f, infos[0].speed);

    infos.clear();
    // Without the entered mode, a weight of 0 leaves the clip out.
    playable->SetEventMode(AnimationClipPlayable::kNoEvent);
    playable->CollectClipInfos(0.0f, infos);
    EXPECT_EQ(0u, infos.size());
    // With a weight above 0 the record takes the playable's own times, and the weight passed in is
    // handed on unchanged.
    playable->m_Time = 0.5f;
    playable->m_PreviousTime = 0.25f;
    playable->CollectClipInfos(0.5f, infos);
    ASSERT_EQ(1u, infos.size());
    EXPECT_FLOAT_EQ(0.5f, infos[0].time);
    EXPECT_FLOAT_EQ(0.25f, infos[0].previousTime);
    EXPECT_FLOAT_EQ(0.5f, infos[0].weight);
}

TEST_F(ClipFixture, AMixerOfClipsBlendsAsAMixerOfOtherPlayables)
{
    // The same clips under one mixer directly and behind mixers of one
    // input of weight 1, which are no clips: the outer mixer then blends
    // their outputs. Then each mixer as the first of two layers, behind a
    // mixer that passes it on (what a state machine puts between), under
    // a clip layer: the layer mixer blends the direct mixer's clips itself.
    // Rows: weights and times, the defaults flag, a looped clip blended at
    // its seam, an additive input (an additive layer under the layers), one
    // clip alone, more clips than one call sums.
    // Six floats, the first five animated, so that four of them blend side
    // by side.
    clip.SetDense(2, 5, 1.0f, 0.0f, {0.0f, 1.0f, -2.0f, 3.5f, 0.25f, 1.0f, -1.0f, 4.0f, 0.5f, 2.0f});
    // The samples above are stored frame by frame, five values at 0 s and then five at 1 s. Each
    // pair here is one curve read across them: the second curve goes from 1 to -1.
    clip.SetDeltas({{0.0f, 1.0f}, {1.0f, -1.0f}, {-2.0f, 4.0f}, {3.5f, 0.5f}, {0.25f, 2.0f}});
    const int16_t wideCurves[6] = {0, 1, 2, 3, 4, -1};
    const ValueConstant records[] = {{1, 0, kFloatType, 0}, {2, 0, kFloatType, 1}, {3, 0, kFloatType, 2}, {4, 0, kFloatType, 3},
        {5, 0, kFloatType, 4}, {6, 0, kFloatType, 5}};
    ValueArrayConstant* wide = CopyValueArrayConstant(records, 6, heap);
    ValueArray* wideDefaults = AllocateValueArray(wide, heap);
    for (int i = 0; i < 6; ++i)
        wideDefaults->m_FloatValues.Get()[i] = 10.0f * (float)(i + 1);
    entry.m_Bindings.m_CurveCount = 5;
    entry.m_Bindings.m_FloatCurves = wideCurves;
    constant.m_Values = wide;
    constant.m_DefaultValues = wideDefaults;
    struct Row
    {
        std::vector<float> weights;
        uint8_t useDefaults;
        bool loopBlend;
        bool additive;
    };
    // The weights sum to less than 1 in the first row (0.75) and to more in the second (1.5). The
    // third row has an input of weight 0 between two others, and the last has nine clips that sum
    // to 0.95.
    const Row rows[] = {
        {{0.5f, 0.25f}, 1, false, false},
        {{0.75f, 0.75f}, 1, false, false},
        {{0.3f, 0.0f, 0.6f}, 0, false, false},
        {{1.0f, 0.5f}, 0, false, false},
        {{0.5f, 0.5f}, 1, true, false},
        {{0.4f, 0.4f}, 1, false, true},
        {{0.6f}, 0, false, false},
        {{0.1f, 0.2f, 0.1f, 0.05f, 0.1f, 0.15f, 0.1f, 0.05f, 0.1f}, 0, false, false},
    };
    ValueArray* layerDefaults = AllocateValueArray(wide, heap);
    // Value 5 is the one without a curve. With the defaults flag off it takes this 7 and not the
    // 60 from wideDefaults.
    layerDefaults->m_FloatValues.Get()[5] = 7.0f;
    input.m_DefaultValues = layerDefaults;
    for (size_t r = 0; r < sizeof(rows) / sizeof(rows[0]); ++r)
    {
        const Row& row = rows[r];
        clip.Constant().m_LoopBlend = row.loopBlend;
        input.m_Additive = row.additive ? 1 : 0;
        AnimationMixerPlayable* direct = AnimationPlayable::Create<AnimationMixerPlayable>(heap);
        AnimationMixerPlayable* wrapped = AnimationPlayable::Create<AnimationMixerPlayable>(heap);
        for (size_t i = 0; i < row.weights.size(); ++i)
            for (AnimationMixerPlayable* mixer : {direct, wrapped})
            {
                AnimationClipPlayable* leaf = AnimationPlayable::Create<AnimationClipPlayable>(heap);
                leaf->SetClip(fakeClip);
                // The times are 0.2, 0.55, 0.9 and then 1.25, which is past the end and loops. The
                // same input has the same time under both mixers.
                leaf->m_Time = 0.2f + 0.35f * (float)i;
                leaf->m_UseDefaultValues = row.useDefaults;
                AnimationPlayable* node = leaf;
                if (mixer == wrapped)
                {
                    // One input of weight 1 should pass the clip's result on as it is, so a
                    // difference between the two trees can only come from the way they blend.
                    node = AnimationPlayable::Create<AnimationMixerPlayable>(heap);
                    ASSERT_TRUE(AnimationPlayable::ConnectTo(leaf, node, 0, -1));
                    Playable::SetInputWeight(node, 0, 1.0f);
                }
                ASSERT_TRUE(AnimationPlayable::ConnectTo(node, mixer, 0, -1));
                // Inputs are numbered in the order they were connected, so weight i belongs to the
                // clip made in this turn.
                Playable::SetInputWeight(mixer, (int)i, row.weights[i]);
            }
        PlayableEvaluationOutput* outputs[2] = {CreateEvaluationOutput(wide, false, false, true, heap),
            CreateEvaluationOutput(wide, false, false, true, heap)};
        AnimationMixerPlayable* mixers[2] = {direct, wrapped};
        for (int m = 0; m < 2; ++m)
        {
            AnimationPlayable::BindTree(mixers[m], constant);
            mixers[m]->Evaluate(constant, input, &outputs[m]);
        }
        const std::string what = "row " + std::to_string(r);
        const ValueArray& a = *outputs[0]->m_Values;
        const ValueArray& b = *outputs[1]->m_Values;
        // Compared byte by byte and not within a tolerance, so both routes must round alike; a
        // different order of the sums could already fail here.
        EXPECT_EQ(0, memcmp(a.m_FloatValues.Get(), b.m_FloatValues.Get(), sizeof(float) * a.m_FloatCount)) << what;
        EXPECT_EQ(0, memcmp(outputs[0]->m_Mask->m_FloatValues.Get(), outputs[1]->m_Mask->m_FloatValues.Get(), a.m_FloatCount)) << what;
        EXPECT_EQ(1, outputs[0]->m_Mask->m_FloatValues.Get()[0]) << what << ": the curve was blended";
        // The value without a curve is marked as written only when the defaults flag is off.
        EXPECT_EQ(row.useDefaults == 0 ? 1 : 0, outputs[0]->m_Mask->m_FloatValues.Get()[5]) << what;

        AnimationLayerMixerPlayable* layers[2];
        for (int m = 0; m < 2; ++m)
        {
            layers[m] = AnimationPlayable::Create<AnimationLayerMixerPlayable>(heap);
            // Takes the idle clip at weight 0 and the mixer under test at weight 1, so the mixer's
            // result should come through unaltered. The upper clip then covers it at half weight.
            AnimationMixerPlayable* passing = AnimationPlayable::Create<AnimationMixerPlayable>(heap);
            AnimationClipPlayable* idle = AnimationPlayable::Create<AnimationClipPlayable>(heap);
            AnimationClipPlayable* upper = AnimationPlayable::Create<AnimationClipPlayable>(heap);
            idle->SetClip(fakeClip);
            upper->SetClip(fakeClip);
            upper->m_Time = 0.9f;
            upper->m_UseDefaultValues = 0;
            ASSERT_TRUE(AnimationPlayable::ConnectTo(idle, passing, 0, -1));
            ASSERT_TRUE(AnimationPlayable::ConnectTo(mixers[m], passing, 0, -1));
            Playable::SetInputWeight(passing, 0, 0.0f);
            Playable::SetInputWeight(passing, 1, 1.0f);
            ASSERT_TRUE(AnimationPlayable::ConnectTo(passing, layers[m], 0, -1));
            ASSERT_TRUE(AnimationPlayable::ConnectTo(upper, layers[m], 0, -1));
            Playable::SetInputWeight(layers[m], 0, 1.0f);
            Playable::SetInputWeight(layers[m], 1, 0.5f);
            layers[m]->EditLayerSettings(0)->additive = row.additive ? 1 : 0;
            // The mixers were bound on their own above and are bound again here as part of the
            // larger tree.
            AnimationPlayable::BindTree(layers[m], constant);
        }
        // In the layer trees the bottom layer's own setting says whether it is additive, so the
        // input's flag goes back to 0.
        input.m_Additive = 0;
        // Twice: the second frame's clips without the defaults flag read the
        // first frame's bottom layer.
        for (int frame = 0; frame < 2; ++frame)
        {
            for (int m = 0; m < 2; ++m)
                layers[m]->Evaluate(constant, input, &outputs[m]);
            const std::string when = what + ", layers, frame " + std::to_string(frame);
            EXPECT_EQ(0, memcmp(a.m_FloatValues.Get(), b.m_FloatValues.Get(), sizeof(float) * a.m_FloatCount)) << when;
            EXPECT_EQ(0, memcmp(outputs[0]->m_Mask->m_FloatValues.Get(), outputs[1]->m_Mask->m_FloatValues.Get(), a.m_FloatCount)) << when;
            EXPECT_EQ(1, outputs[0]->m_Mask->m_FloatValues.Get()[0]) << when;
        }
        for (int m = 0; m < 2; ++m)
        {
            // The mixers and clips of this row hang below the layer mixer, so destroying its tree
            // covers them and they must not be destroyed on their own as well. The outputs are not
            // part of the tree.
            AnimationPlayable::ReleaseTree(layers[m]);
            layers[m]->DestroyTree(heap);
            DestroyEvaluationOutput(outputs[m], heap);
        }
    }
    input.m_DefaultValues = nullptr;
    input.m_Additive = 0;
    DestroyValueArray(layerDefaults, heap);
    // The entry and the constant point at arrays of this test, so they are turned back to the
    // fixture's own before the wide arrays are destroyed.
    entry.m_Bindings.m_CurveCount = 1;
    entry.m_Bindings.m_FloatCurves = kFloatCurves;
    constant.m_Values = values;
    constant.m_DefaultValues = defaults;
    DestroyValueArray(wideDefaults, heap);
    DestroyValueArrayConstant(wide, heap);
}
}
