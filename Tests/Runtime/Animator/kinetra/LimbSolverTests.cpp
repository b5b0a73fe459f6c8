/*
 * Checks the reach, stretch and hint steps of a two-segment limb solver, and the fast maths
 * helpers, against known values. The limb tests build a four-node chain, derive its global pose
 * from its local one, run one step on both and compare the outcome. Positions after a solve are
 * read from a separate global pose rebuilt from the local one, because the solver's own global
 * pose can differ from its local result. A test that edits the local pose after construction must
 * refresh the global pose before it calls a step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animator/kinetra/LimbSolver.h"
#include "Runtime/Animator/kinetra/SolverMath.h"
#include "KinetraExpect.h"
#include "TestHuman.h"

using namespace kinetra;
using kinetra::fixture::ExpectNear4;
using kinetra::fixture::MakePose;
using kinetra::fixture::MakeSkeleton;
using kinetra::fixture::Position;

namespace
{
constexpr int32_t kTop = 1, kMiddle = 2, kEnd = 3;

float4 AboutZ(double angle)
{
    return float4{0, 0, (float)std::sin(angle / 2), (float)std::cos(angle / 2)};
}

// Plain joint axes with limits of 1 radian: the reach step's reset keeps 90 %
// of a bend about z.
SkeletonAxes PlainJoint()
{
    SkeletonAxes axes;
    axes.m_LimitMin = {-1, -1, -1, 0};
    axes.m_LimitMax = {1, 1, 1, 0};
    return axes;
}

// A limb of two unit segments from the origin along +x below an identity
// root. Without axes the reach step's reset makes the middle joint straight.
struct Limb
{
    // Members initialise in declaration order, so the buffer must come before the allocator that
    // takes its address, and the allocator before the skeleton and poses made from it.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8192);
    memory::InPlaceAllocator allocator{bytes.data(), bytes.size()};
    Skeleton* skeleton = MakeSkeleton(allocator, {-1, 0, 1, 2}, {1, 2, 3, 4});
    SkeletonPose* local = MakePose(allocator, 4);
    SkeletonPose* global = MakePose(allocator, 4);

    // The top turned by `topAngle` and the middle by `middleAngle` about z.
    explicit Limb(double topAngle = 0, double middleAngle = 0, bool withAxes = false)
    {
        if (withAxes)
            skeleton = MakeSkeleton(allocator, {-1, 0, 1, 2}, {1, 2, 3, 4}, {-1, 0, 0, 0}, {PlainJoint()});
        (*local)[kMiddle].t = {1, 0, 0, 0};
        (*local)[kEnd].t = {1, 0, 0, 0};
        (*local)[kTop].q = AboutZ(topAngle);
        (*local)[kMiddle].q = AboutZ(middleAngle);
        Refresh();
    }
    void Refresh() { SkeletonPoseToGlobal(*skeleton, *local, *global); }
    // The positions the local pose gives, whatever the global pose holds.
    float4 At(int32_t node)
    {
        SkeletonPose* fresh = MakePose(allocator, 4);
        SkeletonPoseToGlobal(*skeleton, *local, *fresh);
        return Position((*fresh)[node].t);
    }
    void Reach(const float4& goal, float weight)
    {
        xform x;
        x.t = goal;
        SolveLimbReach(*skeleton, kTop, kMiddle, kEnd, x, weight, *local, *global);
    }
};

// The lanes are mixed linearly and then normalised, with no sign flip. Both quaternions must
// therefore carry matching signs for the result to agree with the solver lane by lane.
float4 Blend(const float4& from, const float4& to, float weight)
{
    return Normalize(from + (to - from) * weight);
}
}

TEST(LimbSolverTests, SolverMathMatchesItsReferences)
{
    for (float c : {-1.0f, -0.7f, -0.2f, 0.0f, 0.3f, 0.9f, 1.0f})
        EXPECT_NEAR(std::acos(c), ArcCos(c), 1e-3f) << c;
    // The fast power: exact at powers of two, 0.241181 for 0.7 (exactly 0.2401).
    EXPECT_FLOAT_EQ(0.0625f, FastPow4(0.5f));
    EXPECT_NEAR(0.241181f, FastPow4(0.7f), 2e-6f);
    EXPECT_EQ(0.0f, FastPow4(0.0f));
    EXPECT_FLOAT_EQ(1.0f, FastPow4(1.0f));
    // A root computed as x times its reciprocal root would meet 0 times infinity here; the exact
    // comparison also rejects the NaN that would give.
    EXPECT_EQ(0.0f, SqrtByRsqrt(0.0f));
    ExpectNear4({0, 0, 0, 1}, ShortestArc({0, 0, 0, 0}, {1, 0, 0, 0}), 0, "zero vector");
    // Opposite vectors leave the turn's axis open, so a rotated vector is compared instead of the
    // quaternion's lanes.
    const float4 halfTurn = ShortestArc({1, 0, 0, 0}, {-2, 0, 0, 0});
    ExpectNear4({-1, 0, 0, 0}, QuatRotate(halfTurn, {1, 0, 0, 0}), 1e-6f, "opposite vectors");
}

TEST(LimbSolverTests, ReachPutsTheEndOnAGoalWithinReach)
{
    // The limb reaches 2 and the goals lie 1.04 to 1.76 away. A bend of -0.8 holds the end at 2
    // cos 0.4 = 1.84, so the goal at 1.04 closes the joint; -1.4 holds it at 1.53, so the goal at
    // 1.76 opens it.
    const struct
    {
        const char* name;
        double top, middle;
        float4 goal;
        bool withAxes;
    } cases[] = {
        {"straight limb", 0, 0, {1.5f, 0.5f, 0, 0}, false},
        {"bent limb", 0.3, -1.0, {1.5f, 0.5f, 0, 0}, false},
        {"goal off the limb's plane", 0.3, -1.0, {0.4f, 0.6f, -0.9f, 0}, false},
        {"bend kept by the reset, closing", 0.3, -0.8, {1.0f, 0.3f, 0, 0}, true},
        {"bend kept by the reset, opening", 0.3, -1.4, {1.7f, 0.4f, 0.2f, 0}, true},
        {"bend kept by the reset, off the plane", 0.3, -1.0, {0.4f, 0.6f, -0.9f, 0}, true},
    };
    for (const auto& c : cases)
    {
        Limb limb(c.top, c.middle, c.withAxes);
        limb.Reach(c.goal, 1.0f);
        // The arc cosine polynomial limits the accuracy.
        ExpectNear4(c.goal, limb.At(kEnd), 2e-3f, c.name);
    }
}

TEST(LimbSolverTests, AGoalOutOfReachStraightensTheLimbTowardsIt)
{
    const struct
    {
        float4 goal, middle, end;
    } cases[] = {
        {{3, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}},
        {{0, 3, 0, 0}, {0, 1, 0, 0}, {0, 2, 0, 0}},
    };
    for (const auto& c : cases)
    {
        Limb limb(0.2, -0.8);
        limb.Reach(c.goal, 1.0f);
        ExpectNear4(c.middle, limb.At(kMiddle), 2e-3f, "middle");
        ExpectNear4(c.end, limb.At(kEnd), 2e-3f, "end");
    }
}

TEST(LimbSolverTests, StretchLengthensTheLimbBetweenOneMinusAndOnePlusS)
{
    const struct
    {
        // The limb is 2 long, so r = distance / 2: 1.5 gives 0.75, the lower edge for s = 0.25,
        // and 4 gives 2, where the factor stays at 1 + s.
        float distance, stretch, factor;
    } cases[] = {
        {1.5f, 0.25f, 1.0f},       // r = 1 - s
        {2.0f, 0.25f, 1.0625f},    // r = 1: half way, 1 + s / 4
        {2.5f, 0.25f, 1.25f},      // r = 1 + s
        {4.0f, 0.25f, 1.25f},      // beyond
        {4.0f, 0.0f, 1.0f},        // no stretch
    };
    for (const auto& c : cases)
    {
        Limb limb;
        const xform globalBefore = (*limb.global)[kEnd];
        StretchLimb(*limb.skeleton, kTop, kMiddle, kEnd, {c.distance, 0, 0, 0}, {c.stretch, c.stretch, c.stretch, c.stretch}, *limb.local,
            *limb.global);
        const std::string what = "distance " + std::to_string(c.distance) + " stretch " + std::to_string(c.stretch);
        ExpectNear4({c.factor, 0, 0, 0}, (*limb.local)[kMiddle].t, 1e-6f, what);
        ExpectNear4({c.factor, 0, 0, 0}, (*limb.local)[kEnd].t, 1e-6f, what);
        ExpectNear4(globalBefore.t, (*limb.global)[kEnd].t, 0, what + ": global untouched");
    }
}

TEST(LimbSolverTests, ZeroWeightLeavesBothRotations)
{
    Limb limb(0.3, -1.0);
    const float4 top = (*limb.local)[kTop].q, middle = (*limb.local)[kMiddle].q;
    limb.Reach({1.2f, 0.4f, 0.3f, 0}, 0.0f);
    ExpectNear4(top, (*limb.local)[kTop].q, 1e-6f, "top");
    ExpectNear4(middle, (*limb.local)[kMiddle].q, 1e-6f, "middle");
}

TEST(LimbSolverTests, PartialWeightMovesTheMiddleLinearlyAndTheTopByTheFastPower)
{
    const float4 goal = {1.2f, 0.4f, 0.3f, 0};
    Limb full(0.3, -1.0);
    const float4 top = (*full.local)[kTop].q, middle = (*full.local)[kMiddle].q;
    full.Reach(goal, 1.0f);
    const float4 solvedMiddle = (*full.local)[kMiddle].q;
    const struct
    {
        // The top's share is 1 - FastPow4(1 - weight): 1 - 0.0625 = 0.9375 at weight 0.5, and 1 -
        // 0.241181 = 0.758819 at 0.3.
        float weight, topShare;
    } cases[] = {{0.5f, 0.9375f}, {0.3f, 0.758819f}};
    for (const auto& c : cases)
    {
        Limb limb(0.3, -1.0);
        limb.Reach(goal, c.weight);
        const std::string what = "weight " + std::to_string(c.weight);
        ExpectNear4(Blend(middle, solvedMiddle, c.weight), (*limb.local)[kMiddle].q, 1e-5f, what + ": middle");
        // Under an identity root the global pose's unblended top rotation is
        // the solved local one.
        ExpectNear4(Blend(top, (*limb.global)[kTop].q, c.topShare), (*limb.local)[kTop].q, 1e-5f, what + ": top");
    }
}

TEST(LimbSolverTests, ZeroLengthSegmentsLeaveTheLimb)
{
    Limb limb(0.3, -1.0);
    (*limb.local)[kEnd].t = {0, 0, 0, 0};
    // The translation changed after construction, so the global pose has to follow. A tolerance of
    // 0 below demands that the rotations are left as they are, not solved and written back.
    limb.Refresh();
    const float4 top = (*limb.local)[kTop].q, middle = (*limb.local)[kMiddle].q;
    limb.Reach({0.5f, 0.5f, 0, 0}, 1.0f);
    ExpectNear4(top, (*limb.local)[kTop].q, 0, "top");
    ExpectNear4(middle, (*limb.local)[kMiddle].q, 0, "middle");
}

TEST(LimbSolverTests, HintTurnsTheLimbPlaneAboutItsAxisAsTheJointBends)
{
    // The limb bent in the xy plane with the middle joint dm off the axis;
    // the hint a quarter turn away on +z.
    const struct
    {
        const char* name;
        // Against eps L = 0.05 * 2 = 0.1, a dm of 0.09 gets no turn, 0.15 half the weight, and
        // 0.3, past 0.2, the full turn. The weight scales the half-angle tangent, so half of a
        // quarter turn is 2 atan 0.5, about 53 degrees and not 45.
        float dm;
        float4 hint;
        double turn;
    } cases[] = {
        {"bent beyond 2 eps L", 0.3f, {0, 0, 1, 0}, std::atan(1.0) * 2},
        {"dm = 0.075 L gives half the weight", 0.15f, {0, 0, 1, 0}, 2 * std::atan(0.5)},
        {"nearly straight", 0.09f, {0, 0, 1, 0}, 0},
        {"hint on the axis", 0.3f, {0, 0, 0, 0}, 0},
        {"hint within rounding of the axis", 0.3f, {0, 1e-7f, 0, 0}, 0},
    };
    for (const auto& c : cases)
    {
        const double alpha = std::asin(c.dm);
        Limb limb(alpha, -2 * alpha);
        const float4 endBefore = limb.At(kEnd);
        // The table's hint is an offset from the middle joint's foot on the limb axis, so a zero
        // offset lies on the axis and gives no direction to turn to.
        const float4 hint = {(float)std::cos(alpha) + c.hint.x, c.hint.y, c.hint.z, 0};
        SolveLimbHint(*limb.skeleton, kTop, kMiddle, kEnd, hint, 1.0f, *limb.local, *limb.global, 0.05f);
        // The middle joint moves on a circle of radius dm about x. For dm = 0.15 at half weight, y
        // = 0.15 * 0.6 = 0.09 and z = 0.15 * 0.8 = 0.12.
        const float4 expected = {(float)std::cos(alpha), (float)(c.dm * std::cos(c.turn)), (float)(c.dm * std::sin(c.turn)), 0};
        ExpectNear4(expected, limb.At(kMiddle), 1e-5f, c.name);
        ExpectNear4(endBefore, limb.At(kEnd), 1e-5f, std::string(c.name) + ": the end stays");
    }
    // With the middle joint on the axis there is no limb plane to turn, so even a hint well off
    // the axis must change nothing.
    Limb straight;
    const float4 before = (*straight.local)[kTop].q;
    SolveLimbHint(*straight.skeleton, kTop, kMiddle, kEnd, {1, 1, 0, 0}, 1.0f, *straight.local, *straight.global, 0.05f);
    ExpectNear4(before, (*straight.local)[kTop].q, 0, "straight limb");
}
