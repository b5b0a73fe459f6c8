#pragma once

#include <cstdint>

#include "Runtime/Animator/kinetra/Avatar.h"

// Root motion: the velocity helpers that turn a motion record's velocities
// into a delta placement and back, the humanoid root-motion step that moves
// the avatar while keeping a pivot between the feet planted, and the human
// step of the evaluation, which poses the human skeleton and then pins each
// foot's goal to where the foot was last frame.
// Thread safety: each call works on one animator's records; the avatar
// constant is read-only and may be shared. The constant must have passed
// ValidateAvatarConstant.
namespace kinetra
{
// The rotation of the angular velocity over the delta time; the identity for
// no rotation.
float4 AngularVelocityToRotation(const MotionOutput& motion);
// t = velocity * dt, q = the rotation above, s = 1.
void VelocityToDeltaX(xform& delta, const MotionOutput& motion);
// Velocity = delta.t / dt; 0 for a delta time of 0.
void SetVelocityFromDelta(MotionOutput& motion, const xform& delta);
// Angular velocity of a delta rotation over dt (no shortest-arc correction);
// 0 for a delta time of 0.
void SetAngularVelocityFromDelta(MotionOutput& motion, const float4& deltaRotation);
void SetVelocitiesFromDeltaX(MotionOutput& motion, const xform& delta);

// The humanoid root-motion step of the update stage: corrects the motion's
// drift against the remembered pivot, stores the new pivot and writes the
// frame placement into `output`. Non-humanoid avatars are left untouched.
void EvaluateRootMotion(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, AvatarOutput& output,
    AvatarWorkspace& workspace);
// placement <- placement . the evaluation's delta (scaled for a humanoid).
void AccumulateRootDelta(const AvatarConstant& constant, const AvatarInput& input, const AvatarWorkspace& workspace, xform& placement);
// The human step of the evaluation: pose B onto the human skeleton (the body
// placed by pose A unless `bodyFromEvaluated`), goal and look-at weights
// cleared, then the feet stabilised when the input asks for it.
void EvaluateHumanSkeleton(const AvatarConstant& constant, const AvatarInput& input, AvatarWorkspace& workspace, AvatarMemory& memory,
    AvatarOutput& output, bool bodyFromEvaluated);
// Pins one foot's goal in pose B: limited to the speed of the root and the
// animated foot, and pushed sideways by the feet spacing. A delta time of 0
// or less moves nothing: the goal stays at the remembered foot.
void StabilizeFoot(bool left, const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, const AvatarOutput& output,
    AvatarWorkspace& workspace);
// The fixed axis rotations of the Animator's root-motion step (index 0-3).
float4 GetAxisQuaternion(int index);
}
