#pragma once

#include <cstdint>

class Object;

// What the animator installs for the interface's animator slots (it stands
// above this module): null members keep the answers without an animator.
struct AnimatorModuleHooks
{
    bool (*getSkeletonBoneIndices)(Object& animator, const uint32_t* boneIdentifiers, int count, uint16_t* outIndices) = nullptr;
    const void* (*getAnimatorPoseData)(Object& animator) = nullptr;
};
// Null restores the answers without an animator.
void SetAnimatorModuleHooks(const AnimatorModuleHooks* hooks);
const AnimatorModuleHooks& GetAnimatorModuleHooks();
