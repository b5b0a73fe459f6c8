#pragma once

#include "Game/GameAssembly.h"

// The audio-route check's handler: at start it gives the listener on its own
// object handlers that log "audio-route-check: unplugged" and
// "audio-route-check: plugged in".
struct AudioRouteCheck : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "AudioRouteCheck";
    static constexpr const char* kUnpluggedLine = "audio-route-check: unplugged";
    static constexpr const char* kPluggedInLine = "audio-route-check: plugged in";

    void Awake();
    void OnUnplugged();
    void OnPluggedIn();
};
