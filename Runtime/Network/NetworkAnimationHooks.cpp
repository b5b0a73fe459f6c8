/*
 * Holds one process-wide copy of the animation hooks; setting them replaces the whole struct.
 */
#include "Runtime/Network/NetworkAnimationHooks.h"

namespace
{
NetworkAnimationHooks g_AnimationHooks;
}

void SetNetworkAnimationHooks(const NetworkAnimationHooks& hooks)
{
    g_AnimationHooks = hooks;
}

const NetworkAnimationHooks& GetNetworkAnimationHooks()
{
    return g_AnimationHooks;
}
