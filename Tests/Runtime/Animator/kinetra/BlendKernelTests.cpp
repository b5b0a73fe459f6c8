/*
 * Checks the kernels that blend value arrays, human poses and motion outputs by running them on
 * small hand-made inputs and comparing with expected numbers. Mixing is a sequence: each input
 * adds its weighted values to shared output, weight and mask arrays, then an end call completes
 * and normalises the sums. Layering works in one call per layer, on top of what lower layers
 * wrote. The kernels change their output in place, so cases rebuild, refill or clear that state
 * before a new sequence. Where results must match to the bit, a plain scalar calculation runs
 * beside the kernel.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Animator/kinetra/BlendMath.h"
#include "Runtime/Animator/kinetra/Float4Math.h"
#include "Runtime/Animator/kinetra/PlayableEvaluation.h"
#include "Runtime/Animator/kinetra/PoseBlend.h"
#include "Runtime/Animator/kinetra/ValueArrayBlend.h"
#include "Runtime/Core/MemoryLabels.h"
#include "KinetraExpect.h"

using namespace kinetra;
using kinetra::fixture::ExpectNear4;

namespace
{
// One value of each blended type; an output, two inputs and the defaults,
// each with its mask, and one weight record.
struct Blend
{
    // The inputs' masks are set to 1, so both inputs give every value unless a test clears a byte.
    // The output mask is left as created, which for mixing means nothing is written yet.
    Blend()
    {
        // The last number is 0 in each record because every type counts its own values from 0, and
        // there is one value per type here. Tests with several values of a type count it up.
        const ValueConstant records[] = {{1, 0, kFloatType, 0}, {2, 0, kInt32Type, 0}, {3, 0, kPositionType, 0}, {4, 0, kQuaternionType, 0},
            {5, 0, kScaleType, 0}};
        constant = CopyValueArrayConstant(records, 5, allocator);
        // std::ref makes the loop assign the members themselves; a plain list of the pointers
        // would hold copies.
        for (ValueArray*& v : {std::ref(out), std::ref(a), std::ref(b), std::ref(defaults)})
            v = AllocateValueArray(constant, allocator);
        for (ValueArrayMask*& m : {std::ref(outMask), std::ref(aMask), std::ref(bMask)})
            m = CreateValueArrayMask(constant, allocator);
        weights = CreateValueArrayWeight(constant, allocator);
        SetValueArrayMask(*aMask, 1);
        SetValueArrayMask(*bMask, 1);
        // Defaults differ from the zeros and small inputs used by the tests, so a result shows
        // whether a default was mixed in.
        defaults->m_FloatValues.Get()[0] = 8.0f;
        defaults->m_IntValues.Get()[0] = 5;
        defaults->m_PositionValues.Get()[0] = {8, 8, 8, 0};
    }
    // Arrays, masks and weights go first, and the constant they were laid out from goes last.
    ~Blend()
    {
        for (ValueArray* v : {out, a, b, defaults})
            DestroyValueArray(v, allocator);
        for (ValueArrayMask* m : {outMask, aMask, bMask})
            DestroyValueArrayMask(m, allocator);
        DestroyValueArrayWeight(weights, allocator);
        DestroyValueArrayConstant(constant, allocator);
    }
    // These accessors return references to the single value of a type, so the same call sets an
    // input and reads an output.
    static float& F(ValueArray* v) { return v->m_FloatValues.Get()[0]; }
    static int32_t& I(ValueArray* v) { return v->m_IntValues.Get()[0]; }
    static float4& P(ValueArray* v) { return v->m_PositionValues.Get()[0]; }
    static float4& Q(ValueArray* v) { return v->m_QuaternionValues.Get()[0]; }

    // Being initialised before the constructor body and alive until the destructor body ends, the
    // allocator serves each allocation and release here.
    memory::KinetraAllocator allocator{kMemAnimation};
    ValueArrayConstant* constant;
    ValueArray* out;
    ValueArray* a;
    ValueArray* b;
    ValueArray* defaults;
    ValueArrayMask* outMask;
    ValueArrayMask* aMask;
    ValueArrayMask* bMask;
    ValueArrayWeight* weights;
};

// Covers mixing: two inputs per row, then one input that needs completion, then weights that sum
// above 1.
TEST(BlendKernels, MixerRows)
{
    struct Row
    {
        const char* name;
        float wa, wb;
        int32_t expectedInt;
    } rows[] = {{"equal integer weights keep the earlier", 0.4f, 0.4f, 3}, {"the heavier integer wins", 0.4f, 0.6f, 7}};
    for (const Row& row : rows)
    {
        // A new fixture per row is needed because blending adds to the sums, weights and mask
        // bytes left by earlier calls.
        Blend k;
        Blend::I(k.a) = 3;
        Blend::I(k.b) = 7;
        // q and -q are the same rotation. Added as they stand at 0.4 each they would cancel to
        // zero; with the second term flipped to the first one's side the sum is 0.8q, which
        // normalises to q.
        const float4 q = Normalize({0.2f, 0.3f, 0.1f, 0.9f});
        Blend::Q(k.a) = q;
        Blend::Q(k.b) = -q;
        ValueArrayBlend(*k.out, *k.weights, *k.outMask, *k.a, *k.aMask, row.wa);
        ValueArrayBlend(*k.out, *k.weights, *k.outMask, *k.b, *k.bMask, row.wb);
        // With null defaults nothing is completed, although the weights of the first row sum to
        // only 0.8. Mind the argument order: the mask comes before the weights here, and after
        // them in ValueArrayBlend.
        ValueArrayBlendEnd(*k.out, *k.outMask, *k.weights, nullptr);
        EXPECT_EQ(row.expectedInt, Blend::I(k.out)) << row.name;
        if (row.wa == row.wb)
            ExpectNear4(q, Blend::Q(k.out), 1e-6f, "q and -q at equal weights give q");
    }

    // One input of weight 0.25 is completed with the default; a value no
    // input wrote keeps mask 0 until the end of the evaluation fills it.
    Blend k;
    Blend::F(k.a) = 4.0f;
    Blend::P(k.a) = {4, 0, 0, 0};
    // Clearing this byte makes the input withhold its integer, so the output's integer stays
    // unwritten through both calls below.
    k.aMask->m_IntValues.Get()[0] = 0;
    ValueArrayBlend(*k.out, *k.weights, *k.outMask, *k.a, *k.aMask, 0.25f);
    ValueArrayBlendEnd(*k.out, *k.outMask, *k.weights, k.defaults);
    EXPECT_FLOAT_EQ(0.25f * 4.0f + 0.75f * 8.0f, Blend::F(k.out));
    // Each component is completed by itself: x is 0.25 * 4 + 0.75 * 8 = 7, while y and z are 0 +
    // 0.75 * 8 = 6.
    ExpectNear4({7, 6, 6, 0}, Blend::P(k.out), 1e-6f, "position completed");
    EXPECT_EQ(0, k.outMask->m_IntValues.Get()[0]);
    // The end of the blend completes only values that some input wrote, so the integer is still 0
    // here and not the default 5.
    EXPECT_EQ(0, Blend::I(k.out));
    PlayableEvaluationConstant constant;
    constant.m_DefaultValues = k.defaults;
    PlayableEvaluationOutput output;
    // The output only borrows the arrays; the fixture still owns and releases them.
    output.m_Values = k.out;
    output.m_Mask = k.outMask;
    // This step goes by the mask: the integer, with byte 0, is filled with 5, while the float,
    // with byte 1, keeps its 7 and is not completed a second time.
    EndPlayableEvaluation(constant, PlayableEvaluationInput(), output);
    EXPECT_EQ(5, Blend::I(k.out)) << "unwritten values take the defaults";
    EXPECT_EQ(0, k.outMask->m_IntValues.Get()[0]) << "and stay unwritten";
    EXPECT_FLOAT_EQ(7.0f, Blend::F(k.out));

    // A sum above 1 is not divided.
    Blend over;
    // Blending 2 twice at weight 1 gives 4 with a weight sum of 2. Dividing by the sum would give
    // 2, and completing with a weight of 1 - 2 would subtract the default.
    Blend::F(over.a) = 2.0f;
    ValueArrayBlend(*over.out, *over.weights, *over.outMask, *over.a, *over.aMask, 1.0f);
    ValueArrayBlend(*over.out, *over.weights, *over.outMask, *over.a, *over.aMask, 1.0f);
    ValueArrayBlendEnd(*over.out, *over.outMask, *over.weights, over.defaults);
    EXPECT_EQ(4.0f, Blend::F(over.out));
}

// Covers layering, where a layer blends onto the value below it: the output if an earlier layer
// wrote it, otherwise the default of 8 for the float.
TEST(BlendKernels, LayerRows)
{
    struct Row
    {
        const char* name;
        float w;
        bool additive;
        bool earlierLayer;
        float expectedFloat;
        int32_t expectedInt;
    } rows[] = {
        {"override 1 replaces", 1.0f, false, true, 3.0f, 9},
        {"integer at 0.5 keeps the base", 0.5f, false, true, 0.5f * 3.0f + 0.5f * 10.0f, 4},
        {"integer at 0.51 takes the layer", 0.51f, false, true, 0.51f * 3.0f + 0.49f * 10.0f, 9},
        {"additive onto the earlier layer", 1.0f, true, true, 13.0f, 9},
        {"additive onto the default", 1.0f, true, false, 11.0f, 9},
    };
    for (const Row& row : rows)
    {
        Blend k;
        // Layering reads the output mask the other way round from mixing: 1 means not yet written
        // and 0 means written. It must therefore start at 1, or the first layer would blend onto
        // whatever the output holds instead of the defaults.
        SetValueArrayMask(*k.outMask, 1);
        if (row.earlierLayer)
        {
            Blend::F(k.b) = 10.0f;
            Blend::I(k.b) = 4;
            // A full override puts 10 and 4 in the output and clears its mask bytes, so these
            // become the base for the layer under test. Without this call an additive 3 lands on
            // the default: 8 + 3 = 11 instead of 10 + 3 = 13.
            ValueArrayLayerBlend(*k.defaults, *k.b, *k.bMask, 1.0f, false, *k.out, *k.outMask);
        }
        Blend::F(k.a) = 3.0f;
        Blend::I(k.a) = 9;
        // The squared length is slightly above 1, so the exact comparison of w below can tell a
        // plain copy from a renormalised rotation.
        const float4 q = {0.6f, 0.0f, 0.0f, 0.8000001f};
        Blend::Q(k.a) = q;
        ValueArrayLayerBlend(*k.defaults, *k.a, *k.aMask, row.w, row.additive, *k.out, *k.outMask);
        EXPECT_FLOAT_EQ(row.expectedFloat, Blend::F(k.out)) << row.name;
        // Integers are not interpolated: the layer's integer is taken only when its weight is
        // above one half, so 0.5 keeps 4 and 0.51 gives 9. An additive layer at weight 1 also
        // replaces the integer and does not add to it.
        EXPECT_EQ(row.expectedInt, Blend::I(k.out)) << row.name;
        EXPECT_EQ(0, k.outMask->m_FloatValues.Get()[0]) << row.name;
        if (row.w == 1.0f && !row.additive)
        {
            EXPECT_EQ(q.w, Blend::Q(k.out).w) << "no renormalisation at weight 1";
        }
    }
}

// Eleven floats (two runs of four and three more), the layer giving some
// and the layers below having written some: each float ends as it would
// alone, to the bit, and only the given floats' mask bytes are cleared.
// The pass's end then inverts every mask byte.
TEST(BlendKernels, ManyFloatsLayerEachAsAlone)
{
    constexpr uint32_t kCount = 11;
    memory::KinetraAllocator allocator(kMemAnimation);
    std::vector<ValueConstant> records;
    for (uint32_t i = 0; i < kCount; ++i)
        records.push_back(ValueConstant{100 + i, 0, kFloatType, i});
    ValueArrayConstant* constant = CopyValueArrayConstant(records.data(), kCount, allocator);
    ValueArray* defaults = AllocateValueArray(constant, allocator);
    ValueArray* layer = AllocateValueArray(constant, allocator);
    ValueArray* out = AllocateValueArray(constant, allocator);
    ValueArrayMask* layerMask = CreateValueArrayMask(constant, allocator);
    ValueArrayMask* outMask = CreateValueArrayMask(constant, allocator);
    // The second run of four gives nothing; the rest give and leave gaps.
    const uint8_t given[kCount] = {1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1};
    const uint8_t unwritten[kCount] = {1, 1, 0, 0, 0, 1, 0, 1, 0, 1, 1};
    struct Row
    {
        float w;
        bool additive;
    } rows[] = {{1.0f, false}, {0.3f, false}, {0.7f, true}, {1.0f, true}, {1.5f, false}};
    for (const Row& row : rows)
    {
        float expected[kCount];
        for (uint32_t i = 0; i < kCount; ++i)
        {
            // The arrays are shared by the rows, and the kernel and the inversion below both
            // change them, so values and masks are refilled for each row.
            defaults->m_FloatValues.Get()[i] = 0.37f * (float)i + 1.0f;
            layer->m_FloatValues.Get()[i] = 1.0f / (float)(i + 3);
            out->m_FloatValues.Get()[i] = -0.71f * (float)i;
            layerMask->m_FloatValues.Get()[i] = given[i];
            outMask->m_FloatValues.Get()[i] = unwritten[i];
            // The base is picked from the mask before the kernel clears it. Float 2 was written,
            // so its base is -1.42; float 0 was not, so its base is the default 1.
            const float base = unwritten[i] == 0 ? out->m_FloatValues.Get()[i] : defaults->m_FloatValues.Get()[i];
            const float value = layer->m_FloatValues.Get()[i];
            // At weight 0.3, float 2 becomes 0.2 * 0.3 + 0.7 * -1.42 = -0.934. The order of the
            // operations matters as well as the formula, since another order may round differently
            // and fail the bitwise comparison.
            expected[i] = given[i] == 0 ? out->m_FloatValues.Get()[i]
                : row.additive          ? value * row.w + base
                : row.w < 1.0f          ? value * row.w + (1.0f - row.w) * base
                                        : value;
        }
        ValueArrayLayerBlend(*defaults, *layer, *layerMask, row.w, row.additive, *out, *outMask);
        for (uint32_t i = 0; i < kCount; ++i)
        {
            const std::string name = "w " + std::to_string(row.w) + (row.additive ? " additive" : "") + ", float " + std::to_string(i);
            // Comparing bytes is stricter than comparing floats, because == treats 0.0 and -0.0 as
            // equal.
            EXPECT_EQ(0, std::memcmp(&expected[i], &out->m_FloatValues.Get()[i], sizeof(float)))
                << name << ": " << expected[i] << " against " << out->m_FloatValues.Get()[i];
            EXPECT_EQ(given[i] != 0 ? 0 : unwritten[i], outMask->m_FloatValues.Get()[i]) << name;
        }
        // The pass's end turns every byte, the first eight as the rest.
        InvertValueArrayMask(*outMask);
        for (uint32_t i = 0; i < kCount; ++i)
            EXPECT_EQ(given[i] != 0 ? 1 : unwritten[i] ^ 1, outMask->m_FloatValues.Get()[i]) << "inverted, float " << i;
    }
    DestroyValueArrayMask(outMask, allocator);
    DestroyValueArrayMask(layerMask, allocator);
    for (ValueArray* v : {out, layer, defaults})
        DestroyValueArray(v, allocator);
    DestroyValueArrayConstant(constant, allocator);
}

// Shows how the end of an evaluation turns motion gathered over a frame into a rate by dividing by
// the frame's time step.
TEST(BlendKernels, EvaluationFrameVelocities)
{
    memory::KinetraAllocator allocator(kMemAnimation);
    PlayableEvaluationOutput* output = CreateEvaluationOutput(nullptr, true, true, true, allocator);
    ASSERT_NE(nullptr, output);
    EXPECT_NE(nullptr, output->m_Motion);
    EXPECT_NE(nullptr, output->m_Pose);
    EXPECT_EQ(nullptr, output->m_SecondPose) << "single pose";
    AvatarInput frame;
    PlayableEvaluationConstant constant;
    constant.m_RootMotion = 1;
    PlayableEvaluationInput input;
    // The input holds a pointer to the frame, so later changes to the time step and the flag are
    // seen by the following calls without setting the input again.
    input.m_FrameParameters = &frame;
    for (float dt : {0.5f, 0.0f})
    {
        frame.m_DeltaTime = dt;
        BeginPlayableEvaluation(constant, input, *output);
        // The velocity is set between begin and end, as an evaluation would leave it, and set
        // again on each pass because the end call rewrites it in place.
        output->m_Motion->m_Velocity = {1, 2, 3, 0};
        output->m_Motion->m_AngularVelocity = {0, 1, 0, 0};
        EndPlayableEvaluation(constant, input, *output);
        EXPECT_EQ(dt, output->m_Motion->m_DeltaTime);
        // At 0.5 the velocity {1, 2, 3} becomes {2, 4, 6}. A step of 0 gives zero velocity, not
        // the infinity a division would produce.
        ExpectNear4(dt == 0 ? float4{0, 0, 0, 0} : float4{2, 4, 6, 0}, output->m_Motion->m_Velocity, 0, "dt " + std::to_string(dt));
    }
    frame.m_DeltaTime = 0.5f;
    // With this flag set the velocity already counts as a rate, so the end call leaves {1, 2, 3}
    // alone even though the step is 0.5.
    frame.m_AnimatorFlag2 = true;
    output->m_Motion->m_Velocity = {1, 2, 3, 0};
    EndPlayableEvaluation(constant, input, *output);
    ExpectNear4({1, 2, 3, 0}, output->m_Motion->m_Velocity, 0, "linear velocity blending keeps rates");
    DestroyEvaluationOutput(output, allocator);
}

// Builds a pose from the reset state in which one muscle and the fingers of both hands share one
// value, and the root and all goals share one rotation. A test can then tell from any of these
// parts which pose it came from.
HumanPose PoseWith(float muscle, const float4& rotation)
{
    HumanPose pose;
    ResetHumanPose(pose);
    pose.m_DoFArray[0] = muscle;
    pose.m_RootX.q = rotation;
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X.q = rotation;
    for (float& finger : pose.m_LeftHandPose.m_DoFArray)
        finger = muscle;
    for (float& finger : pose.m_RightHandPose.m_DoFArray)
        finger = muscle;
    return pose;
}

TEST(BlendKernels, HumanPoseRows)
{
    const float4 qa = Normalize({0.3f, 0, 0, 1});
    const float4 qb = Normalize({0, 0.3f, 0, 1});
    const HumanPose a = PoseWith(0.5f, qa);
    const HumanPose b = PoseWith(-0.25f, qb);
    // The sum must be cleared before the first blend, since HumanPoseBlend adds to it. The end
    // call takes the total weight, 0.3 + 0.3 = 0.6, from the caller.
    HumanPose sum;
    ClearHumanPoseForBlend(sum);
    HumanPoseBlend(sum, a, 0.3f);
    HumanPoseBlend(sum, b, 0.3f);
    HumanPoseBlendEnd(sum, 0.6f);
    // The muscle is 0.15 - 0.075 = 0.075. Dividing by the total of 0.6 would have given 0.125.
    EXPECT_FLOAT_EQ(0.3f * 0.5f + 0.3f * -0.25f, sum.m_DoFArray[0]) << "muscles stay scaled";
    // The missing weight, 1 - 0.6 = 0.4, goes to the identity rotation, which adds only to w. Both
    // inputs have a positive w and lie on the same side, so no term needs flipping.
    const float4 completed = Normalize(qa * 0.3f + qb * 0.3f + float4{0, 0, 0, 0.4f});
    ExpectNear4(completed, sum.m_GoalArray[2].m_X.q, 1e-6f, "goal completed by identity at 0.4");

    HumanPoseMask noLeftFingers;
    SetFullHumanPoseMask(noLeftFingers);
    SetHumanPoseMaskBit(noLeftFingers, kMaskLeftFingersBit, false);
    HumanPose copy = b;
    CopyHumanPoseMasked(copy, a, noLeftFingers);
    // A masked copy does not keep the destination where the mask lacks a bit: the left fingers
    // were -0.25 in the copy and end at 0. The layer override further down does leave such parts
    // alone.
    EXPECT_EQ(0.0f, copy.m_LeftHandPose.m_DoFArray[7]) << "lacking bit 57";
    EXPECT_EQ(0.5f, copy.m_RightHandPose.m_DoFArray[7]);
    EXPECT_EQ(0.5f, copy.m_DoFArray[0]);
    ExpectNear4(qa, copy.m_RootX.q, 0, "root copied");

    HumanPoseMask full;
    SetFullHumanPoseMask(full);
    EXPECT_EQ(0xffffffffu, full.m_Words[0]);
    // At 32 bits per word, the value 3 in the third word means that bits 64 and 65 are the last
    // ones set in a full mask.
    EXPECT_EQ(3u, full.m_Words[2]);
    HumanPose layered = b;
    HumanPoseLayerOverride(layered, a, 0.0f, full);
    EXPECT_EQ(-0.25f, layered.m_DoFArray[0]) << "weight 0 changes nothing";
    HumanPoseMask rootOnly;
    // A default-constructed mask has to start empty, or the override below would also reach the
    // muscles and goals.
    SetHumanPoseMaskBit(rootOnly, kMaskRootBit, true);
    HumanPoseLayerOverride(layered, a, 1.0f, rootOnly);
    ExpectNear4(qa, layered.m_RootX.q, 0, "weight 1 replaces the masked root");
    EXPECT_EQ(-0.25f, layered.m_DoFArray[0]) << "and nothing outside the mask";
    ExpectNear4(qb, layered.m_GoalArray[0].m_X.q, 0, "goal outside the mask");
}

// Covers copying, then blending, with a mask that holds only the first goal's bit and so lacks the
// root bit.
TEST(BlendKernels, MotionOutputRows)
{
    MotionOutput input;
    input.m_Velocity = {1, 0, 0, 0};
    input.m_GravityWeight = 0.5f;
    input.m_PrevLeftFootX.t = {1, 2, 3, 0};
    input.m_RootPlanarWeight = 1.0f;
    input.m_LeftFootSpeed = 2.0f;
    input.m_MotionX.q = Normalize({0, 0.3f, 0, 1});
    HumanPoseMask feetOnly;
    SetHumanPoseMaskBit(feetOnly, kMaskFirstGoalBit, true);
    MotionOutput copy;
    CopyMotionOutput(copy, input, false, true, feetOnly);
    ExpectNear4({0, 0, 0, 0}, copy.m_Velocity, 0, "no velocity without the root bit");
    EXPECT_EQ(0.0f, copy.m_GravityWeight);
    ExpectNear4({1, 2, 3, 0}, copy.m_PrevLeftFootX.t, 0, "left foot by bit 53");
    // These two weights and speeds are copied although only the goal bit is set, while the
    // velocity and gravity weight above are held back.
    EXPECT_EQ(1.0f, copy.m_RootPlanarWeight);
    EXPECT_EQ(2.0f, copy.m_LeftFootSpeed);

    MotionOutput sum;
    ClearMotionOutputForBlend(sum);
    // The first flag is true here, and the velocity and gravity weight take part in the blend even
    // though the mask still lacks the root bit.
    MotionOutputBlend(sum, input, 0.0f, true, false, feetOnly);
    MotionOutputBlendEnd(sum, true, false, feetOnly, 0.0f);
    // The gravity weight is divided by the sum of weights, so a sum of 0 must be handled apart;
    // otherwise 0 / 0 would give NaN.
    EXPECT_EQ(0.0f, sum.m_GravityWeight) << "no division by a zero sum";
    ExpectNear4({0, 0, 0, 1}, sum.m_MotionX.q, 1e-6f, "completed by identity at weight 1");
    // Cleared again, because the blend below would otherwise add to the result of the sequence
    // just ended.
    ClearMotionOutputForBlend(sum);
    MotionOutputBlend(sum, input, 0.5f, true, false, feetOnly);
    MotionOutputBlendEnd(sum, true, false, feetOnly, 0.5f);
    // The blend stores 0.5 * 0.5 = 0.25 and the end divides by the sum 0.5, which restores the
    // input's 0.5. The velocity is not divided, so it stays at half the input.
    EXPECT_FLOAT_EQ(0.5f, sum.m_GravityWeight);
    ExpectNear4({0.5f, 0, 0, 0}, sum.m_Velocity, 0, "velocities are not completed");
}
}

// Rotations are completed and normalised several at a time; every count,
// mask pattern and weight must give exactly what one value at a time gives:
// the weighted sums (AccumulateRotation for rotations), completion by the
// defaults below weight 1, and Normalize. Positions ride along.
TEST(BlendKernels, SumsOfEveryCountEqualOneValueAtATime)
{
    struct Row
    {
        const char* name;
        uint32_t count;
        uint32_t firstPattern;   // bit i % 8: value i given by the first input
        uint32_t secondPattern;  // the same for the second input
        uint32_t writtenPattern; // bit i % 8: value i already written before
        float firstWeight;
        float secondWeight;
        bool withDefaults;
    };
    // The counts fall below, on and between multiples of four, so both whole groups and leftovers
    // are met. The patterns repeat every eight values: in the row of nine, value 8 uses bit 0
    // again and counts as written before, while values 1 and 7 are never written.
    const Row rows[] = {
        {"one, all given", 1, 0xff, 0xff, 0x00, 0.3f, 0.4f, true},
        {"three, tail only", 3, 0xff, 0xff, 0x00, 0.25f, 0.5f, true},
        {"four, all given", 4, 0xff, 0xff, 0x00, 0.3f, 0.4f, true},
        {"seven, some given", 7, 0x5b, 0xff, 0x00, 0.6f, 0.3f, true},
        {"eight, some written before", 8, 0xff, 0xff, 0x96, 0.2f, 0.2f, true},
        {"nine, some never written", 9, 0x0c, 0x30, 0x41, 0.5f, 0.5f, true},
        {"twelve, weights reach 1", 12, 0xf3, 0xff, 0x21, 0.5f, 0.5f, true},
        {"thirteen, weights pass 1", 13, 0xfe, 0xff, 0x00, 0.75f, 0.75f, true},
        {"sixteen, no defaults", 16, 0x3c, 0xc3, 0x41, 0.3f, 0.4f, false},
        {"seventeen, zero weights", 17, 0xff, 0xff, 0x00, 0.0f, 0.0f, true},
    };
    for (const Row& row : rows)
    {
        memory::KinetraAllocator allocator{kMemAnimation};
        std::vector<ValueConstant> records;
        for (uint32_t i = 0; i < row.count; ++i)
        {
            records.push_back({i, 0, kQuaternionType, i});
            records.push_back({1000 + i, 0, kPositionType, i});
        }
        ValueArrayConstant* constant = CopyValueArrayConstant(records.data(), (uint32_t)records.size(), allocator);
        ValueArray* out = AllocateValueArray(constant, allocator);
        ValueArray* inputs[2] = {AllocateValueArray(constant, allocator), AllocateValueArray(constant, allocator)};
        ValueArray* defaults = AllocateValueArray(constant, allocator);
        ValueArrayMask* outMask = CreateValueArrayMask(constant, allocator);
        ValueArrayMask* inputMasks[2] = {CreateValueArrayMask(constant, allocator), CreateValueArrayMask(constant, allocator)};
        ValueArrayWeight* weights = CreateValueArrayWeight(constant, allocator);
        const uint32_t patterns[2] = {row.firstPattern, row.secondPattern};
        const float inputWeights[2] = {row.firstWeight, row.secondWeight};

        std::vector<float4> sums(row.count), positionSums(row.count);
        std::vector<float> sumWeights(row.count), positionWeights(row.count);
        for (uint32_t i = 0; i < row.count; ++i)
        {
            // Varies the inputs with the index, so a result put in the wrong place would not
            // match.
            const float k = 0.37f * (float)i;
            // Alternate hemispheres, so the flip of each term is exercised.
            inputs[0]->m_QuaternionValues.Get()[i] = Normalize(float4{0.1f + k, -0.4f, 0.2f * k, i % 2 ? -0.9f : 0.9f});
            // The sign of w changes with a period of 3 here and of 2 in the first input, so over
            // six values the two inputs meet with equal and with opposite signs.
            inputs[1]->m_QuaternionValues.Get()[i] = Normalize(float4{-0.3f, 0.5f - k, 0.1f, i % 3 ? 0.8f : -0.8f});
            defaults->m_QuaternionValues.Get()[i] = Normalize(float4{0.05f * k, 0.2f, -0.1f, 1.0f});
            inputs[0]->m_PositionValues.Get()[i] = float4{k, -1.5f, 0.1f * k, 0};
            // The negative zero tests the start of a sum: 0 + -0.0 * weight is +0.0, whereas
            // storing the first term directly would leave -0.0, which the bytewise comparison can
            // see.
            inputs[1]->m_PositionValues.Get()[i] = float4{-0.25f, 3.0f - k, -0.0f, 0};
            defaults->m_PositionValues.Get()[i] = float4{0.5f, -k, 2.0f, 0};
            for (int n = 0; n < 2; ++n)
            {
                inputMasks[n]->m_QuaternionValues.Get()[i] = (patterns[n] >> (i % 8)) & 1;
                // Shifting the pattern by three gives positions a different mask from the
                // rotations, so mixing up the two masks would show.
                inputMasks[n]->m_PositionValues.Get()[i] = (patterns[n] >> ((i + 3) % 8)) & 1;
            }
            const uint8_t written = (row.writtenPattern >> (i % 8)) & 1;
            sums[i] = Normalize(float4{0.2f, k, -0.3f, 0.6f});
            // Unwritten values get a meaningless weight of -7, and positions 9, which the first
            // input must reset to 0. Values written before keep a real start: value 1 in the row
            // of eight begins at 0.125, reaches 0.525 after two inputs of 0.2 and takes 0.475 of
            // the default.
            sumWeights[i] = written ? 0.125f * (float)(i % 4) : -7.0f;
            out->m_QuaternionValues.Get()[i] = sums[i];
            weights->m_QuaternionValues.Get()[i] = sumWeights[i];
            outMask->m_QuaternionValues.Get()[i] = written;
            const uint8_t positionWritten = (row.writtenPattern >> ((i + 5) % 8)) & 1;
            positionSums[i] = float4{-0.0f, 0.3f * k, 1.0f, 0};
            positionWeights[i] = positionWritten ? 0.25f * (float)(i % 3) : 9.0f;
            out->m_PositionValues.Get()[i] = positionSums[i];
            weights->m_PositionValues.Get()[i] = positionWeights[i];
            outMask->m_PositionValues.Get()[i] = positionWritten;
        }

        // One rotation at a time, before the kernels run.
        std::vector<float4> expected(sums);
        std::vector<float> expectedWeights(sumWeights);
        std::vector<uint8_t> expectedWritten(outMask->m_QuaternionValues.Get(), outMask->m_QuaternionValues.Get() + row.count);
        std::vector<float4> expectedPositions(positionSums);
        std::vector<float> expectedPositionWeights(positionWeights);
        std::vector<uint8_t> positionsWritten(outMask->m_PositionValues.Get(), outMask->m_PositionValues.Get() + row.count);
        for (uint32_t i = 0; i < row.count; ++i)
        {
            float4& q = expected[i];
            float& weight = expectedWeights[i];
            for (int n = 0; n < 2; ++n)
            {
                if (inputMasks[n]->m_QuaternionValues.Get()[i] == 0)
                    continue;
                // The first input to give a value clears its old sum and weight; later ones add to
                // them. A value already written before skips this and continues from its earlier
                // sum.
                if (expectedWritten[i] == 0)
                {
                    q = float4{0, 0, 0, 0};
                    weight = 0.0f;
                    expectedWritten[i] = 1;
                }
                weight += inputWeights[n];
                AccumulateRotation(q, inputs[n]->m_QuaternionValues.Get()[i], inputWeights[n]);
            }
            float4& p = expectedPositions[i];
            float& positionWeight = expectedPositionWeights[i];
            for (int n = 0; n < 2; ++n)
            {
                if (inputMasks[n]->m_PositionValues.Get()[i] == 0)
                    continue;
                if (positionsWritten[i] == 0)
                {
                    p = float4{0, 0, 0, 0};
                    positionWeight = 0.0f;
                    positionsWritten[i] = 1;
                }
                positionWeight += inputWeights[n];
                p = p + inputs[n]->m_PositionValues.Get()[i] * inputWeights[n];
            }
            // Completion is strictly below 1: two inputs of 0.5 reach exactly 1 and take no
            // default. With both weights 0 the value still counts as written and becomes the full
            // default. The stored weight is not raised by completion.
            if (row.withDefaults && positionsWritten[i] != 0 && positionWeight < 1.0f)
                p = p + defaults->m_PositionValues.Get()[i] * (1.0f - positionWeight);
            // A rotation no input wrote is neither completed nor normalised, and keeps its old
            // bits and its weight of -7.
            if (expectedWritten[i] == 0)
                continue;
            if (row.withDefaults && weight < 1.0f)
                AccumulateRotation(q, defaults->m_QuaternionValues.Get()[i], 1.0f - weight);
            // Rotations are normalised with or without defaults, and also when the weights pass 1.
            // Positions are left as plain sums.
            q = Normalize(q);
        }

        // The inputs must run in the same order as in the calculation above, as float sums and the
        // side chosen for each rotation depend on it.
        for (int n = 0; n < 2; ++n)
            ValueArrayBlend(*out, *weights, *outMask, *inputs[n], *inputMasks[n], inputWeights[n]);
        ValueArrayBlendEnd(*out, *outMask, *weights, row.withDefaults ? defaults : nullptr);

        for (uint32_t i = 0; i < row.count; ++i)
        {
            const float4& got = out->m_QuaternionValues.Get()[i];
            const float4& want = expected[i];
            EXPECT_EQ(0, memcmp(&want, &got, sizeof(want))) << row.name << ", value " << i << ": " << got.x << " " << got.y << " "
                                                           << got.z << " " << got.w << " against " << want.x << " " << want.y
                                                           << " " << want.z << " " << want.w;
            // The weights and mask bytes are compared too, so a kernel that wrote its completion
            // back into the weights or marked an untouched value as written would fail.
            EXPECT_EQ(0, memcmp(&expectedWeights[i], &weights->m_QuaternionValues.Get()[i], sizeof(float))) << row.name << ", value " << i;
            EXPECT_EQ(expectedWritten[i], outMask->m_QuaternionValues.Get()[i]) << row.name << ", value " << i;
            EXPECT_EQ(0, memcmp(&expectedPositions[i], &out->m_PositionValues.Get()[i], sizeof(float4))) << row.name << ", position " << i;
            EXPECT_EQ(0, memcmp(&expectedPositionWeights[i], &weights->m_PositionValues.Get()[i], sizeof(float)))
                << row.name << ", position " << i;
            EXPECT_EQ(positionsWritten[i], outMask->m_PositionValues.Get()[i]) << row.name << ", position " << i;
        }

        for (ValueArray* v : {out, inputs[0], inputs[1], defaults})
            DestroyValueArray(v, allocator);
        for (ValueArrayMask* m : {outMask, inputMasks[0], inputMasks[1]})
            DestroyValueArrayMask(m, allocator);
        DestroyValueArrayWeight(weights, allocator);
        DestroyValueArrayConstant(constant, allocator);
    }
}
