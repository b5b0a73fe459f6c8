#pragma once

#include <cstdint>

#include "Runtime/Animation/AnimatorModuleHooks.h"
#include "Runtime/Animation/IAnimation.h"

// The animation module's interface object: how core code that does not link
// animation reaches it. No data of its own.
class KinetraAnimation : public IAnimation
{
public:
    // Installs the skinning-pose hook and publishes the object.
    static void Create();
    // Clears the hook, frees the object and publishes null.
    static void Destroy();

    // The animator's answers when it installed them, else false and null.
    bool GetSkeletonBoneIndices(Object& animator, const uint32_t* boneIdentifiers, int count,
        uint16_t* outIndices) override;
    void RegisterBinding(int classID, int customBindingIndex, IAnimationBinding* binding) override;
    const void* GetAnimatorPoseData(Object& animator) override;
    AnimationClipFacts DescribeClip(const AnimationClip& clip) override;
};

// The module's registration in the generated module list: create,
// an empty hook function and destroy.
void RegisterAnimationModule();
