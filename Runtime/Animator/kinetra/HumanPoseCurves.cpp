/*
 * Fills humanoid poses from clip curves and combines or mirrors whole poses. Both curve sources go
 * through one reader, which looks up each pose value's slot in the clip's index array and asks a
 * small getter for that curve's value. The arithmetic operations treat the root and goals as
 * placements to compose, and pass the muscles, fingers and translation values through one shared
 * scalar loop. Fields outside these groups are neither read nor written.
 */
#include "Runtime/Animator/kinetra/HumanPoseCurves.h"

#include <algorithm>
#include <utility>

#include "Runtime/Animator/kinetra/Float4Math.h"

namespace kinetra
{
namespace
{
constexpr float4 kUnitScale = {1, 1, 1, 1};

// The mirror of each body muscle: its index and its sign.
struct MuscleMirror
{
    int index;
    float sign;
};

// Muscles 0 to 11 come in threes and 12 to 17 in pairs; they keep their index, and only the first
// of each group keeps its sign, so 1 gives {1, -1}. The limbs trade places unsigned: 18 to 25 with
// 26 to 33, and 34 to 42 with 43 to 51, so 40 gives 49 and 49 gives 40. The mapping is its own
// inverse.
constexpr MuscleMirror MirrorOf(int muscle)
{
    if (muscle < 12)
        return {muscle, muscle % 3 == 0 ? 1.0f : -1.0f};
    if (muscle < 18)
        return {muscle, muscle % 2 == 0 ? 1.0f : -1.0f};
    if (muscle < 26)
        return {muscle + 8, 1.0f};
    if (muscle < 34)
        return {muscle - 8, 1.0f};
    if (muscle < 43)
        return {muscle + 9, 1.0f};
    return {muscle - 9, 1.0f};
}

// Reads slot values through a getter of the clip curve value.
template<class Value>
float Slot(const ClipMuscleConstant& constant, int slot, float missing, const Value& value)
{
    // An index of -1 marks a value the clip has no curve for; it must not reach the getter, which
    // would use it as an array index.
    const int32_t curve = constant.m_IndexArray[slot];
    return curve == -1 ? missing : value(curve);
}

template<class Value>
void ReadPose(const ClipMuscleConstant& constant, const Value& value, HumanPose& pose)
{
    pose.m_RootX = ReadCurvePlacement(constant, kRootCurveSlot, value);
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        // The goal's scale is not one of its curves.
        const xform goal = ReadCurvePlacement(constant, kGoalCurveSlot + kGoalCurveSlotStride * g, value);
        // Position and rotation are assigned singly so that the goal keeps the scale already in
        // the pose, unlike the root, which is replaced whole.
        pose.m_GoalArray[g].m_X.t = goal.t;
        pose.m_GoalArray[g].m_X.q = goal.q;
    }
    for (int i = 0; i < HumanPose::kDoFCount; ++i)
        pose.m_DoFArray[i] = Slot(constant, kMuscleCurveSlot + i, 0, value);
    for (int i = 0; i < HandPose::kDoFCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = Slot(constant, kLeftFingerCurveSlot + i, 0, value);
        pose.m_RightHandPose.m_DoFArray[i] = Slot(constant, kRightFingerCurveSlot + i, 0, value);
    }
    for (int j = 0; j < HumanPose::kTDoFCount; ++j)
    {
        // Three slots per value, with w fixed at 0: the last value, j = 6, reads slots 152 to 154,
        // the end of the 155.
        const int slot = kTDoFCurveSlot + 3 * j;
        pose.m_TDoFArray[j] = float4{Slot(constant, slot, 0, value), Slot(constant, slot + 1, 0, value), Slot(constant, slot + 2, 0, value), 0};
    }
}

// Every scalar of the pose that the operations treat alike: muscles, the
// fingers of both hands and the translation values.
template<class Operation>
void ForEachScalar(HumanPose& out, const HumanPose& a, const HumanPose& b, const Operation& operation)
{
    for (int i = 0; i < HumanPose::kDoFCount; ++i)
        out.m_DoFArray[i] = operation(a.m_DoFArray[i], b.m_DoFArray[i]);
    for (int i = 0; i < HandPose::kDoFCount; ++i)
    {
        out.m_LeftHandPose.m_DoFArray[i] = operation(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i]);
        out.m_RightHandPose.m_DoFArray[i] = operation(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i]);
    }
    for (int j = 0; j < HumanPose::kTDoFCount; ++j)
    {
        const float4& u = a.m_TDoFArray[j];
        const float4& v = b.m_TDoFArray[j];
        // The new float4 is complete before it is assigned, because u or v may refer to the very
        // element being written when `out` is one of the inputs.
        out.m_TDoFArray[j] = float4{operation(u.x, v.x), operation(u.y, v.y), operation(u.z, v.z), operation(u.w, v.w)};
    }
}

xform WithUnitScale(xform x)
{
    x.s = kUnitScale;
    return x;
}
}

void CurvesToHumanPose(const ClipMuscleConstant& constant, const float* values, HumanPose& pose)
{
    // The getter indexes by curve, not by slot, so `values` must reach the highest curve index in
    // the clip's index array.
    ReadPose(constant, [values](int32_t curve) { return values[curve]; }, pose);
}

void DeltaStartToHumanPose(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose)
{
    ReadPose(constant, [deltas](int32_t curve) { return deltas[curve].m_Start; }, pose);
}

void ReferencePoseFromCurves(const ClipMuscleConstant& constant, const float* values, HumanPose& pose)
{
    CurvesToHumanPose(constant, values, pose);
}

void ReferencePoseFromDeltaStart(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose)
{
    DeltaStartToHumanPose(constant, deltas, pose);
}

void HumanPoseAdd(HumanPose& out, const HumanPose& a, const HumanPose& b)
{
    out.m_RootX = WithUnitScale(XformMul(a.m_RootX, b.m_RootX));
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
        out.m_GoalArray[g].m_X = WithUnitScale(XformMul(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X));
    ForEachScalar(out, a, b, [](float u, float v) { return u + v; });
}

void HumanPoseSub(HumanPose& out, const HumanPose& a, const HumanPose& b)
{
    // The inverse stands on the left, which makes this the counterpart of HumanPoseAdd: for
    // placements of scale 1, adding b and this difference, in that order, gives a again up to
    // rounding.
    out.m_RootX = WithUnitScale(XformInvMul(b.m_RootX, a.m_RootX));
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
        out.m_GoalArray[g].m_X = WithUnitScale(XformInvMul(b.m_GoalArray[g].m_X, a.m_GoalArray[g].m_X));
    ForEachScalar(out, a, b, [](float u, float v) { return u - v; });
}

void HumanPoseWeight(HumanPose& out, const HumanPose& a, float w)
{
    auto weigh = [w](const xform& x) {
        // The result starts as a default xform, so a's scale is dropped and not weighted.
        xform result;
        result.t = x.t * w;
        result.q = QuatWeight(x.q, w);
        return result;
    };
    out.m_RootX = weigh(a.m_RootX);
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
        out.m_GoalArray[g].m_X = weigh(a.m_GoalArray[g].m_X);
    // The scalar loop wants two inputs; a is passed twice and the second value ignored.
    ForEachScalar(out, a, a, [w](float u, float) { return u * w; });
}

xform MirrorRootX(const xform& x)
{
    xform result = x;
    result.t.x = -x.t.x;
    // Reflection in x keeps turns about x and reverses those about y and z: (0, 0.6, 0, 0.8)
    // becomes (0, -0.6, 0, 0.8).
    result.q = float4{x.q.x, -x.q.y, -x.q.z, x.q.w};
    return result;
}

xform MirrorFootX(const xform& x)
{
    xform result = x;
    result.t.x = -x.t.x;
    // This equals the root's reflection multiplied on the right by a half turn about y: identity
    // (0, 0, 0, 1) gives (0, 1, 0, 0). Applying it twice restores the input.
    result.q = float4{x.q.z, x.q.w, x.q.x, x.q.y};
    return result;
}

xform MirrorHandX(const xform& x)
{
    xform result = x;
    result.t.x = -x.t.x;
    // As for the foot, but with a half turn about z: identity gives (0, 0, 1, 0).
    result.q = float4{-x.q.y, -x.q.x, x.q.w, x.q.z};
    return result;
}

void HumanPoseMirror(HumanPose& pose)
{
    pose.m_RootX = MirrorRootX(pose.m_RootX);
    HumanGoal* goals = pose.m_GoalArray;
    // Kept aside because goal 0 is overwritten before goal 1 needs its old value.
    const xform leftFoot = goals[0].m_X;
    goals[0].m_X = MirrorFootX(goals[1].m_X);
    goals[1].m_X = MirrorFootX(leftFoot);
    const xform leftHand = goals[2].m_X;
    goals[2].m_X = MirrorHandX(goals[3].m_X);
    goals[3].m_X = MirrorHandX(leftHand);

    // Limb muscles trade places, so writing in place would destroy values still to be read. The
    // scratch array needs no initial values, since MirrorOf reaches each index exactly once.
    float muscles[HumanPose::kDoFCount];
    for (int i = 0; i < HumanPose::kDoFCount; ++i)
    {
        const MuscleMirror mirror = MirrorOf(i);
        muscles[mirror.index] = mirror.sign * pose.m_DoFArray[i];
    }
    std::copy(muscles, muscles + HumanPose::kDoFCount, pose.m_DoFArray);
    std::swap(pose.m_LeftHandPose.m_DoFArray, pose.m_RightHandPose.m_DoFArray);

    float4* t = pose.m_TDoFArray;
    for (int j = 0; j < 3; ++j)
        t[j].x = -t[j].x;
    // Values 0 to 2 stay in place, while 3 and 4, and 5 and 6, are left and right partners. With x
    // of 0.2 and 0.5 in values 3 and 4, the swap and the sign change leave -0.5 and -0.2.
    std::swap(t[3], t[4]);
    std::swap(t[5], t[6]);
    for (int j = 3; j < HumanPose::kTDoFCount; ++j)
        t[j].x = -t[j].x;
}
}
