#pragma once

#include <cstdint>

#include "Runtime/Animation/GenericBinding.h"
#include "Runtime/Animator/kinetra/Allocator.h"
#include "Runtime/Animator/kinetra/ValueArray.h"

class AnimationClip;
struct ClipMuscleConstant;
namespace kinetra
{
struct AnimationSet;
}

// The common description of everything a list of clips animates: the
// distinct float, object-reference and transform bindings of all clips in a
// fixed order, the value constant giving each bound value its slot (inside
// the clip table), per clip the maps from value slots to its curve positions,
// and the values of transform bindings that are the same constant in every
// clip. Built once when an animator is prepared; frames only follow indices.
// Clips whose stored data could make sampling read past their curves are
// refused (logged once, no slot animated by them).
// Thread safety: built and destroyed on the main thread; read-only after.

// The part of a transform a binding of class 4 animates (its attribute).
enum TransformBindingKind : uint32_t
{
    kBindTransformPosition = 1,
    kBindTransformRotation = 2,
    kBindTransformScale = 3,
    kBindTransformEuler = 4,
};

struct TransformBindingRecord
{
    uint32_t path = 0;
    uint32_t kind = 0;
};

struct ClipBindingSet
{
    uint32_t floatCount = 0;
    GenericBinding* floatBindings = nullptr;
    uint32_t referenceCount = 0;
    GenericBinding* referenceBindings = nullptr;
    // The leading transform bindings some clip animates; the rest are
    // constant and equal in every clip.
    uint32_t animatedTransformCount = 0;
    uint32_t transformCount = 0;
    TransformBindingRecord* transformBindings = nullptr;
    // 3 floats per position, Euler rotation and scale, 4 per rotation, for
    // the constant transform bindings in order.
    uint32_t constantValueCount = 0;
    float* constantValues = nullptr;
    kinetra::AnimationSet* clipTable = nullptr;
};

// One clip as the merge reads it. A null runtime clip contributes nothing.
struct ClipBindingSource
{
    AnimationClip* clip = nullptr;
    const ClipMuscleConstant* runtimeClip = nullptr;
    const GenericBinding* bindings = nullptr;
    uint32_t bindingCount = 0;
    // Instance IDs the clip's object-reference curves index.
    const int32_t* objectReferences = nullptr;
    uint32_t objectReferenceCount = 0;
    // Names the clip in messages.
    const char* name = "";
};

// Curve floats a binding takes: 3 for a position, Euler rotation or scale,
// 4 for a rotation, 1 for anything else.
uint32_t GetBindingCurveWidth(const GenericBinding& binding);

// `tableCount` and the controller's value count size the clip table;
// `controllerValues` may be null. Null when the allocator refuses.
ClipBindingSet* CreateClipBindingSet(AnimationClip* const* clips, uint32_t clipCount, uint32_t tableCount,
    const kinetra::ValueArrayConstant* controllerValues, kinetra::memory::Allocator& allocator);
ClipBindingSet* CreateClipBindingSet(const ClipBindingSource* clips, uint32_t clipCount, uint32_t tableCount,
    const kinetra::ValueArrayConstant* controllerValues, kinetra::memory::Allocator& allocator);
// Null does nothing.
void DestroyBoundValues(ClipBindingSet* set, kinetra::memory::Allocator& allocator);

// The slot count of the set's value constant (floats, integers, transforms).
uint32_t GetBoundValueCount(const ClipBindingSet& set);
