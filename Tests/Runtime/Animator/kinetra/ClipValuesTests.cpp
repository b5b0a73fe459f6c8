/*
 * Checks how sampled curves become typed animation values and how several clips are blended.
 * Bindings map curve numbers to positions, rotations, scales, floats and integers, with defaults
 * for values that have no curve. The step-by-step path, which writes a value array per clip and
 * then blends it, serves as the yardstick: the two direct blends must match its values, masks and
 * weights bit for bit. The other tests check single steps against numbers worked out by hand:
 * Euler conversion, object reference lookup, subtracting a reference pose, and the correction that
 * makes a loop's end meet its start.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animator/kinetra/Allocator.h"
#include "Runtime/Animator/kinetra/ClipValues.h"
#include "Runtime/Animator/kinetra/Float4Math.h"
#include "Runtime/Animator/kinetra/ValueArrayBlend.h"
#include "Runtime/Core/MemoryLabels.h"
#include "KinetraExpect.h"
#include "TestClip.h"

using namespace kinetra;
using kinetra::fixture::ExpectNear4;
using kinetra::fixture::TestClip;

namespace
{
// Two positions, two quaternions, one scale, two floats, two integers, with
// their defaults, a mask and one record set per clip's start, stop and
// reference values.
struct Values
{
    Values()
    {
        // The last number of a record is its index within its own type, so it starts again at 0
        // for each type. Together they make two positions, two quaternions, one scale, two floats
        // and four integers.
        const ValueConstant records[] = {
            {1, 0, kPositionType, 0}, {2, 0, kPositionType, 1}, {3, 0, kQuaternionType, 0}, {4, 0, kQuaternionType, 1},
            {5, 0, kScaleType, 0}, {6, 0, kFloatType, 0}, {7, 0, kFloatType, 1}, {8, 0, kInt32Type, 0}, {9, 0, kInt32Type, 1},
            {10, 0, kInt32Type, 2}, {11, 0, kInt32Type, 3}};
        // The constant has to come first, since the arrays and the mask are sized from it.
        constant = CopyValueArrayConstant(records, sizeof(records) / sizeof(records[0]), allocator);
        defaults = AllocateValueArray(constant, allocator);
        out = AllocateValueArray(constant, allocator);
        start = AllocateValueArray(constant, allocator);
        stop = AllocateValueArray(constant, allocator);
        reference = AllocateValueArray(constant, allocator);
        mask = CreateValueArrayMask(constant, allocator);
        // Defaults are set just for entries Bindings() leaves without a curve: position 1, float 1
        // and integer 3. Each is unlike the sampled values, so a copied default can be told from a
        // sample.
        defaults->m_PositionValues.Get()[1] = {5, 6, 7, 0};
        defaults->m_FloatValues.Get()[1] = 8.0f;
        defaults->m_IntValues.Get()[3] = 99;
    }
    // The struct owns its arrays through raw pointers, so a copy would free them twice; the tests
    // build it in place. The constant that the arrays were made from goes last.
    ~Values()
    {
        for (ValueArray* v : {defaults, out, start, stop, reference})
            DestroyValueArray(v, allocator);
        DestroyValueArrayMask(mask, allocator);
        DestroyValueArrayConstant(constant, allocator);
    }

    // Declared before the pointers, and constructed before the constructor body, which already
    // allocates from it.
    memory::KinetraAllocator allocator{kMemAnimation};
    ValueArrayConstant* constant;
    ValueArray* defaults;
    ValueArray* out;
    ValueArray* start;
    ValueArray* stop;
    ValueArray* reference;
    ValueArrayMask* mask;
};

// Curves: position 0 at 0-2, quaternion 0 at 3-6, Euler of quaternion 1 at
// 7-9, scale at 10-12, float 0 at 13, object references at 14-17.
const int16_t kPositions[] = {0, -1};
const int16_t kQuaternions[] = {3, -1};
// A rotation comes either from four quaternion curves or from three Euler curves; -1 in a table
// means no curve of that kind. Rotation 0 uses curves 3-6, rotation 1 the angles at 7-9.
const int16_t kEulers[] = {-1, 7};
// One entry per rotation. Only rotation 1 is bound to Euler curves, so its order 4 is the one that
// shows in the results.
const int16_t kOrders[] = {0, 4};
const int16_t kScales[] = {10};
const int16_t kFloats[] = {13, -1};
// Integer 3 has no curve and falls back to its default; curve 17 is sampled but bound to nothing.
const int16_t kInts[] = {14, 15, 16, -1};
// A sample is cut to a whole number and used as an index here: 2.7 picks entry 2, which is 102.
const int32_t kTable[] = {100, 101, 102, 103};

// The result holds bare pointers into the tables above. They live as long as the program, so it
// may be returned by value and passed as a temporary.
ClipBindings Bindings()
{
    ClipBindings b;
    b.m_CurveCount = 18;
    b.m_ObjectReferenceCount = 4;
    b.m_PositionCurves = kPositions;
    b.m_QuaternionCurves = kQuaternions;
    b.m_EulerCurves = kEulers;
    b.m_RotationOrders = kOrders;
    b.m_ScaleCurves = kScales;
    b.m_FloatCurves = kFloats;
    b.m_IntCurves = kInts;
    b.m_ObjectReferences = kTable;
    return b;
}

TEST(ClipValues, EulerToQuaternionApproximation)
{
    // A turn about one axis does not depend on the order, so all six must agree. The expected
    // 0.7070874 is not the exact 0.7071068: the conversion is an approximation, and its result is
    // slightly shorter than unit length.
    for (int32_t order = 0; order < 6; ++order)
        ExpectNear4({0.7070874f, 0, 0, 0.7070874f}, EulerToQuaternion({90, 0, 0, 0}, order), 1e-6f, "order " + std::to_string(order));
    // Angles on all three axes tell the orders apart: between 4 and 0 the x and y parts change,
    // while z and w stay the same.
    ExpectNear4({0.3917359f, 0.2004118f, 0.3601328f, 0.8216612f}, EulerToQuaternion({30, 45, 60, 0}, 4), 1e-6f, "order 4");
    ExpectNear4({0.0222188f, 0.4394636f, 0.3601328f, 0.8216612f}, EulerToQuaternion({30, 45, 60, 0}, 0), 1e-6f, "order 0");
}

// Every blended value, mask byte and weight of two value-array sets, to the
// bit.
void ExpectSameBlend(const ValueArray& a, const ValueArrayMask& aMask, const ValueArrayWeight& aWeights, const ValueArray& b,
    const ValueArrayMask& bMask, const ValueArrayWeight& bWeights, const std::string& what)
{
    // An empty group has no storage to compare: memcmp takes no null pointer, even for no bytes.
    auto same = [&](const auto* x, const auto* y, uint32_t count, size_t bytes, const char* group) {
        if (count != 0)
        {
            EXPECT_EQ(0, memcmp(x, y, count * bytes)) << what << ": " << group;
        }
    };
    // The counts come from the first set only, so both sets must be made from the same record
    // layout. Comparing bytes covers all four lanes of a vector and tells -0.0f from 0.0f.
    same(a.m_PositionValues.Get(), b.m_PositionValues.Get(), a.m_PositionCount, sizeof(float4), "positions");
    same(a.m_QuaternionValues.Get(), b.m_QuaternionValues.Get(), a.m_QuaternionCount, sizeof(float4), "quaternions");
    same(a.m_ScaleValues.Get(), b.m_ScaleValues.Get(), a.m_ScaleCount, sizeof(float4), "scales");
    same(a.m_FloatValues.Get(), b.m_FloatValues.Get(), a.m_FloatCount, sizeof(float), "floats");
    same(a.m_IntValues.Get(), b.m_IntValues.Get(), a.m_IntCount, sizeof(int32_t), "ints");
    // A mask holds one byte per value, a weight set one float per value.
    same(aMask.m_PositionValues.Get(), bMask.m_PositionValues.Get(), aMask.m_PositionCount, 1, "position mask");
    same(aMask.m_QuaternionValues.Get(), bMask.m_QuaternionValues.Get(), aMask.m_QuaternionCount, 1, "quaternion mask");
    same(aMask.m_ScaleValues.Get(), bMask.m_ScaleValues.Get(), aMask.m_ScaleCount, 1, "scale mask");
    same(aMask.m_FloatValues.Get(), bMask.m_FloatValues.Get(), aMask.m_FloatCount, 1, "float mask");
    same(aMask.m_IntValues.Get(), bMask.m_IntValues.Get(), aMask.m_IntCount, 1, "int mask");
    same(aWeights.m_PositionValues.Get(), bWeights.m_PositionValues.Get(), aWeights.m_PositionCount, sizeof(float), "position weights");
    same(aWeights.m_QuaternionValues.Get(), bWeights.m_QuaternionValues.Get(), aWeights.m_QuaternionCount, sizeof(float), "quaternion weights");
    same(aWeights.m_ScaleValues.Get(), bWeights.m_ScaleValues.Get(), aWeights.m_ScaleCount, sizeof(float), "scale weights");
    same(aWeights.m_FloatValues.Get(), bWeights.m_FloatValues.Get(), aWeights.m_FloatCount, sizeof(float), "float weights");
    same(aWeights.m_IntValues.Get(), bWeights.m_IntValues.Get(), aWeights.m_IntCount, sizeof(float), "int weights");
}

TEST(ClipValues, BlendingSamplesDirectlyAddsWhatTheirValueArrayWouldAdd)
{
    // Rows of clips blended one after the other into the same sums: weights,
    // the unbound-values mask, and samples whose rotations flip hemisphere
    // and whose object references fall inside and outside the table.
    struct Clip
    {
        float w;
        uint8_t unbound;
        float shift;
    };
    // The clips of a row add to the same sums in order. The weights stay below 1 (0.25 + 0.5),
    // reach it, or pass it (0.75 + 0.75), and clips with and without the unbound mask are mixed in
    // the last row.
    const std::vector<std::vector<Clip>> rows = {
        {{1.0f, 0, 0.0f}},
        {{0.5f, 1, 0.0f}},
        {{0.25f, 0, 0.0f}, {0.5f, 0, 1.5f}},
        {{0.75f, 1, 0.0f}, {0.75f, 1, -2.0f}},
        {{0.3f, 0, 0.25f}, {0.2f, 1, -0.5f}, {0.6f, 0, 3.0f}},
    };
    for (size_t row = 0; row < rows.size(); ++row)
    {
        // Each path has its own fixture, so neither can pick up values the other has written.
        Values direct;
        Values staged;
        ValueArrayWeight* directWeights = CreateValueArrayWeight(direct.constant, direct.allocator);
        ValueArrayWeight* stagedWeights = CreateValueArrayWeight(staged.constant, staged.allocator);
        ValueArrayMask* stagedMask = CreateValueArrayMask(staged.constant, staged.allocator);
        ValueArray* stagedOut = AllocateValueArray(staged.constant, staged.allocator);
        // The marks gather over the clips of a row, so they are cleared once before the first clip
        // and not between clips.
        ClearValueArrayMask(*direct.mask);
        ClearValueArrayMask(*stagedMask);
        for (const Clip& clip : rows[row])
        {
            // Laid out as Bindings() expects: a position, a quaternion, three angles, a scale, a
            // float and four object references.
            std::vector<float> curves = {1, 2, 3, -0.5f, 0.5f, 0.25f, -0.7f, 90, 30, -15, 2, 3, 4, 0.5f, 2.7f, -3.0f, 40.0f, 1.2f};
            // A shift of 0 keeps the samples. With -2 each becomes -c - 2, which turns the
            // quaternion's -0.7 into -1.3 and its 0.5 into -2.5. With 1.5 the reference 2.7
            // becomes 8.25, past the four entries of the table.
            for (float& c : curves)
                c = c * (1.0f + clip.shift) + clip.shift;
            ClipOutput output;
            // The output only borrows the vector's storage, so the vector must outlive both calls,
            // and the output is not passed to DestroyClipOutput.
            output.values = curves.data();
            ClipValuesBlend(*direct.defaults, output, Bindings(), 4, clip.unbound, clip.w, *direct.out, *directWeights, *direct.mask);
            // The staged path rewrites staged.out and staged.mask for each clip; the sums build up
            // in stagedOut, stagedWeights and stagedMask.
            ClipValuesToValueArray(*staged.defaults, output, Bindings(), 4, *staged.out, *staged.mask, clip.unbound);
            ValueArrayBlend(*stagedOut, *stagedWeights, *stagedMask, *staged.out, *staged.mask, clip.w);
        }
        ExpectSameBlend(*direct.out, *direct.mask, *directWeights, *stagedOut, *stagedMask, *stagedWeights, "row " + std::to_string(row));
        // Two paths that both did nothing would also compare equal. Float 0 has a curve in each
        // row, so its mark has to be set.
        EXPECT_NE(0, direct.mask->m_FloatValues.Get()[0]) << "row " << row << ": something was blended";
        // These were allocated from the fixtures' own allocators, so they must be freed before the
        // fixtures go out of scope.
        DestroyValueArray(stagedOut, staged.allocator);
        DestroyValueArrayMask(stagedMask, staged.allocator);
        DestroyValueArrayWeight(stagedWeights, staged.allocator);
        DestroyValueArrayWeight(directWeights, direct.allocator);
    }
}

TEST(ClipValues, AMixersClipsBlendedInOneCallAddWhatEachClipAndTheEndWouldAdd)
{
    // Thirteen floats, with or without a position beside them, bound in
    // layouts that leave whole runs of four animated, a gap early on, or
    // none; rows of clips whose weights sum below, to and above 1, with
    // the unbound-values mask, completed with the defaults or without.
    struct Leaf
    {
        float w;
        uint8_t unbound;
        float time;
    };
    struct Row
    {
        std::vector<int16_t> floatCurves;
        bool position;
        bool completed;
        std::vector<Leaf> clips;
    };
    // Thirteen floats are three runs of four and one left over.
    const std::vector<int16_t> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The missing curve is in the second run, floats 4-7, so that run mixes sampled and default
    // values while the first and third stay whole.
    const std::vector<int16_t> gap = {0, 1, 2, 3, 4, -1, 6, 7, 8, 9, 10, 11, 12};
    // The curves run downwards, so neighbouring values do not come from neighbouring curves, and
    // two in the third run are missing.
    const std::vector<int16_t> tail = {12, 11, 10, 9, 8, 7, 6, 5, -1, -1, 2, 1, 0};
    // The weights of the first three rows add up to 0.75, 1.25 and 1.0. The fourth has the first
    // row's layout but stays at 0.5 and is not completed with the defaults.
    const std::vector<Row> rows = {
        {all, false, true, {{0.5f, 0, 0.25f}, {0.25f, 0, 0.5f}}},
        {all, false, true, {{0.75f, 0, 0.1f}, {0.5f, 0, 0.9f}}},
        {all, false, true, {{0.5f, 0, 0.3f}, {0.5f, 0, 0.6f}}},
        {all, false, false, {{0.3f, 0, 0.3f}, {0.2f, 0, 0.6f}}},
        {gap, false, true, {{0.3f, 1, 0.2f}, {0.2f, 0, 0.4f}, {0.1f, 1, 0.7f}}},
        {tail, false, true, {{0.6f, 0, 0.8f}}},
        {all, true, true, {{0.4f, 1, 0.5f}, {0.4f, 0, 0.1f}}},
        {gap, true, false, {{0.9f, 1, 0.5f}}},
    };
    memory::KinetraAllocator allocator{kMemAnimation};
    // Three clips are enough, as no row blends more; clip c of a row always samples clips[c].
    TestClip clips[3];
    for (int c = 0; c < 3; ++c)
    {
        // Two frames of 16 curves, stored frame by frame. Clip 1, curve 1 reads 2 * 0.7 + 0.1 =
        // 1.5 in the first frame and 2 * 1.7 + 0.1 = 3.5 in the second, so at time 0.5 it gives
        // 2.5.
        std::vector<float> samples;
        for (int frame = 0; frame < 2; ++frame)
            for (int i = 0; i < 16; ++i)
                samples.push_back((float)(c * 3 - i) * (0.7f + (float)frame) + 0.1f * (float)i);
        clips[c].SetDense(2, 16, 1.0f, 0.0f, samples);
    }
    // Curves 0-12 feed the floats, so the position takes the last three, 13-15.
    const int16_t positionCurves[] = {13};
    for (size_t r = 0; r < rows.size(); ++r)
    {
        const Row& row = rows[r];
        std::vector<ValueConstant> records;
        for (uint32_t i = 0; i < 13; ++i)
            records.push_back(ValueConstant{100 + i, 0, kFloatType, i});
        if (row.position)
            records.push_back(ValueConstant{200, 0, kPositionType, 0});
        ValueArrayConstant* constant = CopyValueArrayConstant(records.data(), (uint32_t)records.size(), allocator);
        ValueArray* defaults = AllocateValueArray(constant, allocator);
        // The defaults run from -2 for float 0 to 4 for float 12, each different, so a default
        // taken from the wrong entry shows up.
        for (uint32_t i = 0; i < 13; ++i)
            defaults->m_FloatValues.Get()[i] = 0.5f * (float)i - 2.0f;
        ClipBindings bindings;
        bindings.m_CurveCount = 16;
        // This points into the row's own vector. The row is held by reference, so the pointer
        // stays good for the whole pass.
        bindings.m_FloatCurves = row.floatCurves.data();
        bindings.m_PositionCurves = positionCurves;
        // In these pairs, index 0 belongs to the single call and index 1 to the step-by-step path
        // it is compared with.
        ValueArray* outs[2] = {AllocateValueArray(constant, allocator), AllocateValueArray(constant, allocator)};
        ValueArrayWeight* weights[2] = {CreateValueArrayWeight(constant, allocator), CreateValueArrayWeight(constant, allocator)};
        ValueArrayMask* masks[2] = {CreateValueArrayMask(constant, allocator), CreateValueArrayMask(constant, allocator)};
        ValueArray* staged = AllocateValueArray(constant, allocator);
        ValueArrayMask* stagedMask = CreateValueArrayMask(constant, allocator);
        // Stale sums and marks from an earlier blend, which the blend clears.
        SetValueArrayMask(*masks[0], 1);
        SetValueArrayMask(*masks[1], 1);
        std::vector<ClipBlendSource> sources;
        // The sources only point at the memories and outputs; these two vectors keep the pointers
        // so that they can be freed at the end of the row.
        std::vector<ClipMemory*> memories;
        std::vector<ClipOutput*> outputs;
        for (size_t c = 0; c < row.clips.size(); ++c)
        {
            const ::Clip& curves = *clips[c].Constant().m_Clip.Get();
            memories.push_back(CreateClipMemory(curves, 16, allocator));
            outputs.push_back(CreateClipOutput(curves, allocator));
            sources.push_back({&curves, memories.back(), outputs.back(), &bindings, defaults, row.clips[c].time, row.clips[c].w,
                row.clips[c].unbound});
        }
        // Null means that the blend is not completed with defaults; both paths get the same
        // choice.
        const ValueArray* completion = row.completed ? defaults : nullptr;
        // This call takes unsampled clips: it samples each source itself at the source's time,
        // using the memory and output stored there.
        ClipValuesBlendAll(sources.data(), (uint32_t)sources.size(), 4, completion, *outs[0], *weights[0], *masks[0]);
        // The single call had to clear its stale marks itself. The separate steps do not, so their
        // mask is cleared by hand; otherwise the 1s set above would count as blended values.
        ClearValueArrayMask(*masks[1]);
        for (const ClipBlendSource& source : sources)
        {
            // Reuses the memory and output of the single call. The clips have only dense curves,
            // so sampling again at the same time gives the same values.
            SampleClip(*source.clip, source.time, *source.memory, *source.samples);
            ClipValuesToValueArray(*source.defaults, *source.samples, bindings, 4, *staged, *stagedMask, source.unboundMask);
            ValueArrayBlend(*outs[1], *weights[1], *masks[1], *staged, *stagedMask, source.weight);
        }
        // The end step runs once, after the last clip, because it needs the finished sums of
        // weights.
        ValueArrayBlendEnd(*outs[1], *masks[1], *weights[1], completion);
        const std::string what = "row " + std::to_string(r);
        ExpectSameBlend(*outs[0], *masks[0], *weights[0], *outs[1], *masks[1], *weights[1], what);
        // Float 0 has a curve in all three layouts, so its mark must be set in each row, whatever
        // the clips' unbound masks are.
        EXPECT_EQ(1, masks[0]->m_FloatValues.Get()[0]) << what << ": something was blended";
        for (size_t c = 0; c < sources.size(); ++c)
        {
            DestroyClipOutput(outputs[c], allocator);
            DestroyClipMemory(memories[c], allocator);
        }
        DestroyValueArrayMask(stagedMask, allocator);
        DestroyValueArray(staged, allocator);
        for (int m = 0; m < 2; ++m)
        {
            DestroyValueArrayMask(masks[m], allocator);
            DestroyValueArrayWeight(weights[m], allocator);
            DestroyValueArray(outs[m], allocator);
        }
        DestroyValueArray(defaults, allocator);
        DestroyValueArrayConstant(constant, allocator);
    }
}

TEST(ClipValues, TransferRowsAndDefaults)
{
    for (uint8_t unbound : {0, 1})
    {
        Values v;
        // The quaternion 0, 0, 0, 2 is deliberately not of unit length, to show that the transfer
        // does not normalise it.
        std::vector<float> curves = {1, 2, 3, 0.0f, 0.0f, 0.0f, 2.0f, 90, 0, 0, 2, 3, 4, 0.5f, 2.7f, -3.0f, 40.0f, 0};
        ClipOutput output;
        output.values = curves.data();
        ClipValuesToValueArray(*v.defaults, output, Bindings(), 4, *v.out, *v.mask, unbound);
        const std::string what = "unbound mask " + std::to_string(unbound);
        ExpectNear4({1, 2, 3, 0}, v.out->m_PositionValues.Get()[0], 0, what);
        ExpectNear4({5, 6, 7, 0}, v.out->m_PositionValues.Get()[1], 0, what + ": default copied");
        EXPECT_EQ(1, v.mask->m_PositionValues.Get()[0]);
        // An entry without a curve takes the default as its value and the caller's unbound mask as
        // its mark, so the caller decides whether defaults take part in a blend.
        EXPECT_EQ(unbound, v.mask->m_PositionValues.Get()[1]);
        ExpectNear4({0, 0, 0, 2}, v.out->m_QuaternionValues.Get()[0], 0, what + ": quaternion as sampled");
        ExpectNear4({0.7070874f, 0, 0, 0.7070874f}, v.out->m_QuaternionValues.Get()[1], 1e-6f, what + ": Euler");
        EXPECT_EQ(1, v.mask->m_QuaternionValues.Get()[1]);
        // A scale has three curves; its fourth lane is filled with 1, unlike a position's, which
        // is 0.
        ExpectNear4({2, 3, 4, 1}, v.out->m_ScaleValues.Get()[0], 0, what + ": scale w 1");
        EXPECT_EQ(0.5f, v.out->m_FloatValues.Get()[0]);
        EXPECT_EQ(8.0f, v.out->m_FloatValues.Get()[1]);
        EXPECT_EQ(unbound, v.mask->m_FloatValues.Get()[1]);
        // The samples 2.7, -3 and 40 cover the three cases of the lookup: cut down to an index,
        // raised to entry 0, and past the end.
        EXPECT_EQ(102, v.out->m_IntValues.Get()[0]) << "2.7 reads entry 2";
        EXPECT_EQ(100, v.out->m_IntValues.Get()[1]) << "a negative sample reads entry 0";
        EXPECT_EQ(0, v.out->m_IntValues.Get()[2]) << "entry 40 of 4 is no object";
        // The entry still counts as animated: having no object is a value of its own and does not
        // fall back to the default.
        EXPECT_EQ(1, v.mask->m_IntValues.Get()[2]);
        EXPECT_EQ(99, v.out->m_IntValues.Get()[3]);
        EXPECT_EQ(unbound, v.mask->m_IntValues.Get()[3]);
    }
}

TEST(ClipValues, NonFiniteObjectReferenceIsNoObject)
{
    // Minus infinity must give no object, although a finite negative sample reads entry 0. 1e9 is
    // finite and fits an int32_t, but lies far past the four entries.
    for (float sample : {std::nanf(""), INFINITY, -INFINITY, 1e9f})
    {
        Values v;
        std::vector<float> curves(18, 0.0f);
        // Curve 14 feeds integer 0. With the sample left at 0 it would read 100, so a result of 0
        // can only come from the refused lookup.
        curves[14] = sample;
        ClipOutput output;
        output.values = curves.data();
        ClipValuesToValueArray(*v.defaults, output, Bindings(), 4, *v.out, *v.mask, 1);
        EXPECT_EQ(0, v.out->m_IntValues.Get()[0]) << sample;
        EXPECT_EQ(1, v.mask->m_IntValues.Get()[0]) << sample;
    }
}

TEST(ClipValues, SubtractingAnIdenticalReference)
{
    Values v;
    v.out->m_PositionValues.Get()[0] = {1, 2, 3, 0};
    // Normalised because only a unit rotation, taken relative to itself, gives the identity
    // expected below.
    v.out->m_QuaternionValues.Get()[0] = Normalize({0.1f, 0.2f, 0.3f, 0.9f});
    v.out->m_ScaleValues.Get()[0] = {2, 2, 2, 1};
    v.out->m_FloatValues.Get()[0] = 4.0f;
    // Copied before float 1 is set, so the two arrays differ in that float alone: 4 against 1.
    // Subtracting it by mistake would leave 3.
    CopyValueArray(*v.out, *v.reference);
    v.out->m_FloatValues.Get()[1] = 4.0f;
    v.reference->m_FloatValues.Get()[1] = 1.0f;
    // Marks float 0 only, so float 1 must come through untouched.
    for (uint32_t i = 0; i < v.mask->m_FloatCount; ++i)
        v.mask->m_FloatValues.Get()[i] = i == 0;
    v.mask->m_PositionValues.Get()[0] = v.mask->m_QuaternionValues.Get()[0] = v.mask->m_ScaleValues.Get()[0] = 1;
    SubtractReferenceValues(*v.reference, *v.out, *v.mask);
    ExpectNear4({0, 0, 0, 0}, v.out->m_PositionValues.Get()[0], 0, "position");
    ExpectNear4({0, 0, 0, 1}, v.out->m_QuaternionValues.Get()[0], 1e-6f, "rotation");
    // The w lanes are subtracted as well, 1 - 1 = 0, so a scale difference does not keep the usual
    // w of 1.
    ExpectNear4({0, 0, 0, 0}, v.out->m_ScaleValues.Get()[0], 0, "scale, all four lanes");
    EXPECT_EQ(0.0f, v.out->m_FloatValues.Get()[0]);
    EXPECT_EQ(4.0f, v.out->m_FloatValues.Get()[1]) << "unmasked values stay";
}

// Curves 0-2 an Euler rotation, 3 a float; start and stop values per curve.
void DeltaClip(TestClip& clip, bool withReference)
{
    // The constants only give the clip its four curves; the values under test come from the pairs
    // and the reference pose.
    clip.SetConstants({0, 0, 0, 0});
    // Each pair is a curve's start and stop value: the angles go from 10, 20, 30 to 40, 50, 60 and
    // the float from 1 to 3.
    clip.SetDeltas({{10, 40}, {20, 50}, {30, 60}, {1, 3}});
    if (withReference)
        clip.SetReferencePose({0, 0, 90, 7});
}

// A table needs an entry for each value of its kind in Values, bound or not. Two entries cover the
// positions, the quaternions and the single scale.
const int16_t kNone[] = {-1, -1};
const int16_t kEulerOnly[] = {-1, 0};
const int16_t kFloatAt3[] = {3, -1};
// Four entries, one for each integer in Values.
const int16_t kNoInts[] = {-1, -1, -1, -1};

ClipBindings EulerBindings()
{
    ClipBindings b;
    b.m_CurveCount = 4;
    b.m_PositionCurves = kNone;
    b.m_QuaternionCurves = kNone;
    b.m_EulerCurves = kEulerOnly;
    b.m_RotationOrders = kOrders;
    b.m_ScaleCurves = kNone;
    b.m_FloatCurves = kFloatAt3;
    b.m_IntCurves = kNoInts;
    return b;
}

TEST(ClipValues, EulerOnlyLoopBlendMeetsItsStart)
{
    TestClip clip;
    DeltaClip(clip, false);
    Values v;
    // Quaternion 0 and float 1 are marked too, although they have no curve, so the check on
    // quaternion 0 below shows that a mark alone does not cause a write.
    for (uint32_t i = 0; i < 2; ++i)
        v.mask->m_QuaternionValues.Get()[i] = v.mask->m_FloatValues.Get()[i] = 1;
    CollectClipDeltaValues(clip.Constant(), EulerBindings(), *v.mask, *v.start, *v.stop, *v.reference);
    const float4 s = EulerToQuaternion({10, 20, 30, 0}, 4);
    const float4 e = EulerToQuaternion({40, 50, 60, 0}, 4);
    ExpectNear4(s, v.start->m_QuaternionValues.Get()[1], 1e-6f, "start rotation");
    ExpectNear4(e, v.stop->m_QuaternionValues.Get()[1], 1e-6f, "stop rotation");
    ExpectNear4(s, v.reference->m_QuaternionValues.Get()[1], 1e-6f, "no reference pose: the start");
    // Without a reference pose the float, like the rotation, takes its start value, 1.
    EXPECT_EQ(1.0f, v.reference->m_FloatValues.Get()[0]);
    ExpectNear4({0, 0, 0, 1}, v.start->m_QuaternionValues.Get()[0], 0, "an unbound value keeps its contents");

    // At the loop's end the stop rotation becomes the start rotation (the
    // correction normalises; the converted angles are near unit); half way
    // a float moves by half of (S - E).
    v.out->m_QuaternionValues.Get()[1] = e;
    // Begins at the stop value, as a loop does at its end. At t = 1 the full difference is added:
    // 3 + 1 * (1 - 3) = 1.
    v.out->m_FloatValues.Get()[0] = 3.0f;
    ApplyLoopBlendValues(*v.start, *v.stop, *v.out, 1.0f, *v.mask);
    ExpectNear4(Normalize(s), v.out->m_QuaternionValues.Get()[1], 1e-6f, "t = 1");
    EXPECT_EQ(1.0f, v.out->m_FloatValues.Get()[0]);
    // The correction changes the values in place, so the float is set back to 3 before the next
    // call, which gives 3 + 0.5 * (1 - 3) = 2.
    v.out->m_FloatValues.Get()[0] = 3.0f;
    ApplyLoopBlendValues(*v.start, *v.stop, *v.out, 0.5f, *v.mask);
    EXPECT_EQ(2.0f, v.out->m_FloatValues.Get()[0]);
    // The two calls above have moved the rotation too, so it is set back to the stop rotation. At
    // t = 0 it must keep its direction and is only brought to unit length.
    v.out->m_QuaternionValues.Get()[1] = e;
    ApplyLoopBlendValues(*v.start, *v.stop, *v.out, 0.0f, *v.mask);
    ExpectNear4(Normalize(e), v.out->m_QuaternionValues.Get()[1], 1e-6f, "t = 0");
}

TEST(ClipValues, ReferencePoseIsConvertedInItsOrder)
{
    TestClip clip;
    DeltaClip(clip, true);
    Values v;
    v.mask->m_QuaternionValues.Get()[1] = v.mask->m_FloatValues.Get()[0] = 1;
    CollectClipDeltaValues(clip.Constant(), EulerBindings(), *v.mask, *v.start, *v.stop, *v.reference);
    // The angles come from the pose, 0, 0, 90, and not from the start values 10, 20, 30 used when
    // there is no pose.
    ExpectNear4(EulerToQuaternion({0, 0, 90, 0}, 4), v.reference->m_QuaternionValues.Get()[1], 1e-6f, "reference");
    // Curve 3's value in the pose; its start value would have given 1.
    EXPECT_EQ(7.0f, v.reference->m_FloatValues.Get()[0]);
}
}
