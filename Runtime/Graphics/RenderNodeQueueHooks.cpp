/*
 * Keeps a pointer to the installed hooks, not a copy, so the struct must stay alive while
 * installed; null selects the empty default, which lets the getter return a reference.
 */
#include "Runtime/Graphics/RenderNodeQueueHooks.h"

namespace
{
const RenderNodeQueueHooks kNoRenderNodeQueueHooks = {nullptr};
const RenderNodeQueueHooks* s_RenderNodeQueueHooks = &kNoRenderNodeQueueHooks;
}

void SetRenderNodeQueueHooks(const RenderNodeQueueHooks* hooks)
{
    s_RenderNodeQueueHooks = hooks != nullptr ? hooks : &kNoRenderNodeQueueHooks;
}

const RenderNodeQueueHooks& GetRenderNodeQueueHooks()
{
    return *s_RenderNodeQueueHooks;
}
