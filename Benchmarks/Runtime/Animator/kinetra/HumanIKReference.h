#pragma once

#include <vector>

#include "Runtime/Animator/kinetra/Avatar.h"

// The IK stage and the retarget onto the avatar skeleton written as a plain
// scalar loop in double precision with the library's exact trigonometry: the
// benchmark's reference for the runtime's four-lane approximations. It reads
// the same records once at set-up and keeps its own copies.
namespace humanik_reference
{
struct V
{
    double x = 0, y = 0, z = 0;
};
struct Q
{
    double x = 0, y = 0, z = 0, w = 1;
};
struct X
{
    V t;
    Q q;
    V s{1, 1, 1};
};
struct Axes
{
    Q pre, post;
    V sgn, lo, hi;
    int type = 0;
};
struct Goal
{
    X x;
    double weightT = 0, weightR = 0, hintWeight = 0;
    V hint;
};
struct Pose
{
    X root;
    V lookAt;
    double lookWeight[4] = {};
    Goal goals[4];
};

class Rig
{
public:
    Rig(const kinetra::AvatarConstant& avatar, const kinetra::SkeletonPose& local, const kinetra::HumanPose& pose, const kinetra::xform& avatarX);
    // Restores the starting local pose and IK weights, then runs the stage and
    // the retarget; the body pose is the result.
    void Run();
    const std::vector<X>& Body() const { return m_Body; }

private:
    friend struct Solver;
    std::vector<int> m_Parent, m_AxesIndex, m_AvatarParent, m_Map;
    std::vector<Axes> m_Axes;
    int m_Bone[24];
    double m_Scale, m_ArmTwist, m_ForeArmTwist, m_UpperLegTwist, m_LegTwist, m_ArmStretch, m_LegStretch;
    std::vector<X> m_Defaults, m_Bind, m_StartLocal;
    Pose m_StartPose, m_Pose;
    X m_AvatarX, m_LeftFoot, m_RightFoot;
    std::vector<X> m_Local, m_Global, m_Scratch, m_Body;
};
}
