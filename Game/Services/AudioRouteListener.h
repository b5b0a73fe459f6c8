#pragma once

#include "Game/GameAssembly.h"

// Calls the game's handlers when the device's audio route changes: the
// platform's route bridge sends "OnAudioDevicePluggedIn" or
// "OnAudioDeviceUnplugged" to this object, registered under its own name
// from Start to OnDestroy. The run controller sets the unplugged handler.
struct AudioRouteListener : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "AudioRouteListener";

    struct RouteChangedHandler : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "AudioRouteListener/RouteChangedHandler";
    };

    RouteChangedHandler* pluggedInHandler;
    RouteChangedHandler* unpluggedHandler;

    static void AddNativeListener(covane::String* objectName);
    static void RemoveNativeListener();

    void Start();
    void OnDestroy();
    // The bridge's text says nothing the handlers need.
    void OnAudioDevicePluggedIn(covane::String* message);
    void OnAudioDeviceUnplugged(covane::String* message);
};
