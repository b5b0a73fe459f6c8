/*
 * Keeps one static copy of the animator callback table, so the caller's struct may go away
 * afterwards.
 */
#include "Runtime/Animation/AnimatorModuleHooks.h"

namespace
{
AnimatorModuleHooks s_AnimatorHooks;
}

void SetAnimatorModuleHooks(const AnimatorModuleHooks* hooks)
{
    s_AnimatorHooks = hooks != nullptr ? *hooks : AnimatorModuleHooks();
}

const AnimatorModuleHooks& GetAnimatorModuleHooks()
{
    return s_AnimatorHooks;
}
