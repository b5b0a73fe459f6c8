/*
 * The fixture sets up a value set of two floats, a layer mixer and leaf playables that write known
 * numbers, then compares the mixer's floats and write masks with what layering should give. A test
 * adds its leaves, edits the settings of the inputs just added and calls the fixture's Evaluate,
 * which binds the tree before evaluating it. The mixer holds a plain pointer to the fixture's
 * value mask, so teardown releases and destroys the tree before that mask. The last test stands
 * apart and compares the blend buffers shared by a thread as reached through one combined call and
 * through the separate ones.
 */
#include <gtest/gtest.h>

#include "Runtime/Animator/AnimationClipPlayable.h"
#include "Runtime/Animator/AnimationLayerMixerPlayable.h"
#include "Runtime/Animator/kinetra/ChainedAllocator.h"
#include "Runtime/Animator/kinetra/ValueArrayBlend.h"

using namespace kinetra;

namespace
{
// Writes the float (slot 0) with `value`; the second float (slot 1) only
// when `both`, else from the subtree's default values when they are given,
// as a clip whose default-values flag is clear fills what it does not
// animate.
struct Layer : AnimationPlayable
{
    Layer(float v, bool b) : value(v), both(b) {}
    void Evaluate(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input, PlayableEvaluationOutput** output) override
    {
        PlayableEvaluationOutput& out = **output;
        float* floats = out.m_Values->m_FloatValues.Get();
        uint8_t* mask = out.m_Mask->m_FloatValues.Get();
        floats[0] = value;
        mask[0] = 1;
        // The defaults that come with the input take precedence over the constant's. A mixer can
        // in this way hand an upper layer the result of layer 0 to fill from.
        const ValueArray* defaults = input.m_DefaultValues != nullptr ? input.m_DefaultValues : constant.m_DefaultValues;
        // Without `both`, one of the two default arrays has to be present, as the pointer is read
        // unchecked.
        floats[1] = both ? value : defaults->m_FloatValues.Get()[1];
        // Slot 1 counts as written even when it was filled from defaults, so a mask of 0 in the
        // mixer's output has to come from the mixer.
        mask[1] = 1;
        seenAdditive = input.m_Additive;
    }
    float value;
    bool both;
    uint8_t seenAdditive = 0;
};

struct LayerFixture : ::testing::Test
{
    void SetUp() override
    {
        // The last number of a record is the slot within its type: 0 and 1 for the two floats.
        const ValueConstant records[] = {{1, 0, kFloatType, 0}, {2, 0, kFloatType, 1}};
        values = CopyValueArrayConstant(records, 2, heap);
        defaults = AllocateValueArray(values, heap);
        defaults->m_FloatValues.Get()[0] = 10.0f;
        // No leaf in these tests writes 20, so finding it in a result means that slot 1 came from
        // the constant's defaults.
        defaults->m_FloatValues.Get()[1] = 20.0f;
        constant.m_Values = values;
        constant.m_DefaultValues = defaults;
        output = CreateEvaluationOutput(values, false, false, true, heap);
        mixer = AnimationPlayable::Create<AnimationLayerMixerPlayable>(heap);
        onlyFirst = CreateValueArrayMask(values, heap);
        // Slot 1 stays as CreateValueArrayMask made it, and the tests count on that being 0.
        onlyFirst->m_FloatValues.Get()[0] = 1;
    }
    void TearDown() override
    {
        // Bound memory goes back first, then the playables, then the records they were bound to.
        // The value constant goes last because the arrays, mask and output were made from its
        // shape.
        AnimationPlayable::ReleaseTree(mixer);
        mixer->DestroyTree(heap);
        DestroyValueArrayMask(onlyFirst, heap);
        DestroyEvaluationOutput(output, heap);
        DestroyValueArray(defaults, heap);
        DestroyValueArrayConstant(values, heap);
    }
    Layer* Add(float w, float value, bool both)
    {
        Layer* layer = AnimationPlayable::Create<Layer>(heap, value, both);
        EXPECT_TRUE(AnimationPlayable::ConnectTo(layer, mixer, 0, -1));
        // Connecting at -1 appends, so the new layer is the last input and its index is the count
        // less one.
        Playable::SetInputWeight(mixer, mixer->GetInputCount() - 1, w);
        return layer;
    }
    void Evaluate()
    {
        // Binding on each call is cheap to repeat and also picks up layers added since the last
        // call.
        AnimationPlayable::BindTree(mixer, constant);
        mixer->Evaluate(constant, input, &output);
    }
    float Value(int i) const { return output->m_Values->m_FloatValues.Get()[i]; }
    uint8_t Mask(int i) const { return output->m_Mask->m_FloatValues.Get()[i]; }

    // Records linked by offsets stay within one block's reach.
    memory::ChainedAllocator heap;
    ValueArrayConstant* values = nullptr;
    ValueArray* defaults = nullptr;
    ValueArrayMask* onlyFirst = nullptr;
    PlayableEvaluationConstant constant;
    PlayableEvaluationInput input;
    PlayableEvaluationOutput* output = nullptr;
    AnimationLayerMixerPlayable* mixer = nullptr;
};

// The first layer's flag is set before the second is added, so the test sees both that growing
// keeps settings and that a new entry starts cleared. With two inputs, index 2 has no settings and
// gives null.
TEST_F(LayerFixture, SettingsFollowTheInputsCleared)
{
    Add(1.0f, 1.0f, true);
    mixer->EditLayerSettings(0)->additive = 1;
    Add(1.0f, 1.0f, true);
    ASSERT_NE(nullptr, mixer->GetLayerSettings(1));
    EXPECT_EQ(1, mixer->GetLayerSettings(0)->additive);
    EXPECT_EQ(0, mixer->GetLayerSettings(1)->additive);
    EXPECT_EQ(nullptr, mixer->GetLayerSettings(2));
}

// The leaf marks both slots written, so the 0 in slot 1 shows the layer's mask at work. The weight
// of 0 does not scale the 3 away because the mixer has one layer.
TEST_F(LayerFixture, ASingleLayerIsEvaluatedMaskedAndKeptEvenAtWeightZero)
{
    Add(0.0f, 3.0f, true);
    mixer->EditLayerSettings(0)->valueMask = onlyFirst;
    Evaluate();
    EXPECT_FLOAT_EQ(3.0f, Value(0));
    EXPECT_EQ(1, Mask(0));
    EXPECT_EQ(0, Mask(1)) << "outside the layer's value mask";
    const PlayableEvaluationOutput* kept = mixer->GetLayerOutput(0);
    ASSERT_NE(nullptr, kept);
    EXPECT_FLOAT_EQ(3.0f, kept->m_Values->m_FloatValues.Get()[0]);
}

TEST_F(LayerFixture, LayersOverrideInOrderAndUnweightedLayersContributeNothing)
{
    Add(1.0f, 3.0f, true);
    mixer->EditLayerSettings(0)->valueMask = onlyFirst;
    // Layer 1 has no value mask. At weight 0 it leaves slot 1 unwritten; at 0.5 the same slot
    // becomes written, and slot 0 moves halfway from 3 to 7, which is 5.
    Add(0.0f, 7.0f, true);
    Evaluate();
    EXPECT_FLOAT_EQ(3.0f, Value(0));
    EXPECT_EQ(1, Mask(0));
    EXPECT_EQ(0, Mask(1)) << "written by no layer";

    Playable::SetInputWeight(mixer, 1, 0.5f);
    mixer->Evaluate(constant, input, &output);
    EXPECT_FLOAT_EQ(5.0f, Value(0)) << "half of layer 1 over layer 0";
    EXPECT_EQ(1, Mask(1));
}

TEST_F(LayerFixture, UpperLayersFillFromLayerZerosKeptResult)
{
    Layer* base = Add(1.0f, 3.0f, true);
    Layer* upper = Add(1.0f, 7.0f, false);
    mixer->EditLayerSettings(1)->additive = 1;
    Evaluate();
    // The second pass runs on a tree that is already bound and has kept outputs from the first.
    Evaluate();
    EXPECT_EQ(1, upper->seenAdditive);
    EXPECT_EQ(0, base->seenAdditive);
    ASSERT_NE(nullptr, mixer->GetLayerOutput(1));
    EXPECT_FLOAT_EQ(3.0f, mixer->GetLayerOutput(1)->m_Values->m_FloatValues.Get()[1])
        << "layer 0's value, not the constant's default 20";

    // The tree is released after the switch so that the next Evaluate binds it afresh without kept
    // outputs; the output asked for below is then null.
    mixer->SetKeepLayerOutputs(false);
    AnimationPlayable::ReleaseTree(mixer);
    Evaluate();
    EXPECT_EQ(nullptr, mixer->GetLayerOutput(0));
}

// One look-up gives the thread's shared samples and weights: the same
// buffers the separate calls give, grown as they grow them, each asked for
// alone when the other is not wanted.
TEST(SharedBlendBuffers, OneLookUpGivesWhatTheSeparateCallsGive)
{
    memory::ChainedAllocator heap(1 << 16);
    const ValueConstant narrowRecords[] = {{1, 0, kFloatType, 0}};
    const ValueConstant wideRecords[] = {{1, 0, kFloatType, 0}, {2, 0, kFloatType, 1}, {3, 0, kFloatType, 2}, {4, 0, kInt32Type, 0}};
    ValueArray* narrow = AllocateValueArray(CopyValueArrayConstant(narrowRecords, 1, heap), heap);
    ValueArray* wide = AllocateValueArray(CopyValueArrayConstant(wideRecords, 4, heap), heap);

    const SharedBlendBuffers both = SharedBlendBuffersFor(true, 3, narrow);
    ASSERT_NE(nullptr, both.samples);
    ASSERT_NE(nullptr, both.weights);
    EXPECT_EQ(both.samples, SharedClipSamples(3));
    EXPECT_EQ(both.samples, AnimationClipPlayable::SharedSamples(1));
    EXPECT_EQ(both.weights, SharedBlendWeights(*narrow));
    ASSERT_NE(nullptr, both.samples->values);
    // Index 2 is the last of the three samples asked for, so the write touches the end of the
    // granted room.
    both.samples->values[2] = 4.0f;

    // Grown for more curves and a wider shape: the buffers the calls give
    // from then on, covering what was asked.
    const SharedBlendBuffers grown = SharedBlendBuffersFor(true, 4096, wide);
    ASSERT_NE(nullptr, grown.samples);
    ASSERT_NE(nullptr, grown.weights);
    EXPECT_EQ(both.samples, grown.samples) << "the samples' address stands";
    EXPECT_TRUE(ValueArrayWeightCovers(*grown.weights, *wide));
    EXPECT_TRUE(ValueArrayWeightCovers(*grown.weights, *narrow));
    // Asking for the narrow shape again gives the widened buffer, not a smaller one. The weights
    // pointer taken before the growth is not used after it; the test holds just the samples to a
    // fixed address.
    EXPECT_EQ(grown.weights, SharedBlendWeights(*narrow));
    EXPECT_EQ(grown.samples, SharedClipSamples(4096));
    grown.samples->values[4095] = 1.0f;

    const SharedBlendBuffers samplesOnly = SharedBlendBuffersFor(true, 8, nullptr);
    EXPECT_EQ(grown.samples, samplesOnly.samples);
    EXPECT_EQ(nullptr, samplesOnly.weights);
    // The count of 8 is ignored when samples are not wanted, just as a null shape above means that
    // no weights are given.
    const SharedBlendBuffers weightsOnly = SharedBlendBuffersFor(false, 8, wide);
    EXPECT_EQ(nullptr, weightsOnly.samples);
    EXPECT_EQ(grown.weights, weightsOnly.weights);
}
}
