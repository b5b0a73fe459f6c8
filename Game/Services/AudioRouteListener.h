#pragma once

#include "Game/GameAssembly.h"

// Listens for the platform's audio route changes (a headset plugged in or
// out) and calls its handler. The platform side is empty in this build: the
// run controller hands it a handler that nothing calls yet.
struct AudioRouteListener : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "AudioRouteListener";

    struct RouteChangedHandler : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "AudioRouteListener/RouteChangedHandler";
    };

    RouteChangedHandler* handler;

    void SetHandler(RouteChangedHandler* value) { handler = value; }
};
