#pragma once

#include <cstdint>

#include "Runtime/Animation/AnimatorValueBindings.h"
#include "Runtime/Animator/kinetra/ValueArray.h"

class Transform;
namespace kinetra
{
struct SkeletonPose;
}

// An animator's evaluated values back into its scene: transform values and
// the skeleton pose in the evaluation job (stores and pending change bits
// only, no notification, no allocation), the animator's own transform for
// root motion, and fields and object references with one after-load call per
// run of changed targets on one object (main thread).
// A rotation of zero or non-finite length is not written: the transform
// keeps its rotation and no pending bit is set.

// Transform bindings in order with a running index per kind (Euler shares
// the rotation index); unbound ones and `skipTransform` still count.
void WriteTransformValues(const AnimatorValueBindings& bindings, const kinetra::ValueArray& values, const Transform* skipTransform);
// Nodes firstNode .. nodeCount-1 with a bound transform take the pose's
// translation and rotation; scale is never written.
void WriteBoundTransforms(const AvatarTransformBindings& bindings, const kinetra::SkeletonPose& pose, uint32_t firstNode);
bool HasRootTransformValues(const AnimatorValueBindings& bindings, bool skipPositionAndRotation);
// The root's own values, then its change is announced.
void SetTransformTRSFromAnimation(const AnimatorValueBindings& bindings, const kinetra::ValueArray& values, Transform& transform,
    bool skipPositionAndRotation);
void SetBoundFloatValues(const AnimatorValueBindings& bindings, const kinetra::ValueArray& values);
void SetBoundObjectReferences(const AnimatorValueBindings& bindings, const kinetra::ValueArray& values);

// `q` scaled to unit length (estimate and two refinement steps); false, `q`
// untouched, when its squared length is 0 or not finite.
bool NormalizeAnimatedRotation(kinetra::float4& q);
