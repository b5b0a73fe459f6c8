#pragma once

#include <cstdint>

#include "Runtime/Animator/kinetra/Avatar.h"
#include "Runtime/Animator/kinetra/ClipValues.h"
#include "Runtime/Animator/kinetra/HumanPose.h"
#include "Runtime/Animator/kinetra/ValueArray.h"

class AnimationClip;

// The records of one evaluation of an Animator's playable graph and the
// frame around it: what stays for the Animator (constant), what one subtree
// is evaluated with (input), and what it writes (output).
// Thread safety: the records of one Animator belong to its evaluation job.
namespace kinetra
{
// One clip of an animation set with the binding of its curves to the
// Animator's values.
struct AnimationSetClip
{
    AnimationClip* m_Clip = nullptr;
    ClipBindings m_Bindings;
};
static_assert(sizeof(AnimationSetClip) == 80, "clip, curve count, table count, eight pointers");

struct PlayableEvaluationConstant
{
    const ValueArrayConstant* m_Values = nullptr;
    const ValueArray* m_DefaultValues = nullptr;
    const AvatarConstant* m_AvatarConstant = nullptr;
    const TransformBinding* m_SkeletonBindings = nullptr;
    const AnimationSetClip* m_ClipBindings = nullptr;
    uint32_t m_ClipBindingCount = 0;
    // The float value carrying the gravity weight, -1 when none.
    int32_t m_GravityWeightIndex = -1;
    // Bytes of one entry of a clip binding's object-reference table.
    int32_t m_ObjectReferenceEntrySize = 4;
    // Clip memory sized by the binding's curve count, not the clip's own.
    uint8_t m_UseStoredCurveCounts = 0;
    uint8_t m_RootMotion = 0;
    uint8_t m_Humanoid = 0;
    uint8_t m_SinglePose = 0;
};

struct PlayableEvaluationInput
{
    AvatarInput* m_FrameParameters = nullptr;
    uint8_t m_Additive = 0;
    const HumanPoseMask* m_HumanMask = nullptr;
    // Replaces the constant's defaults for the clips of this subtree.
    const ValueArray* m_DefaultValues = nullptr;
};

// Motion and poses are null unless the evaluation has root motion or a
// humanoid; the second pose also for single-pose evaluations.
struct PlayableEvaluationOutput
{
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_Mask = nullptr;
    MotionOutput* m_Motion = nullptr;
    HumanPose* m_Pose = nullptr;
    HumanPose* m_SecondPose = nullptr;
};

// Null, nothing kept, when the allocator refuses.
PlayableEvaluationOutput* CreateEvaluationOutput(const ValueArrayConstant* constant, bool rootMotion, bool humanoid, bool singlePose,
    memory::Allocator& allocator);
void DestroyEvaluationOutput(PlayableEvaluationOutput* output, memory::Allocator& allocator);
// The same output with its record, arrays and poses side by side in one
// block from `allocator`, on lines of its own: an output kept per object
// and blended every frame then comes in as few lines as its data fill,
// where separate allocations spread it over more. Freed only by
// DestroyEvaluationOutputInOneBlock.
PlayableEvaluationOutput* CreateEvaluationOutputInOneBlock(const ValueArrayConstant* constant, bool rootMotion, bool humanoid,
    bool singlePose, memory::Allocator& allocator);
void DestroyEvaluationOutputInOneBlock(PlayableEvaluationOutput* output, memory::Allocator& allocator);
void CopyEvaluationOutput(const PlayableEvaluationOutput& source, PlayableEvaluationOutput& destination, bool rootMotion, bool humanoid,
    const HumanPoseMask& mask);

// Clears what the root's evaluation will write; every mask byte becomes
// `maskValue` (a layer pass starts from 1, "not written by any layer yet").
void BeginPlayableEvaluation(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input, PlayableEvaluationOutput& output,
    uint8_t maskValue = 0);
// Values no playable wrote take their defaults; the motion takes the frame's
// delta time, and its velocities become rates unless velocities are
// blended linearly.
void EndPlayableEvaluation(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input, PlayableEvaluationOutput& output);
}
