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

// Receives the platform's completion notices (a native dialog or store step
// finished) and calls its handler; empty on this platform like the listener.
struct NativeCompletionStub : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "NativeCompletionStub";

    struct CompletionHandler : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "NativeCompletionStub/CompletionHandler";
    };

    CompletionHandler* handler;

    void SetHandler(CompletionHandler* value) { handler = value; }
};

// The rate prompt: whether the player answered it, whether it is due, and
// the native alert (not shown on this platform; the request is counted).
struct RatePrompt : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "RatePrompt";

    bool rated;
    int32_t shows;

    bool HasRated() { return rated; }
    bool ShouldShow() { return false; }
    void Show(covane::String* /*title*/, covane::String* /*message*/, covane::String* /*rate*/,
        covane::String* /*later*/, covane::String* /*never*/)
    {
        ++shows;
    }
};
