#pragma once

#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Tests/Support/ObjectModelStartup.h"

// Transform notifications heard by the benchmark listener (MeshFilter).
inline int& BenchmarkListenerCalls()
{
    static int calls = 0;
    return calls;
}

// The object model's start-up, once per process, for every benchmark of this
// binary. MeshFilter (33) hears OnTransformChanged, so a game object with one
// is a transform listener.
inline void StartObjectModelForBenchmarks()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    GetMemoryManager().ThreadInitialize();
    StartObjectModel(&NoObjectModelStartupStep, [] {
        MessageRegistry::RegisterMessageCallback(33, kTransformChanged,
            [](void*, int, MessageData&) { ++BenchmarkListenerCalls(); }, MessageIdentifier::kIntParameter);
    });
}
