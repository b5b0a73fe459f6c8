/*
 * Connects the animation module to the engine core. RegisterAnimationModule enters Create and
 * Destroy in the engine's callbacks; Create publishes one instance through SetIAnimation, and core
 * code calls the module through that interface. Bone and pose queries are forwarded to the
 * animator module's hooks and answer false or null while a hook is unset.
 */
#include "Runtime/Animation/KinetraAnimation.h"

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/RendererAnimationBindings.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Graphics/RendererClasses.h"
#include "Runtime/Player/Modules/EngineModuleCallbacks.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

namespace
{
void EmptyModuleHook()
{
}

// The animator's pose for skinning: no animator drives a skinned mesh yet.
const void* SkinningPoseOfAnimator(Object& animator)
{
    (void)animator;
    return nullptr;
}
}

void KinetraAnimation::Create()
{
    // A second call while an instance is published does nothing, so neither the instance nor the
    // bindings are set up twice.
    if (GetIAnimation() != nullptr)
        return;
    SetSkinningPoseHook(&SkinningPoseOfAnimator);
    SetIAnimation(KEMRA_NEW(KinetraAnimation, kMemAnimation)());
    // The renderer classes were initialised before the module existed.
    InitializeRendererAnimationBindings();
    InitializeBlendshapePropertyBinding();
}

void KinetraAnimation::Destroy()
{
    // The skinning hook and the bindings are taken down before the module is deleted, and also
    // when no module was published.
    SetSkinningPoseHook(nullptr);
    CleanupBlendshapePropertyBinding();
    CleanupRendererAnimationBindings();
    IAnimation* module = GetIAnimation();
    if (module == nullptr)
        return;
    // Uses the same memory label as the allocation in Create. Clearing the published pointer
    // afterwards lets a later Create build a new instance.
    KEMRA_DELETE(module, kMemAnimation);
    SetIAnimation(nullptr);
}

bool KinetraAnimation::GetSkeletonBoneIndices(Object& animator, const uint32_t* boneIdentifiers, int count,
    uint16_t* outIndices)
{
    if (GetAnimatorModuleHooks().getSkeletonBoneIndices == nullptr)
        return false;
    return GetAnimatorModuleHooks().getSkeletonBoneIndices(animator, boneIdentifiers, count, outIndices);
}

void KinetraAnimation::RegisterBinding(int classID, int customBindingIndex, IAnimationBinding* binding)
{
    // Without a registry the call is dropped and the binding is not recorded.
    if (AnimationBindingRegistry* registry = GetAnimationBindingRegistry())
        RegisterAnimationBinding(*registry, classID, customBindingIndex, binding);
}

const void* KinetraAnimation::GetAnimatorPoseData(Object& animator)
{
    return GetAnimatorModuleHooks().getAnimatorPoseData != nullptr ? GetAnimatorModuleHooks().getAnimatorPoseData(animator) : nullptr;
}

AnimationClipFacts KinetraAnimation::DescribeClip(const AnimationClip& clip)
{
    AnimationClipFacts facts;
    facts.runtimeClip = clip.GetRuntimeClip();
    facts.instanceID = clip.GetInstanceID();
    // The cast is needed to call GetEvents on a const clip; the list is only tested for being
    // empty.
    facts.hasEvents = !const_cast<AnimationClip&>(clip).GetEvents().empty();
    return facts;
}

void RegisterAnimationModule()
{
    EngineModuleCallbacks& callbacks = GetEngineModuleCallbacks();
    callbacks.initialize.Register(&KinetraAnimation::Create);
    callbacks.hooks.Register(&EmptyModuleHook);
    callbacks.cleanup.Register(&KinetraAnimation::Destroy);
}
