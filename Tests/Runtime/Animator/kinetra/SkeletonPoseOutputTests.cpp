/*
 * Checks the last steps from a humanoid pose to the avatar's skeleton: spreading limb twist, the
 * stage that places the root and runs IK when weights ask for it, and the retarget into the
 * avatar's own nodes. Animated prepares one bent pose with its records, and Stage and Retarget run
 * the code under test on them. The stage works on the human local pose in the output record; the
 * retarget reads that pose with the avatar's bind pose and writes the body pose in the workspace.
 * Expected values are copied or computed before the call wherever it could change them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animator/kinetra/ChainRotation.h"
#include "Runtime/Animator/kinetra/HumanIK.h"
#include "Runtime/Animator/kinetra/HumanPoseToSkeleton.h"
#include "Runtime/Animator/kinetra/SkeletonPoseOutput.h"
#include "KinetraExpect.h"
#include "TestHuman.h"

using namespace kinetra;
using kinetra::fixture::ExpectNear4;
using kinetra::fixture::MakePose;
using kinetra::fixture::Position;
using kinetra::fixture::TestHuman;

namespace
{
using namespace HumanNames;

// One Animator's humanoid records on the fixture, the human local pose bent.
struct Animated
{
    TestHuman fixture;
    AvatarWorkspace* workspace;
    AvatarOutput* output;
    AvatarMemory* memory;
    AvatarInput input;

    // Kind 1 is used by the tests that read the body pose as xforms and kind 0 by those that read
    // it as matrices, so the kind must fit the member a test looks at.
    explicit Animated(int32_t poseKind = 1)
    {
        AvatarConstant& avatar = fixture.Avatar();
        workspace = CreateAvatarWorkspace(avatar, poseKind, 0, fixture.Allocator());
        output = CreateAvatarOutput(avatar, fixture.Allocator());
        memory = CreateAvatarMemory(avatar, fixture.Allocator());
        SkeletonPose& local = Local();
        // The full default pose goes in first because the bends below rewrite only the listed
        // bones; copied later, it would wipe them out.
        CopySkeletonPose(fixture.DefaultPose(), local);
        const struct
        {
            int bone;
            float4 muscles;
        } bends[] = {
            {kLeftLowerArm, {0.1f, 0, 0.5f, 0}}, {kRightLowerArm, {-0.1f, 0, 0.4f, 0}}, {kLeftLowerLeg, {0.2f, 0, 0.6f, 0}},
            {kRightLowerLeg, {0.1f, 0, 0.5f, 0}}, {kLeftUpperArm, {0.4f, 0, 0, 0}}, {kRightUpperArm, {-0.3f, 0, 0, 0}},
            {kLeftUpperLeg, {0.3f, 0, 0, 0}}, {kRightUpperLeg, {-0.2f, 0, 0, 0}}, {kLeftHand, {0.3f, 0.1f, 0, 0}}, {kSpine, {0, 0.1f, 0.1f, 0}},
        };
        for (const auto& bend : bends)
            MusclesToLocalRotation(fixture.HumanSkeleton(), local, bend.muscles, fixture.NodeOf(bend.bone));
        HumanPose& pose = B();
        // Root, goals and avatar placement are given different, non-identity values so that mixing
        // one up with another shows in the results.
        pose.m_RootX.t = {0.1f, 0.02f, -0.3f, 0};
        pose.m_RootX.q = Normalize(float4{0, 0.2f, 0, 1});
        pose.m_GoalArray[0].m_X.t = {-0.1f, 0.1f, 0.1f, 0};
        pose.m_GoalArray[1].m_X.t = {0.1f, 0.1f, -0.1f, 0};
        memory->m_AvatarX.t = {2, 0, 1, 0};
        memory->m_AvatarX.q = Normalize(float4{0, -0.4f, 0, 1});
    }
    SkeletonPose& Local() { return *output->m_HumanSkeletonLocalPose; }
    SkeletonPose& Global() { return *output->m_HumanSkeletonGlobalPose; }
    HumanPose& B() { return *workspace->m_HumanPoseB; }
    void Stage(bool hintFlag) { SolveHumanIKStage(fixture.Avatar(), input, *workspace, *memory, *output, hintFlag); }
    void Retarget() { RetargetToAvatarSkeleton(fixture.Avatar(), input, *workspace, *memory, *output); }
    // The mapped avatar node of human node `node`.
    int32_t AvatarNode(int32_t node) { return fixture.Avatar().m_HumanSkeletonIndexArray.Get()[node]; }
};

// Takes a snapshot by value, which stays as it was when the pose is changed in place later.
std::vector<xform> Copy(const SkeletonPose& pose)
{
    return std::vector<xform>(pose.m_X.Get(), pose.m_X.Get() + pose.m_Count);
}

void ExpectSameXform(const xform& expected, const xform& actual, float tolerance, const std::string& what)
{
    ExpectNear4(Position(expected.t), Position(actual.t), tolerance, what + " t");
    // q and -q are the same rotation, so the expected value is flipped to the side of the actual
    // one before the components are compared.
    ExpectNear4(Dot4(expected.q, actual.q) < 0 ? -expected.q : expected.q, actual.q, tolerance, what + " q");
    ExpectNear4(Position(expected.s), Position(actual.s), tolerance, what + " s");
}

void ExpectSameMatrix(const affineX& expected, const affineX& actual, float tolerance, const std::string& what)
{
    for (int i = 0; i < 4; ++i)
        ExpectNear4(Position(expected.m_Col[i]), Position(actual.m_Col[i]), tolerance, what + " column " + std::to_string(i));
}

// With an identity bind transform on this node, a retarget that ignored it would still pass.
xform BindOfHumanRoot()
{
    xform x;
    x.t = {0, 0.1f, 0.2f, 0};
    x.q = Normalize(float4{0.1f, 0.3f, 0, 1});
    return x;
}
}

TEST(PoseOutputTests, LimbTwistsScaleTheUpperBonesAndKeepTheEnds)
{
    Animated animated;
    TestHuman& fixture = animated.fixture;
    SkeletonPose& local = animated.Local();
    SkeletonPose* before = MakePose(fixture.Allocator(), local.m_Count);
    // The global rotations must be taken before the twists are applied, because the local pose is
    // changed in place.
    SkeletonPoseToGlobal(fixture.HumanSkeleton(), local, *before);
    ApplyLimbTwists(fixture.GetHuman(), local, *animated.output->m_HumanSkeletonScratchPose);
    SkeletonPose* after = MakePose(fixture.Allocator(), local.m_Count);
    SkeletonPoseToGlobal(fixture.HumanSkeleton(), local, *after);
    const Human& human = fixture.GetHuman();
    const struct
    {
        int bone;
        // Each upper bone keeps only a share of its twist: a muscle value of 0.4 becomes 0.4 *
        // m_ArmTwist, so a factor of 0.5 would leave 0.2. The sign is kept, as the negative right
        // side shows.
        float twist;
    } upper[] = {{kLeftUpperArm, 0.4f * human.m_ArmTwist}, {kRightUpperArm, -0.3f * human.m_ArmTwist}, {kLeftUpperLeg, 0.3f * human.m_UpperLegTwist},
        {kRightUpperLeg, -0.2f * human.m_UpperLegTwist}};
    for (const auto& u : upper)
        EXPECT_NEAR(u.twist, LocalRotationToMuscles(fixture.HumanSkeleton(), local, fixture.NodeOf(u.bone)).x, 4e-4f) << HumanNames::Bone(u.bone);
    // Hands and feet must keep their global rotation, so what the upper bones lose has to be made
    // up further down the chain.
    for (int bone : {kLeftHand, kRightHand, kLeftFoot, kRightFoot})
    {
        const float4 q = (*before)[fixture.NodeOf(bone)].q;
        const float4 actual = (*after)[fixture.NodeOf(bone)].q;
        ExpectNear4(Dot4(q, actual) < 0 ? -q : q, actual, 1e-5f, HumanNames::Bone(bone));
    }
}

TEST(PoseOutputTests, WithoutWeightsOrHintsTheStageOnlyPlacesTheRootAndCopiesTheFeet)
{
    Animated animated;
    xform sentinel;
    // An unlikely value marks the global pose; finding it intact after the call proves that the
    // stage did not recompute the pose.
    sentinel.t = {7, 7, 7, 7};
    for (uint32_t i = 0; i < animated.Global().m_Count; ++i)
        animated.Global()[i] = sentinel;
    const std::vector<xform> local = Copy(animated.Local());
    animated.Stage(false);
    for (uint32_t i = 0; i < animated.Global().m_Count; ++i)
        ExpectNear4(sentinel.t, animated.Global()[i].t, 0, "global pose not recomputed");
    ExpectSameXform(animated.B().m_RootX, animated.Local()[0], 0, "root");
    // Node 0 is left out because the stage replaces it with the root of pose B; the other nodes
    // must match exactly.
    for (uint32_t i = 1; i < local.size(); ++i)
        ExpectSameXform(local[i], animated.Local()[i], 0, "node " + std::to_string(i));
    ExpectSameXform(animated.B().m_GoalArray[0].m_X, animated.memory->m_LeftFootX, 0, "left foot");
    ExpectSameXform(animated.B().m_GoalArray[1].m_X, animated.memory->m_RightFootX, 0, "right foot");
}

TEST(PoseOutputTests, AnyIKWeightRunsTheSolverAndAllWeightsAreCleared)
{
    const struct
    {
        const char* name;
        float4 lookAt;
        float weightT, weightR, hintWeight;
        // One weight above zero is enough, whether for position, rotation, hint or a look-at
        // component. Negative weights do not count, so the last row must not solve.
        bool solves;
    } cases[] = {
        {"nothing", {0, 0, 0, 0}, 0, 0, 0, false},
        {"only a hint weight", {0, 0, 0, 0}, 0, 0, 0.5f, true},
        {"only the eyes", {0, 0, 0, 0.2f}, 0, 0, 0, true},
        {"a rotation goal", {0, 0, 0, 0}, 0, 1, 0, true},
        {"negative weights", {-1, -1, -1, -1}, -1, -1, -1, false},
    };
    for (const auto& c : cases)
    {
        Animated animated;
        xform sentinel;
        sentinel.t = {7, 7, 7, 7};
        for (uint32_t i = 0; i < animated.Global().m_Count; ++i)
            animated.Global()[i] = sentinel;
        HumanPose& pose = animated.B();
        pose.m_LookAtWeight = c.lookAt;
        pose.m_GoalArray[3].m_WeightT = c.weightT;
        pose.m_GoalArray[3].m_WeightR = c.weightR;
        pose.m_GoalArray[3].m_HintWeightT = c.hintWeight;
        animated.Stage(false);
        // The solver works on the global pose the stage computes for it.
        const bool recomputed = animated.Global()[1].t.x != sentinel.t.x;
        EXPECT_EQ(c.solves, recomputed) << c.name;
        // Clearing does not depend on solving: the checks also run for the rows that skip the
        // solver, including the one that starts with -1 everywhere.
        for (const HumanGoal& g : pose.m_GoalArray)
        {
            EXPECT_EQ(0.0f, g.m_WeightT) << c.name;
            EXPECT_EQ(0.0f, g.m_WeightR) << c.name;
            EXPECT_EQ(0.0f, g.m_HintWeightT) << c.name;
        }
        ExpectNear4({0, 0, 0, 0}, pose.m_LookAtWeight, 0, c.name);
    }
}

TEST(PoseOutputTests, TheHintFlagWritesDefaultHintsWithoutSolving)
{
    Animated animated;
    const std::vector<xform> local = Copy(animated.Local());
    animated.Stage(true);
    // The reference hints need the global pose after the stage has put the root in place, so it is
    // built from the local pose only now.
    SkeletonPose* global = MakePose(animated.fixture.Allocator(), animated.Local().m_Count);
    SkeletonPoseToGlobal(animated.fixture.HumanSkeleton(), animated.Local(), *global);
    for (int goal = 0; goal < HumanPose::kGoalCount; ++goal)
        ExpectNear4(ComputeGoalHint(animated.fixture.GetHuman(), *global, goal), animated.B().m_GoalArray[goal].m_HintT, 1e-6f,
            "hint " + std::to_string(goal));
    // An exact match beyond the root shows that asking for hints alone does not bend the limbs.
    for (uint32_t i = 1; i < local.size(); ++i)
        ExpectSameXform(local[i], animated.Local()[i], 0, "node " + std::to_string(i));
}

TEST(RetargetTests, TheAvatarPoseTakesTheHumanPoseAndKeepsItsOwnNodes)
{
    Animated animated;
    TestHuman& fixture = animated.fixture;
    SkeletonPose& bind = fixture.AvatarBindPose();
    bind[animated.AvatarNode(0)] = BindOfHumanRoot();
    // The last node serves as a prop with a bind pose of its own, and the retarget must pass that
    // through unchanged.
    const uint32_t prop = bind.m_Count - 1;
    bind[prop].t = {0.3f, 0.1f, 0, 0};
    bind[prop].q = Normalize(float4{0, 0, 0.5f, 1});
    // Retarget is called here without Stage, so the root that the stage would write has to be put
    // into the local pose by hand.
    animated.Local()[0] = animated.B().m_RootX;
    const xform humanHips = XformMul(animated.Local()[0], animated.Local()[1]);
    SkeletonPose* twisted = MakePose(fixture.Allocator(), animated.Local().m_Count);
    // The twists are applied to a copy. The retarget spreads them itself, so doing it on the
    // animated pose first would apply them twice.
    CopySkeletonPose(animated.Local(), *twisted);
    SkeletonPose* scratch = MakePose(fixture.Allocator(), animated.Local().m_Count);
    ApplyLimbTwists(fixture.GetHuman(), *twisted, *scratch);

    animated.Retarget();
    SkeletonPose& body = *animated.workspace->m_BodySkeletonPose;
    ExpectSameXform(animated.memory->m_AvatarX, body[0], 0, "avatar root");
    ExpectSameXform(BindOfHumanRoot(), body[animated.AvatarNode(0)], 1e-5f, "the human root's node keeps its bind pose");
    ExpectSameXform(bind[prop], body[prop], 0, "prop");
    for (int bone : {kSpine, kLeftHand, kLeftUpperLeg})
    {
        const int32_t node = fixture.NodeOf(bone);
        ExpectSameXform((*twisted)[node], body[animated.AvatarNode(node)], 1e-6f, HumanNames::Bone(bone));
    }
    // The hips keep the placement the human pose gave them (the avatar
    // placement is already in the human root) under a different parent chain.
    SkeletonPose* global = MakePose(fixture.Allocator(), body.m_Count);
    // The hips' parent in the avatar is the human root's node, which keeps its bind transform, so
    // their local value must differ from the human one. Only the global placement can be compared.
    SkeletonPoseToGlobal(fixture.AvatarSkeleton(), body, *global);
    ExpectSameXform(humanHips, (*global)[animated.AvatarNode(1)], 1e-5f, "hips");
}

TEST(RetargetTests, MatrixOutputMatchesThePoseOutput)
{
    // Two separate fixtures get the same pose and bind change; just the workspace kind differs, so
    // a mismatch can only come from the output path.
    Animated poses(1), matrices(0);
    for (Animated* a : {&poses, &matrices})
    {
        a->fixture.AvatarBindPose()[a->AvatarNode(0)] = BindOfHumanRoot();
        a->Local()[0] = a->B().m_RootX;
        a->Retarget();
    }
    SkeletonPose& body = *poses.workspace->m_BodySkeletonPose;
    SkeletonPoseAffine& x = *matrices.workspace->m_BodySkeletonPoseAffine;
    // An assert and not an expect, because the loop indexes both arrays by the count of the first.
    ASSERT_EQ(body.m_Count, x.m_Count);
    for (uint32_t i = 0; i < body.m_Count; ++i)
        ExpectSameMatrix(XformToAffine(body[i]), x[i], 1e-5f, "node " + std::to_string(i));
}

TEST(RetargetTests, MapEntriesOfMinusOneAreSkipped)
{
    Animated animated;
    int32_t* map = animated.fixture.Avatar().m_HumanSkeletonIndexArray.Get();
    const int32_t jaw = animated.fixture.NodeOf(kJaw);
    // Saved before the entry is overwritten, since the map is the only way from the jaw to its
    // avatar node.
    const int32_t avatarJaw = map[jaw];
    map[jaw] = -1;
    // Moves the bind pose away from anything the human pose holds for the jaw, so a value written
    // there by mistake cannot match by chance.
    animated.fixture.AvatarBindPose()[avatarJaw].t = {0.5f, 0.5f, 0.5f, 0};
    animated.Retarget();
    ExpectSameXform(animated.fixture.AvatarBindPose()[avatarJaw], (*animated.workspace->m_BodySkeletonPose)[avatarJaw], 0, "unmapped node");
    const int32_t spine = animated.fixture.NodeOf(kSpine);
    ExpectSameXform(animated.Local()[spine], (*animated.workspace->m_BodySkeletonPose)[map[spine]], 1e-6f, "mapped node");
}

TEST(RetargetTests, AnAvatarWithoutAHumanIsSkipped)
{
    TestHuman fixture;
    // There is a skeleton and a bind pose but no human, so both calls below have to return without
    // writing the body pose.
    AvatarConstant* avatar = CreateAvatarConstant(&fixture.AvatarSkeleton(), &fixture.AvatarBindPose(), nullptr, nullptr, nullptr, -1, xform(),
        fixture.Allocator());
    AvatarWorkspace* workspace = CreateAvatarWorkspace(*avatar, 0, 0, fixture.Allocator());
    AvatarOutput* output = CreateAvatarOutput(*avatar, fixture.Allocator());
    AvatarMemory* memory = CreateAvatarMemory(*avatar, fixture.Allocator());
    AvatarInput input;
    // A placement other than identity would show up in node 0 if the retarget wrote the avatar
    // root.
    memory->m_AvatarX.t = {1, 2, 3, 0};
    RetargetToAvatarSkeleton(*avatar, input, *workspace, *memory, *output);
    SolveHumanIKStage(*avatar, input, *workspace, *memory, *output, true);
    ExpectSameMatrix(AffineIdentity(), (*workspace->m_BodySkeletonPoseAffine)[0], 0, "untouched");
}

TEST(RetargetTests, MatricesBecomeXforms)
{
    xform x;
    x.t = {1, -2, 3, 0};
    x.q = Normalize(float4{0.3f, -0.2f, 0.6f, 1});
    x.s = {2, 0.5f, 1.5f, 1};
    // The round trip covers rotation together with a different scale on each axis, so scale has to
    // be separated from the columns before the rotation is read.
    ExpectSameXform(x, AffineToXform(XformToAffine(x)), 1e-5f, "scaled rotation");

    const struct
    {
        const char* name;
        // a and b replace the x and y columns. A rotation needs an x direction and a y that is not
        // parallel to it; where one is missing, or x is as short as 1e-7, the result falls back to
        // no rotation.
        float4 a, b;
    } degenerate[] = {
        {"zero x column", {0, 0, 0, 0}, {0, 1, 0, 0}},
        {"y along a unit x", {1, 0, 0, 0}, {2, 0, 0, 0}},
        {"tiny x column", {1e-7f, 0, 0, 0}, {0, 1, 0, 0}},
    };
    for (const auto& d : degenerate)
    {
        affineX m = AffineIdentity();
        m.m_Col[0] = d.a;
        m.m_Col[1] = d.b;
        m.m_Col[3] = {4, 5, 6, 0};
        const xform result = AffineToXform(m);
        ExpectNear4({0, 0, 0, 1}, result.q, 1e-6f, d.name);
        // The translation is taken over exactly even when the rotation part is unusable.
        ExpectNear4({4, 5, 6, 0}, result.t, 0, d.name);
    }
}
