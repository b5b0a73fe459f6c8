#include "Runtime/Serialize/PreloadThreadHooks.h"

#include "Runtime/Core/HookSlot.h"

namespace
{
HookSlot<PreloadThreadHooks> s_Hooks;
}

void SetPreloadThreadHooks(const PreloadThreadHooks* hooks)
{
    s_Hooks.Set(hooks);
}

const PreloadThreadHooks& GetPreloadThreadHooks()
{
    return s_Hooks.Get();
}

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
