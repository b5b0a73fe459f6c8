#pragma once

class IAnimationBinding;
class Object;

// What core code asks of the animation module. Published with SetIAnimation
// when the module is created.
class IAnimation
{
public:
    virtual ~IAnimation() {}

    // Whether the bones of a skinned mesh renderer agree with the avatar of
    // the animator above it (core code skips skinning from the avatar when not).
    virtual bool AreSkinningBonesValidForAvatar(Object& skinnedMeshRenderer) = 0;
    // Registers a custom binding for the properties of objects of `classID`
    // (RegisterAnimationBinding).
    virtual void RegisterAnimationBinding(int classID, int customBindingIndex, IAnimationBinding* binding) = 0;
};
