#include "Runtime/Animator/kinetra/LimbSolver.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animator/kinetra/ChainRotation.h"
#include "Runtime/Animator/kinetra/Float4Math.h"
#include "Runtime/Animator/kinetra/HumanPoseToSkeleton.h"
#include "Runtime/Animator/kinetra/SolverMath.h"

namespace kinetra
{
namespace
{
// A perpendicular hint offset below this fraction of the limb's length is
// rounding (a few units in the last place of the positions), not a direction.
constexpr float kHintOnAxis = 1e-6f;

float4 Vector(const float4& v)
{
    return float4{v.x, v.y, v.z, 0.0f};
}

// The inner angle at the middle joint of a triangle with sides la, lb and
// `opposite`.
float InnerAngle(float la, float lb, float opposite)
{
    const float c = (0.5f * la * la + 0.5f * lb * lb - 0.5f * opposite * opposite) / (la * lb);
    return ArcCos(std::clamp(c, -1.0f, 1.0f));
}

// The axis the middle joint bends about: normal to both segments, or for a
// straight limb the middle bone's bend axis (z of its axes frame) made
// perpendicular to the upper segment.
float4 BendAxis(const Skeleton& skeleton, const SkeletonPose& global, int32_t middle, const float4& a, const float4& b)
{
    const float4 normal = Cross(a, b);
    if (Dot3(normal, normal) > 1e-12f * Dot3(a, a) * Dot3(b, b))
        return Vector(Normalize(normal));
    const SkeletonAxes* axes = skeleton.Axes(middle);
    const float4 frame = axes == nullptr ? global[middle].q : Normalize(QuatMul(global[middle].q, axes->m_PostQ));
    float4 axis = QuatRotate(frame, float4{0, 0, 1, 0});
    axis = axis - a * (Dot3(axis, a) / Dot3(a, a));
    if (Dot3(axis, axis) <= 1e-12f)
        axis = Cross(a, std::fabs(a.x) < std::fabs(a.y) ? float4{1, 0, 0, 0} : float4{0, 1, 0, 0});
    return Vector(Normalize(axis));
}

// Normalised blend from `from` towards `to` (sign-corrected to `from`).
float4 BlendRotation(const float4& from, const float4& to, float weight)
{
    const float4 target = Dot4(from, to) < 0.0f ? -to : to;
    return Normalize(from + (target - from) * weight);
}

void BendMiddle(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& goal, SkeletonPose& local,
    SkeletonPose& global)
{
    const float4 pt = global[top].t, pm = global[middle].t, pe = global[end].t;
    const float4 a = Vector(pm - pt), b = Vector(pe - pm);
    const float la = Length3ByRsqrt(a), lb = Length3ByRsqrt(b);
    const float targetAngle = InnerAngle(la, lb, Length3ByRsqrt(Vector(goal - pt)));
    const float currentAngle = InnerAngle(la, lb, Length3ByRsqrt(Vector(pe - pt)));
    // Turning b about a x b opens the angle between the segments, closing the
    // inner angle by as much.
    const float4 bend = AxisAngleRotation(BendAxis(skeleton, global, middle, a, b), currentAngle - targetAngle);
    global[middle].q = Normalize(QuatMul(bend, global[middle].q));
    SkeletonPoseToLocalChain(skeleton, global, local, middle, middle);
}

void AimTop(const Skeleton& skeleton, int32_t top, int32_t end, const float4& goal, SkeletonPose& local, SkeletonPose& global)
{
    const float4 pt = global[top].t;
    const float4 aim = ShortestArc(Vector(global[end].t - pt), Vector(goal - pt));
    global[top].q = Normalize(QuatMul(aim, global[top].q));
    SkeletonPoseToLocalChain(skeleton, global, local, top, top);
}
}

void StretchLimb(const Skeleton&, int32_t top, int32_t middle, int32_t end, const float4& target, const float4& stretch, SkeletonPose& local,
    SkeletonPose& global)
{
    const float s = stretch.x;
    const float4 pt = global[top].t;
    const float length = Length3ByRsqrt(Vector(global[middle].t - pt)) + Length3ByRsqrt(Vector(global[end].t - global[middle].t));
    if (s <= 0.0f || length <= 0.0f)
        return;
    const float r = Length3ByRsqrt(Vector(target - pt)) / length;
    if (r <= 1.0f - s)
        return;
    const float k = std::clamp((r - 1.0f + s) / (2.0f * s), 0.0f, 1.0f);
    const float factor = 1.0f + s * k * k;
    local[middle].t = local[middle].t * factor;
    local[end].t = local[end].t * factor;
}

void SolveLimbReach(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const xform& goal, float weight, SkeletonPose& local,
    SkeletonPose& global)
{
    const float la = Length3ByRsqrt(Vector(global[middle].t - global[top].t));
    const float lb = Length3ByRsqrt(Vector(global[end].t - global[middle].t));
    if (la * lb <= 1e-12f)
        return;
    const float4 topBefore = local[top].q;
    const float4 middleBefore = local[middle].q;
    // A plain bend: twist kept, swing dropped, the bend eased to 90 %.
    const float4 m = LocalRotationToMuscles(skeleton, local, middle);
    MusclesToLocalRotation(skeleton, local, float4{m.x, 0.0f, 0.9f * m.z, 0.0f}, middle);
    SkeletonPoseToGlobalChain(skeleton, local, global, end, middle);
    BendMiddle(skeleton, top, middle, end, goal.t, local, global);
    local[middle].q = BlendRotation(middleBefore, local[middle].q, weight);
    SkeletonPoseToGlobalChain(skeleton, local, global, end, middle);
    AimTop(skeleton, top, end, goal.t, local, global);
    // The top follows faster than the joint: 1 - (1 - w)^4 of the way.
    const float topWeight = 1.0f - FastPow4(1.0f - weight);
    const float4 solved = local[top].q;
    const float4 from = Dot4(topBefore, solved) < 0.0f ? -topBefore : topBefore;
    local[top].q = Normalize(from + (solved - from) * topWeight);
}

void SolveLimbHint(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& hint, float weight, SkeletonPose& local,
    SkeletonPose& global, float margin)
{
    const float4 pt = global[top].t;
    const float4 e = Vector(global[end].t - pt);
    const float le = Length3ByRsqrt(e);
    if (le <= 0.0f)
        return;
    const float4 u = e * (1.0f / le);
    const float4 toMiddle = Vector(global[middle].t - pt), toHint = Vector(hint - pt);
    const float4 vm = toMiddle - u * Dot3(toMiddle, u);
    const float4 vh = toHint - u * Dot3(toHint, u);
    const float dm = Length3ByRsqrt(vm), dh = Length3ByRsqrt(vh);
    const float length = Length3ByRsqrt(toMiddle) + Length3ByRsqrt(Vector(global[end].t - global[middle].t));
    const float straight = margin * length;
    // A hint within rounding of the axis is on it: its perpendicular part is
    // then noise, whose direction would turn the limb's plane by any angle.
    if (dm <= 0.0f || dh <= kHintOnAxis * length || dm <= straight)
        return;
    const float fade = dm > 2.0f * straight ? 1.0f : (dm - straight) / straight;
    const float4 turn = WeightArc(ShortestArc(vm, vh, u), fade * weight);
    global[top].q = Normalize(QuatMul(turn, global[top].q));
    SkeletonPoseToLocalChain(skeleton, global, local, top, top);
}
}
