#pragma once

#include "Runtime/Objects/ScriptingTypes.h"

// What the loading thread asks of the script runtime: objects read there may
// make script instances, so the thread runs attached to the runtime's root
// domain. Scripting installs these at its start-up and removes them at its
// clean-up. Null members (and nothing installed) answer as a player without
// scripts: no domain, so the thread is never attached.
//
// Thread safety: installed on the main thread while no loading thread runs.
// getDomain is called on the main thread when the loading thread starts;
// attachThread and detachThread on the loading thread.
struct PreloadThreadHooks
{
    ScriptingDomainPtr (*getDomain)();
    ScriptingThreadPtr (*attachThread)(ScriptingDomainPtr domain);
    void (*detachThread)(ScriptingThreadPtr thread);
};

// Copies `hooks`; null puts the defaults back.
void SetPreloadThreadHooks(const PreloadThreadHooks* hooks);
const PreloadThreadHooks& GetPreloadThreadHooks();

// The installed calls, or their defaults (null domain, null thread, nothing).
ScriptingDomainPtr GetLoadingThreadDomain();
ScriptingThreadPtr AttachLoadingThread(ScriptingDomainPtr domain);
void DetachLoadingThread(ScriptingThreadPtr thread);
