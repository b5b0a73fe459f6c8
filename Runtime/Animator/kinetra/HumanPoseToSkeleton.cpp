/*
 * Turns a muscle-space pose into local node transforms of the avatar's skeleton. Muscle values
 * become angles under each joint's limits, then a rotation, which is set into the joint's own axis
 * frame. The main function first poses the skeleton with the placement pose, measures the body's
 * centre and orientation from the result, and expresses the hips relative to that body so that
 * node 0 can carry the root. Only then does it apply the optional second pose's muscles and the
 * translation values. The outcome is in `local` and `output`; `global` is working space and does
 * not match the final `local`.
 */
#include "Runtime/Animator/kinetra/HumanPoseToSkeleton.h"

#include "Runtime/Animator/kinetra/Float4Math.h"
#include "Runtime/Animator/kinetra/HumanCurveNames.h"

namespace kinetra
{
namespace
{
using namespace HumanNames;

// The muscles driving each bone's z, y and x components; -1 for none.
constexpr int kBoneMuscles[kBoneCount][3] = {
    {-1, -1, -1}, {18, 19, 20}, {26, 27, 28}, {21, -1, 22}, {29, -1, 30}, {23, 24, -1}, {31, 32, -1},
    {0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}, {34, 35, -1}, {43, 44, -1}, {36, 37, 38},
    {45, 46, 47}, {39, -1, 40}, {48, -1, 49}, {41, 42, -1}, {50, 51, -1}, {25, -1, -1}, {33, -1, -1},
    {12, 13, -1}, {14, 15, -1}, {16, 17, -1},
};

// The reference bone of each translation value (the moved bone comes from
// the curve names' table).
constexpr int kTDoFReferenceBones[kHumanTDoFCount] = {kHips, kSpine, kChest, kHips, kHips, kChest, kChest};

// The angle of one muscle component under its limits.
float LimitedAngle(float muscle, float lo, float hi)
{
    // The limit's sign selects the case: a negative lower limit scales the muscle, zero locks this
    // direction, and a positive one passes the muscle through as the angle. With limits -0.8 and
    // 1.2, muscle -0.5 gives -0.4 and 0.5 gives 0.6. Nothing is clamped, so 1.5 gives 1.8.
    if (muscle < 0.0f)
        return lo < 0.0f ? lo * -muscle : (lo > 0.0f ? muscle : 0.0f);
    return hi > 0.0f ? hi * muscle : (hi < 0.0f ? muscle : 0.0f);
}

// Builds the quaternion of a turn about one axis, 0 to 2 for x to z. The lane is reached by offset
// from x, which relies on the lanes lying next to each other.
float4 AxisRotation(float angle, int axis)
{
    float4 q = {0, 0, 0, Cos(angle * 0.5f)};
    (&q.x)[axis] = Sin(angle * 0.5f);
    return q;
}

// The muscle rotation before the joint frame is applied.
float4 MuscleRotation(const SkeletonAxes& axes, const float4& m)
{
    // Type 3 takes the muscle values directly as angles; limits and signs play no part.
    if (axes.m_Type == 3)
        return QuatMul(QuatMul(AxisRotation(m.z, 2), AxisRotation(m.y, 1)), AxisRotation(m.x, 0));
    const float* muscle = &m.x;
    const float* lo = &axes.m_LimitMin.x;
    const float* hi = &axes.m_LimitMax.x;
    const float* sign = &axes.m_Sgn.x;
    float u[3];
    for (int i = 0; i < 3; ++i)
    {
        // A half-angle tangent in one lane with w 1 is, once normalised, the rotation about that
        // axis. The joint's sign is applied after the limits, so the limits refer to the unflipped
        // muscle.
        u[i] = HalfAngleTangent(LimitedAngle(muscle[i], lo[i], hi[i]));
        if (sign[i] < 0.0f)
            u[i] = -u[i];
    }
    // These are the products of the x turn with the combined y and z turn, multiplied out: type 1
    // has the x turn on the right, type 2 on the left. With u = (0.5, 0.2, 0.4), type 1 gives y
    // 0.4 and z 0.3, type 2 gives y 0 and z 0.5.
    if (axes.m_Type == 1)
        return Normalize(float4{u[0], u[1] + u[0] * u[2], u[2] - u[0] * u[1], 1.0f});
    if (axes.m_Type == 2)
        return Normalize(float4{u[0], u[1] - u[0] * u[2], u[2] + u[0] * u[1], 1.0f});
    // Other types take the three tangents together, with no cross terms.
    return Normalize(float4{u[0], u[1], u[2], 1.0f});
}

float MuscleOf(const HumanPose& pose, int muscle)
{
    return muscle < 0 ? 0.0f : pose.m_DoFArray[muscle];
}

void FoldOnto(HumanPose& pose, int from, int onto, float share)
{
    // Clearing the source after adding it means that folding the same pose again changes nothing.
    pose.m_DoFArray[onto] += share * pose.m_DoFArray[from];
    pose.m_DoFArray[from] = 0.0f;
}

float4 Position(const Human& human, const SkeletonPose& global, int bone)
{
    // The bone must have a node: -1 is not caught here and would index before the pose's start.
    float4 p = global[human.Node(bone)].t;
    p.w = 0.0f;
    return p;
}

float4 Midpoint(const Human& human, const SkeletonPose& global, int a, int b)
{
    return (Position(human, global, a) + Position(human, global, b)) * 0.5f;
}

// The bone below `bone` whose joint ends its segment, -1 for a point bone.
int SegmentChild(int bone)
{
    switch (bone)
    {
        case kLeftUpperLeg: return kLeftLowerLeg;
        case kRightUpperLeg: return kRightLowerLeg;
        case kLeftLowerLeg: return kLeftFoot;
        case kRightLowerLeg: return kRightFoot;
        case kNeck: return kHead;
        case kLeftShoulder: return kLeftUpperArm;
        case kRightShoulder: return kRightUpperArm;
        case kLeftUpperArm: return kLeftLowerArm;
        case kRightUpperArm: return kRightLowerArm;
        case kLeftLowerArm: return kLeftHand;
        case kRightLowerArm: return kRightHand;
        // Hips, spine and chest also land here, but BoneMassPoint handles them before it asks.
        default: return -1;
    }
}

float FootLength(const Human& human, int bone)
{
    const int32_t node = human.Node(bone);
    // A missing foot or missing axes give length 0, so the goal offset vanishes.
    if (node == -1)
        return 0.0f;
    const SkeletonAxes* axes = human.m_Skeleton.Get()->Axes(node);
    return axes == nullptr ? 0.0f : axes->m_Length;
}

// Root and goals of the placement (or muscle) pose, scaled and placed.
void PlaceRootAndGoals(const Human& human, const HumanPose& placementPose, const HumanPose* musclePose, const xform& avatarX, HumanPose& output)
{
    CopyHumanPose(output, placementPose, false);
    // The scale must come before avatarX; the other way round it would also scale the avatar's own
    // position.
    output.m_RootX.t = output.m_RootX.t * human.m_Scale;
    output.m_RootX = XformMul(avatarX, output.m_RootX);
    // The root comes from the placement pose in either case; only the goals switch to the muscle
    // pose when there is one.
    const HumanPose& goalSource = musclePose != nullptr ? *musclePose : placementPose;
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        xform goal = goalSource.m_GoalArray[g].m_X;
        goal.t = goal.t * human.m_Scale;
        goal = XformMul(avatarX, goal);
        // The goal names the ankle; the foot's own axis runs to its sole.
        const int footBone = g == 0 ? kLeftFoot : kRightFoot;
        // Only goals 0 and 1 are feet; for the hands footBone holds a value that is not used. With
        // length 0.1 and goal scale 1 the goal moves 0.1 along its own negative x axis.
        if (g < 2 && human.HasBone(footBone))
            goal.t = goal.t + QuatRotate(goal.q, float4{-FootLength(human, footBone) * goal.s.x, 0, 0, 0});
        output.m_GoalArray[g].m_X = goal;
    }
}

void PlaceHips(const Human& human, SkeletonPose& local, const SkeletonPose& global, const xform& rootX)
{
    // Measured on the skeleton before the root is applied. Taking this placement out of the hips
    // lets node 0 receive rootX and so bring the body, rather than the hips, to the root. If the
    // bones have no mass the body is identity and the hips keep their global placement.
    const xform body = ComputeBodyX(human, global);
    const int32_t hips = human.Node(kHips);
    const xform& h = global[hips];
    const float4 inverse = QuatConj(body.q);
    local[hips].t = QuatRotate(inverse, h.t - body.t);
    local[hips].q = Normalize(QuatMul(inverse, h.q));
    local[hips].s = h.s;
    local[0] = rootX;
}
}

void MusclesToLocalRotation(const Skeleton& skeleton, SkeletonPose& pose, const float4& muscles, int32_t node)
{
    const SkeletonAxes* axes = skeleton.Axes(node);
    if (axes == nullptr)
    {
        // Without axes the values serve directly as quaternion lanes beside w 1, so zero muscles
        // give identity.
        pose[node].q = Normalize(float4{muscles.x, muscles.y, muscles.z, 1.0f});
        return;
    }
    const float4 r = MuscleRotation(*axes, muscles);
    // With all muscles 0 the middle rotation is identity and the joint rests at m_PreQ times the
    // conjugate of m_PostQ.
    pose[node].q = Normalize(QuatMul(QuatMul(axes->m_PreQ, r), QuatConj(axes->m_PostQ)));
}

void BoneMusclesToSkeleton(const Human& human, const HumanPose& humanPose, SkeletonPose& pose, int bone)
{
    const int32_t node = human.Node(bone);
    // A bone without a node is skipped.
    if (node == -1)
        return;
    const int* muscles = kBoneMuscles[bone];
    // Table rows are in z, y, x order, so they are read backwards: the left lower leg's {21, -1,
    // 22} gives x from muscle 22, y 0 and z from muscle 21.
    const float4 m = {MuscleOf(humanPose, muscles[2]), MuscleOf(humanPose, muscles[1]), MuscleOf(humanPose, muscles[0]), 0.0f};
    MusclesToLocalRotation(*human.m_Skeleton.Get(), pose, m, node);
}

void FingerMusclesToSkeleton(const HandConstant& hand, const Skeleton& skeleton, const HandPose& handPose, SkeletonPose& pose)
{
    for (int finger = 0; finger < kFingerCount; ++finger)
    {
        // Four values per finger but three nodes: finger 2 reads values 8 to 11 and writes the
        // nodes listed at 6 to 8.
        const float* dof = handPose.m_DoFArray + finger * kFingerMotionCount;
        // Proximal: stretch and spread; intermediate and distal: their stretch.
        const float4 phalanges[kPhalangeCount] = {{0, dof[1], dof[0], 0}, {0, 0, dof[2], 0}, {0, 0, dof[3], 0}};
        for (int phalange = 0; phalange < kPhalangeCount; ++phalange)
        {
            const int32_t node = hand.m_HandBoneIndex[finger * kPhalangeCount + phalange];
            if (node != -1)
                MusclesToLocalRotation(skeleton, pose, phalanges[phalange], node);
        }
    }
}

void MusclesToSkeleton(const Human& human, const HumanPose& humanPose, SkeletonPose& pose)
{
    // Starts after the hips, which have no muscles. Including them would overwrite the rotation
    // from PlaceHips when this runs a second time.
    for (int bone = 1; bone < kBoneCount; ++bone)
        BoneMusclesToSkeleton(human, humanPose, pose, bone);
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    if (human.m_HasLeftHand && !human.m_LeftHand.IsNull())
        FingerMusclesToSkeleton(*human.m_LeftHand.Get(), skeleton, humanPose.m_LeftHandPose, pose);
    if (human.m_HasRightHand && !human.m_RightHand.IsNull())
        FingerMusclesToSkeleton(*human.m_RightHand.Get(), skeleton, humanPose.m_RightHandPose, pose);
}

void FoldMissingBoneMuscles(const Human& human, HumanPose& humanPose)
{
    // A missing bone's motion goes to a neighbour: neck to head, chest to spine, shoulder to upper
    // arm. No fold's target is another's source, so their order does not matter.
    if (!human.HasBone(kNeck))
        for (int i = 0; i < 3; ++i)
            FoldOnto(humanPose, 6 + i, 9 + i, 1.0f);
    if (!human.HasBone(kChest))
        for (int i = 0; i < 3; ++i)
            FoldOnto(humanPose, 3 + i, 0 + i, 1.0f);
    if (!human.HasBone(kLeftShoulder))
    {
        // Only a share is passed on: a shoulder value of 0.4 adds 0.06 to muscle 36, and the same
        // value in muscle 35 adds 0.1125 to muscle 37.
        FoldOnto(humanPose, 34, 36, 0.15f);
        FoldOnto(humanPose, 35, 37, 0.28125f);
    }
    if (!human.HasBone(kRightShoulder))
    {
        FoldOnto(humanPose, 43, 45, 0.15f);
        FoldOnto(humanPose, 44, 46, 0.28125f);
    }
}

void ApplyTranslationDoFs(const Human& human, const HumanPose& humanPose, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    // Each round reads `local` afresh, so a shift written by an earlier round counts in later
    // ones.
    for (int i = 0; i < kHumanTDoFCount; ++i)
    {
        const int32_t a = human.Node(HumanTDoFBone(i));
        const int32_t b = human.Node(kTDoFReferenceBones[i]);
        if (a == -1 || b == -1)
            continue;
        // Work in the frame of b's parent: b's global value is its local one.
        const int32_t bParent = skeleton.Parent(b);
        // This overwrites a global entry with identity, so afterwards `global` mixes frames and
        // must be rebuilt before it is used as a whole.
        if (bParent != -1)
            global[bParent] = xform();
        global[b] = local[b];
        SkeletonPoseToGlobalChain(skeleton, local, global, a, b);
        const SkeletonAxes* axes = skeleton.Axes(b);
        const float4 post = axes == nullptr ? float4{0, 0, 0, 1} : axes->m_PostQ;
        const float4 q = Normalize(QuatMul(global[b].q, post));
        // The stored value is in the reference bone's axis frame and in units of the human's
        // scale; it is scaled, turned into the working frame and added to the moved bone's
        // position.
        global[a].t = global[a].t + QuatRotate(q, global[b].s * (humanPose.m_TDoFArray[i] * human.m_Scale));
        const int32_t aParent = skeleton.Parent(a);
        // The shift was made in the working frame, so the parent's placement is taken out again to
        // get a local value.
        local[a] = aParent == -1 ? global[a] : XformInvMul(global[aParent], global[a]);
    }
}

float4 BoneMassPoint(const Human& human, const SkeletonPose& global, int bone)
{
    switch (bone)
    {
        case kHips:
            // Needs both upper legs and the spine to have nodes, since Position does not check.
            return (Position(human, global, kLeftUpperLeg) + Position(human, global, kRightUpperLeg) + Position(human, global, kSpine)) * (1.0f / 3.0f);
        case kSpine:
            if (human.HasBone(kChest))
                return Midpoint(human, global, kSpine, kChest);
            // The weights add up to 1: 0.1 for the spine and 0.45 for each upper arm.
            return Position(human, global, kSpine) * 0.1f + (Position(human, global, kLeftUpperArm) + Position(human, global, kRightUpperArm)) * 0.45f;
        case kChest:
            // The four-point mean needs the neck and both shoulders; if one is absent, the upper
            // arms stand in for them.
            if (human.HasBone(kNeck) && human.HasBone(kLeftShoulder) && human.HasBone(kRightShoulder))
                return (Position(human, global, kChest) + Position(human, global, kNeck) + Position(human, global, kLeftShoulder) +
                           Position(human, global, kRightShoulder)) * 0.25f;
            return (Position(human, global, kChest) + Position(human, global, kLeftUpperArm) + Position(human, global, kRightUpperArm)) * (1.0f / 3.0f);
        default:
            break;
    }
    const int child = SegmentChild(bone);
    // A bone with a segment is weighed at its middle, so its child must have a node too.
    return child == -1 ? Position(human, global, bone) : Midpoint(human, global, bone, child);
}

float4 ComputeBodyRotation(const Human& human, const SkeletonPose& global)
{
    const float4 hipsMid = Midpoint(human, global, kLeftUpperLeg, kRightUpperLeg);
    const float4 shouldersMid = Midpoint(human, global, kLeftUpperArm, kRightUpperArm);
    const float4 up = Normalize(shouldersMid - hipsMid);
    // Right minus left, summed over hips and shoulders, so a twist between the two is averaged.
    const float4 side = Normalize((Position(human, global, kRightUpperLeg) - Position(human, global, kLeftUpperLeg)) +
        (Position(human, global, kRightUpperArm) - Position(human, global, kLeftUpperArm)));
    const float4 z = Cross(side, up);
    // The side direction need not be perpendicular to up, so x is derived again from up and z.
    // Side (1, 0, 0) and up (0, 1, 0) give z (0, 0, 1) and x (1, 0, 0), the identity.
    const float4 x = Cross(up, z);
    const float4 rotation = QuatFromMatrixColumns(x, up, z);
    // Taking out the human's own root rotation on the right makes a pose whose axes match it come
    // out as identity.
    return Normalize(QuatMul(rotation, QuatConj(human.m_RootX.q)));
}

xform ComputeBodyX(const Human& human, const SkeletonPose& global)
{
    float4 centre = {0, 0, 0, 0};
    float mass = 0.0f;
    for (int bone = 0; bone < kBoneCount; ++bone)
    {
        // Absent bones add neither position nor mass. Dividing by the sum of those present means
        // the masses need not total 1.
        if (!human.HasBone(bone))
            continue;
        centre = centre + BoneMassPoint(human, global, bone) * human.m_HumanBoneMass[bone];
        mass += human.m_HumanBoneMass[bone];
    }
    xform body;
    // Returns identity, which avoids a division by zero.
    if (mass == 0.0f)
        return body;
    body.t = centre * (1.0f / mass);
    body.q = ComputeBodyRotation(human, global);
    return body;
}

void HumanPoseToSkeleton(const Human& human, const HumanPose& placementPose, const HumanPose* musclePose, const xform& avatarX,
    HumanPose& output, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    PlaceRootAndGoals(human, placementPose, musclePose, avatarX, output);
    // Starting from the avatar's stored pose gives a value to the nodes and translations that no
    // muscle sets.
    CopySkeletonPose(*human.m_SkeletonPose.Get(), local);
    FoldMissingBoneMuscles(human, output);
    MusclesToSkeleton(human, output, local);
    // PlaceHips measures global positions, so they must be computed after the muscles and before
    // it.
    SkeletonPoseToGlobal(skeleton, local, global);
    PlaceHips(human, local, global, output.m_RootX);
    if (musclePose != nullptr)
    {
        // Copies muscles only, so the root and goals placed above survive. The copy brings back
        // values for missing bones, hence the second fold.
        CopyHumanPose(output, *musclePose, true);
        FoldMissingBoneMuscles(human, output);
        MusclesToSkeleton(human, output, local);
    }
    if (human.m_HasTDoF)
        ApplyTranslationDoFs(human, output, local, global);
    // Written again so that node 0 ends as the root whatever the steps since PlaceHips stored
    // there.
    local[0] = output.m_RootX;
}
}
