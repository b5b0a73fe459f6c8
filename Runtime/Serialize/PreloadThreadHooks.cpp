/*
 * Passes the loading thread's domain, attach and detach requests to the installed hooks. Each
 * pointer is tested on its own, so a partly filled set works: a null member gives null or does
 * nothing.
 */
#include "Runtime/Serialize/PreloadThreadHooks.h"

#include "Runtime/Core/HookSlot.h"

KEMRA_DEFINE_HOOKS(PreloadThreadHooks)

ScriptingDomainPtr GetLoadingThreadDomain()
{
    const PreloadThreadHooks& hooks = s_Hooks.Get();
    return hooks.getDomain != nullptr ? hooks.getDomain() : nullptr;
}

ScriptingThreadPtr AttachLoadingThread(ScriptingDomainPtr domain)
{
    const PreloadThreadHooks& hooks = s_Hooks.Get();
    return hooks.attachThread != nullptr ? hooks.attachThread(domain) : nullptr;
}

void DetachLoadingThread(ScriptingThreadPtr thread)
{
    const PreloadThreadHooks& hooks = s_Hooks.Get();
    if (hooks.detachThread != nullptr)
        hooks.detachThread(thread);
}
