#pragma once

#include "Runtime/Animation/IAnimation.h"
#include "Runtime/Core/LinkedList.h"

class Animation;

// The two lists of legacy animation components updated each frame: the
// normal list in the frame's animation phase, the physics list in each fixed
// step. One instance from the Animation class's initialisation to its
// clean-up.
// Thread safety: main thread only.
class LegacyAnimationLists
{
public:
    // Allocates the lists, fills both legacy-animation hook slots of the
    // player loop with UpdateHook and registers the network provider.
    static void Create();
    static void Destroy();
    static LegacyAnimationLists* Get();
    static void UpdateHook();

    // Ticks the physics list inside a fixed step, else the normal list. A
    // component that leaves during the pass is not ticked; one that joins
    // waits for the next pass.
    void Update();

    List<Animation>& GetNormalList() { return m_Normal; }
    List<Animation>& GetPhysicsList() { return m_Physics; }

private:
    List<Animation> m_Normal;
    List<Animation> m_Physics;
};

// Legacy network synchronisation's access to a component's states.
class AnimationStateNetworkProvider : public IAnimationStateNetworkProvider
{
public:
    int32_t GetStateCount(Animation& animation) override;
    void GetStates(Animation& animation, AnimationStateNetworkRecord* records, int32_t count) override;
    void SetStates(Animation& animation, const AnimationStateNetworkRecord* records, int32_t count) override;
};
