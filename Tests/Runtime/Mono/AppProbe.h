#pragma once

#include "Platform/ScriptRuntime/Coroutine.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/Behaviours.h"

// The application check of the test player, over two scenes. The first
// scene's probe counts its run in the preferences ("probe_runs", saved at
// once), listens to the main-thread log messages, logs one itself, waits
// 0.1 s in a coroutine and loads "AppProbe2" by name. The second scene's
// probe logs "AppProbe: run <n>, scene AppProbe2 loaded" when the listener
// heard the first probe's message.
namespace kemratests
{
struct AppProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "KemraTests.AppProbe";
    void Start();
    covane::CoroutineEnumerator* LoadAfterWait();
    static void OnLog(covane::String* condition, covane::String* stackTrace, KemraEngine::LogType type);
};

struct AppProbeLoaded : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "KemraTests.AppProbeLoaded";
    void Start();
};
}
