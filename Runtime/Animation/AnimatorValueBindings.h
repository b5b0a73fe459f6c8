#pragma once

#include <cstdint>

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/ClipBindingSet.h"
#include "Runtime/Animator/kinetra/Allocator.h"
#include "Runtime/Animator/kinetra/ValueArray.h"

class Transform;
namespace kinetra
{
struct AvatarConstant;
struct ControllerConstant;
struct SkeletonPose;
}

// The records through which an animator's evaluated values reach its scene:
// a clip binding set bound to the animator's hierarchy (transforms, fields,
// object references), the avatar skeleton nodes bound to transforms, the
// value array the evaluation fills, and its defaults from the scene or the
// avatar. Every object a record points to is watched: its destruction clears
// the records that point to it, so later writes skip it.
// Thread safety: built and destroyed on the main thread; the evaluation job
// reads the records and writes the value array.

// One hierarchy transform under the animator's root, in pre-order.
struct BoundPathEntry
{
    uint32_t pathHash = 0;
    Transform* transform = nullptr;
    int32_t skeletonIndex = -1;
};

// 16 bytes: the transform part and the transform (none when unbound or
// destroyed; the kind stays so that value indices keep counting).
struct TransformValueBinding
{
    uint32_t kind = 0;
    Transform* transform = nullptr;
};
static_assert(sizeof(TransformValueBinding) == 16, "kind and pointer");

struct ExposedTransform
{
    Transform* transform = nullptr;
    int32_t tableIndex = -1;
    // The skinned mesh's root bone node, else tableIndex.
    int32_t skeletonIndex = -1;
};

struct AvatarTransformBindings
{
    uint32_t nodeCount = 0;
    Transform** transforms = nullptr;
    uint32_t bindFlags = 0;
    uint32_t exposedCount = 0;
    ExposedTransform* exposed = nullptr;
    // Local position and rotation of each bound node when it was bound,
    // scale 1.
    kinetra::SkeletonPose* pose = nullptr;
};

struct AnimatorEvaluationValues
{
    // The set's first values: every float and reference, the written
    // transform values.
    kinetra::ValueArrayConstant* valueConstant = nullptr;
    kinetra::ValueArray* values = nullptr;
    uint32_t nodeCount = 0;
    // Per avatar skeleton node its value slots, -1 when not written.
    kinetra::TransformBinding* nodeMap = nullptr;
    uint32_t layerCount = 0;
    // Per controller layer: 1 when its skeleton mask lets root motion through.
    uint8_t* layerRootMask = nullptr;
    const kinetra::AvatarConstant* avatar = nullptr;
    const kinetra::ControllerConstant* controller = nullptr;
    const kinetra::ValueArrayConstant* sourceConstant = nullptr;
};

struct AnimatorValueBindings
{
    uint32_t transformCount = 0;
    TransformValueBinding* transforms = nullptr;
    uint32_t floatCount = 0;
    BoundValueTarget* floatTargets = nullptr;
    uint32_t referenceCount = 0;
    BoundValueTarget* referenceTargets = nullptr;
    uint32_t exposedCount = 0;
    uint8_t* exposedScaleMask = nullptr;
    // 3 for any bound transform, 11 with a bound scale; 0 when none is bound.
    uint32_t transformChangeMask = 0;
    uint8_t hasRectTransform = 0;
    AnimatorEvaluationValues evaluation;
    uint8_t allTransformsAnimated = 0;
    int32_t rootPositionIndex = -1;
    int32_t rootRotationIndex = -1;
    int32_t rootScaleIndex = -1;
};

// Every transform under `root` (itself first, path hash 0) in pre-order.
// With `skeletonLookup` the skeleton index is the avatar skeleton node of the
// path hash, else its position in the avatar's transform path-hash table; -1
// without an avatar skeleton.
void CollectBoundPaths(Transform& root, const kinetra::AvatarConstant* avatar, bool skeletonLookup,
    dynamic_array<BoundPathEntry>& out);

// Animators with a transform hierarchy: the human bones and their ancestors.
AvatarTransformBindings* BindAvatarTransforms(Transform& root, const kinetra::AvatarConstant* avatar,
    kinetra::memory::Allocator& allocator);
// Optimised animators: the root's direct children the avatar knows.
AvatarTransformBindings* BindExposedTransforms(Transform& root, const kinetra::AvatarConstant* avatar,
    kinetra::memory::Allocator& allocator);
void DestroyAvatarTransformBindings(AvatarTransformBindings* bindings, kinetra::memory::Allocator& allocator);

AnimatorValueBindings* BindAnimatorHierarchyValues(const ClipBindingSet& set, Transform& root,
    const kinetra::AvatarConstant* avatar, const kinetra::ControllerConstant* controller, bool trimConstantTransforms,
    kinetra::memory::Allocator& allocator);
AnimatorValueBindings* BindAnimatorValues(const ClipBindingSet& set, Transform& root,
    const kinetra::AvatarConstant* avatar, const kinetra::ControllerConstant* controller,
    const AvatarTransformBindings* exposedBindings, bool trimConstantTransforms, kinetra::memory::Allocator& allocator);
void DestroyAnimatorValueBindings(AnimatorValueBindings* bindings, kinetra::memory::Allocator& allocator);

// How many leading transform bindings must be written: past the animated
// ones, up to the last constant one differing (by more than 1e-5) from its
// default, taken from the bound transform (`fromTransforms`) or the avatar's
// default pose. `bindingToEntry` names each binding's path entry or -1.
uint32_t CountNonDefaultTransformBindings(const ClipBindingSet& set, const BoundPathEntry* paths,
    const int32_t* bindingToEntry, const kinetra::AvatarConstant* avatar, bool fromTransforms);

// The defaults into `values`: written transforms (from the transforms with a
// hierarchy, from the avatar's default pose without), fields, references,
// then the controller's own defaults.
void WriteDefaultValuesToValueArray(const AnimatorValueBindings& bindings, bool hasTransformHierarchy,
    const ClipBindingSet& set, kinetra::ValueArray& values);
