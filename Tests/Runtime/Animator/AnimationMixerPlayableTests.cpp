/*
 * A mixer is fed leaves that write known floats and positions, and the blended output is compared
 * with sums worked out by hand. The rule under test is that inputs are summed by weight without
 * dividing by the total, and that a total below one is topped up from the default values. The same
 * sums have to come out of a bound mixer reusing its scratch, of a released one, of nested mixers
 * and of mixers with different value shapes taking turns. One test covers the pose playable, which
 * captures an output and replays it. Tests that bind a tree release it themselves, since the
 * fixture's teardown goes straight to destroying.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animator/AnimationMixerPlayable.h"
#include "Runtime/Animator/kinetra/ChainedAllocator.h"
#include "Runtime/Animator/kinetra/ValueArrayBlend.h"

using namespace kinetra;

namespace
{
// Writes its value plus the index into every float, and one position, all
// marked written.
struct Constant : AnimationPlayable
{
    Constant(float v, float p) : value(v), position(p) {}
    // Float i receives value + i, so a leaf made with 7 writes 7 and 8 into a set of two floats.
    // The tests compare the position's x, which is the leaf's own number.
    void Evaluate(const PlayableEvaluationConstant&, const PlayableEvaluationInput&, PlayableEvaluationOutput** output) override
    {
        PlayableEvaluationOutput& out = **output;
        for (uint32_t i = 0; i < out.m_Values->m_FloatCount; ++i)
            out.m_Values->m_FloatValues.Get()[i] = value + (float)i;
        out.m_Values->m_PositionValues.Get()[0] = float4{position, 2 * position, 0, 0};
        SetValueArrayMask(*out.m_Mask, 1);
    }
    float value;
    float position;
};

// One float and one position without root motion or a humanoid; defaults
// 10 and (4, 4, 4).
struct MixFixture : ::testing::Test
{
    void SetUp() override
    {
        // Slots are counted per type: the float and the position both have slot 0.
        const ValueConstant records[] = {{1, 0, kFloatType, 0}, {2, 0, kPositionType, 0}};
        values = CopyValueArrayConstant(records, 2, heap);
        defaults = AllocateValueArray(values, heap);
        defaults->m_FloatValues.Get()[0] = 10.0f;
        defaults->m_PositionValues.Get()[0] = float4{4, 4, 4, 0};
        constant.m_Values = values;
        constant.m_DefaultValues = defaults;
        output = CreateEvaluationOutput(values, false, false, true, heap);
        mixer = AnimationPlayable::Create<AnimationMixerPlayable>(heap);
    }
    void TearDown() override
    {
        mixer->DestroyTree(heap);
        DestroyEvaluationOutput(output, heap);
        DestroyValueArray(defaults, heap);
        DestroyValueArrayConstant(values, heap);
    }
    void Add(float w, float value, float position)
    {
        Constant* input = AnimationPlayable::Create<Constant>(heap, value, position);
        // A failed ASSERT returns from this helper alone and leaves the test running, so a missing
        // input shows up there as a wrong sum.
        ASSERT_TRUE(AnimationPlayable::ConnectTo(input, mixer, 0, -1));
        Playable::SetInputWeight(mixer, mixer->GetInputCount() - 1, w);
    }
    void Evaluate()
    {
        // The mask starts at 1 so that a mixer with nothing to write has to clear it; otherwise a
        // mask of 0 could be a leftover from creation.
        SetValueArrayMask(*output->m_Mask, 1);
        mixer->Evaluate(constant, input, &output);
    }
    float Float() const { return output->m_Values->m_FloatValues.Get()[0]; }
    float4 Position() const { return output->m_Values->m_PositionValues.Get()[0]; }
    uint8_t FloatMask() const { return output->m_Mask->m_FloatValues.Get()[0]; }

    // Records linked by offsets stay within one block's reach.
    memory::ChainedAllocator heap;
    ValueArrayConstant* values = nullptr;
    ValueArray* defaults = nullptr;
    PlayableEvaluationConstant constant;
    PlayableEvaluationInput input;
    PlayableEvaluationOutput* output = nullptr;
    AnimationMixerPlayable* mixer = nullptr;
};

// Two connected inputs at weight 0 have to leave float and position unwritten, and not fall back
// to the defaults of 10 and 4 as written values.
TEST_F(MixFixture, NoWeightedInputWritesNothing)
{
    Add(0.0f, 3.0f, 1.0f);
    Add(0.0f, 5.0f, 3.0f);
    Evaluate();
    EXPECT_EQ(0, FloatMask());
    EXPECT_EQ(0, output->m_Mask->m_PositionValues.Get()[0]);
}

// What the weights lack to one goes to the defaults. Weights (0.25, 0.25) give 0.75 + 1.25 + 0.5 ·
// 10 = 7, while (0.75, 0.75) exceed one, take no default and give 2.25 + 3.75 = 6, where a
// normalised blend would give 4. The single weight 0.999 gives 2.997 + 0.01 = 3.007, so a weight
// near one is not rounded up to it.
TEST_F(MixFixture, BlendsByWeightWithoutNormalising)
{
    struct Case
    {
        std::vector<float> weights;
        float expectedFloat;
        float expectedX;
    };
    // Inputs write (3, x 1) and (5, x 3).
    const Case cases[] = {
        {{1.0f}, 3.0f, 1.0f},
        {{0.999f}, 0.999f * 3.0f + 0.001f * 10.0f, 0.999f * 1.0f + 0.001f * 4.0f},
        {{0.75f, 0.75f}, 0.75f * 3.0f + 0.75f * 5.0f, 1.5f * 2.0f},
        {{0.0f, 1.0f}, 5.0f, 3.0f},
        {{0.25f, 0.25f}, 0.25f * 3.0f + 0.25f * 5.0f + 0.5f * 10.0f, 0.25f + 0.75f + 0.5f * 4.0f},
    };
    for (const Case& c : cases)
    {
        // A new mixer for each case keeps the inputs of the last case out of the sum. The member
        // is reassigned so that the fixture's teardown destroys the newest one.
        mixer->DestroyTree(heap);
        mixer = AnimationPlayable::Create<AnimationMixerPlayable>(heap);
        for (size_t i = 0; i < c.weights.size(); ++i)
            Add(c.weights[i], i == 0 ? 3.0f : 5.0f, i == 0 ? 1.0f : 3.0f);
        Evaluate();
        EXPECT_EQ(1, FloatMask());
        EXPECT_NEAR(c.expectedFloat, Float(), 1e-5f) << c.weights.size() << " inputs, first " << c.weights[0];
        EXPECT_NEAR(c.expectedX, Position().x, 1e-5f) << c.weights.size() << " inputs, first " << c.weights[0];
    }
}

TEST_F(MixFixture, ABoundMixerBlendsInItsKeptScratchAsInAFreshOne)
{
    // Weights (0.75, 0.75) then (0.25, 0.25): nothing of the first blend may
    // remain in the kept scratch output or weights of the second.
    Add(0.75f, 3.0f, 1.0f);
    Add(0.75f, 5.0f, 3.0f);
    // The mixer is bound once, ahead of the loop; the weight changes below need no new binding.
    AnimationPlayable::BindTree(mixer, constant);
    const float weights[] = {0.75f, 0.25f, 0.25f};
    // The sums are 6, 7 and 7. The second total is below one, so it also needs the default, which
    // the first blend did not use.
    const float expected[] = {0.75f * 3.0f + 0.75f * 5.0f, 0.25f * 3.0f + 0.25f * 5.0f + 0.5f * 10.0f, 0.25f * 3.0f + 0.25f * 5.0f + 0.5f * 10.0f};
    for (int round = 0; round < 3; ++round)
    {
        // The last round after the release: the mixer then blends in scratch made for it.
        if (round == 2)
            AnimationPlayable::ReleaseTree(mixer);
        Playable::SetInputWeight(mixer, 0, weights[round]);
        Playable::SetInputWeight(mixer, 1, weights[round]);
        Evaluate();
        EXPECT_NEAR(expected[round], Float(), 1e-5f) << "round " << round;
    }
}

TEST_F(MixFixture, APosePlayableReplaysWhatItCapturedOnce)
{
    AnimationPosePlayable* pose = AnimationPlayable::Create<AnimationPosePlayable>(heap);
    // The pose is bound on its own because it is not an input of the mixer; for the same reason
    // the test releases and destroys it itself.
    AnimationPlayable::BindTree(pose, constant);
    Add(1.0f, 7.0f, 2.0f);
    Evaluate();
    pose->SetCapture(true);
    // Without a previous output the request stays pending, and the next prepare that brings one
    // fulfils it.
    pose->PrepareEvaluation(constant, nullptr);
    EXPECT_TRUE(pose->IsCapturePending()) << "no previous output to take";
    pose->PrepareEvaluation(constant, output);
    EXPECT_FALSE(pose->IsCapturePending());

    // The output is wiped after the capture, so the 7 read below can come from nowhere but the
    // pose's own copy.
    output->m_Values->m_FloatValues.Get()[0] = 0.0f;
    ClearValueArrayMask(*output->m_Mask);
    pose->Evaluate(constant, input, &output);
    EXPECT_FLOAT_EQ(7.0f, Float());
    EXPECT_EQ(1, FloatMask());
    AnimationPlayable::ReleaseTree(pose);
    EXPECT_FALSE(pose->IsBound());
    pose->DestroyTree(heap);
}

TEST_F(MixFixture, MixersOfTwoValueSetsAndNestedBlendsTakingTurnsOnAThreadBlendAlike)
{
    // A second value set with one float more (defaults 20 and (8, 8, 8)):
    // the blending scratch a thread shares has one shape at a time, so the
    // turns below keep missing it and blend elsewhere until it is made anew.
    const ValueConstant records[] = {{1, 0, kFloatType, 0}, {2, 0, kPositionType, 0}, {3, 0, kFloatType, 1}};
    ValueArrayConstant* otherValues = CopyValueArrayConstant(records, 3, heap);
    ValueArray* otherDefaults = AllocateValueArray(otherValues, heap);
    // These defaults differ from the fixture's 10 and 4, so a blend that took the other set's
    // defaults would miss its expected sum.
    otherDefaults->m_FloatValues.Get()[0] = 20.0f;
    otherDefaults->m_FloatValues.Get()[1] = 30.0f;
    otherDefaults->m_PositionValues.Get()[0] = float4{8, 8, 8, 0};
    PlayableEvaluationConstant other;
    other.m_Values = otherValues;
    other.m_DefaultValues = otherDefaults;
    PlayableEvaluationOutput* otherOutput = CreateEvaluationOutput(otherValues, false, false, true, heap);
    AnimationMixerPlayable* otherMixer = AnimationPlayable::Create<AnimationMixerPlayable>(heap);
    // ASSERT_TRUE needs a function returning void, which this lambda does.
    auto add = [this](AnimationPlayable* target, float w, float value, float position) {
        Constant* node = AnimationPlayable::Create<Constant>(heap, value, position);
        ASSERT_TRUE(AnimationPlayable::ConnectTo(node, target, 0, -1));
        Playable::SetInputWeight(target, target->GetInputCount() - 1, w);
    };
    // The weights reach 0.75, so a quarter comes from the defaults: 3.5 + 2.25 + 5 = 10.75 for the
    // first float, 4 + 2.5 + 7.5 = 14 for the second, and 1 + 1 + 2 = 4 for x.
    add(otherMixer, 0.5f, 7.0f, 2.0f);
    add(otherMixer, 0.25f, 9.0f, 4.0f);

    // A mixer over two blending mixers: one blend inside another.
    AnimationMixerPlayable* outer = AnimationPlayable::Create<AnimationMixerPlayable>(heap);
    // The inner mixers give 4 and 8, and the outer one half of each, 6. An inner blend runs while
    // the outer one is under way, so it must not overwrite what the outer has summed so far.
    for (float first : {3.0f, 7.0f})
    {
        AnimationMixerPlayable* inner = AnimationPlayable::Create<AnimationMixerPlayable>(heap);
        add(inner, 0.5f, first, first);
        add(inner, 0.5f, first + 2.0f, first + 2.0f);
        ASSERT_TRUE(AnimationPlayable::ConnectTo(inner, outer, 0, -1));
        Playable::SetInputWeight(outer, outer->GetInputCount() - 1, 0.5f);
    }
    PlayableEvaluationOutput* outerOutput = CreateEvaluationOutput(values, false, false, true, heap);

    Add(0.75f, 3.0f, 1.0f);
    Add(0.75f, 5.0f, 3.0f);
    // Bound, each mixer keeps a scratch of its own: the shared one serves
    // the mixers whose own has its shape.
    AnimationPlayable::BindTree(mixer, constant);
    AnimationPlayable::BindTree(otherMixer, other);
    AnimationPlayable::BindTree(outer, constant);
    // Each round goes through the three mixers in turn, so whatever one leaves in shared scratch
    // meets the next one's blend.
    for (int round = 0; round < 20; ++round)
    {
        Evaluate();
        EXPECT_NEAR(0.75f * 3.0f + 0.75f * 5.0f, Float(), 1e-5f) << "round " << round;
        EXPECT_NEAR(1.5f * 2.0f, Position().x, 1e-5f) << "round " << round;

        SetValueArrayMask(*otherOutput->m_Mask, 1);
        otherMixer->Evaluate(other, input, &otherOutput);
        EXPECT_NEAR(0.5f * 7.0f + 0.25f * 9.0f + 0.25f * 20.0f, otherOutput->m_Values->m_FloatValues.Get()[0], 1e-5f) << "round " << round;
        EXPECT_NEAR(0.5f * 8.0f + 0.25f * 10.0f + 0.25f * 30.0f, otherOutput->m_Values->m_FloatValues.Get()[1], 1e-5f) << "round " << round;
        EXPECT_NEAR(0.5f * 2.0f + 0.25f * 4.0f + 0.25f * 8.0f, otherOutput->m_Values->m_PositionValues.Get()[0].x, 1e-5f) << "round " << round;

        // (0.5 · 3 + 0.5 · 5) and (0.5 · 7 + 0.5 · 9), half each.
        SetValueArrayMask(*outerOutput->m_Mask, 1);
        outer->Evaluate(constant, input, &outerOutput);
        EXPECT_NEAR(0.5f * 4.0f + 0.5f * 8.0f, outerOutput->m_Values->m_FloatValues.Get()[0], 1e-5f) << "round " << round;
    }

    // All three bound trees are released first. The fixture's mixer is then left for teardown,
    // while the other two and the second value set are destroyed here, the constant after the
    // arrays made from it.
    AnimationPlayable::ReleaseTree(mixer);
    AnimationPlayable::ReleaseTree(outer);
    AnimationPlayable::ReleaseTree(otherMixer);
    outer->DestroyTree(heap);
    otherMixer->DestroyTree(heap);
    DestroyEvaluationOutput(outerOutput, heap);
    DestroyEvaluationOutput(otherOutput, heap);
    DestroyValueArray(otherDefaults, heap);
    DestroyValueArrayConstant(otherValues, heap);
}
}
