#pragma once

#include "Game/GameAssembly.h"

// Starts the publisher's analytics with the credentials stored with this
// component in the scene (never compiled in, never logged), switches debug
// logging on, and reports application start, pause, resume and quit.
struct AnalyticsBootstrap : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "AnalyticsBootstrap";

    covane::String* appKey;
    covane::String* appSecret;

    // Survive loads, Init, debug logging on: before Start, so the native
    // client exists before the application-start event.
    void Awake();
    void Start();
    void OnApplicationPause(bool paused);
    void OnApplicationQuit();
};
