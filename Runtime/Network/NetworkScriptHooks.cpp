/*
 * Holds one process-wide hook set; each install replaces all three pointers together.
 */
#include "Runtime/Network/NetworkScriptHooks.h"

namespace
{
NetworkScriptHooks g_ScriptHooks;
}

void SetNetworkScriptHooks(const NetworkScriptHooks& hooks)
{
    g_ScriptHooks = hooks;
}

const NetworkScriptHooks& GetNetworkScriptHooks()
{
    return g_ScriptHooks;
}
