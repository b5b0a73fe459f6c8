/*
 * Mixes motion records and human poses in two ways. For a weighted mix of inputs, the output is
 * cleared to zero sums, each input is accumulated with its weight, and an end call completes
 * rotations and normalises some weights by the weight sum; the three steps must run in that order.
 * For layers, each one is applied directly onto a finished result, either overriding it or adding
 * to it. Pose functions share one visitor that pairs each animated part with its mask bit, while
 * motion functions walk small tables of member pointers.
 */
#include "Runtime/Animator/kinetra/PoseBlend.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animator/kinetra/BlendMath.h"

namespace kinetra
{
namespace
{
constexpr float4 kZero = {0, 0, 0, 0};
constexpr float4 kIdentityRotation = {0, 0, 0, 1};

// Transforms 1-3: the generic root-motion group.
xform MotionOutput::* const kGenericTransforms[] = {&MotionOutput::m_MotionX, &MotionOutput::m_MotionStartX, &MotionOutput::m_MotionStopX};

// The humanoid transforms of a motion record with the mask bit that selects
// each: previous root and target by the root bit, the previous feet by their
// goal bits.
struct HumanTransform
{
    // A pointer to member, so that clearing, copying and blending can loop over one table and
    // treat the same transforms under the same bits.
    xform MotionOutput::*field;
    int bit;
};
const HumanTransform kHumanTransforms[] = {{&MotionOutput::m_PrevRootX, kMaskRootBit}, {&MotionOutput::m_TargetX, kMaskRootBit},
    {&MotionOutput::m_PrevLeftFootX, kMaskFirstGoalBit}, {&MotionOutput::m_PrevRightFootX, kMaskFirstGoalBit + 1}};

// Speeds that blends merge by taking the larger value, not by weight.
float MotionOutput::* const kFootSpeeds[] = {&MotionOutput::m_LeftFootSpeed, &MotionOutput::m_LeftFootAngularSpeed,
    &MotionOutput::m_RightFootSpeed, &MotionOutput::m_RightFootAngularSpeed};

inline void LerpX(xform& out, const xform& layer, float w)
{
    out.t = Lerp(out.t, layer.t, w);
    out.s = Lerp(out.s, layer.s, w);
    out.q = LerpRotation(out.q, layer.q, w);
}

// Adds one weighted input to a running sum. Scale is not summed: it stays at the 1 the clear step
// gave it. The rotation sum is no valid rotation until CompleteRotation has run.
inline void AccumulateX(xform& sum, const xform& x, float w)
{
    sum.t = sum.t + x.t * w;
    AccumulateRotation(sum.q, x.q, w);
}

// The share of identity rotation needed to bring the weights up to 1: a sum of 0.75 leaves 0.25, a
// sum of 1.2 leaves 0.
inline float IdentityCompletion(float weightSum)
{
    return std::clamp(1.0f - weightSum, 0.0f, 1.0f);
}

// Whether the velocities and the gravity weight take part: always with root
// motion, for a humanoid only with its root.
inline bool VelocityGroup(bool rootMotion, bool humanoid, const HumanPoseMask& mask)
{
    return rootMotion || (humanoid && HasHumanPoseMaskBit(mask, kMaskRootBit));
}

// Visits every animated part of a pose pair with its mask bit: root and
// goal placements, muscles, finger values and translation values.
template<class PlacementOp, class ScalarOp, class VectorOp>
void VisitParts(HumanPose& out, const HumanPose& in, const HumanPoseMask& mask, const PlacementOp& placement, const ScalarOp& scalar,
    const VectorOp& vector)
{
    // The operation is called for masked-out parts too, with the bit as its last argument, so each
    // caller decides whether such a part is kept or reset. `out` and `in` may be the same pose.
    placement(out.m_RootX, in.m_RootX, HasHumanPoseMaskBit(mask, kMaskRootBit));
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
        placement(out.m_GoalArray[g].m_X, in.m_GoalArray[g].m_X, HasHumanPoseMaskBit(mask, kMaskFirstGoalBit + g));
    for (int i = 0; i < HumanPose::kDoFCount; ++i)
        scalar(out.m_DoFArray[i], in.m_DoFArray[i], HasHumanPoseMaskBit(mask, kMaskFirstMuscleBit + i));
    // One bit covers a whole hand, so its finger values are switched together.
    const bool left = HasHumanPoseMaskBit(mask, kMaskLeftFingersBit);
    const bool right = HasHumanPoseMaskBit(mask, kMaskRightFingersBit);
    for (int i = 0; i < HandPose::kDoFCount; ++i)
    {
        scalar(out.m_LeftHandPose.m_DoFArray[i], in.m_LeftHandPose.m_DoFArray[i], left);
        scalar(out.m_RightHandPose.m_DoFArray[i], in.m_RightHandPose.m_DoFArray[i], right);
    }
    for (int j = 0; j < HumanPose::kTDoFCount; ++j)
        vector(out.m_TDoFArray[j], in.m_TDoFArray[j], HasHumanPoseMaskBit(mask, kMaskFirstTDoFBit + j));
}

HumanPoseMask FullMask()
{
    HumanPoseMask mask;
    SetFullHumanPoseMask(mask);
    return mask;
}

// Tests that every bit of the full mask is set; extra bits beyond those do not matter.
bool IsFullMask(const HumanPoseMask& mask)
{
    const HumanPoseMask full = FullMask();
    for (int w = 0; w < 3; ++w)
        if ((mask.m_Words[w] & full.m_Words[w]) != full.m_Words[w])
            return false;
    return true;
}

// The operations ignore both the input and the mask bit, so the pose can stand in as its own input
// and an empty mask will do. `rotation` is the identity for a pose usable at once, or zero for one
// about to receive a weighted sum.
void ResetAnimatedParts(HumanPose& pose, const float4& rotation)
{
    const HumanPoseMask none;
    VisitParts(
        pose, pose, none,
        [&](xform& x, const xform&, bool) {
            x = xform();
            x.q = rotation;
        },
        [](float& v, float, bool) { v = 0.0f; }, [](float4& v, const float4&, bool) { v = kZero; });
}
}

bool HasHumanPoseMaskBit(const HumanPoseMask& mask, int bit)
{
    // Bit 37, for example, is bit 5 of word 1. The index must lie within the mask's words, as
    // nothing checks it.
    return ((mask.m_Words[bit / 32] >> (bit % 32)) & 1u) != 0;
}

void SetHumanPoseMaskBit(HumanPoseMask& mask, int bit, bool value)
{
    const uint32_t flag = 1u << (bit % 32);
    mask.m_Words[bit / 32] = value ? (mask.m_Words[bit / 32] | flag) : (mask.m_Words[bit / 32] & ~flag);
}

bool HasLeftFootGoal(const HumanPoseMask& mask)
{
    return HasHumanPoseMaskBit(mask, kMaskFirstGoalBit);
}

bool HasRightFootGoal(const HumanPoseMask& mask)
{
    return HasHumanPoseMaskBit(mask, kMaskFirstGoalBit + 1);
}

// Start of a weighted mix. Rotations become zero, not identity, because an identity here would
// count as an extra input in the sum; scales become 1 because accumulation leaves them alone. The
// delta time is not touched.
void ClearMotionOutputForBlend(MotionOutput& motion)
{
    motion.m_Velocity = kZero;
    motion.m_AngularVelocity = kZero;
    for (xform MotionOutput::*field : kGenericTransforms)
        (motion.*field) = xform{kZero, kZero, {1, 1, 1, 1}};
    for (const HumanTransform& human : kHumanTransforms)
        (motion.*human.field) = xform{kZero, kZero, {1, 1, 1, 1}};
    motion.m_GravityWeight = 0.0f;
    motion.m_RootPlanarWeight = 0.0f;
    for (float MotionOutput::*speed : kFootSpeeds)
        motion.*speed = 0.0f;
}

// Groups that are switched off or masked out keep the destination's old content, unlike
// CopyHumanPoseMasked, which resets them.
void CopyMotionOutput(MotionOutput& destination, const MotionOutput& source, bool rootMotion, bool humanoid, const HumanPoseMask& mask)
{
    if (VelocityGroup(rootMotion, humanoid, mask))
    {
        destination.m_Velocity = source.m_Velocity;
        destination.m_AngularVelocity = source.m_AngularVelocity;
        destination.m_GravityWeight = source.m_GravityWeight;
    }
    if (rootMotion)
        for (xform MotionOutput::*field : kGenericTransforms)
            destination.*field = source.*field;
    if (!humanoid)
        return;
    for (const HumanTransform& human : kHumanTransforms)
        if (HasHumanPoseMaskBit(mask, human.bit))
            destination.*human.field = source.*human.field;
    // The planar weight and foot speeds have no mask bit and are copied for any humanoid.
    destination.m_RootPlanarWeight = source.m_RootPlanarWeight;
    for (float MotionOutput::*speed : kFootSpeeds)
        destination.*speed = source.*speed;
}

// Adds one input to an output prepared by ClearMotionOutputForBlend; MotionOutputBlendEnd must
// follow the last input.
void MotionOutputBlend(MotionOutput& output, const MotionOutput& input, float w, bool rootMotion, bool humanoid, const HumanPoseMask& mask)
{
    if (VelocityGroup(rootMotion, humanoid, mask))
    {
        output.m_Velocity = output.m_Velocity + input.m_Velocity * w;
        output.m_AngularVelocity = output.m_AngularVelocity + input.m_AngularVelocity * w;
        output.m_GravityWeight += w * input.m_GravityWeight;
    }
    if (rootMotion)
        for (xform MotionOutput::*field : kGenericTransforms)
            AccumulateX(output.*field, input.*field, w);
    if (!humanoid)
        return;
    for (const HumanTransform& human : kHumanTransforms)
        if (HasHumanPoseMaskBit(mask, human.bit))
            AccumulateX(output.*human.field, input.*human.field, w);
    output.m_RootPlanarWeight += w * input.m_RootPlanarWeight;
    // The weight plays no part here: speeds of 0.2 and 0.7 give 0.7 even if the faster foot's clip
    // weighs 0.1.
    for (float MotionOutput::*speed : kFootSpeeds)
        output.*speed = std::max(output.*speed, input.*speed);
}

// Run once after the last input, with the sum of all weights used. Gravity and planar weights
// become true averages: values 1 and 0 at weights 0.5 and 0.25 sum to 0.5, which over 0.75 gives
// 0.667. Velocities and translations are not divided, so missing weight counts as no movement. A
// zero sum skips the divisions.
void MotionOutputBlendEnd(MotionOutput& output, bool rootMotion, bool humanoid, const HumanPoseMask& mask, float weightSum)
{
    if (VelocityGroup(rootMotion, humanoid, mask) && weightSum > 0.0f)
        output.m_GravityWeight /= weightSum;
    const float f = IdentityCompletion(weightSum);
    // Fills the missing weight with identity, so that a mix weighing less than 1 leans towards no
    // rotation.
    if (rootMotion)
        for (xform MotionOutput::*field : kGenericTransforms)
            CompleteRotation((output.*field).q, f);
    if (!humanoid)
        return;
    for (const HumanTransform& human : kHumanTransforms)
        if (HasHumanPoseMaskBit(mask, human.bit))
            CompleteRotation((output.*human.field).q, f);
    if (weightSum > 0.0f)
        output.m_RootPlanarWeight /= weightSum;
}

// Blends a layer onto a finished result, so no clear or end call is needed. At full weight the
// layer's values are copied exactly, foot speeds included; below that, foot speeds take the larger
// of the two.
void MotionOutputLayerBlend(MotionOutput& output, const MotionOutput& layer, float w, bool rootMotion, bool humanoid, const HumanPoseMask& mask)
{
    if (w >= 1.0f)
    {
        CopyMotionOutput(output, layer, rootMotion, humanoid, mask);
        return;
    }
    if (VelocityGroup(rootMotion, humanoid, mask))
    {
        output.m_Velocity = Lerp(output.m_Velocity, layer.m_Velocity, w);
        output.m_AngularVelocity = Lerp(output.m_AngularVelocity, layer.m_AngularVelocity, w);
        output.m_GravityWeight += w * (layer.m_GravityWeight - output.m_GravityWeight);
    }
    if (rootMotion)
        for (xform MotionOutput::*field : kGenericTransforms)
            LerpX(output.*field, layer.*field, w);
    if (!humanoid)
        return;
    for (const HumanTransform& human : kHumanTransforms)
        if (HasHumanPoseMaskBit(mask, human.bit))
            LerpX(output.*human.field, layer.*human.field, w);
    output.m_RootPlanarWeight += w * (layer.m_RootPlanarWeight - output.m_RootPlanarWeight);
    for (float MotionOutput::*speed : kFootSpeeds)
        output.*speed = std::max(output.*speed, layer.*speed);
}

// Expects the velocity as a rate and the delta time already stored, as EndPlayableEvaluation
// leaves them: 5 per second over 0.02 s moves 0.1.
float4 MotionOutputDisplacement(const MotionOutput& motion)
{
    return motion.m_Velocity * motion.m_DeltaTime;
}

void ResetHumanPoseAnimated(HumanPose& pose)
{
    ResetAnimatedParts(pose, kIdentityRotation);
}

// Start of a weighted pose mix. The zero rotations make the pose unusable until HumanPoseBlend and
// then HumanPoseBlendEnd have run.
void ClearHumanPoseForBlend(HumanPose& pose)
{
    ResetAnimatedParts(pose, kZero);
}

// Adds one input to a cleared pose. Every part takes part, so masks have to be applied separately,
// for instance with ApplyHumanPoseMask.
void HumanPoseBlend(HumanPose& output, const HumanPose& input, float w)
{
    VisitParts(
        output, input, FullMask(), [w](xform& out, const xform& in, bool) { AccumulateX(out, in, w); },
        [w](float& out, float in, bool) { out += w * in; }, [w](float4& out, const float4& in, bool) { out = out + in * w; });
}

// Completes the root and goal rotations alone. Muscles, finger values and translations are left as
// summed, so missing weight pulls them towards 0: a muscle at 0.8 in two inputs of weight 0.5 and
// 0.25 ends at 0.6.
void HumanPoseBlendEnd(HumanPose& pose, float weightSum)
{
    const float f = IdentityCompletion(weightSum);
    CompleteRotation(pose.m_RootX.q, f);
    for (HumanGoal& goal : pose.m_GoalArray)
        CompleteRotation(goal.m_X.q, f);
}

// Resets masked-out parts in place, placements to the default transform and values to zero; the
// parts whose bit is set stay unchanged.
void ApplyHumanPoseMask(HumanPose& pose, const HumanPoseMask& mask)
{
    VisitParts(
        pose, pose, mask,
        [](xform& x, const xform&, bool set) {
            if (!set)
                x = xform();
        },
        [](float& v, float, bool set) { v = set ? v : 0.0f; }, [](float4& v, const float4&, bool set) { v = set ? v : kZero; });
}

// Masked-out parts keep what lower layers gave them. Between the limits the result is a linear
// mix: 0.2 under a layer value of 0.6 at weight 0.25 gives 0.3. From weight 1 up the layer is
// copied, which avoids rounding and keeps larger weights from overshooting.
void HumanPoseLayerOverride(HumanPose& output, const HumanPose& layer, float w, const HumanPoseMask& mask)
{
    if (w <= 0.0f)
        return;
    const bool replace = w >= 1.0f;
    VisitParts(
        output, layer, mask,
        [=](xform& out, const xform& in, bool set) {
            if (set)
                replace ? (void)(out = in) : LerpX(out, in, w);
        },
        [=](float& out, float in, bool set) {
            if (set)
                out = replace ? in : (1.0f - w) * out + w * in;
        },
        [=](float4& out, const float4& in, bool set) {
            if (set)
                out = replace ? in : out * (1.0f - w) + in * w;
        });
}

// Treats the layer as an offset on top of the pose. Weights above 1 are not clamped, so they
// enlarge the offset; masked-out parts stay as they are.
void HumanPoseLayerAdditive(HumanPose& output, const HumanPose& layer, float w, const HumanPoseMask& mask)
{
    if (w <= 0.0f)
        return;
    VisitParts(
        output, layer, mask,
        [w](xform& out, const xform& in, bool set) {
            if (!set)
                return;
            const float4 partial = QuatWeight(in.q, w);
            // The layer's offset is scaled and turned by the pose's own frame. This must come
            // before the next line, which changes the rotation that the offset is measured in.
            out.t = out.t + QuatRotate(out.q, in.t * w * out.s);
            out.q = Normalize(QuatMul(out.q, partial));
        },
        [w](float& out, float in, bool set) { out += set ? w * in : 0.0f; },
        [w](float4& out, const float4& in, bool set) {
            if (set)
                out = out + in * w;
        });
}

// Masked-out parts of the destination are reset, not kept, so nothing from an earlier frame
// remains in them. A full mask takes the plain pose copy and skips the tests for each part.
void CopyHumanPoseMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask)
{
    if (IsFullMask(mask))
    {
        CopyHumanPose(destination, source, false);
        return;
    }
    VisitParts(
        destination, source, mask, [](xform& out, const xform& in, bool set) { out = set ? in : xform(); },
        [](float& out, float in, bool set) { out = set ? in : 0.0f; },
        [](float4& out, const float4& in, bool set) { out = set ? in : kZero; });
}
}
