#pragma once

#include "ScriptAPI/core/GameObject.h"

// The script interface check of the test player: once started, the probe
// creates, queries, messages, clones and destroys objects through the script
// interface and logs "ApiProbe: <n> of 12 checks passed" with Debug.Log
// (naming the failed checks).
namespace kemratests
{
// What the probe adds and sends messages to.
struct ApiReceiver : KemraEngine::MonoBehaviour
{
    int32_t hits;
    static constexpr const char* kScriptTypeName = "KemraTests.ApiReceiver";
    void Hit() { ++hits; }
};

struct ApiProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "KemraTests.ApiProbe";
    void Start();
};
}
