/*
 * Builds, copies, opens and closes the output record that one playable evaluation writes: values
 * with their written-mask, motion and up to two poses. Creation comes in two forms, separate
 * allocations or one block, and each has its own destroy function because the one-block record
 * shares its address with the block. Around an evaluation, BeginPlayableEvaluation resets the
 * mask, motion and poses, the graph writes its results, and EndPlayableEvaluation fills unwritten
 * values and turns the motion's velocities into rates. The mask links the two ends, since it tells
 * the end step which values still need a default.
 */
#include "Runtime/Animator/kinetra/PlayableEvaluation.h"

#include "Runtime/Animator/kinetra/PoseBlend.h"
#include "Runtime/Animator/kinetra/RecordAllocation.h"
#include "Runtime/Animator/kinetra/ValueArrayBlend.h"

namespace kinetra
{
namespace
{
// Resets the whole pose once at creation; later evaluations reset just the animated parts, so the
// rest of the pose relies on this.
HumanPose* NewPose(memory::Allocator& allocator)
{
    HumanPose* pose = NewRecord<HumanPose>(allocator, 16);
    if (pose != nullptr)
        ResetHumanPose(*pose);
    return pose;
}
}

PlayableEvaluationOutput* CreateEvaluationOutput(const ValueArrayConstant* constant, bool rootMotion, bool humanoid, bool singlePose,
    memory::Allocator& allocator)
{
    PlayableEvaluationOutput* output = NewRecord<PlayableEvaluationOutput>(allocator, alignof(PlayableEvaluationOutput));
    if (output == nullptr)
        return nullptr;
    output->m_Values = AllocateValueArray(constant, allocator);
    output->m_Mask = CreateValueArrayMask(constant, allocator);
    // From here each request is made only while `made` still holds, so after one refusal no
    // further part is requested and the remaining pointers stay as the record started.
    bool made = output->m_Values != nullptr && output->m_Mask != nullptr;
    if (rootMotion || humanoid)
        made = made && (output->m_Motion = NewRecord<MotionOutput>(allocator, 16)) != nullptr;
    if (humanoid)
    {
        made = made && (output->m_Pose = NewPose(allocator)) != nullptr;
        if (!singlePose)
            made = made && (output->m_SecondPose = NewPose(allocator)) != nullptr;
    }
    if (!made)
    {
        // The partly filled record goes through the normal destroy path, which gives back whatever
        // parts were already made.
        DestroyEvaluationOutput(output, allocator);
        return nullptr;
    }
    return output;
}

// Tries rooms of 1 KiB, 4 KiB, 16 KiB and so on up to 4 MiB until the output fits, so a small
// output costs two allocations of which one is kept. Null when the allocator refuses or even 4 MiB
// is too little.
PlayableEvaluationOutput* CreateEvaluationOutputInOneBlock(const ValueArrayConstant* constant, bool rootMotion, bool humanoid,
    bool singlePose, memory::Allocator& allocator)
{
    // Made once in room to spare, which tells the size, then again in a
    // block of just that size.
    for (size_t room = 1024; room <= ((size_t)1 << 22); room *= 4)
    {
        void* trial = allocator.Allocate(room, 64);
        if (trial == nullptr)
            return nullptr;
        memory::InPlaceAllocator measure(trial, room);
        const bool fits = CreateEvaluationOutput(constant, rootMotion, humanoid, singlePose, measure) != nullptr;
        // Both passes make the same requests in the same order from a block requested at the same
        // 64-byte alignment, so the bytes used here, padding included, are enough for the second
        // pass.
        const size_t used = (size_t)(measure.GetCurrent() - measure.GetBase());
        // The trial output is dropped with its block; its parts are not destroyed one by one, as
        // they live inside it.
        allocator.Deallocate(trial);
        if (!fits)
            continue;
        void* block = allocator.Allocate(used, 64);
        if (block == nullptr)
            return nullptr;
        memory::InPlaceAllocator exact(block, used);
        // The record is the block's first request, at its start.
        PlayableEvaluationOutput* output = CreateEvaluationOutput(constant, rootMotion, humanoid, singlePose, exact);
        // Catches a failed second pass (null) as well as a record not at the block's start. The
        // destroy function hands the record's address to the allocator, so the two addresses must
        // be equal.
        if (output != block)
        {
            allocator.Deallocate(block);
            return nullptr;
        }
        return output;
    }
    return nullptr;
}

void DestroyEvaluationOutputInOneBlock(PlayableEvaluationOutput* output, memory::Allocator& allocator)
{
    if (output != nullptr)
        allocator.Deallocate(output);
}

// Takes an output from CreateEvaluationOutput, complete or partial. The parts go before the
// record, because the pointers to them are read from it.
void DestroyEvaluationOutput(PlayableEvaluationOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    DestroyValueArray(output->m_Values, allocator);
    DestroyValueArrayMask(output->m_Mask, allocator);
    FreeRecord(output->m_Motion, allocator);
    FreeRecord(output->m_Pose, allocator);
    FreeRecord(output->m_SecondPose, allocator);
    allocator.Deallocate(output);
}

// Values and their mask are copied whole; the human mask limits just motion and poses. With
// `humanoid` both outputs must own a first pose, while motion and second pose are skipped when
// either side lacks them.
void CopyEvaluationOutput(const PlayableEvaluationOutput& source, PlayableEvaluationOutput& destination, bool rootMotion, bool humanoid,
    const HumanPoseMask& mask)
{
    // The two calls take their arguments in opposite order: source first here, destination first
    // for the mask.
    CopyValueArray(*source.m_Values, *destination.m_Values);
    CopyValueArrayMask(*destination.m_Mask, *source.m_Mask);
    if (source.m_Motion != nullptr && destination.m_Motion != nullptr)
        CopyMotionOutput(*destination.m_Motion, *source.m_Motion, rootMotion, humanoid, mask);
    if (!humanoid)
        return;
    CopyHumanPoseMasked(*destination.m_Pose, *source.m_Pose, mask);
    if (destination.m_SecondPose != nullptr && source.m_SecondPose != nullptr)
        CopyHumanPoseMasked(*destination.m_SecondPose, *source.m_SecondPose, mask);
}

void BeginPlayableEvaluation(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput&, PlayableEvaluationOutput& output,
    uint8_t maskValue)
{
    // The values themselves are left stale: the mask marks which of them were written, and the end
    // step overwrites the unwritten ones with defaults.
    SetValueArrayMask(*output.m_Mask, maskValue);
    if ((constant.m_RootMotion || constant.m_Humanoid) && output.m_Motion != nullptr)
        ResetMotionOutput(*output.m_Motion);
    if (!constant.m_Humanoid)
        return;
    ResetHumanPoseAnimated(*output.m_Pose);
    if (output.m_SecondPose != nullptr)
        ResetHumanPoseAnimated(*output.m_SecondPose);
}

void EndPlayableEvaluation(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input, PlayableEvaluationOutput& output)
{
    // Inverted, the mask selects the values nobody wrote, which is where the defaults are copied.
    // The second inversion restores it, so later readers see the written values marked again.
    InvertValueArrayMask(*output.m_Mask);
    if (constant.m_DefaultValues != nullptr)
        CopyValueArrayMasked(*constant.m_DefaultValues, *output.m_Values, *output.m_Mask);
    InvertValueArrayMask(*output.m_Mask);
    if (!(constant.m_RootMotion || constant.m_Humanoid) || output.m_Motion == nullptr || input.m_FrameParameters == nullptr)
        return;
    MotionOutput& motion = *output.m_Motion;
    const AvatarInput& frame = *input.m_FrameParameters;
    // Stored ahead of both early returns, since MotionOutputDisplacement multiplies the velocity
    // by it in every case.
    motion.m_DeltaTime = frame.m_DeltaTime;
    // The third flag byte: velocities were blended as rates already.
    if (frame.m_AnimatorFlag2)
        return;
    // A frame of no duration has no rate; dividing by it would give infinities or NaN, so both
    // velocities become zero.
    if (frame.m_DeltaTime == 0.0f)
    {
        motion.m_Velocity = float4{0, 0, 0, 0};
        motion.m_AngularVelocity = float4{0, 0, 0, 0};
        return;
    }
    // All four lanes carry the delta time, so the unused w lane is not divided by zero. A
    // displacement of 0.1 over 0.02 s becomes a velocity of 5 per second.
    const float4 dt = {frame.m_DeltaTime, frame.m_DeltaTime, frame.m_DeltaTime, frame.m_DeltaTime};
    motion.m_Velocity = motion.m_Velocity / dt;
    motion.m_AngularVelocity = motion.m_AngularVelocity / dt;
}
}
