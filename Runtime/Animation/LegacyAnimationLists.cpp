/*
 * Ticks legacy animation components from the player loop and copies their playback state to and
 * from network records. Create installs one static hook in both loop slots; the hook forwards to
 * the single instance, and Update chooses the list from the time manager's fixed-step flag.
 * Destroy releases the instance and the network provider, while the hook entries stay installed
 * and do nothing once the instance is gone.
 */
#include "Runtime/Animation/LegacyAnimationLists.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/TimeSeam.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/Modules/PlayerLoopHooks.h"

namespace
{
LegacyAnimationLists* s_Lists = nullptr;
// The provider's label is the number the engine's other modules know it by.
const MemoryLabel kNetworkProviderLabel = (MemoryLabel)35;
}

void LegacyAnimationLists::Create()
{
    if (s_Lists != nullptr)
        return;
    s_Lists = KEMRA_NEW(LegacyAnimationLists, kMemAnimation)();
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.entries[PlayerLoopHooks::kLegacyAnimationNotCalled] = &LegacyAnimationLists::UpdateHook;
    hooks.entries[PlayerLoopHooks::kLegacyAnimationUpdate] = &LegacyAnimationLists::UpdateHook;
    SetIAnimationStateNetworkProvider(KEMRA_NEW(AnimationStateNetworkProvider, kNetworkProviderLabel)());
}

void LegacyAnimationLists::Destroy()
{
    if (s_Lists != nullptr)
    {
        s_Lists->m_Normal.clear();
        s_Lists->m_Physics.clear();
        KEMRA_DELETE(s_Lists, kMemAnimation);
        s_Lists = nullptr;
    }
    // The provider is looked up again rather than remembered, and goes back under the label it was
    // allocated with.
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    if (provider != nullptr)
        KEMRA_DELETE(provider, kNetworkProviderLabel);
    SetIAnimationStateNetworkProvider(nullptr);
}

LegacyAnimationLists* LegacyAnimationLists::Get()
{
    return s_Lists;
}

void LegacyAnimationLists::UpdateHook()
{
    if (s_Lists != nullptr)
        s_Lists->Update();
}

void LegacyAnimationLists::Update()
{
    const TimeManager* time = GetTimeManagerPtr();
    const double now = GetTimeSource().GetCurTime();
    List<Animation>& list = time != nullptr && time->IsInFixedStep() ? m_Physics : m_Normal;
    // The nodes wait in a local list, and each goes back to its own list before its Tick. Tick can
    // therefore unlink its own or another component without upsetting the loop, which just takes
    // the next front node until none is left.
    List<Animation> pending;
    pending.append(list);
    while (ListNode<Animation>* node = pending.front())
    {
        list.push_back(*node);
        node->GetData()->Tick(now);
    }
}

int32_t AnimationStateNetworkProvider::GetStateCount(Animation& animation)
{
    return animation.GetStateCount();
}

void AnimationStateNetworkProvider::GetStates(Animation& animation, AnimationStateNetworkRecord* records, int32_t count)
{
    // A missing state ends the copy early, and the records from that index on keep what the caller
    // put there.
    for (int32_t i = 0; i < count; ++i)
    {
        AnimationState* state = animation.GetStateAt(i);
        if (state == nullptr)
            return;
        records[i] = {state->GetEnabled(), state->GetWeight(), (float)state->GetTime()};
    }
}

void AnimationStateNetworkProvider::SetStates(Animation& animation, const AnimationStateNetworkRecord* records,
    int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        AnimationState* state = animation.GetStateAt(i);
        if (state == nullptr)
            return;
        state->SetEnabled(records[i].enabled);
        state->SetWeight(records[i].weight);
        state->SetTime(records[i].time);
    }
}
