#pragma once

#include <cstdint>

class Animation;
class AnimationClip;
class IAnimationBinding;
class Object;
struct ClipMuscleConstant;

// What the animator's playables need of a clip they do not link.
struct AnimationClipFacts
{
    // The clip's runtime clip, null when it has none.
    const ClipMuscleConstant* runtimeClip = nullptr;
    int32_t instanceID = 0;
    bool hasEvents = false;
};

// What core code asks of the animation module. Published with SetIAnimation
// when the module is created.
class IAnimation
{
public:
    virtual ~IAnimation() {}

    // Maps the bones of a skinned mesh to skeleton indices of the animator's
    // avatar; false when the animator has no avatar skeleton or a bone is
    // missing.
    virtual bool GetSkeletonBoneIndices(Object& animator, const uint32_t* boneIdentifiers, int count,
        uint16_t* outIndices) = 0;
    // Registers a custom binding for the properties of objects of `classID`
    // in slot `customBindingIndex` (below 26). The registering module keeps
    // the binding and frees it in its own clean-up.
    virtual void RegisterBinding(int classID, int customBindingIndex, IAnimationBinding* binding) = 0;
    // The animator's data that skinning reads; null without one.
    virtual const void* GetAnimatorPoseData(Object& animator) = 0;
    // Nothing known (no runtime clip, no events) until the module answers.
    virtual AnimationClipFacts DescribeClip(const AnimationClip& clip)
    {
        (void)clip;
        return AnimationClipFacts();
    }
};

// One state as legacy network synchronisation exchanges it.
struct AnimationStateNetworkRecord
{
    bool enabled;
    float weight;
    float time;
};

// How legacy network views read and write a component's states, in the
// component's list order. The caller sizes its buffer with GetStateCount.
class IAnimationStateNetworkProvider
{
public:
    virtual ~IAnimationStateNetworkProvider() {}
    virtual int32_t GetStateCount(Animation& animation) = 0;
    virtual void GetStates(Animation& animation, AnimationStateNetworkRecord* records, int32_t count) = 0;
    virtual void SetStates(Animation& animation, const AnimationStateNetworkRecord* records, int32_t count) = 0;
};
