#pragma once

#include <cstdint>

#include "Runtime/Animator/StateMachineBehaviourDispatcher.h"
#include "Runtime/Animator/StateMachineEvaluation.h"
#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/dynamic_array.h"

class AnimationClip;
class Object;
namespace kinetra
{
struct AnimationSet;
struct ControllerConstant;
}

// The objects that use an asset, told when it changes.
class UserList
{
public:
    // Adds `users` to this list once each.
    void Connect(const dynamic_array<Object*>& users);
    void Disconnect(Object* user);
    const dynamic_array<Object*>& GetUsers() const { return m_Users; }

private:
    dynamic_array<Object*> m_Users{kMemAnimation};
};

// A compiled animator controller as its playables use it: the controller
// constant, the animation set its state machines play (clip entries with
// their bindings and the parameter map), the clips it references with
// their overrides, its state machine behaviours with their range table,
// and the objects that use it. Made in code; it borrows the constant and
// the set, which must outlive it and every playable running it.
// Thread safety: main thread; read by a playable's update and evaluation
// while no one changes it.
class RuntimeAnimatorController
{
public:
    explicit RuntimeAnimatorController(int32_t instanceID = 0) : m_InstanceID(instanceID) {}

    int32_t GetInstanceID() const { return m_InstanceID; }

    // A new constant makes every playable running the controller rebuild.
    void SetControllerConstant(const kinetra::ControllerConstant* constant) { m_Constant = constant; }
    const kinetra::ControllerConstant* GetControllerConstant() const { return m_Constant; }
    void SetAnimationSet(const kinetra::AnimationSet* set) { m_AnimationSet = set; }
    const kinetra::AnimationSet* GetAnimationSet() const { return m_AnimationSet; }
    // Per parameter, the animated value that drives it, or -1: the set's
    // index array when it has one entry per parameter.
    const int32_t* GetParameterMap() const;

    dynamic_array<AnimationClip*>& GetClips() { return m_Clips; }
    const dynamic_array<AnimationClip*>& GetClips() const { return m_Clips; }
    // Replacements of clips by instance ID.
    void AddOverride(int32_t clipInstanceID, AnimationClip* replacement);
    const kinetra::ClipOverrideList* GetOverrides() const { return m_Overrides.empty() ? nullptr : &m_OverrideList; }

    // The behaviours by instance ID, in the order the range table indexes.
    dynamic_array<int32_t>& GetBehaviours() { return m_Behaviours; }
    const dynamic_array<int32_t>& GetBehaviours() const { return m_Behaviours; }
    // Ranges are kept sorted by (key0 unsigned, key1 signed).
    void AddBehaviourRange(uint32_t key0, int32_t key1, const dynamic_array<uint32_t>& behaviourIndices);
    kinetra::BehaviourRangeTable GetBehaviourRanges() const;

    UserList& GetUserList() { return m_Users; }

private:
    int32_t m_InstanceID;
    const kinetra::ControllerConstant* m_Constant = nullptr;
    const kinetra::AnimationSet* m_AnimationSet = nullptr;
    dynamic_array<AnimationClip*> m_Clips{kMemAnimation};
    dynamic_array<kinetra::ClipOverride> m_Overrides{kMemAnimation};
    kinetra::ClipOverrideList m_OverrideList;
    dynamic_array<int32_t> m_Behaviours{kMemAnimation};
    dynamic_array<kinetra::BehaviourRange> m_Ranges{kMemAnimation};
    dynamic_array<uint32_t> m_RangeIndices{kMemAnimation};
    UserList m_Users;
};
