#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/ScriptRuntime/RuntimeThread.h"
#include "Platform/ScriptRuntime/ScriptObject.h"

// The managed runtime's life: start, stop, the collector and the settings
// the engine hands it. The GC-safety rules that every caller must keep are
// stated in ScriptObject.h.
//
// Thread safety: Initialize, Shutdown, CollectGarbage and
// RunPendingFinalizers are for the main thread; IsRunning from any thread.
namespace covane
{
struct AppDomain;

constexpr const char* kRuntimeVersion = "v2.0.50727";

// Starts the collector (once per process; finalisers run only on demand),
// resolves the metadata, makes the root domain with that name and attaches
// the calling thread. False, with a logged error, when already running.
bool Initialize(const char* rootDomainName);
// Releases the root domain and the runtime's own handles; afterwards every
// call that needs the runtime is refused with a logged error until the next
// Initialize. Objects already made stay where they are.
void Shutdown();
bool IsRunning();
const char* GetRuntimeVersion();
AppDomain* GetRootDomain();

void SetUnhandledExceptionPolicy(int32_t policy);
int32_t GetUnhandledExceptionPolicy();
// Copies the arguments.
void SetCommandLine(int argc, const char* const* argv);
int GetCommandLineCount();
const char* GetCommandLineArgument(int index);
void SetDirectories(const char* dataDirectory, const char* configDirectory);
const char* GetDataDirectory();
const char* GetConfigDirectory();

// A full collection. Finalisers of unreachable objects wait for RunPendingFinalizers.
void CollectGarbage();
// Runs the finalisers of collected objects; main thread only (elsewhere
// logs and runs none). Answers how many ran.
int32_t RunPendingFinalizers();

namespace detail
{
extern std::atomic<bool> g_Running;
bool CheckCallAllowedSlow(const char* operation);
}

// True when the runtime runs and the calling thread is attached. Otherwise
// logs (once per thread for an unattached thread) that `operation` was
// refused and answers false. Inline: every call into script code asks.
inline bool CheckCallAllowed(const char* operation)
{
    return (detail::CallingThreadAttachedFast() && detail::g_Running.load(std::memory_order_acquire)) ||
        detail::CheckCallAllowedSlow(operation);
}
}
